// The parts of the PocketSphinx engine that need no PocketSphinx library: where the model lives
// and which locales it recognizes. The application answers these at start-up, before the
// engine's library is loaded.
#include "Platform/Linux/PocketSphinxSpeechEngine.h"

#include <cctype>

#ifndef CORVANTA_POCKETSPHINX_MODELDIR
#define CORVANTA_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace corvanta {

namespace {

// "en", "en_US", "en-GB", "en_US.UTF-8", "EN_us": any English locale.
bool isEnglishLocale(const std::string& identifier) {
    if (identifier.size() < 2) return false;
    if (std::tolower(static_cast<unsigned char>(identifier[0])) != 'e' ||
        std::tolower(static_cast<unsigned char>(identifier[1])) != 'n') {
        return false;
    }
    return identifier.size() == 2 || identifier[2] == '_' || identifier[2] == '-' || identifier[2] == '.' ||
           identifier[2] == '@';
}

}  // namespace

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
    if (!isEnglishLocale(localeIdentifier)) return std::nullopt;
    return localeIdentifier;
}

}  // namespace corvanta
