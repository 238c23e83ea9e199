#include "AI/PlanCompletion.h"

#include "AI/ImagePrompts.h"
#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

#include <algorithm>

namespace corvanta {

namespace {

using Words = std::vector<std::string_view>;

const Words kSpreadsheetBundles{"com.apple.iwork.numbers", "com.microsoft.excel", "com.kingsoft.wpsoffice.mac",
                                "com.wps.office.mac"};
const Words kSpreadsheetWords{"excel", "numbers", "sheets", "表格", "表单", "wps"};
const Words kCodeBundles{"com.apple.terminal",  "com.googlecode.iterm2", "com.microsoft.vscode",
                         "com.apple.dt.xcode",  "com.sublimetext.4",     "com.jetbrains.intellij"};
const Words kWritingWordsEnglish{"story",   "short story", "novel",   "poem",      "script",    "dialogue",
                                 "narrative", "essay",     "copywriting", "copywrite", "summary", "summarize",
                                 "rewrite", "translate",   "explain", "reply"};
const Words kWritingWordsChinese{"故事", "小说", "诗",   "诗歌", "脚本", "剧本",   "对白",   "对话",
                                 "文案", "文章", "短文", "散文", "总结", "摘要",   "翻译",   "润色",
                                 "改写", "回复", "解释", "写一段", "写一篇", "写一个", "写个"};
const Words kImageWordsEnglish{"image",  "images",    "picture", "photo",  "illustration", "draw",
                               "drawing", "render",   "rendering", "poster", "cover"};
const Words kImageWordsChinese{"图片", "图像", "配图", "插图", "插画", "照片", "海报", "封面",
                               "手绘", "画一张", "画一幅", "生成图片", "生成图", "画图", "绘图", "作图"};
const Words kChartDataWords{"chart", "graph", "plot", "visualization", "data", "dataset", "table",
                            "图表",  "可视化", "数据", "统计",        "趋势", "占比"};

constexpr const char* kSpreadsheetFormat = "Label,Value";
constexpr const char* kLineFormat = "Label: value";

bool isRequestOf(std::string_view request, const Words& english, const Words& chinese) {
    const std::string trimmed = text::trimmed(request);
    if (trimmed.empty()) return false;
    return containsAny(text::lowercased(trimmed), english) || containsAny(trimmed, chinese);
}

bool hasType(const std::vector<AgenticAction>& actions, AgenticActionType type) {
    return std::any_of(actions.begin(), actions.end(), [type](const AgenticAction& action) { return action.type == type; });
}

// True when the candidate is written in the other script than the request.
bool switchesScript(std::string_view request, std::string_view candidate) {
    const bool requestCJK = containsCJK(request);
    const bool candidateCJK = containsCJK(candidate);
    const bool candidateLatin = containsLatinLetter(candidate);
    if (requestCJK) return candidateLatin && !candidateCJK;
    return containsLatinLetter(request) && candidateCJK && !candidateLatin;
}

}  // namespace

std::vector<AgenticAction> removeSearchActions(std::vector<AgenticAction> actions) {
    std::erase_if(actions, [](const AgenticAction& action) { return action.type == AgenticActionType::search; });
    return actions;
}

AgenticTargetProfile agenticTargetProfile(const std::optional<CapturedContext>& context) {
    if (!context) return {true, std::nullopt};
    const std::string bundle = text::lowercased(context->appBundleID.value_or(""));
    const std::string appText = text::lowercased(bundle + " " + context->appName.value_or("") + " " +
                                                 context->windowTitle.value_or(""));
    if (containsAny(bundle, kSpreadsheetBundles) || containsAny(appText, kSpreadsheetWords)) {
        return {false, kSpreadsheetFormat};
    }
    return {!containsAny(bundle, kCodeBundles), kLineFormat};
}

std::vector<AgenticAction> completeAgenticPlan(std::vector<AgenticAction> actions, std::string_view input,
                                               bool allowsImages) {
    const bool hasText = hasType(actions, AgenticActionType::text);
    const bool hasImage = hasType(actions, AgenticActionType::image);
    const bool writing = isWritingRequest(input);
    const bool imageAsked = allowsImages && isImageRequest(input);

    if (writing && !hasText) {
        AgenticAction text;
        text.type = AgenticActionType::text;
        text.prompt = std::string(input);
        actions.insert(actions.begin(), std::move(text));
    }
    if (imageAsked && !hasImage) {
        AgenticAction image;
        image.type = AgenticActionType::image;
        image.prompt = std::string(input);
        image.imageCount = detectImageCount(std::string(input));
        actions.push_back(std::move(image));
    }
    if (writing && imageAsked) {
        std::stable_partition(actions.begin(), actions.end(),
                              [](const AgenticAction& action) { return action.type != AgenticActionType::image; });
    }
    return actions;
}

bool isWritingRequest(std::string_view request) {
    return isRequestOf(request, kWritingWordsEnglish, kWritingWordsChinese);
}

bool isImageRequest(std::string_view request) { return isRequestOf(request, kImageWordsEnglish, kImageWordsChinese); }

std::string actionPrompt(const AgenticAction& action, std::string_view input) {
    for (const auto* field : {&action.prompt, &action.intent}) {
        if (!*field) continue;
        std::string candidate = text::trimmed(**field);
        if (candidate.empty()) continue;
        if (switchesScript(input, candidate)) return std::string(input);
        return candidate;
    }
    return std::string(input);
}

bool wantsChartData(const AgenticAction& action, bool planHasChart) {
    if (!planHasChart) return false;
    std::string stepText;
    for (const auto* field : {&action.intent, &action.prompt}) {
        if (!*field) continue;
        if (!stepText.empty()) stepText += ' ';
        stepText += text::lowercased(**field);
    }
    return stepText.empty() || containsAny(stepText, kChartDataWords);
}

}  // namespace corvanta
