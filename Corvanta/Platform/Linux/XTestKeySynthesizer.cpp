#include "Platform/Linux/XTestKeySynthesizer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <thread>

#include "Foundation/Log.h"
#include "Platform/HotkeyConfig.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvanta {

namespace {

constexpr const char* kLogTag = "KeySynthesizer";
constexpr std::chrono::milliseconds kEventPause{5};
constexpr KeyCode kInsert = 114;

std::string lowercase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isTerminal(const std::string& applicationClass) {
    static constexpr std::array<std::string_view, 16> terminals = {
        "konsole", "kitty", "alacritty", "tilix", "terminator", "wezterm", "org.wezfurlong.wezterm", "urxvt",
        "st-256color", "foot", "lxterminal", "qterminal", "terminology", "guake", "tilda", "yakuake"};
    const bool dashTerminal = applicationClass.size() > 9 && applicationClass.ends_with("-terminal");
    return dashTerminal || std::find(terminals.begin(), terminals.end(), applicationClass) != terminals.end();
}

// The keysym a stored key code types on the US layout when it is a character key (letters as
// lower case), else nullopt. Latin-1 keysyms equal their character codes.
std::optional<unsigned long> characterKeysym(KeyCode key) {
    const std::string name = HotkeyConfig::keyName(key);
    if (name.size() != 1 || name[0] <= 0x20 || name[0] >= 0x7f) return std::nullopt;
    return static_cast<unsigned long>(std::tolower(static_cast<unsigned char>(name[0])));
}

unsigned long modifierKeysym(Modifier modifier) {
    switch (modifier) {
        case Modifier::shift: return XK_Shift_L;
        case Modifier::ctrl: return XK_Control_L;
        case Modifier::alt: return XK_Alt_L;
        case Modifier::super: return XK_Super_L;
    }
    return XK_Shift_L;
}

constexpr std::array<Modifier, 4> kModifierOrder = {Modifier::ctrl, Modifier::alt, Modifier::super, Modifier::shift};

}  // namespace

XTestKeySynthesizer::XTestKeySynthesizer(FrontmostApplication* frontmost, std::shared_ptr<InjectedKeys> injected)
    : frontmost_(frontmost), injected_(std::move(injected)) {}
XTestKeySynthesizer::~XTestKeySynthesizer() = default;

std::optional<KeyChord> XTestKeySynthesizer::shortcutFor(EditShortcut shortcut, std::string_view applicationClass) {
    const std::string name = lowercase(applicationClass);
    if (name == "xterm") {
        if (shortcut == EditShortcut::paste) return KeyChord{kInsert, Modifier::shift};
        return std::nullopt;
    }
    if (isTerminal(name)) {
        switch (shortcut) {
            case EditShortcut::copy: return KeyChord{keys::c, Modifier::ctrl | Modifier::shift};
            case EditShortcut::paste: return KeyChord{keys::v, Modifier::ctrl | Modifier::shift};
            case EditShortcut::selectAll: return std::nullopt;
        }
    }
    return standardChord(shortcut);
}

bool XTestKeySynthesizer::prepare() {
    if (!connection_ || connection_->lost()) {
        connection_ = x11::Connection::open();
        keymap_.reset();
        if (!connection_) {
            log(kLogTag, "no X11 display: key presses cannot be sent");
            return false;
        }
        int opcode = 0;
        int error = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        XkbQueryExtension(connection_->display(), &opcode, &xkbEventBase_, &error, &major, &minor);
        XkbSelectEvents(connection_->display(), XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        int eventBase = 0;
        if (!XTestQueryExtension(connection_->display(), &eventBase, &error, &major, &minor)) {
            log(kLogTag, "the X server lacks the XTEST extension: key presses cannot be sent");
            connection_.reset();
            return false;
        }
    }
    // A layout change since the last press means a fresh keymap.
    Display* display = connection_->display();
    bool changed = false;
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        changed = changed || event.type == xkbEventBase_ || event.type == MappingNotify;
    }
    if (changed || !keymap_) keymap_ = x11::Keymap::load(*connection_);
    return keymap_.has_value();
}

void XTestKeySynthesizer::waitForModifierRelease(Modifiers chordModifiers) {
    Display* display = connection_->display();
    const auto deadline = std::chrono::steady_clock::now() + modifierReleaseWait;
    while (true) {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        bool held = false;
        for (unsigned int keycode = 8; keycode < 256 && !held; ++keycode) {
            if ((keys[keycode / 8] & (1 << (keycode % 8))) == 0) continue;
            const auto modifier = keymap_->modifierOfKey(keycode);
            held = modifier && !chordModifiers.has(*modifier);
        }
        if (!held) return;
        if (std::chrono::steady_clock::now() >= deadline) {
            log(kLogTag, "a modifier is still held; sending the keys anyway");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void XTestKeySynthesizer::send(x11::XKeyCode keycode, bool down) {
    Display* display = connection_->display();
    XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kEventPause);
}

void XTestKeySynthesizer::pressKey(KeyChord chord) {
    if (!prepare()) return;
    Display* display = connection_->display();
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    const int currentGroup = state.group;

    std::optional<x11::XKeyCode> keycode;
    int group = currentGroup;
    if (const auto keysym = characterKeysym(chord.key)) {
        if (const auto found = keymap_->findKeysym(*keysym, currentGroup)) {
            keycode = found->keycode;
            group = found->group;
        }
    }
    if (!keycode) keycode = keymap_->keycodeFor(chord.key);
    if (!keycode) {
        log(kLogTag, "no key for key code " + std::to_string(chord.key) + " on this keyboard");
        return;
    }

    std::vector<x11::XKeyCode> modifierKeys;
    for (Modifier modifier : kModifierOrder) {
        if (!chord.modifiers.has(modifier)) continue;
        const ::KeyCode code = XKeysymToKeycode(display, modifierKeysym(modifier));
        if (code != 0) modifierKeys.push_back(code);
    }

    waitForModifierRelease(chord.modifiers);
    const InjectedKeys::Scope marking(injected_.get());
    if (group != currentGroup) {
        XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(group));
        XSync(display, False);
    }
    for (x11::XKeyCode modifier : modifierKeys) send(modifier, true);
    send(*keycode, true);
    send(*keycode, false);
    for (auto it = modifierKeys.rbegin(); it != modifierKeys.rend(); ++it) send(*it, false);
    if (group != currentGroup) {
        XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(currentGroup));
        XSync(display, False);
    }
}

bool XTestKeySynthesizer::pressShortcut(EditShortcut shortcut) {
    std::string applicationClass;
    if (frontmost_ != nullptr) {
        if (const auto application = frontmost_->current()) applicationClass = application->identifier;
    }
    const std::optional<KeyChord> chord = shortcutFor(shortcut, applicationClass);
    if (!chord) return false;
    pressKey(*chord);
    return true;
}

}  // namespace corvanta
