#include "Platform/Linux/EngineModules.h"

#include <utility>

#include "Foundation/LoadableModule.h"
#include "Platform/LazyEngines.h"
#include "Platform/Linux/LinuxVisionAnalyzer.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"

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
    return std::make_shared<LazySpeechEngine>(&PocketSphinxSpeechEngine::recognizerFor,
                                              [audio = std::move(audio)] { return loadSpeechEngine(audio); });
}

std::shared_ptr<const VisionAnalyzer> makeLazyVisionAnalyzer() {
    return std::make_shared<LazyVisionAnalyzer>([] { return loadVisionAnalyzer(); });
}

}  // namespace corvanta
