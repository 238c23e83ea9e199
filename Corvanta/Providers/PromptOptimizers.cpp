#include "Providers/PromptOptimizers.h"

#include "Providers/ModelReplyJSON.h"
#include "Providers/TextHelpers.h"

#include "Foundation/Log.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PollinationsError.h"
#include "Providers/PollinationsService.h"
#include "Providers/PromptText.h"

#include <QString>

#include <array>

namespace corvanta {

namespace {

void logLine(const std::string& message) { log("Pollinations", message); }

constexpr std::array<std::string_view, 7> kSectionOrder{
    "meta", "scene", "lighting", "camera_perspective", "subject", "environmental_details", "aesthetic_intent"};

const std::vector<std::string>& politePrefixesZh() {
    static const std::vector<std::string> list{"请",   "帮我",   "帮忙",     "麻烦",   "给我",  "能不能",
                                               "帮我来", "帮我生成", "帮我画", "帮我做", "帮我设计"};
    return list;
}

const std::vector<std::string>& actionPrefixesZh() {
    static const std::vector<std::string> list{
        "生成一张", "生成一幅", "生成", "创建一张", "创建一幅", "创建", "制作一张", "制作一幅", "制作", "设计一张",
        "设计一幅", "设计",     "来一张", "来张", "整一张",   "画一张", "画张",     "画个",     "画一幅", "画幅",
        "作图",     "画图",     "出图", "做一张", "做张",     "做个",   "做一幅",   "做幅"};
    return list;
}

std::string underscoresToSpaces(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

std::string withPrefix(std::string_view prefix, const std::string& text) {
    return prefix.empty() ? text : std::string(prefix) + " " + text;
}

// What one model loop needs of its operation.
struct LoopSpec {
    std::string systemPrompt;
    int maxTokens = 0;
    float temperature = 0;
    bool jsonMode = false;
    std::string failureLine;
    std::string rejectionLine;
    // The accepted result and its success line, or nothing when the reply is rejected.
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string&)> accept;
};

std::optional<std::string> runModelLoop(const PromptOptimizer& optimizer, const std::string& request,
                                        const LoopSpec& spec) {
    const ChatPrompt prompt{spec.systemPrompt, request, spec.maxTokens, spec.temperature};
    for (PollinationsModel model : optimizer.models) {
        const std::string name(displayName(model));
        std::string reply;
        try {
            reply = optimizer.request(model, prompt, spec.jsonMode);
        } catch (const PollinationsError& error) {
            logLine(spec.failureLine + name + ": " + error.description());
            if (error.isCancellation()) return std::nullopt;
            continue;
        }
        if (auto accepted = spec.accept(reply)) {
            logLine(accepted->second + name);
            return std::move(accepted->first);
        }
        logLine(spec.rejectionLine + name);
    }
    return std::nullopt;
}

std::string withSafetyRule(std::string prompt, bool safeContent, std::string_view rule) {
    if (safeContent) prompt.append("\n").append(rule);
    return prompt;
}

constexpr std::string_view kEnglishSafetyRule = "- Do not include nudity, sexual content, or NSFW elements.";

// The template's schema: "<...>" marks a text leaf, ["<...>"] a list leaf.
OrderedJson templateSchema() {
    const OrderedJson text = "<...>";
    const OrderedJson list = OrderedJson::array({"<...>"});
    const auto object = [&](std::initializer_list<std::pair<const char*, OrderedJson>> members) {
        OrderedJson result = OrderedJson::object();
        for (const auto& [key, value] : members) result[key] = value;
        return result;
    };
    const auto texts = [&](std::initializer_list<const char*> keys) {
        OrderedJson result = OrderedJson::object();
        for (const char* key : keys) result[key] = text;
        return result;
    };
    OrderedJson skin = texts({"tone", "texture"});
    skin["details"] = list;
    OrderedJson pose = texts({"stance", "feet", "hips", "upper_body"});
    pose["arms"] = texts({"one_hand", "other_hand"});
    OrderedJson subject = texts({"gender", "age", "ethnicity"});
    subject["body"] = texts({"type", "waist", "hips", "ass", "chest", "legs", "posture"});
    subject["skin"] = skin;
    subject["hair"] = texts({"color", "length", "style", "state", "behavior"});
    subject["face"] = texts({"expression", "eyes", "lips", "makeup", "vibe"});
    subject["pose"] = pose;
    subject["outfit"] = object({{"top", texts({"type", "color", "fit", "detail"})},
                                {"bottom", texts({"type", "color", "fit", "detail"})}});
    OrderedJson scene = texts({"location", "specific_vibe"});
    scene["environment"] = list;
    scene["time"] = text;
    scene["atmosphere"] = text;
    OrderedJson lighting = texts({"type", "direction", "color_temperature"});
    lighting["effect"] = list;
    OrderedJson camera = texts({"pov", "angle", "distance", "framing"});
    camera["imperfections"] = list;
    return object({{"meta", texts({"aspect_ratio", "resolution", "quality", "camera", "lens", "style", "upload_feel"})},
                   {"scene", scene},
                   {"lighting", lighting},
                   {"camera_perspective", camera},
                   {"subject", subject},
                   {"environmental_details", texts({"sand", "water", "background_people", "air"})},
                   {"aesthetic_intent", list}});
}

// Pretty-prints the schema: two spaces per level, list leaves kept on their member's line.
void writeSchema(const OrderedJson& object, int level, std::string& out) {
    const std::string indent(static_cast<std::size_t>(level + 1) * 2, ' ');
    out += "{\n";
    std::size_t index = 0;
    for (const auto& [key, value] : object.items()) {
        out += indent + "\"" + key + "\": ";
        if (value.is_object()) {
            writeSchema(value, level + 1, out);
        } else if (value.is_array()) {
            out += "[\"<...>\"]";
        } else {
            out += "\"<...>\"";
        }
        if (++index < object.size()) out += ",";
        out += "\n";
    }
    out += std::string(static_cast<std::size_t>(level) * 2, ' ') + "}";
}

std::optional<OrderedJson> parseTemplateObject(std::string_view text) {
    Expected<OrderedJson> parsed = parseOrderedJson(text::trimmed(text));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(parsed).value();
}

}  // namespace

// ---- Template reading and rendering ----

std::optional<OrderedJson> parseJSONReply(std::string_view reply) {
    if (auto object = parseTemplateObject(reply)) return object;
    if (auto fence = extractCodeFence(reply)) {
        if (auto object = parseTemplateObject(*fence)) return object;
    }
    if (auto span = extractJSONSpan(reply)) {
        if (auto object = parseTemplateObject(*span)) return object;
    }
    return std::nullopt;
}

bool hasPromptTemplateSections(const OrderedJson& object) {
    if (!object.is_object()) return false;
    const auto present = std::count_if(kSectionOrder.begin(), kSectionOrder.end(),
                                       [&](std::string_view key) { return object.contains(key); });
    return present >= 2;
}

std::vector<std::string> flattenPromptTemplateValue(const OrderedJson& value, std::string_view prefix) {
    std::vector<std::string> pieces;
    if (value.is_string()) {
        const std::string trimmedText = text::trimmed(value.get<std::string>());
        if (!trimmedText.empty()) pieces.push_back(withPrefix(prefix, trimmedText));
    } else if (value.is_number()) {
        pieces.push_back(withPrefix(prefix, value.dump()));
    } else if (value.is_array()) {
        for (const OrderedJson& element : value) {
            for (std::string& piece : flattenPromptTemplateValue(element)) pieces.push_back(std::move(piece));
        }
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            const bool leaf = member.is_string() || member.is_number();
            const std::string memberPrefix = leaf ? underscoresToSpaces(key) : std::string();
            for (std::string& piece : flattenPromptTemplateValue(member, memberPrefix)) {
                pieces.push_back(std::move(piece));
            }
        }
    }
    return pieces;
}

std::optional<std::string> renderPromptTemplate(const OrderedJson& object) {
    if (!object.is_object()) return std::nullopt;
    std::vector<std::string> pieces;
    const auto append = [&](std::vector<std::string> more) {
        for (std::string& piece : more) pieces.push_back(std::move(piece));
    };
    for (std::string_view key : kSectionOrder) {
        if (const OrderedJson* section = findMember(object, key)) append(flattenPromptTemplateValue(*section));
    }
    for (const auto& [key, value] : object.items()) {
        const bool known = std::find(kSectionOrder.begin(), kSectionOrder.end(), key) != kSectionOrder.end();
        if (!known) append(flattenPromptTemplateValue(value, underscoresToSpaces(key)));
    }
    std::string joined;
    for (const std::string& piece : pieces) {
        const std::string trimmedPiece = text::trimmed(piece);
        if (trimmedPiece.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += trimmedPiece;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

// ---- System prompts ----

std::string promptArchitectSystemPrompt(bool safeContent) {
    std::string prompt =
        "You are an image prompt architect. Convert the user request into a structured JSON prompt.\n"
        "Return a single JSON object with the following top-level keys:\n"
        "meta, scene, lighting, camera_perspective, subject, environmental_details, aesthetic_intent\n"
        "\n"
        "Rules:\n"
        "- Use English values unless the user explicitly asks for another language.\n"
        "- Add concrete visual details (lighting, composition, camera, atmosphere) without contradicting the "
        "request.\n"
        "- If a field is unknown, infer a reasonable default that does not contradict the request. Use empty "
        "strings/arrays only when truly not applicable.\n"
        "- Use arrays of short phrases for list fields.\n"
        "- Output JSON only.\n"
        "\n"
        "Schema (replace placeholders with real values):\n";
    writeSchema(templateSchema(), 0, prompt);
    return withSafetyRule(std::move(prompt), safeContent, kEnglishSafetyRule);
}

std::string plainOptimizerSystemPrompt(bool safeContent) {
    std::string prompt =
        "你是一个图片提示词优化专家。将用户的图片描述转换为高质量的英文提示词。\n"
        "\n"
        "规则：\n"
        "1. 输出必须是英文\n"
        "2. 加入细节描述：光线、风格、构图等\n"
        "3. 使用专业的AI绘图提示词格式\n"
        "4. 保持简洁，不超过200字符\n"
        "5. 只输出优化后的提示词，不要其他解释\n"
        "\n"
        "示例：\n"
        "输入：画一只可爱的猫\n"
        "输出：A cute fluffy cat with big eyes, soft lighting, digital art style, warm colors, detailed fur texture";
    return withSafetyRule(std::move(prompt), safeContent, "6. 禁止NSFW/裸体/色情内容");
}

std::string editAssistantSystemPrompt(bool safeContent) {
    std::string prompt =
        "You are an image editing prompt assistant. Convert the user's request into a concise edit instruction "
        "for the given image.\n"
        "\n"
        "Rules:\n"
        "- Focus on the changes to make, not a full re-description of the image.\n"
        "- Keep existing subjects unless the user asks to add/remove/replace them.\n"
        "- Use clear, short phrases (<= 40 words).\n"
        "- Output plain text only.";
    return withSafetyRule(std::move(prompt), safeContent, kEnglishSafetyRule);
}

// ---- Model operations ----

PromptOptimizer promptOptimizer(const PollinationsService& service, std::stop_token stop) {
    return PromptOptimizer{
        service.settings()->promptEnhancementModels(),
        [&service, stop](PollinationsModel model, const ChatPrompt& prompt, bool jsonMode) {
            return service.requestText(model, prompt, std::nullopt, jsonMode, stop);
        },
    };
}

std::optional<std::string> generatePromptTemplate(const PromptOptimizer& optimizer, std::string_view request,
                                                  bool safeContent) {
    LoopSpec spec{promptArchitectSystemPrompt(safeContent), 800, 0.6f, true,
                  "Prompt template generation failed with ", "Prompt template returned empty or invalid JSON with ",
                  [](const std::string& reply) -> std::optional<std::pair<std::string, std::string>> {
                      if (auto object = parseJSONReply(reply)) {
                          return std::pair{dumpCompact(*object), std::string("Prompt template generated with ")};
                      }
                      std::string trimmedReply = text::trimmed(reply);
                      if (trimmedReply.starts_with('{') && trimmedReply.ends_with('}')) {
                          return std::pair{std::move(trimmedReply),
                                           std::string("Prompt template returned raw JSON with ")};
                      }
                      return std::nullopt;
                  }};
    return runModelLoop(optimizer, text::trimmed(request), spec);
}

std::optional<std::string> optimizePromptPlain(const PromptOptimizer& optimizer, std::string_view request,
                                               bool safeContent) {
    LoopSpec spec{plainOptimizerSystemPrompt(safeContent), 200, 0.7f, false, "Prompt optimization failed with ",
                  "Prompt optimization returned empty with ",
                  [](const std::string& reply) -> std::optional<std::pair<std::string, std::string>> {
                      std::string trimmedReply = text::trimmed(reply);
                      if (trimmedReply.empty()) return std::nullopt;
                      return std::pair{std::move(trimmedReply), std::string("Prompt optimized with ")};
                  }};
    return runModelLoop(optimizer, text::trimmed(request), spec);
}

std::string optimizeImagePrompt(const PromptOptimizer& optimizer, std::string_view request, bool safeContent) {
    const std::string trimmedRequest = text::trimmed(request);
    if (trimmedRequest.empty()) return std::string(request);
    if (std::optional<std::string> json = generatePromptTemplate(optimizer, trimmedRequest, safeContent)) {
        if (auto object = parseJSONReply(*json); object && hasPromptTemplateSections(*object)) {
            if (std::optional<std::string> rendered = renderPromptTemplate(*object)) return *rendered;
        }
        return *json;
    }
    return optimizePromptPlain(optimizer, trimmedRequest, safeContent).value_or(trimmedRequest);
}

std::string optimizeEditPrompt(const PromptOptimizer& optimizer, std::string_view request, bool safeContent) {
    const std::string trimmedRequest = text::trimmed(request);
    if (trimmedRequest.empty()) return std::string(request);
    LoopSpec spec{editAssistantSystemPrompt(safeContent), 120, 0.4f, false, "Edit prompt optimization failed with ",
                  "Edit prompt optimization returned empty with ",
                  [](const std::string& reply) -> std::optional<std::pair<std::string, std::string>> {
                      std::string collapsed = collapseWhitespace(text::trimmed(reply));
                      if (collapsed.empty()) return std::nullopt;
                      return std::pair{std::move(collapsed), std::string("Edit prompt optimized with ")};
                  }};
    return runModelLoop(optimizer, trimmedRequest, spec).value_or(trimmedRequest);
}

// ---- Local cleaning ----

std::string cleanImagePrompt(std::string_view request) {
    const std::string trimmedRequest = text::trimmed(request);
    if (trimmedRequest.empty()) return std::string(request);
    std::string current = stripLeadingPrefixes(trimmedRequest, politePrefixesZh());
    current = stripLeadingPrefixes(current, actionPrefixesZh());

    static const std::optional<text::Regex> phrasing = text::Regex::tryCompile(
        R"(^(?i)\s*(please\s+)?(generate|create|make|draw|paint|render|illustrate|design)\s+(an?\s+)?)"
        R"((image|picture|photo|drawing|illustration|rendering)?\s*(of\s+)?)");
    if (phrasing) {
        try {
            if (auto match = phrasing->firstMatch(current); match && current.starts_with(match->text)) {
                current = text::trimmed(std::string_view(current).substr(match->text.size()));
            }
        } catch (const text::RegexError&) {
            // A match ICU gives up on leaves the text as it is.
        }
    }
    current = removeImageActionWords(current, imageActionKeywordsEn(), imageActionKeywordsPinyin());
    current = collapseWhitespace(current);
    return current.empty() ? trimmedRequest : current;
}

}  // namespace corvanta
