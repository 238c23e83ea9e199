#include "WindowMoves.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "DesktopProcess.h"
#include "X11TestSupport.h"

// Last: Xlib's macros would clash with the Qt headers above.
#include <X11/Xlib.h>

namespace corvanta::testing {

using namespace std::chrono_literals;

namespace {

// What openbox's start-up command prints into its output.
constexpr const char* kManagesWindows = "openbox manages windows";

}  // namespace

OpenboxSession::OpenboxSession(x11::Connection& connection, const std::filesystem::path& log)
    : connection_(connection) {
    // openbox announces itself on the root (_NET_SUPPORTING_WM_CHECK) as it starts, before it
    // listens for the windows being mapped: a window mapped in between is never managed, and stays
    // unmapped. Its start-up command runs once it listens.
    process_ = std::make_unique<DesktopProcess>(
        std::vector<std::string>{"openbox", "--sm-disable", "--startup", std::string("echo ") + kManagesWindows},
        std::map<std::string, std::string>{}, log);
    started_ = waitFor([&] { return output().find(kManagesWindows) != std::string::npos; }, 10s);
}

OpenboxSession::~OpenboxSession() {
    process_->stop(SIGTERM, 5);
    process_.reset();
    for (const char* name : {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"})
        XDeleteProperty(connection_.display(), connection_.root(), connection_.atom(name));
    XSync(connection_.display(), False);
}

std::string OpenboxSession::output() const { return process_->output(); }

void expectMovesOnlyWhenDragged(const std::function<std::optional<QRect>()>& frame, QPoint background,
                                const WaitUntil& wait, int slack) {
    const auto pause = [&](std::chrono::milliseconds time) { wait([] { return false; }, time); };
    const std::optional<QRect> before = frame();
    ASSERT_TRUE(before) << "the window has no frame";
    // Towards the middle of the screen, so that no edge stops the window.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int towardsMiddle = screen != nullptr && before->center().x() < screen->geometry().center().x() ? 1 : -1;

    TestKeyboard pointer;
    pointer.movePointer(background.x(), background.y());
    pointer.click(1);
    pause(300ms);
    for (const int step : {40, 80, 150}) {
        pointer.movePointer(background.x() + towardsMiddle * step, background.y() - step / 2);
    }
    pause(500ms);
    EXPECT_EQ(frame(), before) << "a click moved the window";

    pointer.movePointer(background.x(), background.y());
    pointer.button(1, true);
    for (int travelled = 5; travelled <= 100; travelled += 5) {
        pointer.movePointer(background.x() + towardsMiddle * travelled, background.y());
        pause(20ms);
    }
    pointer.button(1, false);
    ASSERT_TRUE(wait([&] { return frame() && frame()->topLeft() != before->topLeft(); }, 5s)) << "a drag left it";
    pause(300ms);
    const std::optional<QRect> after = frame();
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->left(), before->left() + towardsMiddle * 100, slack);
    EXPECT_EQ(after->top(), before->top());
    // The move has ended: the pointer moves on alone.
    pointer.movePointer(background.x() + towardsMiddle * 300, background.y() + 80);
    pause(500ms);
    EXPECT_EQ(frame(), after) << "the window still follows the pointer";
}

std::optional<QPoint> bareSpotOf(QWidget& area) {
    QWidget* window = area.window();
    std::optional<QPoint> best;
    int bestRoom = -1;
    for (int y = 2; y < area.height() - 2; y += 4) {
        for (int x = 2; x < area.width() - 2; x += 4) {
            const QPoint local(x, y);
            if (window->childAt(area.mapTo(window, local)) != (&area == window ? nullptr : &area)) continue;
            const int room = std::min({x, y, area.width() - x, area.height() - y});
            if (room > bestRoom) {
                bestRoom = room;
                best = area.mapToGlobal(local);
            }
        }
    }
    return best;
}

}  // namespace corvanta::testing
