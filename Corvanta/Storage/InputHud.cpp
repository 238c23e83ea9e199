#include "Storage/InputHud.h"

namespace corvanta {

namespace {

struct DefaultTexts {
    std::string_view english;
    std::string_view chinese;
};

// In the order of InputHudTextKey.
constexpr std::array<DefaultTexts, 10> kDefaultTexts = {{
    {"Ready", "就绪"},
    {"Typing...", "输入中..."},
    {"Listening...", "聆听中..."},
    {"Capturing...", "采集中..."},
    {"Thinking...", "思考中..."},
    {"Auto Reply", "自动回复"},
    {"Done", "完成"},
    {"Error", "出错"},
    {"Refining...", "润色中..."},
    {"Preview", "预览"},
}};

constexpr std::array<std::string_view, 3> kSymbolModeRawValues = {"system", "text", "image"};

}  // namespace

std::string_view defaultText(InputHudTextKey key, bool isEnglish) {
    const DefaultTexts& texts = kDefaultTexts[static_cast<std::size_t>(key)];
    return isEnglish ? texts.english : texts.chinese;
}

std::string_view rawValue(InputHudSymbolMode mode) { return kSymbolModeRawValues[static_cast<std::size_t>(mode)]; }

std::optional<InputHudSymbolMode> inputHudSymbolModeFromRawValue(std::string_view raw) {
    for (const InputHudSymbolMode mode : kAllInputHudSymbolModes) {
        if (rawValue(mode) == raw) return mode;
    }
    return std::nullopt;
}

}  // namespace corvanta
