#pragma once

#include <QPoint>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Linux/X11Connection.h"

class QWidget;

namespace corvanta::testing {

class DesktopProcess;

// openbox managing the display while the object lives (the window manager of the desktop tests that
// need one); what it announced on the root goes with it.
class OpenboxSession {
public:
    // Starts openbox and waits until it manages the windows mapped from then on; started() tells
    // whether it does.
    OpenboxSession(x11::Connection& connection, const std::filesystem::path& log);
    ~OpenboxSession();
    OpenboxSession(const OpenboxSession&) = delete;
    OpenboxSession& operator=(const OpenboxSession&) = delete;

    bool started() const { return started_; }
    // What openbox printed so far.
    std::string output() const;

private:
    x11::Connection& connection_;
    std::unique_ptr<DesktopProcess> process_;
    bool started_ = false;
};

// Waits until a condition holds or the time runs out (pumping this process's event loop when the
// window is its own).
using WaitUntil = std::function<bool(const std::function<bool()>&, std::chrono::milliseconds)>;

// A window that moves by its background, as a user tries it with the real pointer: a click at
// `background` (on the root) and the pointer moving away leave it where it is; a press there, a
// drag of 100 px towards the middle of the screen and a release move it by 100 px, give or take
// `slack` (a window manager may trail the pointer by the drag distance), and the move ends with
// the release.
// `frame` is the window's frame on the root.
void expectMovesOnlyWhenDragged(const std::function<std::optional<QRect>()>& frame, QPoint background,
                                const WaitUntil& wait, int slack);

// A point of `area` (global coordinates) where a press reaches `area` itself rather than a control
// on it, as far from its edges as the controls allow; nullopt when there is none.
std::optional<QPoint> bareSpotOf(QWidget& area);

}  // namespace corvanta::testing
