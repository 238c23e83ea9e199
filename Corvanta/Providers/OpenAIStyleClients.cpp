#include "Providers/OpenAIStyleClients.h"

#include "Foundation/Text.h"
#include "Providers/PollinationsError.h"
#include "Providers/ReplyReaders.h"

namespace corvanta::providers {

namespace {

using M = PollinationsModel;

std::string_view providerName(ChatProvider provider) {
    switch (provider) {
        case ChatProvider::openRouter: return "OpenRouter";
        case ChatProvider::openAI: return "OpenAI";
        case ChatProvider::nvidia: return "NVIDIA";
        case ChatProvider::glm: return "GLM";
    }
    return "";
}

// The key as it will be sent; apiError 401 before anything is sent when there is none.
const std::string& requireKey(const std::optional<std::string>& key, ChatProvider provider) {
    if (!key || key->empty()) {
        throw PollinationsError::apiError(401, std::string(providerName(provider)) + " API key not configured");
    }
    return *key;
}

ProviderCall bearerCall(std::string url, const Json& body, const std::string& key) {
    ProviderCall call = jsonPost(std::move(url), body);
    call.headers.add("Authorization", "Bearer " + key);
    return call;
}

// The messages of OpenRouter, OpenAI and GLM: a system message only when there is a system
// prompt, then the user message.
Json messagesWithOptionalSystem(const ChatPrompt& prompt, Json userContent) {
    Json messages = Json::array();
    if (!prompt.systemPrompt.empty()) messages.push_back(systemMessage(prompt.systemPrompt));
    messages.push_back(userMessage(std::move(userContent)));
    return messages;
}

// The body members OpenRouter and OpenAI share.
Json openAIStyleBody(std::string_view model, Json messages, const ChatPrompt& prompt, bool jsonMode) {
    Json body{{"model", model}, {"messages", std::move(messages)}, {"temperature", jsonNumber(prompt.temperature)}};
    if (prompt.maxTokens >= 1) body["max_tokens"] = prompt.maxTokens;
    if (jsonMode) body["response_format"] = Json{{"type", "json_object"}};
    return body;
}

Json textWithImages(const ChatPrompt& prompt, const std::vector<std::string>& images, bool withDetail) {
    if (images.empty()) return prompt.prompt;
    Json content = Json::array({textPart(prompt.prompt)});
    for (const std::string& image : images) content.push_back(imagePart(image, withDetail));
    return content;
}

bool nvidiaTakesImages(M model) {
    return model == M::openai || model == M::openaiFast || model == M::gemini || model == M::nvidiaNemotron ||
           model == M::glmVision || model == M::glmVisionFlash;
}

bool glmRefusesImages(M model) {
    return model == M::openai || model == M::openaiFast || model == M::gemini || model == M::nvidiaNemotron ||
           model == M::glmVisionFlash;
}

// The characters of `text` after its first `count` characters.
std::string dropCharacters(const std::string& text, std::size_t count) {
    const std::size_t total = text::graphemeCount(text);
    return total <= count ? std::string() : text::graphemeSuffix(text, total - count);
}

}  // namespace

ProviderCall buildOpenRouterChatCall(const GatewaySettings& settings, std::string_view model, const ChatPrompt& prompt,
                                     const std::vector<std::string>& images, bool jsonMode) {
    const std::string& key = requireKey(settings.openRouterApiKey, ChatProvider::openRouter);
    const Json body =
        openAIStyleBody(model, messagesWithOptionalSystem(prompt, textWithImages(prompt, images, true)), prompt, jsonMode);
    ProviderCall call = bearerCall(settings.endpoints.openRouterChatCompletionsURL, body, key);
    call.headers.add("X-Title", "Corvanta");
    call.race = settings.timeouts.textRequest;
    return call;
}

ProviderCall buildOpenAIChatCall(const GatewaySettings& settings, std::string_view model, const ChatPrompt& prompt,
                                 const std::optional<std::string>& imageData, bool jsonMode) {
    const std::string& key = requireKey(settings.openAIApiKey, ChatProvider::openAI);
    Json user = imageData ? Json::array({textPart(prompt.prompt), imagePart(*imageData, true)}) : Json(prompt.prompt);
    const Json body = openAIStyleBody(model, messagesWithOptionalSystem(prompt, std::move(user)), prompt, jsonMode);
    ProviderCall call = bearerCall(settings.endpoints.openAIChatCompletionsURL, body, key);
    call.race = settings.timeouts.textRequest;
    return call;
}

ProviderCall buildNvidiaChatCall(const GatewaySettings& settings, PollinationsModel model, const ChatPrompt& prompt,
                                 const std::optional<std::string>& imageData,
                                 const std::optional<std::vector<std::string>>& images, bool forceNoThink) {
    const std::string key = requireKey(settings.resolvedNvidiaApiKey(), ChatProvider::nvidia);

    std::string userText = text::trimmed(prompt.prompt);
    if (userText.empty()) userText = "Describe the visual content.";
    std::vector<std::string> sentImages;
    if (images) {
        sentImages = *images;
    } else if (imageData) {
        sentImages.push_back(*imageData);
    }
    if (!nvidiaTakesImages(model)) sentImages.clear();
    ChatPrompt userPrompt = prompt;
    userPrompt.prompt = std::move(userText);

    const std::string modelId = isBlank(settings.nvidiaModelOverride) ? std::string(rawValue(model))
                                                                      : *settings.nvidiaModelOverride;
    Json body{
        {"model", modelId},
        {"messages",
         Json::array({systemMessage(nvidiaSystemPrompt(prompt.systemPrompt, forceNoThink, settings.nvidiaThinkEnabled)),
                      userMessage(textWithImages(userPrompt, sentImages, false))})},
        {"temperature", jsonNumber(prompt.temperature)},
        {"stream", false},
        {"top_p", 1},
    };
    if (prompt.maxTokens >= 1) body["max_tokens"] = prompt.maxTokens;

    ProviderCall call = bearerCall(settings.endpoints.nvidiaChatCompletionsURL, body, key);
    call.headers.add("Accept", "application/json");
    return call;
}

ProviderCall buildGLMChatCall(const GatewaySettings& settings, PollinationsModel model, const ChatPrompt& prompt,
                              const std::optional<std::string>& imageData, bool jsonMode) {
    const std::string& key = requireKey(settings.glmApiKey, ChatProvider::glm);
    Json user = prompt.prompt;
    if (imageData && model == M::glmVision) {
        user = Json::array({imagePart(*imageData, false), textPart(prompt.prompt)});
    } else if (imageData && glmRefusesImages(model)) {
        throw PollinationsError::unsupportedImageInput("GLM model " + std::string(rawValue(model)) +
                                                       " does not support base64 image input");
    }
    const bool jsonObject = jsonMode && model != M::glmVision && model != M::glmVisionFlash;
    const Json body{
        {"model", rawValue(model)},
        {"messages", messagesWithOptionalSystem(prompt, std::move(user))},
        {"temperature", jsonNumber(prompt.temperature)},
        {"max_tokens", prompt.maxTokens},
        {"response_format", Json{{"type", jsonObject ? "json_object" : "text"}}},
        {"stream", false},
        {"top_p", 0.95},
        {"do_sample", true},
        {"tool_stream", false},
        {"thinking", Json{{"type", "enabled"}, {"clear_thinking", true}}},
    };
    ProviderCall call = bearerCall(settings.endpoints.glmBaseURL + "/chat/completions", body, key);
    call.race = settings.timeouts.textRequest;
    return call;
}

std::string readChatReply(ChatProvider provider, const http::Response& response) {
    requireStatus200(response);
    const Json reply = parseReplyJSON(response.body);
    std::optional<std::string> text;
    if (const Json* message = firstChoiceMessage(reply)) {
        const Json* content = findMember(*message, "content");
        switch (provider) {
            case ChatProvider::openRouter:
            case ChatProvider::openAI: text = extractMessageContent(content); break;
            case ChatProvider::nvidia: text = content ? asString(*content) : std::nullopt; break;
            case ChatProvider::glm: text = extractGLMContent(content); break;
        }
    }
    if (!text) throw PollinationsError::parseError("Invalid " + std::string(providerName(provider)) + " response format");
    return std::move(*text);
}

std::string nvidiaSystemPrompt(std::string_view systemPrompt, bool forceNoThink, bool thinkEnabled) {
    const std::string trimmed = text::trimmed(systemPrompt);
    const std::string lower = text::lowercased(trimmed);
    const auto withDirective = [](std::string_view directive, const std::string& rest) {
        return rest.empty() ? std::string(directive) : std::string(directive) + "\n" + rest;
    };
    for (std::string_view directive : {std::string_view("/no_think"), std::string_view("/think")}) {
        if (!lower.starts_with(directive)) continue;
        if (!forceNoThink) return trimmed;
        return withDirective("/no_think", text::trimmed(dropCharacters(trimmed, directive.size())));
    }
    if (forceNoThink) return withDirective("/no_think", trimmed);
    return withDirective(thinkEnabled ? "/think" : "/no_think", trimmed);
}

}  // namespace corvanta::providers
