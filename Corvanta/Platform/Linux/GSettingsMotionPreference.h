#pragma once

#include <string>

#include "Platform/MotionPreference.h"

namespace corvanta {

// Reduced motion as the GNOME desktop keeps it: the boolean key "enable-animations" of the
// "org.gnome.desktop.interface" schema, read through GSettings at every call (false: reduced).
// A schema or key that is not installed counts as "not reduced"; GSettings itself would abort the
// process on a missing schema, so the schema and its key are looked up first.
class GSettingsMotionPreference : public MotionPreference {
public:
    GSettingsMotionPreference(std::string schemaId = "org.gnome.desktop.interface",
                              std::string key = "enable-animations");

    bool reduceMotion() const override;

private:
    std::string schemaId_;
    std::string key_;
};

}  // namespace corvanta
