#pragma once

#include <QColor>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Keys.h"
#include "Platform/Linux/X11Connection.h"

namespace corvanta::testing {

// Skips the calling test when no X11 display is reachable.
#define CORVANTA_REQUIRE_X11()                                                          \
    do {                                                                                \
        if (!::corvanta::testing::x11Available()) GTEST_SKIP() << "no X11 display (DISPLAY unset)"; \
    } while (false)

bool x11Available();

// A top-level window of a client of our own (an xev-like test application): its own connection,
// WM_CLASS, title and _NET_WM_PID, mapped and given the input focus; it records the text of the
// key presses it receives.
class TestWindow {
public:
    struct Options {
        std::string instance = "corvanta-test";
        std::string className = "CorvantaTest";
        std::string title = "Test window";
        QRect geometry{100, 100, 240, 160};
        QColor color{200, 40, 40};
        long pid = 0;
    };

    explicit TestWindow(Options options);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    x11::WindowId id() const { return window_; }
    void focus();
    // Marks this window active the way a window manager does (_NET_ACTIVE_WINDOW on the root).
    void announceActive();

    // Reads the events that arrived by now: the characters of every key press, in order
    // (special keys as "<Escape>", "<Return>", "<BackSpace>", ...).
    std::string typed();
    // Waits (real time) until typed() ends with `expected` or the time-out passes; returns typed().
    std::string waitForTyped(const std::string& expected, std::chrono::milliseconds timeout);

private:
    void drain();
    std::unique_ptr<x11::Connection> connection_;
    x11::WindowId window_ = 0;
    std::string typed_;
};

// Drives the X server's test keyboard and mouse from a connection of its own (XTest), the way a
// user would: every event followed by XSync and a short pause.
class TestKeyboard {
public:
    TestKeyboard();
    ~TestKeyboard();
    void press(unsigned long keysym);
    void release(unsigned long keysym);
    void tap(unsigned long keysym);
    // Holds each modifier keysym, taps `keysym`, releases them.
    void chord(std::vector<unsigned long> modifiers, unsigned long keysym);
    void click(unsigned int button);
    // Presses or releases a button alone (a drag moves the pointer in between).
    void button(unsigned int button, bool down);
    void movePointer(int x, int y);

private:
    void key(unsigned long keysym, bool down);
    std::unique_ptr<x11::Connection> connection_;
};

// Whether some client holds a passive grab of the key with exactly these core modifiers: our own
// attempt to grab it is refused. (A successful attempt is undone at once, with the server held, so
// it never makes another client's grab fail.)
bool keyIsGrabbed(unsigned long keysym, unsigned int modifiers = 0);

// A grab of another client, held while the object lives.
class ForeignGrab {
public:
    ForeignGrab(unsigned long keysym, unsigned int modifiers);
    ~ForeignGrab();

private:
    std::unique_ptr<x11::Connection> connection_;
    unsigned int keycode_ = 0;
    unsigned int modifiers_ = 0;
};

// A window-valued property (XA_WINDOW) of a window; nullopt when it lacks it.
std::optional<unsigned long> windowProperty(x11::Connection& connection, x11::WindowId window, const char* name);
// The window with the input focus.
x11::WindowId inputFocus(x11::Connection& connection);
// The child of the root that holds `window` (its window-manager frame, or itself).
x11::WindowId topLevelOf(x11::Connection& connection, x11::WindowId window);
// Asks the window manager to activate a window, as a task bar does.
void requestActivation(x11::Connection& connection, x11::WindowId window);
// Whether openbox (the window manager of the desktop tests that need one) is installed.
bool openboxInstalled();

// Waits in real time for `done`, polling.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace corvanta::testing
