#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <string>

#include "Platform/Fake/FakeMotionPreference.h"
#include "Platform/Linux/GSettingsMotionPreference.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

// A compiled schema with the desktop's animation switch (and a non-boolean key beside it), found
// through GSETTINGS_SCHEMA_DIR, with values kept in memory. Each test runs in its own process
// under CTest, and the schema source is read once per process, so the environment is set before
// the first GSettings call.
class MotionSchema {
public:
    static constexpr const char* kSchema = "org.corvanta.test.interface";

    MotionSchema() {
        dir_.write(std::string(kSchema) + ".gschema.xml",
                   "<schemalist>\n"
                   "  <schema id=\"org.corvanta.test.interface\" path=\"/org/corvanta/test/interface/\">\n"
                   "    <key name=\"enable-animations\" type=\"b\"><default>true</default></key>\n"
                   "    <key name=\"animation-speed\" type=\"d\"><default>1.0</default></key>\n"
                   "  </schema>\n"
                   "</schemalist>\n");
        const std::string command = "glib-compile-schemas " + dir_.path().string();
        compiled_ = std::system(command.c_str()) == 0;
        ::setenv("GSETTINGS_SCHEMA_DIR", dir_.path().c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    bool compiled() const { return compiled_; }

    static void setAnimations(bool enabled) {
        GSettings* settings = g_settings_new(kSchema);
        g_settings_set_boolean(settings, "enable-animations", enabled ? TRUE : FALSE);
        g_object_unref(settings);
    }

private:
    TempDir dir_;
    bool compiled_ = false;
};

TEST(GSettingsMotionPreference, ReadsTheAnimationSwitchAtEveryCall) {
    MotionSchema schema;
    ASSERT_TRUE(schema.compiled());
    const GSettingsMotionPreference preference(MotionSchema::kSchema);
    EXPECT_FALSE(preference.reduceMotion()) << "animations on by default";
    MotionSchema::setAnimations(false);
    EXPECT_TRUE(preference.reduceMotion());
    MotionSchema::setAnimations(true);
    EXPECT_FALSE(preference.reduceMotion());
}

// GSettings aborts the process on a schema it does not know: the probe looks first and answers
// "not reduced" for a missing schema, a missing key and a key that is not a boolean.
TEST(GSettingsMotionPreference, AMissingSchemaOrKeyMeansMotionIsNotReduced) {
    MotionSchema schema;
    ASSERT_TRUE(schema.compiled());
    MotionSchema::setAnimations(false);
    EXPECT_FALSE(GSettingsMotionPreference("org.corvanta.test.absent").reduceMotion());
    EXPECT_FALSE(GSettingsMotionPreference(MotionSchema::kSchema, "no-such-key").reduceMotion());
    EXPECT_FALSE(GSettingsMotionPreference(MotionSchema::kSchema, "animation-speed").reduceMotion());
    EXPECT_TRUE(GSettingsMotionPreference(MotionSchema::kSchema).reduceMotion());
}

TEST(FakeMotionPreference, AnswersWhatTheTestSets) {
    FakeMotionPreference preference;
    EXPECT_FALSE(preference.reduceMotion());
    preference.reduced = true;
    EXPECT_TRUE(preference.reduceMotion());
}

}  // namespace
}  // namespace corvanta::testing
