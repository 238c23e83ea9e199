#include "Platform/Linux/X11Keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace corvanta::x11 {

namespace {

// Stored key codes (US layout positions) and the XKB names of the same physical keys.
constexpr std::pair<KeyCode, std::string_view> kKeyNames[] = {
    {0, "AC01"},   {1, "AC02"},   {2, "AC03"},   {3, "AC04"},   {4, "AC06"},   {5, "AC05"},   {6, "AB01"},
    {7, "AB02"},   {8, "AB03"},   {9, "AB04"},   {10, "LSGT"},  {11, "AB05"},  {12, "AD01"},  {13, "AD02"},
    {14, "AD03"},  {15, "AD04"},  {16, "AD06"},  {17, "AD05"},  {18, "AE01"},  {19, "AE02"},  {20, "AE03"},
    {21, "AE04"},  {22, "AE06"},  {23, "AE05"},  {24, "AE12"},  {25, "AE09"},  {26, "AE07"},  {27, "AE11"},
    {28, "AE08"},  {29, "AE10"},  {30, "AD12"},  {31, "AD09"},  {32, "AD07"},  {33, "AD11"},  {34, "AD08"},
    {35, "AD10"},  {36, "RTRN"},  {37, "AC09"},  {38, "AC07"},  {39, "AC11"},  {40, "AC08"},  {41, "AC10"},
    {42, "BKSL"},  {43, "AB08"},  {44, "AB10"},  {45, "AB06"},  {46, "AB07"},  {47, "AB09"},  {48, "TAB"},
    {49, "SPCE"},  {50, "TLDE"},  {51, "BKSP"},  {53, "ESC"},
    // Modifier keys by the modifier map: Command = Ctrl, Option = Alt, Control = Super.
    {54, "RCTL"},  {55, "LCTL"},  {56, "LFSH"},  {57, "CAPS"},  {58, "LALT"},  {59, "LWIN"},  {60, "RTSH"},
    {61, "RALT"},  {62, "RWIN"},
    {64, "FK17"},  {65, "KPDL"},  {67, "KPMU"},  {69, "KPAD"},  {71, "NMLK"},  {75, "KPDV"},  {76, "KPEN"},
    {78, "KPSU"},  {79, "FK18"},  {80, "FK19"},  {81, "KPEQ"},  {82, "KP0"},   {83, "KP1"},   {84, "KP2"},
    {85, "KP3"},   {86, "KP4"},   {87, "KP5"},   {88, "KP6"},   {89, "KP7"},   {90, "FK20"},  {91, "KP8"},
    {92, "KP9"},   {93, "AE13"},  {94, "AB11"},  {96, "FK05"},  {97, "FK06"},  {98, "FK07"},  {99, "FK03"},
    {100, "FK08"}, {101, "FK09"}, {103, "FK11"}, {105, "FK13"}, {106, "FK16"}, {107, "FK14"}, {109, "FK10"},
    {111, "FK12"}, {113, "FK15"}, {114, "INS"},  {115, "HOME"}, {116, "PGUP"}, {117, "DELE"}, {118, "FK04"},
    {119, "END"},  {120, "FK02"}, {121, "PGDN"}, {122, "FK01"}, {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"},
    {126, "UP"},
};

std::string_view nameOf(const char (&name)[XkbKeyNameLength]) {
    std::size_t length = 0;
    while (length < XkbKeyNameLength && name[length] != '\0') ++length;
    return {name, length};
}

std::optional<Modifier> modifierOfKeysym(KeySym keysym) {
    switch (keysym) {
        case XK_Shift_L:
        case XK_Shift_R: return Modifier::shift;
        case XK_Control_L:
        case XK_Control_R: return Modifier::ctrl;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R: return Modifier::alt;
        case XK_Super_L:
        case XK_Super_R: return Modifier::super;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::string_view> xkbKeyName(KeyCode storedKey) {
    for (const auto& [code, name] : kKeyNames) {
        if (code == storedKey) return name;
    }
    return std::nullopt;
}

std::optional<KeyCode> storedKeyForXkbName(std::string_view xkbName) {
    for (const auto& [code, name] : kKeyNames) {
        if (name == xkbName) return code;
    }
    return std::nullopt;
}

struct Keymap::Description {
    XkbDescPtr xkb = nullptr;
    ~Description() {
        if (xkb != nullptr) XkbFreeKeyboard(xkb, 0, True);
    }
};

std::optional<Keymap> Keymap::load(Connection& connection) {
    Display* display = connection.display();
    auto description = std::make_shared<Description>();
    description->xkb = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (description->xkb == nullptr) return std::nullopt;
    XkbDescPtr xkb = description->xkb;
    if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, xkb) != Success || xkb->names == nullptr) {
        return std::nullopt;
    }

    Keymap keymap;
    keymap.description_ = description;
    for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code && keycode < 256; ++keycode) {
        if (xkb->names->keys != nullptr) {
            keymap.storedByKeycode_[static_cast<std::size_t>(keycode)] =
                storedKeyForXkbName(nameOf(xkb->names->keys[keycode].name));
        }
        if (XkbKeyNumGroups(xkb, keycode) > 0) {
            const KeySym keysym = XkbKeySymEntry(xkb, keycode, 0, 0);
            keymap.modifierByKeycode_[static_cast<std::size_t>(keycode)] = modifierOfKeysym(keysym);
            keymap.modifierKeys_[static_cast<std::size_t>(keycode)] = IsModifierKey(keysym);
        }
    }
    // An alias names a key that the keymap calls by another name ("LatA" for "AC01", ...).
    for (int i = 0; xkb->names->key_aliases != nullptr && i < xkb->names->num_key_aliases; ++i) {
        const auto alias = storedKeyForXkbName(nameOf(xkb->names->key_aliases[i].alias));
        if (!alias) continue;
        for (int keycode = xkb->min_key_code; xkb->names->keys != nullptr && keycode <= xkb->max_key_code; ++keycode) {
            auto& stored = keymap.storedByKeycode_[static_cast<std::size_t>(keycode)];
            if (!stored && nameOf(xkb->names->keys[keycode].name) == nameOf(xkb->names->key_aliases[i].real)) {
                stored = alias;
            }
        }
    }

    // Which core modifier bit each of Alt, Super, NumLock and ScrollLock sits on.
    XModifierKeymap* modmap = XGetModifierMapping(display);
    if (modmap != nullptr) {
        for (int index = Mod1MapIndex; index <= Mod5MapIndex; ++index) {
            const unsigned int bit = 1U << index;
            for (int i = 0; i < modmap->max_keypermod; ++i) {
                const ::KeyCode keycode = modmap->modifiermap[index * modmap->max_keypermod + i];
                if (keycode == 0) continue;
                for (int level = 0; level < 2; ++level) {
                    const KeySym keysym = XkbKeycodeToKeysym(display, keycode, 0, level);
                    if (keysym == XK_Num_Lock) keymap.numLockMask_ |= bit;
                    if (keysym == XK_Scroll_Lock) keymap.scrollLockMask_ |= bit;
                    const auto modifier = modifierOfKeysym(keysym);
                    if (modifier == Modifier::alt && keymap.altMask_ == 0) keymap.altMask_ = bit;
                    if (modifier == Modifier::super && keymap.superMask_ == 0) keymap.superMask_ = bit;
                }
            }
        }
        XFreeModifiermap(modmap);
    }
    if (keymap.altMask_ == 0) keymap.altMask_ = Mod1Mask;
    if (keymap.superMask_ == 0) keymap.superMask_ = Mod4Mask;
    return keymap;
}

std::optional<XKeyCode> Keymap::keycodeFor(KeyCode storedKey) const {
    for (std::size_t keycode = 0; keycode < storedByKeycode_.size(); ++keycode) {
        if (storedByKeycode_[keycode] == storedKey) return static_cast<XKeyCode>(keycode);
    }
    return std::nullopt;
}

std::optional<KeyCode> Keymap::storedKeyFor(XKeyCode keycode) const {
    if (keycode >= storedByKeycode_.size()) return std::nullopt;
    return storedByKeycode_[keycode];
}

std::vector<unsigned int> Keymap::lockCombinations() const {
    const unsigned int locks[] = {LockMask, numLockMask_, scrollLockMask_};
    std::vector<unsigned int> combinations{0};
    for (unsigned int lock : locks) {
        if (lock == 0) continue;
        const std::size_t count = combinations.size();
        for (std::size_t i = 0; i < count; ++i) {
            if ((combinations[i] & lock) == 0) combinations.push_back(combinations[i] | lock);
        }
    }
    return combinations;
}

Modifiers Keymap::modifiersFromState(unsigned int coreState) const {
    Modifiers result;
    if ((coreState & ShiftMask) != 0) result = result | Modifier::shift;
    if ((coreState & ControlMask) != 0) result = result | Modifier::ctrl;
    if ((coreState & altMask_) != 0) result = result | Modifier::alt;
    if ((coreState & superMask_) != 0) result = result | Modifier::super;
    return result;
}

unsigned int Keymap::stateFromModifiers(Modifiers modifiers) const {
    unsigned int state = 0;
    if (modifiers.has(Modifier::shift)) state |= ShiftMask;
    if (modifiers.has(Modifier::ctrl)) state |= ControlMask;
    if (modifiers.has(Modifier::alt)) state |= altMask_;
    if (modifiers.has(Modifier::super)) state |= superMask_;
    return state;
}

std::optional<Modifier> Keymap::modifierOfKey(XKeyCode keycode) const {
    if (keycode >= modifierByKeycode_.size()) return std::nullopt;
    return modifierByKeycode_[keycode];
}

std::optional<Keymap::KeyInGroup> Keymap::findKeysym(unsigned long keysym, int currentGroup) const {
    XkbDescPtr xkb = description_->xkb;
    std::optional<KeyInGroup> elsewhere;
    for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
        const int groups = XkbKeyNumGroups(xkb, keycode);
        for (int group = 0; group < groups; ++group) {
            if (XkbKeySymEntry(xkb, keycode, 0, group) != keysym) continue;
            const KeyInGroup found{static_cast<XKeyCode>(keycode), group};
            if (group == currentGroup || (groups == 1 && group == 0)) return found;
            if (!elsewhere) elsewhere = found;
        }
    }
    return elsewhere;
}

std::string Keymap::characters(XKeyCode keycode, unsigned int coreState, int group) const {
    unsigned int consumed = 0;
    KeySym keysym = NoSymbol;
    const unsigned int state = XkbBuildCoreState(coreState & 0xff, group);
    if (XkbTranslateKeyCode(description_->xkb, static_cast<::KeyCode>(keycode), state, &consumed, &keysym) == 0 ||
        keysym == NoSymbol) {
        return {};
    }
    const std::uint32_t codePoint = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    if (codePoint < 0x20 || codePoint == 0x7f) return {};
    char buffer[8] = {};
    const int written = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), buffer, sizeof buffer);
    return written > 1 ? std::string(buffer) : std::string();
}

bool Keymap::sameGrabsAs(const Keymap& other) const {
    return storedByKeycode_ == other.storedByKeycode_ && modifierKeys_ == other.modifierKeys_ && altMask_ == other.altMask_ &&
           superMask_ == other.superMask_ && numLockMask_ == other.numLockMask_ &&
           scrollLockMask_ == other.scrollLockMask_;
}

}  // namespace corvanta::x11
