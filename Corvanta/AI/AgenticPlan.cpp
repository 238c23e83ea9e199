#include "AI/AgenticPlan.h"

#include "AI/WrenfoldAIService.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/PollinationsService.h"
#include "Providers/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace corvanta {

namespace {

constexpr int kPlanMaxTokens = 600;
constexpr float kPlanTemperature = 0.2f;

struct TypeWords {
    AgenticActionType type;
    std::vector<std::string_view> words;
};

std::optional<std::string> firstString(const OrderedJson& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (auto text = trimmedNonEmptyString(findMember(object, key))) return text;
    }
    return std::nullopt;
}

std::optional<std::int64_t> firstCount(const OrderedJson& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (auto count = intValue(findMember(object, key))) return count;
    }
    return std::nullopt;
}

// A double truncated toward zero when the result fits a 64-bit integer.
std::optional<std::int64_t> truncatedInteger(double number) {
    if (!std::isfinite(number)) return std::nullopt;
    const double whole = std::trunc(number);
    const double limit = std::ldexp(1.0, 63);
    if (whole < -limit || whole >= limit) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// A whole decimal integer with an optional sign, else a floating-point text truncated.
std::optional<std::int64_t> integerFromText(std::string_view text) {
    std::string_view body = text;
    if (body.starts_with('+')) {
        body.remove_prefix(1);
        if (body.starts_with('+') || body.starts_with('-')) return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    const char* first = body.data();
    const char* last = first + body.size();
    std::int64_t whole = 0;
    if (const auto [end, error] = std::from_chars(first, last, whole); error == std::errc() && end == last) return whole;
    double number = 0;
    if (const auto [end, error] = std::from_chars(first, last, number); error == std::errc() && end == last) {
        return truncatedInteger(number);
    }
    return std::nullopt;
}

OrderedJson typeOnly(const OrderedJson& word) { return OrderedJson{{"type", word}}; }

// The elements of the plan's action list by the top-level rules.
std::vector<OrderedJson> planElements(const OrderedJson& object) {
    for (std::string_view key : {"actions", "steps", "plan"}) {
        const OrderedJson* list = findMember(object, key);
        if (list == nullptr) continue;
        if (list->is_array()) return std::vector<OrderedJson>(list->begin(), list->end());
        if (list->is_object()) return {*list};
        if (list->is_string()) return {typeOnly(*list)};
        break;
    }
    if (const OrderedJson* action = findMember(object, "action")) {
        if (action->is_object()) return {*action};
        if (action->is_string()) return {typeOnly(*action)};
    }
    return {};
}

}  // namespace

std::string_view rawValue(AgenticActionType type) {
    switch (type) {
        case AgenticActionType::text: return "text";
        case AgenticActionType::image: return "image";
        case AgenticActionType::chart: return "chart";
        case AgenticActionType::search: return "search";
    }
    return "text";
}

const std::string& agenticRouterSystemPrompt() {
    static const std::string prompt = R"PROMPT(You are an intent router for Corvanta. Analyze the user's request and decide which skills to call.

Available skills:
- text: generate a natural language response or analysis.
- chart: generate a chart image from data (pie, bar, line).
- image: generate one or more images from a descriptive prompt.

Return JSON only:
{"actions":[{"type":"text","intent":"...","prompt":"..."},{"type":"chart","intent":"...","prompt":"...","chart_type":"pie","title":"...","data":[{"label":"A","value":10}]},{"type":"image","intent":"...","prompt":"...","image_prompt":"...","image_count":3}]}

Rules:
- Use the actions array order as execution order.
- Split multi-part requests into multiple actions; each action must include the user's true intent and a concrete prompt for that step.
- Only include skills that are requested or clearly required.
- Do not include search actions.
- For each action, provide:
  - intent: a short verb phrase describing the step (use the user's language).
  - prompt: the exact instruction to execute for that step (avoid vague verbs like "获取").
- Use the user's language for intent and prompt; do not translate or switch languages unless asked.
- Do not ask the user for more details. If the request is underspecified, make reasonable assumptions and proceed.
- For creative writing requests (story/poem/script/dialogue), generate directly; invent theme/setting/characters if missing.
- If the user requests a story/poem/script/dialogue, you MUST include a text action.
- If the user requests a chart/graph/plot/visualization (chart, graph, plot, 图表, 可视化, 画图), you MUST include a chart action; do not return text-only.
- If a chart is requested but the data is not explicit, include a text action that outputs a compact numeric dataset (labels + numbers) in plain text, then a chart action.
- If the user asks to find data and draw a chart, use text -> chart in that order and make reasonable assumptions if needed.
- For chart_type, use one of: pie, bar, line.
- If data is explicit, extract it. If not, leave data empty but still include chart_type when requested.
- For image, provide image_prompt in English and concise (no quotes).
- If the user asks for both text and image outputs, include both a text action and an image action, in that order.
- If multiple images or variations are requested (e.g., "3 options", "多张"), choose ONE: a single image action with image_count (2-4) OR multiple image actions with image_count=1. Do not do both.
- Default image_count to 1 when not specified.
- If the user includes an explicit image prompt (quoted or after "prompt"/"提示词"), copy it verbatim into image_prompt.
- Preserve style constraints (cartoon/illustration/3D/kawaii/etc); do not switch to photorealistic unless asked.
- Do not oversimplify image_prompt; include key subject, style, palette, composition, and constraints.
- Ignore non-image instructions (layout, typography, file format) when crafting image_prompt.
- When both text and image are requested, keep image_prompt aligned with the text content.
- Never add a text action just to expose image prompts; image_prompt is internal only.)PROMPT";
    return prompt;
}

std::string agenticPlanUserPrompt(std::string_view input, const std::optional<CapturedContext>& context) {
    std::string prompt = "User input: " + std::string(input);
    if (!context) return prompt;
    if (context->appName) prompt += "\nApp: " + *context->appName;
    if (context->windowTitle) prompt += "\nWindow: " + *context->windowTitle;
    if (context->selection && !context->selection->empty() && *context->selection != input) {
        prompt += "\nSelected text:\n" + *context->selection;
    }
    return prompt;
}

std::vector<AgenticAction> planAgenticActions(const PollinationsService& gateway, std::string_view input,
                                              const std::optional<CapturedContext>& context, std::stop_token stop) {
    const ChatPrompt prompt{agenticRouterSystemPrompt(), agenticPlanUserPrompt(input, context), kPlanMaxTokens,
                            kPlanTemperature};
    const std::string reply = gateway.requestText(PollinationsModel::novaFast, prompt, std::nullopt, true, stop);
    auto plan = parseAgenticPlan(reply);
    if (!plan) throw ProcessingError::generationFailed("Invalid agentic plan");
    return std::move(*plan);
}

std::optional<std::vector<AgenticAction>> parseAgenticPlan(std::string_view reply) {
    const auto object = parseJSONCandidates(reply, parseJSONDictionary);
    if (!object) return std::nullopt;
    std::vector<AgenticAction> actions;
    for (const OrderedJson& element : planElements(*object)) {
        if (auto action = parseAgenticAction(element)) actions.push_back(std::move(*action));
    }
    if (actions.empty()) return std::nullopt;
    return actions;
}

std::optional<AgenticAction> parseAgenticAction(const OrderedJson& value) {
    if (!value.is_object()) return std::nullopt;
    const auto typeText = firstString(value, {"type", "action", "tool", "skill", "name"});
    if (!typeText) return std::nullopt;
    const auto type = agenticActionTypeFromWord(*typeText);
    if (!type) return std::nullopt;

    AgenticAction action;
    action.type = *type;
    action.intent = firstString(value, {"intent", "goal", "purpose"});
    action.prompt = firstString(value, {"prompt", "instruction", "task", "request", "input"});
    action.chartTypeHint = chartTypeFromWord(firstString(value, {"chart_type", "chartType", "chart", "type"}));
    if (!action.chartTypeHint) action.chartTypeHint = chartTypeFromWord(typeText);

    switch (*type) {
        case AgenticActionType::image:
            action.imagePrompt = firstString(value, {"image_prompt", "imagePrompt", "prompt", "description"});
            action.imageCount = firstCount(
                value, {"image_count", "imageCount", "count", "num_images", "numImages", "variants", "n", "quantity"});
            break;
        case AgenticActionType::chart: {
            const OrderedJson* chart = findMember(value, "chart");
            action.chartSpec = parseChartSpec(chart != nullptr ? chart : &value, action.chartTypeHint);
            break;
        }
        case AgenticActionType::search:
            action.searchQuery = firstString(value, {"query", "q", "search_query", "searchQuery", "input", "prompt"});
            action.searchTopK = firstCount(value, {"top_k", "topK", "k", "n"});
            break;
        case AgenticActionType::text: break;
    }
    return action;
}

std::optional<AgenticActionType> agenticActionTypeFromWord(std::string_view word) {
    const std::string lower = text::lowercased(text::trimmed(word));
    if (lower.empty()) return std::nullopt;
    static const TypeWords groups[] = {
        {AgenticActionType::text,
         {"text", "reply", "analysis", "summar", "explain", "respond", "write", "answer", "回复", "文本", "文字"}},
        {AgenticActionType::image, {"image", "draw", "picture", "photo", "paint", "图片", "图像", "画"}},
        {AgenticActionType::chart,
         {"chart", "graph", "plot", "diagram", "pie", "bar", "line", "donut", "ring", "图表", "饼", "柱", "折线"}},
        {AgenticActionType::search, {"search", "web", "browse", "查询", "搜索", "检索"}},
    };
    for (const TypeWords& group : groups) {
        if (containsAny(lower, group.words)) return group.type;
    }
    return std::nullopt;
}

std::optional<std::int64_t> intValue(const OrderedJson* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (!std::in_range<std::int64_t>(number)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_float()) return truncatedInteger(value->get<double>());
    if (value->is_string()) return integerFromText(text::trimmed(value->get_ref<const std::string&>()));
    return std::nullopt;
}

}  // namespace corvanta
