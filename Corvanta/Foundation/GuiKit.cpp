#include "Foundation/GuiKit.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include <QGuiApplication>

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

// Glyphs of the same meaning, all present in DejaVu Sans.
constexpr std::pair<std::string_view, char16_t> kGlyphs[] = {
    // input HUD and status icon
    {"command", u'\u2318'},
    {"text.cursor", u'I'},
    {"waveform", u'\u223F'},
    {"video.fill", u'\u25C9'},
    {"bubble.left.and.bubble.right.fill", u'\u2709'},
    {"film.fill", u'\u25A6'},
    {"sparkles", u'\u2726'},
    {"checkmark", u'\u2713'},
    {"exclamationmark.triangle.fill", u'\u26A0'},
    {"exclamationmark.triangle", u'\u26A0'},
    {"key.fill", u'\u2318'},
    {"brain.head.profile", u'\u2742'},
    {"checkmark.circle.fill", u'\u2714'},
    {"checkmark.circle", u'\u2714'},
    {"keyboard.fill", u'\u2328'},
    {"keyboard", u'\u2328'},
    // dashboard controls and cards
    {"record.circle", u'\u25C9'},
    {"xmark", u'\u2715'},
    {"xmark.circle.fill", u'\u2716'},
    {"chevron.right", u'\u203A'},
    {"chevron.left", u'\u2039'},
    {"chevron.down", u'\u2304'},
    {"chevron.up", u'\u2303'},
    {"arrow.counterclockwise", u'\u21BA'},
    {"arrow.clockwise", u'\u21BB'},
    {"arrow.right", u'\u2192'},
    {"arrow.triangle.2.circlepath", u'\u21C4'},
    {"questionmark.circle", u'?'},
    {"questionmark", u'?'},
    {"info.circle", u'\u24D8'},
    {"photo", u'\u25A3'},
    {"rectangle.on.rectangle.angled", u'\u2750'},
    {"gearshape", u'\u2699'},
    {"gearshape.fill", u'\u2699'},
    {"person.crop.circle", u'\u263A'},
    {"person.crop.circle.fill", u'\u263B'},
    {"person.fill", u'\u263B'},
    {"mic.fill", u'\u25CF'},
    {"mic", u'\u25CB'},
    {"hand.raised.fill", u'\u270B'},
    {"hand.raised", u'\u270B'},
    {"camera.viewfinder", u'\u25A3'},
    {"lock.shield", u'\u26E8'},
    {"lock.fill", u'\u26BF'},
    {"bolt.fill", u'\u26A1'},
    {"star.fill", u'\u2605'},
    {"moon.stars.fill", u'\u263E'},
    {"sun.max.fill", u'\u2600'},
    {"paintpalette.fill", u'\u2740'},
    {"globe", u'\u2641'},
    {"trash", u'\u2716'},
    {"folder", u'\u25A4'},
    {"plus", u'+'},
    {"minus", u'\u2212'},
    {"circle", u'\u25CB'},
    // dashboard sidebar and top bar
    {"text.magnifyingglass", u'\u2315'},
    {"command.square.fill", u'\u2318'},
    {"cpu.fill", u'\u25A3'},
    {"clock.arrow.circlepath", u'\u21BA'},
    {"capsule.fill", u'\u25AC'},
    {"eye.fill", u'\u25C9'},
    {"person.2.wave.2.fill", u'\u263B'},
    {"speedometer", u'\u25D4'},
    {"questionmark.circle.fill", u'?'},
    {"arrow.triangle.2.circlepath.circle.fill", u'\u21C4'},
    // feature tour
    {"photo.on.rectangle", u'\u25A3'},
    {"arrow.up.circle.fill", u'\u2B06'},
    {"wand.and.rays", u'\u2727'},
    {"character.book.closed", u'\u2261'},
    {"wrench.and.screwdriver", u'\u2692'},
    {"rectangle.stack.fill", u'\u2750'},
    {"doc.text", u'\u25A4'},
    // mini chat panel
    {"paperclip", u'\u2295'},
    {"paperplane.fill", u'\u27A4'},
    {"person.2.wave.2", u'\u263A'},
    {"safari", u'\u25CE'},
    {"arrow.clockwise.circle", u'\u21BB'},
    {"arrow.uturn.left.circle", u'\u21B6'},
    {"play.rectangle.on.rectangle", u'\u25B6'},
    {"note.text", u'\u270E'},
    {"link", u'\u26AD'},
    {"magnifyingglass", u'\u2315'},
    // notch island: tabs, header controls and the tabs' own controls
    {"pawprint", u'\u2743'},
    {"folder.fill", u'\u25A0'},
    {"pin", u'\u2020'},
    {"pin.fill", u'\u2021'},
    {"arrow.up.forward.app.fill", u'\u2197'},
    {"sidebar.left", u'\u25E7'},
    {"plus.bubble", u'\u2295'},
    {"doc.on.doc", u'\u2750'},
    {"safari", u'\u2609'},
    {"square.and.pencil", u'\u270E'},
    {"arrow.left.arrow.right", u'\u21C6'},
    {"magnifyingglass.circle", u'\u2315'},
    {"folder.badge.plus", u'\u229E'},
    {"doc.badge.plus", u'\u229E'},
    {"terminal", u'\u2328'},
    {"checkmark.shield", u'\u2714'},
    {"doc.append", u'\u2263'},
    {"eye", u'\u25CE'},
    {"photo.badge.plus", u'\u25A8'},
    {"square.stack.3d.down.forward", u'\u2750'},
    {"doc.richtext", u'\u00B6'},
    {"bolt.horizontal.circle", u'\u21AF'},
    {"bolt.circle", u'\u21AF'},
    {"person.fill.questionmark", u'\u2047'},
    {"tablecells", u'\u25A6'},
    {"arrow.clockwise.circle", u'\u27F3'},
    {"arrow.uturn.left.circle", u'\u21B6'},
    {"pause.circle", u'\u23F8'},
    {"shuffle", u'\u21C4'},
    {"arrow.left.and.right", u'\u2194'},
    {"hare.fill", u'\u2740'},
    {"display", u'\u25AD'},
    {"arrow.down.circle", u'\u21E9'},
    {"person.2.wave.2", u'\u263A'},
    {"paperclip", u'\u2710'},
    {"paperplane.fill", u'\u27A4'},
    {"tray.and.arrow.down", u'\u21E3'},
    // profile page and persona sheets
    {"plus.circle", u'\u2295'},
    {"pencil", u'\u270E'},
    {"doc.fill", u'\u25A4'},
    {"person.2.circle", u'\u263B'},
    // history page
    {"arrow.uturn.backward", u'\u21B6'},
    // input, voice, dictation and provider pages
    {"timer", u'\u25F7'},
    {"hand.tap.fill", u'\u261D'},
    {"checkmark.seal.fill", u'\u2714'},
    {"text.alignleft", u'\u2261'},
    {"plus.circle.fill", u'\u2295'},
    {"sun.max", u'\u263C'},
    {"wand.and.stars", u'\u2727'},
    // settings pages
    {"rectangle.3.offgrid", u'\u25A6'},
    {"xmark.octagon.fill", u'\u2716'},
    {"circle.lefthalf.filled", u'\u25D0'},
    {"paperplane.circle.fill", u'\u27A4'},
    {"photo.on.rectangle.angled", u'\u2750'},
    {"text.bubble", u'\u275D'},
    {"photo.badge.minus", u'\u229F'},
    {"slider.horizontal.3", u'\u2630'},
    {"link.circle.fill", u'\u221E'},
    {"doc.text.magnifyingglass", u'\u2315'},
    {"paintbrush.fill", u'\u2710'},
    {"doc.text.arrow.right", u'\u21E8'},
    {"terminal.fill", u'\u25B7'},
    {"plus.circle.fill", u'\u2295'},
    {"wand.and.stars", u'\u2727'},
    {"speaker.wave.2.fill", u'\u266B'},
    {"arrow.right.circle.fill", u'\u2794'},
    {"bubble.left.and.bubble.right", u'\u2709'},
    {"textformat", u'A'},
    {"arrow.up.left.and.arrow.down.right", u'\u2194'},
    // text-selection toolbox and its settings page
    {"lightbulb", u'\u263C'},
    {"hourglass", u'\u29D5'},
};

}  // namespace

QFont systemPixelFont(int pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString symbolGlyph(std::string_view symbolName) {
    for (const auto& [name, glyph] : kGlyphs)
        if (name == symbolName) return QString(QChar(glyph));
    return QStringLiteral("?");
}

bool hasSymbolGlyph(std::string_view symbolName) {
    return std::any_of(std::begin(kGlyphs), std::end(kGlyphs), [&](const auto& entry) { return entry.first == symbolName; });
}

}  // namespace corvanta
