#include "Settings/PageTexts.h"

#include <cmath>

#include "Localization/UIText.h"

namespace corvanta {

std::string percentString(double fraction) {
    return std::to_string(static_cast<long long>(std::round(fraction * 100))) + "%";
}

std::string inlineText(std::string_view english, std::string_view simplifiedChinese) {
    return uitext::resolve(english, simplifiedChinese, uitext::currentLanguage());
}

std::string sheetCloseText() { return inlineText("Close", "关闭"); }
std::string sheetDoneText() { return inlineText("Done", "完成"); }
std::string editLabelsText() { return inlineText("Edit Labels", "编辑文本"); }

}  // namespace corvanta
