#pragma once

#include <functional>
#include <memory>

#include "Platform/Linux/DesktopSession.h"
#include "Platform/SystemPermissions.h"

namespace corvanta {

class AtspiAccessibility;

// The permissions as a Linux desktop has them:
// - accessibility: the session's accessibility bus is on (the switch toolkits follow); asking
//   turns it on;
// - screen recording: X11 lets every client read the screen, so it is granted unless the session
//   is Wayland without XWayland, where nothing can be asked for;
// - microphone: granted when a capture device exists; there is no per-application grant to ask
//   for.
class LinuxSystemPermissions final : public SystemPermissions {
public:
    // Whether a capture device exists; may block briefly, called off the GUI thread.
    using MicrophoneProbe = std::function<bool()>;

    LinuxSystemPermissions(std::shared_ptr<AtspiAccessibility> accessibility, DesktopSession::Kind session,
                           MicrophoneProbe microphone = hasCaptureDevice);

    Statuses statuses() override;
    void requestAccessibility() override;
    void requestScreenRecording() override {}
    void requestMicrophone() override {}

    // An ALSA capture node (/dev/snd/pcmC<card>D<device>c) exists; sound servers open those.
    static bool hasCaptureDevice();

private:
    std::shared_ptr<AtspiAccessibility> accessibility_;
    DesktopSession::Kind session_;
    MicrophoneProbe microphone_;
};

}  // namespace corvanta
