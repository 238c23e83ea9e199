#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Colour text and symbol glyphs shared by every surface that paints (the input HUD, the dashboard and
// its pages). QtGui values only, no widgets.
namespace corvanta {

// A colour written as hexadecimal text: the value and how many digits it had (6 or 8).
struct ParsedHex {
    std::uint64_t value = 0;
    int digitCount = 0;

    friend bool operator==(const ParsedHex&, const ParsedHex&) = default;
};

// Trims whitespace and newlines, drops one leading '#', then accepts exactly six or eight hexadecimal
// digits and nothing else ("0x" prefixes, signs and inner spaces are refused).
std::optional<ParsedHex> parseHex(std::string_view text);

// RRGGBB (opaque) or RRGGBBAA as a colour; no colour when parseHex() refuses the text.
std::optional<QColor> colorFromHex(std::string_view text);

// "#RRGGBB" or "#RRGGBBAA" of a colour in RGB, each component times 255 rounded half away from zero,
// upper-case; nullopt for an invalid colour.
std::optional<std::string> hexString(const QColor& color, bool includeAlpha);

// Re-encodes hex colour text with a new opacity (clamped to 0…1) as "#RRGGBBAA"; an eight-digit
// text loses its own alpha. nullopt when the text does not parse.
std::optional<std::string> hexString(std::string_view hex, double opacity);

// The application's font (the desktop's system font) at a pixel size and weight: the floating
// panels' labels use it where the dashboard kit's fonts do not apply.
QFont systemPixelFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The font the interface's symbols come from (Debian's fonts-material-design-icons-iconfont).
inline constexpr const char* kSymbolFontFamily = "Material Icons";

// A named symbol of the interface and the icon that stands for it.
struct SymbolIcon {
    std::string_view symbol;    // the name the interface uses, e.g. "doc.on.doc"
    std::string_view icon;      // the icon's name in the set, e.g. "content_copy"
    char32_t codePoint = 0;     // its glyph in kSymbolFontFamily
};
// Every symbol the interface draws, each once.
std::span<const SymbolIcon> symbolIcons();

// The glyph of a named symbol: a code point only kSymbolFontFamily covers, so the font fallback
// draws it from that font whatever font the text uses, sized and coloured as the text. Empty, and
// logged once, for a name no icon stands for.
QString symbolGlyph(std::string_view symbolName);
// Whether symbolGlyph() knows the name.
bool hasSymbolGlyph(std::string_view symbolName);

}  // namespace corvanta
