#include <gtest/gtest.h>

#include "Foundation/Log.h"
#include "Platform/Linux/LibsecretSecretStore.h"
#include "SettingsTestSupport.h"

namespace corvanta {
namespace {

using testing::ScopedEnvironmentVariable;

// Without a session bus (and without a display to start one), the backend answers "unavailable"
// at once for every operation, so the storage keeps secrets in its owner-only file instead.
TEST(LibsecretSecretStoreTest, ReportsUnavailableCleanlyWithoutASecretService) {
    ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvanta-test-bus");
    ScopedEnvironmentVariable display("DISPLAY", std::nullopt);
    ScopedLogCapture capture;

    LibsecretSecretStore store;
    EXPECT_FALSE(store.isAvailable());
    EXPECT_EQ(store.get("ostaveil.openAIApiKey").status, SecretStore::Status::unavailable);
    EXPECT_EQ(store.set("ostaveil.openAIApiKey", "sk-never-logged"), SecretStore::Status::unavailable);
    EXPECT_EQ(store.remove("ostaveil.openAIApiKey"), SecretStore::Status::unavailable);
    EXPECT_TRUE(capture.contains("[SecretStore] no Secret Service available"));
    EXPECT_FALSE(capture.contains("sk-never-logged"));
}

}  // namespace
}  // namespace corvanta
