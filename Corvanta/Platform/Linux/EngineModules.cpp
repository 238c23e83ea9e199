#include "Platform/Linux/EngineModules.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Log.h"
#include "Platform/LazyEngines.h"
#include "Platform/Linux/LinuxVisionAnalyzer.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"

#ifndef CORVANTA_ENGINE_DIR
#define CORVANTA_ENGINE_DIR ""
#endif

namespace corvanta {

namespace {

namespace fs = std::filesystem;

// The address of `symbol` in the engine library `fileName`, or null (logged under `logTag`).
void* engineSymbol(const char* fileName, const char* symbol, const char* logTag) {
    static std::mutex mutex;  // dlerror() is per thread, but keep the search and its report together
    std::lock_guard lock(mutex);
    std::vector<fs::path> candidates;
    std::error_code error;
    if (const fs::path program = fs::read_symlink("/proc/self/exe", error); !error) {
        candidates.push_back(program.parent_path() / fileName);
    }
    if (const fs::path built(CORVANTA_ENGINE_DIR); !built.empty()) candidates.push_back(built / fileName);
    std::string reason = "not found";
    for (const fs::path& candidate : candidates) {
        if (!fs::is_regular_file(candidate, error)) continue;
        // Never closed: the engines it makes live as long as their owners, up to the exit.
        void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* message = ::dlerror();
            reason = message != nullptr ? message : "cannot be loaded";
            continue;
        }
        if (void* address = ::dlsym(library, symbol)) return address;
        reason = std::string("has no ") + symbol;
    }
    log(logTag, std::string("cannot load ") + fileName + ": " + reason);
    return nullptr;
}

}  // namespace

std::shared_ptr<SpeechEngine> loadSpeechEngine(std::shared_ptr<AudioSource> audio) {
    auto* make = reinterpret_cast<decltype(&corvanta_make_speech_engine)>(
        engineSymbol("libcorvanta_speech.so", "corvanta_make_speech_engine", "SpeechRecognizer"));
    if (make == nullptr) return nullptr;
    return std::shared_ptr<SpeechEngine>(make(&audio));
}

std::shared_ptr<const VisionAnalyzer> loadVisionAnalyzer() {
    auto* make = reinterpret_cast<decltype(&corvanta_make_vision_analyzer)>(
        engineSymbol("libcorvanta_vision.so", "corvanta_make_vision_analyzer", "Vision"));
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
