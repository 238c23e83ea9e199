#include "TextSelection/ToolboxActions.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "Foundation/Identifiers.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"

namespace corvanta {

namespace {

using Keywords = std::vector<std::string_view>;

// The microblogging service whose page titles end in " / X".
constexpr std::string_view kSocialDomain = "x.com";

const Keywords kChat = {"chat", "message", "messages", "slack", "discord", "wechat", "weixin", "telegram", "whatsapp",
                        "messenger", "lark", "dingtalk", "聊天", "消息", "回复", "飞书", "钉钉", "微信"};
const Keywords kEmail = {"mail", "email", "outlook", "邮件"};
const Keywords kCode = {"code", "xcode", "vscode", "intellij", "sublime", "代码"};
const Keywords kBrowser = {"chrome", "safari", "firefox", "edge", "browser", "浏览器"};
const Keywords kNotes = {"notes", "notion", "obsidian", "笔记"};
const Keywords kConversation = {"slack",    "discord",  "teams",     "mail",     "outlook",   "message", "messages",
                                "chat",     "wechat",   "weixin",    "whatsapp", "telegram",  "messenger",
                                "twitter",  "facebook", "instagram", "weibo",    "lark",      "dingtalk",
                                kSocialDomain, "tweet", "推特",      "推文",     "飞书",      "钉钉",
                                "微信",     "微博",     "邮件",      "回复",     "消息",      "聊天"};
const Keywords kSocialTitleMarkers = {"twitter", "tweet", kSocialDomain, "推特", "推文"};

bool containsAny(std::string_view text, const Keywords& keywords) {
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](std::string_view keyword) { return text.find(keyword) != std::string_view::npos; });
}

bool matchesAnyKeyword(const Keywords& keywords, std::string_view sceneName, std::string_view bundleID) {
    return containsAny(sceneName, keywords) || containsAny(bundleID, keywords);
}

std::string lowered(const std::optional<std::string>& value) { return value ? text::lowercased(*value) : std::string(); }

}  // namespace

TextSelectionScenario selectionScenario(const std::optional<SceneCandidate>& candidate,
                                        const std::optional<CapturedContext>& context) {
    const std::string name = candidate ? text::lowercased(candidate->sceneName) : std::string();
    const std::string bundle = context ? lowered(context->appBundleID) : std::string();
    const OutputContract* contract = candidate ? &candidate->config.outputContract : nullptr;
    const std::string format = contract ? lowered(contract->format) : std::string();
    const bool requiresGreeting = contract && contract->requiredFields &&
                                  std::ranges::find(*contract->requiredFields, "greeting") != contract->requiredFields->end();

    if (matchesAnyKeyword(kEmail, name, bundle) || requiresGreeting) return TextSelectionScenario::email;
    if (matchesAnyKeyword(kChat, name, bundle)) return TextSelectionScenario::chat;
    if (format == "code" || matchesAnyKeyword(kCode, name, bundle)) return TextSelectionScenario::code;
    if (matchesAnyKeyword(kBrowser, name, bundle)) return TextSelectionScenario::browser;
    if (matchesAnyKeyword(kNotes, name, bundle)) return TextSelectionScenario::notes;
    return TextSelectionScenario::general;
}

TextSelectionSystemToolConfig systemToolConfig(TextSelectionScenario scenario, const AppSettings& settings) {
    for (const TextSelectionSystemToolConfig& config : settings.textSelectionSystemTools) {
        if (config.scenario == scenario) return config;
    }
    return {makeUuid(), scenario, defaultEnabledSystemTools(scenario)};
}

std::vector<TextSelectionPresetAction> enabledPresetActions(TextSelectionScenario scenario,
                                                            const AppSettings& settings) {
    const std::vector<std::string> enabledTools = systemToolConfig(scenario, settings).enabledTools;
    const std::set<std::string> enabled(enabledTools.begin(), enabledTools.end());
    std::vector<TextSelectionPresetAction> result;
    for (const TextSelectionPresetAction action : defaultPresetActions(scenario)) {
        if (enabled.contains(std::string(rawValue(action))) && std::ranges::find(result, action) == result.end()) {
            result.push_back(action);
        }
    }
    return result;
}

bool isSocialWindowTitle(std::string_view lowercasedTitle) {
    static const text::Regex kSlashX = text::Regex::compile(R"(\s/+\s*x(\s|$))");
    const std::string title = text::trimmed(lowercasedTitle);
    if (title.empty()) return false;
    if (containsAny(title, kSocialTitleMarkers)) return true;
    return kSlashX.hasMatch(title);
}

bool prefersReplyFirst(const std::optional<SceneCandidate>& candidate, const std::optional<CapturedContext>& context) {
    const std::string sceneName = candidate ? text::lowercased(candidate->sceneName) : std::string();
    const std::string appName = context ? lowered(context->appName) : std::string();
    const std::string bundle = context ? lowered(context->appBundleID) : std::string();
    const std::string title = context ? lowered(context->windowTitle) : std::string();
    const std::string joined = sceneName + " " + appName + " " + bundle + " " + title;
    if (containsAny(joined, kConversation)) return true;
    const bool mentionsBrowser =
        containsAny(sceneName, kBrowser) || containsAny(appName, kBrowser) || containsAny(bundle, kBrowser);
    if (mentionsBrowser) return isSocialWindowTitle(title);
    return false;
}

std::vector<TextSelectionAction> enabledCustomActions(TextSelectionScenario scenario, const AppSettings& settings) {
    const std::vector<TextSelectionToolboxItem>& tools = settings.textSelectionCustomTools;
    if (tools.empty()) return {};
    std::optional<std::set<std::string>> allowed;
    for (const TextSelectionCustomToolConfig& config : settings.textSelectionCustomToolConfigs) {
        if (config.scenario == scenario) {
            allowed.emplace(config.enabledToolIDs.begin(), config.enabledToolIDs.end());
            break;
        }
    }
    std::vector<TextSelectionAction> result;
    for (const TextSelectionToolboxItem& tool : tools) {
        if (allowed && !allowed->contains(tool.id)) continue;
        if (text::trimmed(tool.prompt).empty()) continue;
        result.push_back(TextSelectionAction::custom(tool));
    }
    return result;
}

std::vector<TextSelectionAction> mergeSelectionActions(const std::vector<TextSelectionPresetAction>& presets,
                                                       const std::vector<TextSelectionAction>& customs,
                                                       std::size_t limit) {
    std::vector<TextSelectionAction> result;
    std::set<std::string> seen;
    const auto take = [&](const TextSelectionAction& action) {
        if (result.size() < limit && seen.insert(action.id()).second) result.push_back(action);
    };
    for (const TextSelectionPresetAction preset : presets) take(TextSelectionAction::preset(preset));
    for (const TextSelectionAction& custom : customs) take(custom);
    return result;
}

std::vector<TextSelectionAction> availableSelectionActions(const std::optional<SceneCandidate>& candidate,
                                                           const std::optional<CapturedContext>& context,
                                                           const AppSettings& settings) {
    const TextSelectionScenario scenario = selectionScenario(candidate, context);
    std::vector<TextSelectionPresetAction> presets = enabledPresetActions(scenario, settings);
    if (prefersReplyFirst(candidate, context)) {
        const auto reply = std::ranges::find(presets, TextSelectionPresetAction::reply);
        if (reply != presets.end()) std::rotate(presets.begin(), reply, reply + 1);
    }
    return mergeSelectionActions(presets, enabledCustomActions(scenario, settings));
}

}  // namespace corvanta
