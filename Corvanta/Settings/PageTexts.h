#pragma once

#include <array>
#include <string>
#include <string_view>

// Small text rules and card descriptions the settings pages share.
namespace corvanta {

struct AppSettings;

// A switch card of a page: its texts, symbol, icon colour (sRGB) and the flag it edits.
struct FlagCardSpec {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string icon;
    std::array<double, 3> color;
    bool AppSettings::*flag;
};

// The label of an opacity slider: the fraction times 100, rounded half away from zero, then "%".
std::string percentString(double fraction);

// An English / Simplified Chinese pair a page carries inline, resolved like the interface texts in
// the current interface language (Traditional Chinese converted, Japanese, Korean and Spanish from
// the translation table, else English).
std::string inlineText(std::string_view english, std::string_view simplifiedChinese);

// The two buttons of the label sheet and the label editor's button, in the interface language.
std::string sheetCloseText();
std::string sheetDoneText();
std::string editLabelsText();

// A status line chosen by the page's two-language rule alone: English or the Simplified text.
inline std::string byIsEnglish(bool isEnglish, std::string_view english, std::string_view simplifiedChinese) {
    return std::string(isEnglish ? english : simplifiedChinese);
}

}  // namespace corvanta
