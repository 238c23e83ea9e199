#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Platform/Accessibility.h"

namespace corvanta {

namespace atspi {
class Runtime;
}

// The desktop's accessibility interface over AT-SPI2 (libatspi).
//
// libatspi is single-threaded and every call is a blocking D-Bus round trip, so one thread of its
// own, shared by the whole process, makes every call with its own GLib main context; the methods
// here and of the elements hand their work to that thread and wait for the answer. They may be
// called from any thread. This process's own windows (Qt answers for them on the GUI thread)
// can only answer a caller on another thread: from the GUI thread the focus search leaves them
// out, and an element of them asked from there answers at the time-out with nothing.
//
// Focus is followed through focus events; when none has arrived yet the active window is
// searched. Offsets are converted between the application's unit (code points for GTK, UTF-16
// for Qt) and UTF-16. Password fields are never read.
class AtspiAccessibility final : public Accessibility {
public:
    struct Options {
        // The longest any one AT-SPI call may take (an application that hangs costs this much).
        std::chrono::milliseconds callTimeout{500};
    };

    explicit AtspiAccessibility(Options options);
    AtspiAccessibility();
    ~AtspiAccessibility() override;

    // The accessibility bus answers and org.a11y.Status.IsEnabled is true. Answers from the state
    // read at construction and again whenever the bus announces a change of it (the launcher's
    // PropertiesChanged, the launcher appearing or going away), so it is cheap and nothing polls.
    // Construction does not wait for the first read: a read or a request still under way is
    // waited for here.
    bool isTrusted() override;
    std::shared_ptr<AccessibleElement> focusedElement() override;
    std::shared_ptr<AccessibleElement> focusedWindow() override;
    // Hands the whole read to the AT-SPI thread and returns at once; `done` runs on that thread.
    void readFocusedText(FocusedTextCallback done) override;

    // Turns toolkit accessibility on for the session (org.a11y.Status.IsEnabled = true, which
    // the bus launcher also stores in the desktop settings) and reads the state afresh; returns
    // isTrusted(). GTK and Firefox follow at once; Qt and Chromium programs read the setting when
    // they start (or QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 / ACCESSIBILITY_ENABLED=1).
    bool requestTrust();
    // The same without waiting: `done` (may be empty) receives isTrusted() afterwards, on the
    // thread that makes the AT-SPI calls.
    void requestTrustInBackground(std::function<void(bool trusted)> done);
    // Reads the bus state now; returns isTrusted().
    bool refreshTrust();

private:
    atspi::Runtime& runtime_;
};

}  // namespace corvanta
