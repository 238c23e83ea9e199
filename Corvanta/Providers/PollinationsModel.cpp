#include "Providers/PollinationsModel.h"

#include "Foundation/Text.h"

#include <algorithm>

namespace corvanta {

namespace {

struct CatalogueEntry {
    PollinationsModel model;
    std::string_view raw;
    std::string_view display;
    bool imageCapable;
    bool attachesImage;
    bool glm;
};

constexpr std::array<CatalogueEntry, kAllPollinationsModels.size()> kCatalogue{{
    {PollinationsModel::openai, "openai", "OpenAI", true, true, false},
    {PollinationsModel::openaiFast, "openai-fast", "OpenAI Fast", true, true, false},
    {PollinationsModel::mistral, "mistral", "Mistral", false, false, false},
    {PollinationsModel::gemini, "gemini", "Gemini", true, true, false},
    {PollinationsModel::deepseek, "deepseek", "DeepSeek", false, false, false},
    {PollinationsModel::novaFast, "nova-fast", "Nova Fast", false, false, false},
    {PollinationsModel::nvidiaNemotron, "nvidia/nemotron-nano-12b-v2-vl", "NVIDIA Nemotron Nano 12B VL",
     true, true, false},
    {PollinationsModel::glmTextFlash, "glm-4-flash-250414", "GLM 4 Flash 250414", false, false, true},
    {PollinationsModel::glmVision, "glm-4.6v-flash", "GLM 4.6V Flash", true, true, true},
    {PollinationsModel::glmVisionFlash, "glm-4v-flash", "GLM 4V Flash", false, true, true},
    {PollinationsModel::zimage, "zimage", "ZImage", false, false, false},
}};

const CatalogueEntry& entry(PollinationsModel model) {
    return kCatalogue[static_cast<std::size_t>(model)];
}

}  // namespace

std::string_view rawValue(PollinationsModel model) { return entry(model).raw; }
std::string_view displayName(PollinationsModel model) { return entry(model).display; }

std::optional<PollinationsModel> pollinationsModelFromRawValue(std::string_view raw) {
    const auto found = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                                    [raw](const CatalogueEntry& e) { return e.raw == raw; });
    if (found == kCatalogue.end()) return std::nullopt;
    return found->model;
}

bool isImageCapable(PollinationsModel model) { return entry(model).imageCapable; }
bool attachesImageOnDefaultService(PollinationsModel model) { return entry(model).attachesImage; }
bool isGLMModel(PollinationsModel model) { return entry(model).glm; }

std::vector<PollinationsModel> defaultTextModels() {
    return {PollinationsModel::nvidiaNemotron, PollinationsModel::openai, PollinationsModel::glmVisionFlash};
}

std::vector<PollinationsModel> defaultVisionModels() { return defaultTextModels(); }

std::string_view rawValue(OllamaMode mode) { return mode == OllamaMode::local ? "local" : "cloud"; }

std::string_view rawValue(VisionModelPreference preference) {
    return preference == VisionModelPreference::quality ? "quality" : "speed";
}

std::string_view rawValue(DictationModelPreference preference) {
    return preference == DictationModelPreference::quality ? "quality" : "speed";
}

OllamaMode ollamaModeFromSetting(std::string_view text) {
    return text::trimmed(text) == "local" ? OllamaMode::local : OllamaMode::cloud;
}

VisionModelPreference visionPreferenceFromSetting(std::string_view text) {
    return text == "quality" ? VisionModelPreference::quality : VisionModelPreference::speed;
}

DictationModelPreference dictationPreferenceFromSetting(std::string_view text) {
    return text::lowercased(text) == "quality" ? DictationModelPreference::quality
                                                : DictationModelPreference::speed;
}

}  // namespace corvanta
