#include "Platform/Linux/PulseAudioSource.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <utility>

namespace corvanta {

namespace {

constexpr const char* kApplicationName = "Corvanta";
// One read's worth of audio travels per fragment (64 ms), so partial results keep up with speech.
constexpr std::uint32_t kFragmentBytes = 1024 * sizeof(std::int16_t);

}  // namespace

PulseAudioSource::PulseAudioSource(std::string server) : server_(std::move(server)) {}

PulseAudioSource::~PulseAudioSource() {
    close();
}

pa_simple* PulseAudioSource::connect(int& error) const {
    const pa_sample_spec format{PA_SAMPLE_S16LE, kSpeechSampleRate, 1};
    pa_buffer_attr buffering{};
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    buffering.tlength = static_cast<std::uint32_t>(-1);
    buffering.prebuf = static_cast<std::uint32_t>(-1);
    buffering.minreq = static_cast<std::uint32_t>(-1);
    buffering.fragsize = kFragmentBytes;
    return pa_simple_new(server_.empty() ? nullptr : server_.c_str(), kApplicationName, PA_STREAM_RECORD, nullptr,
                         "Voice input", &format, nullptr, &buffering, &error);
}

bool PulseAudioSource::isAvailable() {
    int error = 0;
    pa_simple* probe = connect(error);
    if (!probe) return false;
    pa_simple_free(probe);
    return true;
}

void PulseAudioSource::open() {
    close();
    int error = 0;
    stream_ = connect(error);
    if (!stream_) throw AudioSourceError(std::string("Cannot open the microphone: ") + pa_strerror(error));
}

std::size_t PulseAudioSource::read(std::span<std::int16_t> frames) {
    if (!stream_) return 0;
    int error = 0;
    if (pa_simple_read(stream_, frames.data(), frames.size_bytes(), &error) < 0) {
        throw AudioSourceError(std::string("Microphone input failed: ") + pa_strerror(error));
    }
    return frames.size();
}

void PulseAudioSource::close() {
    if (!stream_) return;
    pa_simple_free(stream_);
    stream_ = nullptr;
}

}  // namespace corvanta
