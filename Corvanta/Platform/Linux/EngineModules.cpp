#include "Platform/Linux/EngineModules.h"

#include <utility>

#include "Foundation/LoadableModule.h"
#include "Platform/LazyEngines.h"
#include "Platform/Linux/LinuxVisionAnalyzer.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"
#include "Platform/Linux/WhisperSpeechEngine.h"
#include "Platform/Linux/WhisperTranscriber.h"

namespace corvanta {

std::shared_ptr<SpeechEngine> loadSpeechEngine(std::shared_ptr<AudioSource> audio) {
    auto* make = reinterpret_cast<decltype(&corvanta_make_speech_engine)>(
        loadableModuleSymbol("libcorvanta_speech.so", "corvanta_make_speech_engine", "SpeechRecognizer"));
    if (make == nullptr) return nullptr;
    return std::shared_ptr<SpeechEngine>(make(&audio));
}

std::shared_ptr<const VisionAnalyzer> loadVisionAnalyzer() {
    auto* make = reinterpret_cast<decltype(&corvanta_make_vision_analyzer)>(
        loadableModuleSymbol("libcorvanta_vision.so", "corvanta_make_vision_analyzer", "Vision"));
    if (make == nullptr) return nullptr;
    return std::shared_ptr<const VisionAnalyzer>(make());
}

std::shared_ptr<SpeechEngine> makeLazySpeechEngine(std::shared_ptr<AudioSource> audio) {
    // Whisper's recognizers while its model is there, PocketSphinx's when only the fallback can
    // serve (a model that fails its checksum is found out when the engine is created).
    auto selector = [](const std::string& localeIdentifier) {
        return WhisperModel::tiny().isPresent() ? WhisperSpeechEngine::recognizerFor(localeIdentifier)
                                                : PocketSphinxSpeechEngine::recognizerFor(localeIdentifier);
    };
    return std::make_shared<LazySpeechEngine>(std::move(selector),
                                              [audio = std::move(audio)] { return loadSpeechEngine(audio); });
}

std::shared_ptr<const VisionAnalyzer> makeLazyVisionAnalyzer() {
    return std::make_shared<LazyVisionAnalyzer>([] { return loadVisionAnalyzer(); });
}

}  // namespace corvanta
