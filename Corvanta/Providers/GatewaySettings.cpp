#include "Providers/GatewaySettings.h"

#include "Foundation/Http.h"
#include "Foundation/Json.h"
#include "Foundation/Text.h"

#include <QString>
#include <QUrl>

#include <algorithm>

namespace corvanta {

namespace {

std::optional<std::string> trimmedNonBlank(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = text::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

bool contains(const std::vector<PollinationsModel>& models, PollinationsModel model) {
    return std::find(models.begin(), models.end(), model) != models.end();
}

void appendUnique(std::vector<PollinationsModel>& list, PollinationsModel model) {
    if (!contains(list, model)) list.push_back(model);
}

// Splits at any of the separator characters, trims every piece and drops the empty ones.
std::vector<std::string> trimmedPieces(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        std::string piece = text::trimmed(text.substr(start, end - start));
        if (!piece.empty()) pieces.push_back(std::move(piece));
        start = end + 1;
    }
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined += separator;
        joined += pieces[i];
    }
    return joined;
}

bool hostMatches(std::string_view host, std::string_view configured) {
    if (configured.empty() || host.size() < configured.size()) return false;
    if (host == configured) return true;
    return host.size() > configured.size() && host.ends_with(configured) &&
           host[host.size() - configured.size() - 1] == '.';
}

}  // namespace

bool isBlank(const std::optional<std::string>& text) { return !trimmedNonBlank(text).has_value(); }

std::optional<std::string> urlHost(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    const QString host = parsed.host(QUrl::FullyEncoded);
    if (host.isEmpty()) return std::nullopt;
    return host.toLower().toStdString();
}

// ---- Start-up and setters ----

void GatewaySettings::initialise(const std::optional<std::string>& defaultServiceApiKey,
                                 const std::optional<std::string>& glmKey,
                                 const std::optional<std::string>& nvidiaKey) {
    defaultPollinationsApiKey = trimmedNonBlank(defaultServiceApiKey).value_or(builtInPollinationsApiKey);
    pollinationsApiKey.reset();
    glmApiKey = trimmedNonBlank(glmKey);
    nvidiaApiKey = trimmedNonBlank(nvidiaKey);
    nvidiaEnabled = nvidiaApiKey.has_value();
}

void GatewaySettings::applyVisionModelPreference() {
    const auto ordered = [this](std::vector<PollinationsModel> models) {
        if (visionModelPreference == VisionModelPreference::quality) {
            std::stable_partition(models.begin(), models.end(),
                                  [](PollinationsModel m) { return m != PollinationsModel::nvidiaNemotron; });
        }
        return models;
    };
    textModels = ordered(defaultTextModels());
    visionModels = ordered(defaultVisionModels());
}

// ---- Derived decisions ----

bool GatewaySettings::isOpenRouterImageConfigured() const {
    return openRouterEnabled && !isBlank(openRouterModel) && !isBlank(openRouterApiKey);
}

bool GatewaySettings::isOpenAIImageConfigured() const {
    return openAIEnabled && !isBlank(openAIImageModel) && !isBlank(openAIApiKey);
}

bool GatewaySettings::isGeminiImageConfigured() const {
    return geminiEnabled && !isBlank(geminiImageModel) && !isBlank(geminiApiKey);
}

bool GatewaySettings::isOllamaConfigured() const {
    if (!ollamaEnabled) return false;
    return !isBlank(ollamaMode == OllamaMode::cloud ? ollamaCloudModel : ollamaLocalModel);
}

std::optional<std::string> GatewaySettings::resolvedNvidiaApiKey() const {
    const bool useOwn = nvidiaEnabled && nvidiaApiKey && !nvidiaApiKey->empty();
    return trimmedNonBlank(useOwn ? *nvidiaApiKey : builtInNvidiaApiKey);
}

std::string GatewaySettings::resolvedDefaultServiceApiKey() const {
    if (pollinationsCustomEnabled && !isBlank(pollinationsApiKey)) return *pollinationsApiKey;
    return defaultPollinationsApiKey;
}

const std::string& GatewaySettings::effectiveDefaultServiceBaseURL() const {
    if (pollinationsCustomEnabled && pollinationsBaseURLOverride) return *pollinationsBaseURLOverride;
    return endpoints.defaultServiceBaseURL;
}

std::optional<std::string> GatewaySettings::defaultServiceHost() const {
    return urlHost(effectiveDefaultServiceBaseURL());
}

std::vector<PollinationsModel> GatewaySettings::dictationModelOrder(
    const std::vector<PollinationsModel>& models) const {
    using M = PollinationsModel;
    std::vector<M> order;
    const auto appendNvidia = [&] {
        for (M model : models) {
            if (model == M::nvidiaNemotron) appendUnique(order, model);
        }
    };
    if (dictationModelPreference == DictationModelPreference::quality) {
        for (M model : {M::openai, M::openaiFast, M::novaFast}) appendUnique(order, model);
        appendNvidia();
    } else {
        appendUnique(order, M::novaFast);
        appendNvidia();
        for (M model : {M::openaiFast, M::openai}) appendUnique(order, model);
    }
    for (M model : models) {
        if (model != M::nvidiaNemotron && !isGLMModel(model)) appendUnique(order, model);
    }
    for (M model : models) {
        if (isGLMModel(model)) appendUnique(order, model);
    }
    return order;
}

std::vector<PollinationsModel> GatewaySettings::promptEnhancementModels() const {
    if (allowGLMFallbackForPromptEnhancement) return textModels;
    std::vector<PollinationsModel> models;
    std::copy_if(textModels.begin(), textModels.end(), std::back_inserter(models),
                 [](PollinationsModel m) { return !isGLMModel(m); });
    return models.empty() ? textModels : models;
}

bool GatewaySettings::isProviderHost(std::string_view url) const {
    const std::optional<std::string> host = urlHost(url);
    if (!host) return false;
    const std::string* configured[] = {
        &effectiveDefaultServiceBaseURL(),
        &endpoints.defaultServiceBaseURL,
        &endpoints.openAIChatCompletionsURL,
        &endpoints.openAIImageGenerationsURL,
        &endpoints.openAIImageEditsURL,
        &endpoints.openRouterChatCompletionsURL,
        &endpoints.openRouterImageGenerationsURL,
        &endpoints.openRouterImageEditsURL,
        &endpoints.glmBaseURL,
        &endpoints.nvidiaChatCompletionsURL,
        &endpoints.geminiBaseURL,
        &endpoints.ollamaCloudTagsURL,
        &endpoints.ollamaCloudChatURL,
        ollamaLocalEndpoint ? &*ollamaLocalEndpoint : &endpoints.ollamaLocalChatURL,
    };
    return std::any_of(std::begin(configured), std::end(configured), [&](const std::string* address) {
        const std::optional<std::string> configuredHost = urlHost(*address);
        return configuredHost && hostMatches(*host, *configuredHost);
    });
}

void GatewaySettings::applyMCPHeaders(http::Headers& headers, std::string_view url) const {
    if (!mcpEnabled || !mcpServersHeader || mcpServersHeader->empty()) return;
    if (!isProviderHost(url)) return;
    headers.add("X-MCP-Servers", *mcpServersHeader);
    if (mcpApiKey && !mcpApiKey->empty()) headers.add("X-MCP-Token", *mcpApiKey);
}

// ---- Free derivations ----

std::vector<PollinationsModel> imageCapableModels(const std::vector<PollinationsModel>& models, bool hasImage) {
    if (!hasImage) return models;
    std::vector<PollinationsModel> capable;
    std::copy_if(models.begin(), models.end(), std::back_inserter(capable), isImageCapable);
    return capable;
}

std::vector<PollinationsModel> fallbackTextModels(std::string_view modelId, bool preferOpenAI) {
    using M = PollinationsModel;
    const std::string id = text::trimmed(modelId);
    const std::vector<M> base = (preferOpenAI || id == rawValue(M::openaiFast))
                                    ? std::vector<M>{M::openai, M::novaFast, M::mistral, M::deepseek}
                                    : std::vector<M>{M::novaFast, M::mistral, M::openai, M::deepseek};
    std::vector<M> result;
    std::copy_if(base.begin(), base.end(), std::back_inserter(result),
                 [&](M model) { return rawValue(model) != id; });
    return result;
}

// ---- Normalisers ----

std::optional<std::string> normalizeBaseURL(const std::optional<std::string>& text) {
    std::optional<std::string> url = trimmedNonBlank(text);
    if (!url) return std::nullopt;
    while (url->ends_with('/')) url->pop_back();
    return url;
}

std::optional<std::string> normalizeModelOverride(const std::optional<std::string>& text) {
    std::optional<std::string> model = trimmedNonBlank(text);
    if (model && *model == "openai.pollinations") return std::string("openai");
    return model;
}

std::optional<std::string> normalizeMCPServersHeader(const std::optional<std::string>& text) {
    const std::optional<std::string> value = trimmedNonBlank(text);
    if (!value) return std::nullopt;
    if (value->front() == '{' || value->front() == '[') {
        if (std::optional<std::string> compact = compactJSONString(*value)) return compact;
        return join(trimmedPieces(*value, "\r\n"), " ");
    }
    const std::vector<std::string> entries = trimmedPieces(*value, ",\r\n");
    if (entries.empty()) return std::nullopt;
    return join(entries, ",");
}

std::optional<std::string> compactJSONString(std::string_view text) {
    Expected<OrderedJson> parsed = parseOrderedJson(text);
    if (!parsed || !(parsed->is_object() || parsed->is_array())) return std::nullopt;
    return dumpCompact(*parsed);
}

}  // namespace corvanta
