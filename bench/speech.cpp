// Offline speech recognition on read English (the LibriVox clips of pocketsphinx-testdata): the
// word error rate of Whisper tiny and of PocketSphinx through their engines, Whisper's decode time
// per utterance and real-time factor on 1, 2 and 4 threads, and the resident memory with the model
// loaded.
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Log.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"
#include "Platform/Linux/WhisperSpeechEngine.h"
#include "Platform/Linux/WhisperTranscriber.h"
#include "Platform/WavFileSource.h"
#include "support/SpeechClips.h"

using namespace corvanta;
using Clock = std::chrono::steady_clock;

namespace {

// The final transcript of one session of `engine` over its source.
std::string finalTranscript(SpeechEngine& engine) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::string> final;
    SpeechSessionOptions options;
    options.partialResults = false;
    engine.selectRecognizer("en_US");
    if (!engine.start(options, [&](const SpeechResult& result) {
            if (!result.isFinal) return;
            std::lock_guard lock(mutex);
            final = result.transcript;
            arrived.notify_all();
        })) {
        return {};
    }
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return final.has_value(); });
    lock.unlock();
    engine.cancel();
    return *final;
}

std::vector<float> samplesOf(const std::filesystem::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto audio = parseWav(bytes);
    std::vector<float> samples;
    if (!audio.ok()) return samples;
    for (const std::int16_t s : audio->samples) samples.push_back(static_cast<float>(s) / 32768.0f);
    return samples;
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double statusMiB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return 0;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    const auto clips = testing::libriVoxClips();
    if (clips.empty() || !WhisperModel::tiny().isPresent()) {
        std::printf("skipped: pocketsphinx-testdata or the Whisper model is missing (run scripts/setup.sh)\n");
        return 0;
    }
    setLogSink([](const std::string&) {});

    const double before = statusMiB("VmRSS");
    const auto loadStart = Clock::now();
    const auto loaded = WhisperTranscriber::load(WhisperModel::tiny(), WhisperTranscriber::defaultThreads());
    const double loadSeconds = seconds(Clock::now() - loadStart);
    if (!loaded.ok()) {
        std::printf("failed: %s\n", loaded.error().message.c_str());
        return 1;
    }
    const double afterLoad = statusMiB("VmRSS");

    // Word error rate through both engines, one session per clip.
    std::printf("%-44s %7s %9s %9s\n", "clip", "words", "whisper", "sphinx");
    double whisperErrors = 0;
    double sphinxErrors = 0;
    std::size_t words = 0;
    for (const auto& clip : clips) {
        const auto audio = std::make_shared<WavFileSource>(clip.wav);
        auto sphinx = std::make_shared<PocketSphinxSpeechEngine>(audio);
        const WhisperSpeechEngine::Loader preloaded{
            [] { return Expected<void>(); },
            [model = loaded.value()]() -> Expected<std::shared_ptr<SpeechTranscriber>> { return model; }};
        WhisperSpeechEngine whisper(audio, preloaded, sphinx);
        const std::size_t count = testing::normalizedWords(clip.text).size();
        const double w = testing::wordErrorRate(clip.text, finalTranscript(whisper));
        const double p = testing::wordErrorRate(clip.text, finalTranscript(*sphinx));
        std::printf("%-44s %7zu %8.1f%% %8.1f%%\n", clip.name.c_str(), count, 100 * w, 100 * p);
        whisperErrors += w * static_cast<double>(count);
        sphinxErrors += p * static_cast<double>(count);
        words += count;
    }
    std::printf("%-44s %7zu %8.1f%% %8.1f%%\n\n", "all clips", words, 100 * whisperErrors / static_cast<double>(words),
                100 * sphinxErrors / static_cast<double>(words));

    // Decode time of whole clips (one utterance each) by thread count.
    std::printf("%-8s %16s %16s %10s\n", "threads", "mean decode (s)", "audio (s)", "RTF");
    for (const int threads : {1, 2, 4}) {
        const auto model = WhisperTranscriber::load(WhisperModel::tiny(), threads);
        if (!model.ok()) return 1;
        double decode = 0;
        double audio = 0;
        for (const auto& clip : clips) {
            const auto samples = samplesOf(clip.wav);
            model.value()->transcribe(samples, transcriptionOptionsFor("en"), {});  // warm-up
            const auto start = Clock::now();
            model.value()->transcribe(samples, transcriptionOptionsFor("en"), {});
            decode += seconds(Clock::now() - start);
            audio += static_cast<double>(samples.size()) / kSpeechSampleRate;
        }
        std::printf("%-8d %16.3f %16.2f %10.3f\n", threads, decode / static_cast<double>(clips.size()),
                    audio / static_cast<double>(clips.size()), decode / audio);
    }

    std::printf(
        "\nmodel load: %.2f s; resident memory: %.0f MiB before, %.0f MiB with the model loaded "
        "(+%.0f MiB); peak over the run (four models loaded by then) %.0f MiB\n",
        loadSeconds, before, afterLoad, afterLoad - before, statusMiB("VmHWM"));
    return 0;
}
