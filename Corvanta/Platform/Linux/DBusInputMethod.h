#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/InputMethod.h"

namespace corvanta {

// The keyboard input source from the input-method framework that runs: fcitx5 on the session bus
// (org.fcitx.Fcitx5, its current input method), else IBus on its own bus (found through
// IBUS_ADDRESS or the address file IBus keeps under ~/.config/ibus/bus; its global engine).
// A plain keyboard layout ("keyboard-us", "xkb:us::eng") is a layout; any other engine is an
// input method. With neither running the user types with the plain layout.
// Main loop only; every D-Bus call is bounded by the time-out, so the answer is quick.
class DBusInputMethod final : public InputMethod {
public:
    struct Options {
        std::chrono::milliseconds callTimeout{150};
    };

    explicit DBusInputMethod(Options options);
    DBusInputMethod();
    ~DBusInputMethod() override;
    DBusInputMethod(const DBusInputMethod&) = delete;
    DBusInputMethod& operator=(const DBusInputMethod&) = delete;

    std::optional<KeyboardInputSource> currentKeyboardInputSource() override;

    // The source an engine name (IBus or fcitx5) stands for; an empty name is the plain layout.
    static KeyboardInputSource sourceForEngine(std::string_view engine);
    // The IBus address from the contents of IBus's address file, when the daemon it names runs.
    static std::optional<std::string> ibusAddressFromFile(std::string_view contents);

private:
    std::optional<std::string> fcitxInputMethod();
    std::optional<std::string> ibusEngine();

    Options options_;
    struct Buses;
    std::unique_ptr<Buses> buses_;
};

}  // namespace corvanta
