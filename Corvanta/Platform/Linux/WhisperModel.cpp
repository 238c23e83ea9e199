// Where the Whisper model lives: the application asks whether it is there before the speech
// library is loaded.
#include "Platform/Linux/WhisperTranscriber.h"

#ifndef CORVANTA_WHISPER_MODEL_DIR
#define CORVANTA_WHISPER_MODEL_DIR "speech"
#endif

namespace corvanta {

WhisperModel WhisperModel::tiny() {
    return {std::filesystem::path(CORVANTA_WHISPER_MODEL_DIR) / "ggml-tiny-q8_0.bin",
            "c2085835d3f50733e2ff6e4b41ae8a2b8d8110461e18821b09a15c40c42d1cca"};
}

bool WhisperModel::isPresent() const {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

}  // namespace corvanta
