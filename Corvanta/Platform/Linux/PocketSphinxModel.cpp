// The parts of the PocketSphinx engine that need no PocketSphinx library: where the model lives
// and which locales it recognizes. The application answers these at start-up, before the
// engine's library is loaded.
#include "Platform/Linux/PocketSphinxSpeechEngine.h"

#include "Platform/SpeechTranscriber.h"

#ifndef CORVANTA_POCKETSPHINX_MODELDIR
#define CORVANTA_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace corvanta {

PocketSphinxModel PocketSphinxModel::english() {
    const std::filesystem::path root = std::filesystem::path(CORVANTA_POCKETSPHINX_MODELDIR) / "en-us";
    return {root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict"};
}

bool PocketSphinxModel::isInstalled() const {
    std::error_code error;
    return std::filesystem::is_regular_file(acousticModel / "mdef", error) &&
           std::filesystem::is_regular_file(languageModel, error) && std::filesystem::is_regular_file(dictionary, error);
}

std::optional<std::string> PocketSphinxSpeechEngine::recognizerFor(const std::string& localeIdentifier) {
    if (!isLocaleOfLanguage(localeIdentifier, "en")) return std::nullopt;
    return localeIdentifier;
}

}  // namespace corvanta
