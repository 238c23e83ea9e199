#pragma once

#include <string>

#include "Platform/AudioSource.h"

struct pa_simple;

namespace corvanta {

// The microphone: the default capture source of the PulseAudio server (PipeWire's PulseAudio
// service counts), recorded at 16 kHz mono s16 — the server converts from the device's format.
class PulseAudioSource : public AudioSource {
public:
    // `server`: the server address to use ("unix:/path", "tcp:host"); empty for the session's
    // default ($PULSE_SERVER, then the user's runtime socket).
    explicit PulseAudioSource(std::string server = {});
    ~PulseAudioSource() override;
    PulseAudioSource(const PulseAudioSource&) = delete;
    PulseAudioSource& operator=(const PulseAudioSource&) = delete;

    // A record stream can be opened on the server's default source (a second stream is tried and
    // closed again, also while recording).
    bool isAvailable() override;
    // Throws AudioSourceError when there is no server or no capture source.
    void open() override;
    // Throws AudioSourceError when the stream breaks.
    std::size_t read(std::span<std::int16_t> frames) override;
    void close() override;

private:
    // A new record stream, or nullptr with `error` set to the server's error code.
    pa_simple* connect(int& error) const;

    std::string server_;
    pa_simple* stream_ = nullptr;
};

}  // namespace corvanta
