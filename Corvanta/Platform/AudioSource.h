#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace corvanta {

// The audio format speech recognition works on: 16 kHz, one channel, signed 16-bit samples.
inline constexpr int kSpeechSampleRate = 16000;

// An audio source that cannot deliver: no device, no server, an unreadable file, a broken stream.
// what() is a one-line message fit for the log and the user.
class AudioSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where recorded audio comes from (the microphone, a file). Samples are always 16 kHz mono
// signed 16-bit; a source converts whatever it reads. A session is open() → read()… → close();
// a source may be opened again after close(). One thread at a time runs a session (the speech
// engine opens the source on the caller's thread and reads and closes it on its worker thread);
// isAvailable() may be asked from any thread at any time.
class AudioSource {
public:
    virtual ~AudioSource() = default;

    // Something to record from exists now (a capture device, a readable file). Cheap enough to
    // ask before every recording.
    virtual bool isAvailable() = 0;
    // Starts delivering audio from the beginning. Throws AudioSourceError when it cannot.
    virtual void open() = 0;
    // Blocks until it has filled `frames` or the audio has ended; returns the number of samples
    // written, 0 once the audio has ended. Throws AudioSourceError when the stream breaks.
    virtual std::size_t read(std::span<std::int16_t> frames) = 0;
    // Stops delivering and releases the device or file. Safe when not open.
    virtual void close() = 0;
};

}  // namespace corvanta
