#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Foundation/Log.h"
#include "Platform/AudioSource.h"
#include "Platform/SpeechEngine.h"

namespace corvanta {

// The audio side of a speech engine's session, alike for every engine.

// Opens the source for a session; a source that cannot start fails the start with its message,
// which the user sees.
inline void openSessionAudio(AudioSource& audio) {
    try {
        audio.open();
    } catch (const AudioSourceError& error) {
        throw SpeechEngineError(error.what());
    }
}

// The next samples of a session: 0 at the end of the audio, and when the stream broke (logged),
// which ends the session with its final result as the end of the audio does.
inline std::size_t readSessionAudio(AudioSource& audio, std::span<std::int16_t> frames) {
    try {
        return audio.read(frames);
    } catch (const AudioSourceError& error) {
        log("SpeechRecognizer", error.what());
        return 0;
    }
}

}  // namespace corvanta
