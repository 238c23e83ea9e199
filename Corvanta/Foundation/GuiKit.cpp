#include "Foundation/GuiKit.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <QGuiApplication>

#include "Foundation/Log.h"
#include "Foundation/Text.h"

namespace corvanta {

std::optional<ParsedHex> parseHex(std::string_view text) {
    std::string digits = text::trimmed(text);
    if (!digits.empty() && digits.front() == '#') digits.erase(0, 1);
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    const bool allHex = std::all_of(digits.begin(), digits.end(),
                                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (!allHex) return std::nullopt;
    return ParsedHex{std::stoull(digits, nullptr, 16), static_cast<int>(digits.size())};
}

std::optional<QColor> colorFromHex(std::string_view text) {
    const std::optional<ParsedHex> parsed = parseHex(text);
    if (!parsed) return std::nullopt;
    const auto byte = [value = parsed->value](int shift) { return static_cast<int>((value >> shift) & 0xFFu); };
    if (parsed->digitCount == 6) return QColor(byte(16), byte(8), byte(0));
    return QColor(byte(24), byte(16), byte(8), byte(0));
}

namespace {

int toByte(double component) {
    // lround rounds halves away from zero; components outside 0…1 stay within a byte.
    return static_cast<int>(std::clamp<long>(std::lround(component * 255.0), 0, 255));
}

}  // namespace

std::optional<std::string> hexString(const QColor& color, bool includeAlpha) {
    if (!color.isValid()) return std::nullopt;
    const QColor rgb = color.toRgb();
    char buffer[16];
    if (includeAlpha) {
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", toByte(rgb.redF()), toByte(rgb.greenF()),
                      toByte(rgb.blueF()), toByte(rgb.alphaF()));
    } else {
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", toByte(rgb.redF()), toByte(rgb.greenF()),
                      toByte(rgb.blueF()));
    }
    return std::string(buffer);
}

std::optional<std::string> hexString(std::string_view hex, double opacity) {
    const std::optional<ParsedHex> parsed = parseHex(hex);
    if (!parsed) return std::nullopt;
    const std::uint64_t rgb = (parsed->digitCount == 8 ? parsed->value >> 8 : parsed->value) & 0xFFFFFFu;
    const double clamped = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%06X%02X", static_cast<unsigned>(rgb), toByte(clamped));
    return std::string(buffer);
}

namespace {

// Every symbol the interface draws, each once: the Material Icons glyph that stands for it, by the
// icon's name in the set and its code point in the "Material Icons" font. Names ending in ".fill"
// take the set's filled icon; the others its outlined one where the set has both.
constexpr SymbolIcon kSymbolIcons[] = {
    {"command", "keyboard_command_key", 0xeae7},
    {"text.cursor", "text_fields", 0xe262},
    {"waveform", "graphic_eq", 0xe1b8},
    {"video.fill", "videocam", 0xe04b},
    {"bubble.left.and.bubble.right.fill", "forum", 0xe0bf},
    {"film.fill", "movie", 0xe02c},
    {"sparkles", "auto_awesome", 0xe65f},
    {"checkmark", "check", 0xe5ca},
    {"exclamationmark.triangle.fill", "warning", 0xe002},
    {"exclamationmark.triangle", "warning_amber", 0xf083},
    {"key.fill", "vpn_key", 0xe0da},
    {"brain.head.profile", "psychology", 0xea4a},
    {"checkmark.circle.fill", "check_circle", 0xe86c},
    {"checkmark.circle", "check_circle_outline", 0xe92d},
    {"keyboard.fill", "keyboard", 0xe312},
    {"keyboard", "keyboard_alt", 0xf028},
    {"record.circle", "radio_button_checked", 0xe837},
    {"xmark", "close", 0xe5cd},
    {"xmark.circle.fill", "cancel", 0xe5c9},
    {"chevron.right", "chevron_right", 0xe5cc},
    {"chevron.left", "chevron_left", 0xe5cb},
    {"chevron.down", "expand_more", 0xe5cf},
    {"chevron.up", "expand_less", 0xe5ce},
    {"arrow.counterclockwise", "undo", 0xe166},
    {"arrow.clockwise", "refresh", 0xe5d5},
    {"arrow.right", "arrow_forward", 0xe5c8},
    {"arrow.triangle.2.circlepath", "sync", 0xe627},
    {"questionmark.circle", "help_outline", 0xe8fd},
    {"questionmark", "question_mark", 0xeb8b},
    {"info.circle", "info_outline", 0xe88f},
    {"photo", "image", 0xe3f4},
    {"rectangle.on.rectangle.angled", "filter_none", 0xe3e0},
    {"gearshape", "settings", 0xe8b8},
    {"gearshape.fill", "settings", 0xe8b8},
    {"person.crop.circle", "account_circle", 0xe853},
    {"person.crop.circle.fill", "account_circle", 0xe853},
    {"person.fill", "person", 0xe7fd},
    {"mic.fill", "mic", 0xe029},
    {"mic", "mic_none", 0xe02a},
    {"hand.raised.fill", "pan_tool", 0xe925},
    {"hand.raised", "back_hand", 0xe764},
    {"camera.viewfinder", "center_focus_weak", 0xe3b5},
    {"lock.shield", "security", 0xe32a},
    {"lock.fill", "lock", 0xe897},
    {"bolt.fill", "bolt", 0xea0b},
    {"star.fill", "star", 0xe838},
    {"moon.stars.fill", "nights_stay", 0xea46},
    {"sun.max.fill", "wb_sunny", 0xe430},
    {"paintpalette.fill", "palette", 0xe40a},
    {"globe", "language", 0xe894},
    {"trash", "delete_outline", 0xe92e},
    {"folder", "folder_open", 0xe2c8},
    {"plus", "add", 0xe145},
    {"minus", "remove", 0xe15b},
    {"circle", "radio_button_unchecked", 0xe836},
    {"text.magnifyingglass", "find_in_page", 0xe880},
    {"command.square.fill", "keyboard_command_key", 0xeae7},
    {"cpu.fill", "memory", 0xe322},
    {"clock.arrow.circlepath", "history", 0xe889},
    {"capsule.fill", "smart_button", 0xf1c1},
    {"eye.fill", "visibility", 0xe8f4},
    {"person.2.wave.2.fill", "groups", 0xf233},
    {"speedometer", "speed", 0xe9e4},
    {"questionmark.circle.fill", "help", 0xe887},
    {"arrow.triangle.2.circlepath.circle.fill", "published_with_changes", 0xf232},
    {"photo.on.rectangle", "photo_library", 0xe413},
    {"arrow.up.circle.fill", "arrow_circle_up", 0xf182},
    {"wand.and.rays", "auto_fix_high", 0xe663},
    {"character.book.closed", "menu_book", 0xea19},
    {"wrench.and.screwdriver", "handyman", 0xf10b},
    {"rectangle.stack.fill", "layers", 0xe53b},
    {"doc.text", "description", 0xe873},
    {"paperclip", "attach_file", 0xe226},
    {"paperplane.fill", "send", 0xe163},
    {"person.2.wave.2", "groups", 0xf233},
    {"safari", "explore", 0xe87a},
    {"arrow.clockwise.circle", "restore", 0xe8b3},
    {"arrow.uturn.left.circle", "replay", 0xe042},
    {"play.rectangle.on.rectangle", "slideshow", 0xe41b},
    {"note.text", "sticky_note_2", 0xf1fc},
    {"link", "link", 0xe157},
    {"magnifyingglass", "search", 0xe8b6},
    {"pawprint", "pets", 0xe91d},
    {"folder.fill", "folder", 0xe2c7},
    {"pin", "push_pin", 0xf10d},
    {"pin.fill", "push_pin", 0xf10d},
    {"arrow.up.forward.app.fill", "open_in_new", 0xe89e},
    {"sidebar.left", "view_sidebar", 0xf114},
    {"plus.bubble", "add_comment", 0xe266},
    {"doc.on.doc", "content_copy", 0xe14d},
    {"square.and.pencil", "edit_note", 0xe745},
    {"arrow.left.arrow.right", "swap_horiz", 0xe8d4},
    {"magnifyingglass.circle", "manage_search", 0xf02f},
    {"folder.badge.plus", "create_new_folder", 0xe2cc},
    {"doc.badge.plus", "note_add", 0xe89c},
    {"terminal", "terminal", 0xeb8e},
    {"checkmark.shield", "verified_user", 0xe8e8},
    {"doc.append", "post_add", 0xea20},
    {"eye", "visibility", 0xe8f4},
    {"photo.badge.plus", "add_photo_alternate", 0xe43e},
    {"square.stack.3d.down.forward", "dynamic_feed", 0xea14},
    {"doc.richtext", "article", 0xef42},
    {"bolt.horizontal.circle", "offline_bolt", 0xe932},
    {"bolt.circle", "offline_bolt", 0xe932},
    {"person.fill.questionmark", "person_search", 0xf106},
    {"tablecells", "table_chart", 0xe265},
    {"pause.circle", "pause_circle_outline", 0xe036},
    {"shuffle", "shuffle", 0xe043},
    {"arrow.left.and.right", "swap_horiz", 0xe8d4},
    {"hare.fill", "cruelty_free", 0xe799},
    {"display", "desktop_windows", 0xe30c},
    {"arrow.down.circle", "arrow_circle_down", 0xf181},
    {"tray.and.arrow.down", "move_to_inbox", 0xe168},
    {"plus.circle", "add_circle_outline", 0xe148},
    {"pencil", "edit", 0xe3c9},
    {"doc.fill", "description", 0xe873},
    {"person.2.circle", "supervised_user_circle", 0xe939},
    {"arrow.uturn.backward", "undo", 0xe166},
    {"timer", "timer", 0xe425},
    {"hand.tap.fill", "touch_app", 0xe913},
    {"checkmark.seal.fill", "verified", 0xef76},
    {"text.alignleft", "format_align_left", 0xe236},
    {"plus.circle.fill", "add_circle", 0xe147},
    {"sun.max", "light_mode", 0xe518},
    {"wand.and.stars", "auto_fix_normal", 0xe664},
    {"rectangle.3.offgrid", "dashboard", 0xe871},
    {"xmark.octagon.fill", "dangerous", 0xe99a},
    {"circle.lefthalf.filled", "contrast", 0xeb37},
    {"paperplane.circle.fill", "send", 0xe163},
    {"photo.on.rectangle.angled", "collections", 0xe3b6},
    {"text.bubble", "chat_bubble_outline", 0xe0cb},
    {"photo.badge.minus", "hide_image", 0xf022},
    {"slider.horizontal.3", "tune", 0xe429},
    {"link.circle.fill", "link", 0xe157},
    {"doc.text.magnifyingglass", "plagiarism", 0xea5a},
    {"paintbrush.fill", "brush", 0xe3ae},
    {"doc.text.arrow.right", "read_more", 0xef6d},
    {"terminal.fill", "terminal", 0xeb8e},
    {"speaker.wave.2.fill", "volume_up", 0xe050},
    {"arrow.right.circle.fill", "arrow_circle_right", 0xeaaa},
    {"bubble.left.and.bubble.right", "forum", 0xe0bf},
    {"textformat", "text_format", 0xe165},
    {"arrow.up.left.and.arrow.down.right", "open_in_full", 0xf1ce},
    {"lightbulb", "lightbulb_outline", 0xe90f},
    {"hourglass", "hourglass_empty", 0xe88b},
};

}  // namespace

QFont systemPixelFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

std::span<const SymbolIcon> symbolIcons() { return kSymbolIcons; }

const SymbolIcon* symbolIcon(std::string_view symbolName) {
    const auto found = std::find_if(std::begin(kSymbolIcons), std::end(kSymbolIcons),
                                    [&](const SymbolIcon& entry) { return entry.symbol == symbolName; });
    return found == std::end(kSymbolIcons) ? nullptr : found;
}

QString symbolGlyph(std::string_view symbolName) {
    const SymbolIcon* icon = symbolIcon(symbolName);
    if (icon == nullptr) {
        // A name from stored data that no icon stands for draws nothing rather than a stray mark.
        static std::mutex mutex;
        static std::set<std::string, std::less<>> reported;
        std::lock_guard lock(mutex);
        if (reported.insert(std::string(symbolName)).second) log("GuiKit", "no icon for the symbol " + std::string(symbolName));
        return {};
    }
    return QString::fromUcs4(&icon->codePoint, 1);
}

bool hasSymbolGlyph(std::string_view symbolName) { return symbolIcon(symbolName) != nullptr; }

}  // namespace corvanta
