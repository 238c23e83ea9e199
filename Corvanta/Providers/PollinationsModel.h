#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace corvanta {

// The built-in model catalogue of the gateway. The raw value is the identifier sent on the wire;
// the display name labels log lines.
enum class PollinationsModel {
    openai,
    openaiFast,
    mistral,
    gemini,
    deepseek,
    novaFast,
    nvidiaNemotron,
    glmTextFlash,
    glmVision,
    glmVisionFlash,
    zimage,
};

// Every catalogue model in declaration order.
inline constexpr std::array<PollinationsModel, 11> kAllPollinationsModels{
    PollinationsModel::openai,         PollinationsModel::openaiFast,   PollinationsModel::mistral,
    PollinationsModel::gemini,         PollinationsModel::deepseek,     PollinationsModel::novaFast,
    PollinationsModel::nvidiaNemotron, PollinationsModel::glmTextFlash, PollinationsModel::glmVision,
    PollinationsModel::glmVisionFlash, PollinationsModel::zimage,
};

std::string_view rawValue(PollinationsModel model);
std::string_view displayName(PollinationsModel model);
std::optional<PollinationsModel> pollinationsModelFromRawValue(std::string_view raw);

// Models that may receive an image in the model lists of the text chain.
bool isImageCapable(PollinationsModel model);
// Whether the default service is sent the image when this model is one of its fallback
// candidates (the image-capable models plus glm-4v-flash).
bool attachesImageOnDefaultService(PollinationsModel model);
// The three models served by the GLM endpoint.
bool isGLMModel(PollinationsModel model);

// The text chain's default model lists, before the vision preference reorders them.
std::vector<PollinationsModel> defaultTextModels();
std::vector<PollinationsModel> defaultVisionModels();

enum class OllamaMode { cloud, local };
enum class VisionModelPreference { speed, quality };
enum class DictationModelPreference { speed, quality };

std::string_view rawValue(OllamaMode mode);
std::string_view rawValue(VisionModelPreference preference);
std::string_view rawValue(DictationModelPreference preference);

// The settings record stores these as text. Ollama: trimmed, exactly "local" selects the local
// server, anything else (blank included) the cloud. Vision: exactly "quality" selects quality.
// Dictation: "quality" in any capitalisation selects quality. Everything else is speed.
OllamaMode ollamaModeFromSetting(std::string_view text);
VisionModelPreference visionPreferenceFromSetting(std::string_view text);
DictationModelPreference dictationPreferenceFromSetting(std::string_view text);

}  // namespace corvanta
