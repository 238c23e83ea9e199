#include "Platform/Linux/WhisperTranscriber.h"

#include <whisper.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Platform/AudioSource.h"

namespace corvanta {

namespace {

constexpr const char* kLogTag = "SpeechRecognizer";
// whisper.cpp decodes nothing from less than a second of audio; shorter pieces are padded with
// silence to a little more.
constexpr std::size_t kShortestAudio = kSpeechSampleRate * 11 / 10;
// Speech makes at most about ten tokens a second (Chinese takes the most). The bound keeps a
// decode that falls into repeating itself, as Whisper does on noise, from running for seconds.
int tokenBudget(std::size_t samples) { return 16 + static_cast<int>(10 * samples / kSpeechSampleRate); }

// whisper.cpp and ggml report their progress on standard error; ours reports what matters.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr); });
}

// Whisper writes what it hears besides words in brackets: "[BLANK_AUDIO]", "(music)", "[Laughter]".
bool isSoundNote(const std::string& segment) {
    return segment.size() >= 2 &&
           ((segment.front() == '[' && segment.back() == ']') || (segment.front() == '(' && segment.back() == ')'));
}

}  // namespace

int WhisperTranscriber::defaultThreads() {
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 2), 2, 4);
}

Expected<std::shared_ptr<SpeechTranscriber>> WhisperTranscriber::load(const WhisperModel& model, int threads) {
    const auto bytes = readModel(model);
    if (!bytes) return bytes.error();
    return fromModelBytes(*bytes, threads);
}

Expected<std::string> WhisperTranscriber::readModel(const WhisperModel& model) {
    std::ifstream in(model.file, std::ios::binary | std::ios::ate);
    if (!in) return Failure{"the speech model " + model.file.string() + " is missing"};
    // One read of the whole file: 43 MB copied a character at a time takes seconds.
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return Failure{"the speech model " + model.file.string() + " cannot be read"};
    }
    if (sha256Hex(bytes) != model.sha256) {
        return Failure{"the speech model " + model.file.string() + " does not have its SHA-256 checksum"};
    }
    return bytes;
}

Expected<std::shared_ptr<SpeechTranscriber>> WhisperTranscriber::fromModelBytes(const std::string& bytes, int threads) {
    silenceLibraryLog();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    // whisper.cpp reads the buffer without writing to it.
    whisper_context* context =
        whisper_init_from_buffer_with_params(const_cast<char*>(bytes.data()), bytes.size(), params);
    if (context == nullptr) return Failure{"whisper.cpp cannot load the speech model"};
    return std::shared_ptr<SpeechTranscriber>(new WhisperTranscriber(context, std::max(1, threads)));
}

WhisperTranscriber::WhisperTranscriber(whisper_context* context, int threads) : context_(context), threads_(threads) {}

WhisperTranscriber::~WhisperTranscriber() { whisper_free(context_); }

std::optional<Transcription> WhisperTranscriber::transcribe(std::span<const float> samples,
                                                            const TranscriptionOptions& options, std::stop_token stop) {
    std::vector<float> padded;
    if (samples.size() < kShortestAudio) {
        padded.assign(samples.begin(), samples.end());
        padded.resize(kShortestAudio, 0.0f);
        samples = padded;
    }

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads_;
    params.language = options.language.c_str();
    params.initial_prompt = options.initialPrompt.empty() ? nullptr : options.initialPrompt.c_str();
    params.no_context = true;  // every decode hears the whole utterance: no text from the one before
    params.no_timestamps = true;
    params.suppress_nst = true;
    params.max_tokens = tokenBudget(samples.size());
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = false;
    params.abort_callback = [](void* token) { return static_cast<std::stop_token*>(token)->stop_requested(); };
    params.abort_callback_user_data = &stop;

    std::lock_guard lock(mutex_);
    const int status = whisper_full(context_, params, samples.data(), static_cast<int>(samples.size()));
    if (stop.stop_requested()) return std::nullopt;
    if (status != 0) {
        log(kLogTag, "whisper.cpp failed to decode (status " + std::to_string(status) + ")");
        return std::nullopt;
    }
    Transcription result;
    const int languageId = whisper_full_lang_id(context_);
    result.language = languageId >= 0 ? whisper_lang_str(languageId) : options.language;
    for (int i = 0, count = whisper_full_n_segments(context_); i < count; ++i) {
        const std::string segment = text::trimmed(whisper_full_get_segment_text(context_, i));
        if (segment.empty() || isSoundNote(segment)) continue;
        result.text = joinTranscript(result.text, segment);
    }
    return result;
}

}  // namespace corvanta
