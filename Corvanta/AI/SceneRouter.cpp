#include "AI/SceneRouter.h"

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

#include <algorithm>
#include <optional>

namespace corvanta {

namespace {

constexpr float kAppScore = 0.4f;
constexpr float kTitleScore = 0.3f;
constexpr float kPriorityFloor = 0.1f;
constexpr float kFallbackScore = 0.5f;
constexpr std::size_t kChatLengthLimit = 100;

bool nameMentions(const SceneConfig& scene, std::string_view chinese, std::string_view english) {
    return scene.name.find(chinese) != std::string::npos ||
           text::lowercased(scene.name).find(english) != std::string::npos;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string result;
    for (const std::string& part : parts) {
        if (!result.empty()) result += ", ";
        result += part;
    }
    return result;
}

std::optional<SceneCandidate> score(const SceneConfig& scene, const CapturedContext& context) {
    float total = 0;
    std::vector<std::string> reasons;
    if (context.appBundleID && !scene.appBundleIDs.empty()) {
        const auto& ids = scene.appBundleIDs;
        if (std::find(ids.begin(), ids.end(), *context.appBundleID) == ids.end()) return std::nullopt;
        total = kAppScore;
        reasons.push_back("App: " + context.appName.value_or(*context.appBundleID));
    }
    if (context.windowTitle) {
        for (const std::string& keyword : scene.windowTitleKeywords) {
            if (text::containsIgnoringCase(*context.windowTitle, keyword)) {
                total += kTitleScore;
                reasons.push_back("窗口: " + keyword);
                break;
            }
        }
    }
    const float content = contentScore(context.inputBuffer, scene);
    if (content > 0) {
        total += content;
        reasons.emplace_back("内容匹配");
    }
    if (total <= 0 && !scene.appBundleIDs.empty()) return std::nullopt;
    if (total == 0) {
        reasons.push_back("优先级: " + std::to_string(scene.priority));
        total = kPriorityFloor;
    }
    return SceneCandidate{makeUuid(), scene.id, scene.name, std::min(total, 1.0f), joined(reasons), scene};
}

SceneConfig makeScene(std::string name, int priority, std::vector<std::string> bundleIDs,
                      std::vector<std::string> titleKeywords, OutputContract contract) {
    SceneConfig scene;
    scene.id = makeUuid();
    scene.name = std::move(name);
    scene.isEnabled = true;
    scene.priority = priority;
    scene.appBundleIDs = std::move(bundleIDs);
    scene.windowTitleKeywords = std::move(titleKeywords);
    scene.outputContract = std::move(contract);
    scene.allowScreenshot = true;
    scene.allowShare = false;
    return scene;
}

}  // namespace

float contentScore(std::string_view text, const SceneConfig& scene) {
    float total = 0;
    if (nameMentions(scene, "邮件", "email") && containsAny(text, {"尊敬的", "您好", "Dear", "Hi ", "敬礼", "Regards"})) {
        total = 0.2f;
    }
    if (nameMentions(scene, "代码", "code") && containsAny(text, {"function", "def ", "class ", "import ", "//", "/*"})) {
        total += 0.2f;
    }
    if (nameMentions(scene, "聊天", "chat") && text::graphemeCount(text) < kChatLengthLimit &&
        text.find('\n') == std::string_view::npos) {
        total += 0.1f;
    }
    return total;
}

SceneRouter::SceneRouter() {
    defaultScene_.id = makeUuid();
    defaultScene_.name = "通用场景";
    defaultScene_.isEnabled = true;
    defaultScene_.priority = 0;
    defaultScene_.allowScreenshot = true;
    defaultScene_.allowShare = false;
}

void SceneRouter::updateScenes(const std::vector<SceneConfig>& scenes) {
    std::vector<SceneConfig> enabled;
    std::copy_if(scenes.begin(), scenes.end(), std::back_inserter(enabled),
                 [](const SceneConfig& scene) { return scene.isEnabled; });
    std::stable_sort(enabled.begin(), enabled.end(),
                     [](const SceneConfig& a, const SceneConfig& b) { return a.priority > b.priority; });
    sceneConfigs_ = std::move(enabled);
}

std::vector<SceneCandidate> SceneRouter::route(const CapturedContext& context, int limit) const {
    std::vector<SceneCandidate> candidates;
    for (const SceneConfig& scene : sceneConfigs_) {
        if (auto candidate = score(scene, context)) candidates.push_back(std::move(*candidate));
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SceneCandidate& a, const SceneCandidate& b) { return a.score > b.score; });
    if (candidates.empty()) {
        candidates.push_back(
            SceneCandidate{makeUuid(), defaultScene_.id, defaultScene_.name, kFallbackScore, "默认场景", defaultScene_});
    }
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    if (candidates.size() > keep) candidates.resize(keep);
    return candidates;
}

std::vector<SceneConfig> defaultScenes() {
    OutputContract slack;
    slack.lengthRange = LengthRange{10, 500};
    slack.tone = "casual";
    slack.format = "paragraph";
    OutputContract mail;
    mail.requiredFields = std::vector<std::string>{"greeting", "body", "closing"};
    mail.lengthRange = LengthRange{50, 1000};
    mail.tone = "professional";
    mail.format = "paragraph";
    OutputContract code;
    code.format = "code";
    OutputContract notes;
    notes.format = "paragraph";
    return {
        makeScene("Slack 消息", 100, {"com.tinyspeck.slackmacgap"}, {}, slack),
        makeScene("邮件回复", 100, {"com.apple.mail"}, {"Re:", "回复:"}, mail),
        makeScene("浏览器", 50,
                  {"com.apple.Safari", "com.google.Chrome", "org.mozilla.firefox", "com.microsoft.edgemac"}, {}, {}),
        makeScene("代码编辑", 100,
                  {"com.apple.dt.Xcode", "com.microsoft.VSCode", "com.sublimetext.4", "com.jetbrains.intellij"}, {},
                  code),
        makeScene("笔记", 80, {"com.apple.Notes", "notion.id", "md.obsidian"}, {}, notes),
    };
}

}  // namespace corvanta
