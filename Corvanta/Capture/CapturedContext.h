#pragma once

#include <optional>
#include <string>

namespace corvanta {

// What a capture of the frontmost application yields. Absent parts could not be read.
struct CapturedContext {
    std::string inputBuffer;                 // the input the request carries
    std::optional<std::string> appBundleID;  // the application's identifier
    std::optional<std::string> appName;
    std::optional<std::string> windowTitle;
    std::optional<std::string> screenshotData;  // encoded image bytes (JPEG when captured here)
    std::optional<std::string> selection;
    bool isUserProvidedImage = false;  // screenshotData came from the user, not from a capture

    friend bool operator==(const CapturedContext&, const CapturedContext&) = default;
};

}  // namespace corvanta
