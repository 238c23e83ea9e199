#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/keysym.h>

#include "Foundation/ManualMainLoop.h"
#include "Foundation/Task.h"
#include "Platform/HotkeyConfig.h"
#include "Platform/Linux/X11FrontmostApplication.h"
#include "Platform/Linux/X11Keymap.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Platform/Linux/XTestKeySynthesizer.h"
#include "X11TestSupport.h"
#include "support/TempDir.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::TestWindow;

// ---- The table of physical keys (no display needed) ----

TEST(X11KeyTableTest, NamesThePhysicalKeysOfStoredCodes) {
    struct Case {
        KeyCode stored;
        std::string_view xkbName;
    };
    const Case cases[] = {
        {50, "TLDE"}, {0, "AC01"},  {9, "AB04"},  {53, "ESC"},  {51, "BKSP"}, {36, "RTRN"},
        {49, "SPCE"}, {123, "LEFT"}, {114, "INS"}, {122, "FK01"},
        // modifier keys through the modifier map: Command = Ctrl, Option = Alt, Control = Super
        {55, "LCTL"}, {58, "LALT"}, {59, "LWIN"}, {56, "LFSH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(x11::xkbKeyName(c.stored), c.xkbName);
        EXPECT_EQ(x11::storedKeyForXkbName(c.xkbName), c.stored);
    }
    EXPECT_EQ(x11::xkbKeyName(63), std::nullopt);  // fn has no X11 key
    EXPECT_EQ(x11::storedKeyForXkbName("I999"), std::nullopt);
    // Every named stored key maps back to itself.
    for (KeyCode code = 0; code < 128; ++code) {
        if (auto name = x11::xkbKeyName(code)) {
            EXPECT_EQ(x11::storedKeyForXkbName(*name), code) << *name;
        }
    }
}

TEST(ShortcutForTest, TerminalsGetTheirOwnChordsOrNone) {
    using S = EditShortcut;
    const Modifiers ctrlShift = Modifier::ctrl | Modifier::shift;
    struct Case {
        const char* applicationClass;
        S shortcut;
        std::optional<KeyChord> chord;
    };
    const Case cases[] = {
        {"Zenity", S::paste, standardChord(S::paste)},
        {"", S::selectAll, standardChord(S::selectAll)},
        {"Gnome-terminal", S::paste, KeyChord{keys::v, ctrlShift}},
        {"kitty", S::copy, KeyChord{keys::c, ctrlShift}},
        {"Alacritty", S::selectAll, std::nullopt},
        {"XTerm", S::paste, KeyChord{114, Modifier::shift}},
        {"XTerm", S::copy, std::nullopt},
        {"terminal", S::paste, standardChord(S::paste)},  // only "-terminal" names count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applicationClass);
        EXPECT_EQ(XTestKeySynthesizer::shortcutFor(c.shortcut, c.applicationClass), c.chord);
    }
}

TEST(RegionParseTest, ReadsFourNumbersWithAPositiveSize) {
    EXPECT_EQ(X11ScreenCapture::parseRegion("10 20 30 40\n"), QRect(10, 20, 30, 40));
    for (const char* bad : {"", "10 20 30", "10 20 0 40", "a b c d", "1 2 3 4 5"}) {
        EXPECT_EQ(X11ScreenCapture::parseRegion(bad), std::nullopt) << bad;
    }
}

// ---- On the display ----

TEST(X11KeymapTest, ResolvesStoredCodesOnTheServersKeyboard) {
    CORVANTA_REQUIRE_X11();
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    const auto keymap = x11::Keymap::load(*connection);
    ASSERT_TRUE(keymap);
    const std::pair<KeyCode, unsigned long> keys[] = {{50, XK_grave}, {0, XK_a}, {53, XK_Escape}, {55, XK_Control_L}};
    for (const auto& [stored, keysym] : keys) {
        const unsigned int keycode = XKeysymToKeycode(connection->display(), keysym);
        EXPECT_EQ(keymap->keycodeFor(stored), keycode) << stored;
        EXPECT_EQ(keymap->storedKeyFor(keycode), stored) << stored;
    }
    EXPECT_EQ(keymap->modifierOfKey(XKeysymToKeycode(connection->display(), XK_Alt_L)), Modifier::alt);
    EXPECT_EQ(keymap->lockCombinations().size(), 4u);  // Caps Lock and NumLock; Xvfb has no ScrollLock modifier
    const unsigned int all = keymap->stateFromModifiers(Modifier::ctrl | Modifier::alt | Modifier::shift | Modifier::super);
    EXPECT_EQ(keymap->modifiersFromState(all), Modifier::ctrl | Modifier::alt | Modifier::shift | Modifier::super);
}

// A trap still catches the errors of its own requests, with or without a reply, and not those of
// requests made before it; a read on a connection with nothing outstanding is a single request
// (one round trip), without a sync before or after it.
TEST(X11ErrorTrapTest, CatchesItsOwnErrorsAndReadsInOneRequest) {
    CORVANTA_REQUIRE_X11();
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    Display* display = connection->display();
    const x11::WindowId missing = XAllocID(display);  // an id of ours that names no window yet
    {
        x11::ErrorTrap trap(display);
        XMapWindow(display, missing);  // no reply: the error arrives only with a later round trip
        EXPECT_EQ(trap.sync(), BadWindow);
        EXPECT_EQ(trap.sync(), 0);
    }
    XMapWindow(display, missing);  // outside any trap: logged, never charged to the next one
    {
        x11::ErrorTrap trap(display);
        EXPECT_EQ(trap.sync(), 0);
    }
    EXPECT_EQ(x11::cardinalProperty(*connection, missing, "_NET_WM_PID"), std::nullopt);

    TestWindow window({"counted", "CountedApp", "Counted", {10, 10, 50, 50}, {0, 0, 0}, 4444});
    (void)x11::cardinalProperty(*connection, window.id(), "_NET_WM_PID");  // interns the atom
    const unsigned long before = XNextRequest(display);
    EXPECT_EQ(x11::cardinalProperty(*connection, window.id(), "_NET_WM_PID"), std::vector<unsigned long>{4444});
    EXPECT_EQ(x11::windowClass(*connection, window.id()), (std::pair<std::string, std::string>("counted", "CountedApp")));
    EXPECT_EQ(XNextRequest(display) - before, 2u);
}

TEST(X11FrontmostApplicationTest, NamesTheFocusedWindowsApplicationAndTitle) {
    CORVANTA_REQUIRE_X11();
    X11FrontmostApplication frontmost;
    TestWindow first({"first", "FirstApp", "Première fenêtre — 草稿 ✍", {10, 10, 100, 100}, {10, 10, 10}, 4242});
    EXPECT_EQ(frontmost.current(), (ApplicationInfo{"FirstApp", "FirstApp", 4242}));
    EXPECT_EQ(frontmost.focusedWindowTitle(), "Première fenêtre — 草稿 ✍");

    // A window manager's _NET_ACTIVE_WINDOW wins over the input focus.
    TestWindow second({"second", "SecondApp", "Second", {200, 10, 100, 100}, {20, 20, 20}, 0});
    first.announceActive();
    EXPECT_EQ(frontmost.current(), (ApplicationInfo{"FirstApp", "FirstApp", 4242}));
}

TEST(X11FrontmostApplicationTest, AFocusedWindowWithoutClassOrProcessIsNoApplication) {
    CORVANTA_REQUIRE_X11();
    X11FrontmostApplication frontmost;
    TestWindow anonymous({"", "", "", {10, 10, 50, 50}, {0, 0, 0}, 0});
    EXPECT_EQ(frontmost.current(), std::nullopt);

    // Either the class or the process still names an application.
    TestWindow withProcess({"", "", "", {100, 10, 50, 50}, {0, 0, 0}, 4343});
    EXPECT_EQ(frontmost.current(), (ApplicationInfo{"", "", 4343}));
}

TEST(X11FrontmostApplicationTest, AWindowThatVanishedGivesNothingInsteadOfAnError) {
    CORVANTA_REQUIRE_X11();
    X11FrontmostApplication frontmost;
    x11::WindowId goneId = 0;
    {
        TestWindow gone({"gone", "GoneApp", "Gone", {10, 10, 50, 50}, {0, 0, 0}, 0});
        goneId = gone.id();
    }
    // _NET_ACTIVE_WINDOW names the destroyed window (a window manager has not caught up yet); the
    // focus reverted to the root.
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    const long stale = static_cast<long>(goneId);
    XChangeProperty(connection->display(), connection->root(), connection->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&stale), 1);
    XSync(connection->display(), False);
    EXPECT_EQ(frontmost.current(), std::nullopt);
    EXPECT_EQ(frontmost.focusedWindowTitle(), std::nullopt);
    XDeleteProperty(connection->display(), connection->root(), connection->atom("_NET_ACTIVE_WINDOW"));
    XSync(connection->display(), False);
}

// The application is read once per active window: switching back and forth names each window's
// own, and a window that vanished while active is no application even though it was known.
TEST(X11FrontmostApplicationTest, FollowsTheActiveWindowAcrossSwitches) {
    CORVANTA_REQUIRE_X11();
    X11FrontmostApplication frontmost;
    TestWindow first({"first", "FirstApp", "First", {10, 10, 50, 50}, {0, 0, 0}, 5151});
    TestWindow second({"second", "SecondApp", "Second", {100, 10, 50, 50}, {0, 0, 0}, 5252});
    const ApplicationInfo firstApp{"FirstApp", "FirstApp", 5151};
    const ApplicationInfo secondApp{"SecondApp", "SecondApp", 5252};
    for (int round = 0; round < 2; ++round) {
        first.announceActive();
        EXPECT_EQ(frontmost.current(), firstApp);
        EXPECT_EQ(frontmost.current(), firstApp);
        second.announceActive();
        EXPECT_EQ(frontmost.current(), secondApp);
    }

    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    std::optional<TestWindow> third;
    third.emplace(TestWindow::Options{"third", "ThirdApp", "Third", {200, 10, 50, 50}, {0, 0, 0}, 5353});
    third->announceActive();
    EXPECT_EQ(frontmost.current(), (ApplicationInfo{"ThirdApp", "ThirdApp", 5353}));
    const long stale = static_cast<long>(third->id());
    third.reset();
    XChangeProperty(connection->display(), connection->root(), connection->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&stale), 1);
    XSync(connection->display(), False);
    EXPECT_EQ(frontmost.current(), std::nullopt);
    XDeleteProperty(connection->display(), connection->root(), connection->atom("_NET_ACTIVE_WINDOW"));
    XSync(connection->display(), False);
}

template <class T>
T runTask(ManualMainLoop& loop, Task<T> task) {
    std::optional<Outcome<T>> outcome;
    spawn(loop, std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
    loop.runUntil([&] { return outcome.has_value(); }, 10s);
    if (!outcome) throw std::runtime_error("task did not finish");
    return std::move(*outcome).take();
}

TEST(X11ScreenCaptureTest, CapturesTheFocusedWindowAndItsDisplay) {
    CORVANTA_REQUIRE_X11();
    ManualMainLoop loop;
    X11ScreenCapture capture;
    TestWindow window({"shot", "ShotApp", "Shot", {50, 60, 120, 80}, {200, 40, 40}, 0});
    window.announceActive();
    ASSERT_TRUE(testing::waitFor(
        [&] {
            auto image = runTask(loop, capture.captureFocusedWindow());
            return image && image->pixel(60, 40) == qRgb(200, 40, 40);
        },
        10s));
    const std::optional<QImage> image = runTask(loop, capture.captureFocusedWindow());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(120, 80));
    EXPECT_EQ(image->pixel(0, 0), qRgb(200, 40, 40));
    EXPECT_EQ(image->pixel(119, 79), qRgb(200, 40, 40));

    const std::optional<QImage> display = runTask(loop, capture.captureDisplay());
    ASSERT_TRUE(display);
    EXPECT_GE(display->width(), 170);
    EXPECT_EQ(display->pixel(50 + 60, 60 + 40), qRgb(200, 40, 40));
}

// Puts fake region pickers first on the path while it lives.
class PickerPath {
public:
    PickerPath() : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", dir_.path().c_str(), 1);  // nothing else: no real maim or slop is found
    }
    ~PickerPath() { setenv("PATH", saved_.c_str(), 1); }
    void add(const std::string& name, const std::string& script) {
        const auto file = dir_.write(name, "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    const testing::TempDir& dir() const { return dir_; }

private:
    testing::TempDir dir_;
    std::string saved_;
};

TEST(X11ScreenCaptureTest, TheUserRegionComesFromARegionPickerOnThePath) {
    ManualMainLoop loop;
    X11ScreenCapture capture;
    PickerPath path;

    try {
        runTask(loop, capture.captureUserRegion());
        ADD_FAILURE() << "no picker: expected a failure";
    } catch (const ScreenCaptureError& error) {
        EXPECT_STREQ(error.what(), X11ScreenCapture::kRegionPickerMissing);
    }

    // maim writes the PNG itself; a non-zero exit means the user cancelled.
    QImage picked(7, 5, QImage::Format_RGB32);
    picked.fill(qRgb(1, 2, 3));
    const auto png = path.dir() / "picked.png";
    ASSERT_TRUE(picked.save(QString::fromStdString(png.string()), "PNG"));
    path.add("maim", "[ \"$1 $2 $3 $4\" = \"-s -f png \" ] || exit 3\n/bin/cat '" + png.string() + "'");
    const std::optional<QImage> image = runTask(loop, capture.captureUserRegion());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(7, 5));
    EXPECT_EQ(image->pixel(3, 3), qRgb(1, 2, 3));

    path.add("maim", "exit 1");
    EXPECT_EQ(runTask(loop, capture.captureUserRegion()), std::nullopt);
}

TEST(X11ScreenCaptureTest, SlopsRectangleIsReadFromTheScreen) {
    CORVANTA_REQUIRE_X11();
    ManualMainLoop loop;
    X11ScreenCapture capture;
    TestWindow window({"region", "RegionApp", "Region", {300, 200, 40, 30}, {30, 160, 90}, 0});
    PickerPath path;
    path.add("slop", "echo '305 205 10 8'");
    std::optional<QImage> image;
    ASSERT_TRUE(testing::waitFor(
        [&] {
            image = runTask(loop, capture.captureUserRegion());
            return image && image->pixel(0, 0) == qRgb(30, 160, 90);
        },
        10s));
    EXPECT_EQ(image->size(), QSize(10, 8));
}

TEST(XTestKeySynthesizerTest, TypedKeysAndShortcutsArriveInTheFocusedWindow) {
    CORVANTA_REQUIRE_X11();
    TestWindow window({"typing", "TypingApp", "Typing", {10, 10, 100, 100}, {0, 0, 0}, 0});
    X11FrontmostApplication frontmost;
    XTestKeySynthesizer synthesizer(&frontmost);
    synthesizer.pressKey({keys::a, {}});
    synthesizer.pressKey({11, Modifier::shift});  // B
    synthesizer.pressKey({keys::returnKey, {}});
    synthesizer.pressKey({keys::backspace, {}});
    EXPECT_TRUE(synthesizer.pressShortcut(EditShortcut::paste));  // Ctrl+V
    EXPECT_EQ(window.waitForTyped("<C-v>", 10s), "aB<Return><BackSpace><C-v>");
}

TEST(XTestKeySynthesizerTest, ATerminalGetsItsPasteChordAndNoSelectAll) {
    CORVANTA_REQUIRE_X11();
    TestWindow window({"kitty", "kitty", "Terminal", {10, 10, 100, 100}, {0, 0, 0}, 0});
    X11FrontmostApplication frontmost;
    XTestKeySynthesizer synthesizer(&frontmost);
    EXPECT_FALSE(synthesizer.pressShortcut(EditShortcut::selectAll));
    EXPECT_TRUE(synthesizer.pressShortcut(EditShortcut::paste));  // Ctrl+Shift+V
    EXPECT_EQ(window.waitForTyped("<C-V>", 10s), "<C-V>");
}

}  // namespace
}  // namespace corvanta
