#include "Platform/Linux/LinuxSystemPermissions.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "Platform/Linux/AtspiAccessibility.h"

namespace corvanta {

LinuxSystemPermissions::LinuxSystemPermissions(std::shared_ptr<AtspiAccessibility> accessibility,
                                               DesktopSession::Kind session, MicrophoneProbe microphone)
    : accessibility_(std::move(accessibility)), session_(session), microphone_(std::move(microphone)) {}

SystemPermissions::Statuses LinuxSystemPermissions::statuses() {
    Statuses result;
    result.accessibility = accessibility_ != nullptr && accessibility_->isTrusted();
    result.screenRecording = session_ != DesktopSession::Kind::waylandOnly && session_ != DesktopSession::Kind::none;
    result.microphone = microphone_ && microphone_();
    return result;
}

void LinuxSystemPermissions::requestAccessibility() {
    if (accessibility_) accessibility_->requestTrustInBackground({});
}

bool LinuxSystemPermissions::hasCaptureDevice() {
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/dev/snd", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with("pcmC") && name.ends_with('c')) return true;
    }
    return false;
}

}  // namespace corvanta
