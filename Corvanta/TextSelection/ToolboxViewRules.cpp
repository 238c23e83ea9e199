#include "TextSelection/ToolboxViewRules.h"

#include <algorithm>

#include "Foundation/Text.h"

namespace corvanta {

bool isToolboxCompact(const TextSelectionModel& model) {
    const std::optional<std::string>& error = model.errorText.value();
    return text::trimmed(model.responseText.value()).empty() && (!error || text::trimmed(*error).empty()) &&
           !model.isProcessing.value();
}

int actionColumnCount(std::size_t actionCount) {
    return actionCount == 0 ? 1 : static_cast<int>(std::min<std::size_t>(actionCount, 3));
}

double actionGridWidth(std::size_t actionCount, double itemMinWidth, double itemSpacing) {
    if (actionCount == 0) return 0;
    const int columns = actionColumnCount(actionCount);
    return itemMinWidth * columns + itemSpacing * (columns - 1);
}

std::string toolboxLocalized(std::string_view text, bool usesTraditionalChinese) {
    if (!usesTraditionalChinese) return std::string(text);
    std::string converted = text::toTraditionalChinese(text);
    return converted.empty() ? std::string(text) : converted;
}

std::string_view toolboxWorkingText(bool isEnglish) { return isEnglish ? "Working..." : "处理中..."; }

std::string_view toolboxCopyText(bool isEnglish) { return isEnglish ? "Copy" : "复制"; }

std::string_view toolboxSelectAllText(bool isEnglish) { return isEnglish ? "Select All" : "全选"; }

}  // namespace corvanta
