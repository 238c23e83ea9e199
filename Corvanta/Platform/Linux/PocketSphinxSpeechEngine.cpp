#include "Platform/Linux/PocketSphinxSpeechEngine.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <array>
#include <mutex>
#include <utility>

#include "Foundation/Log.h"
#include "Platform/Linux/SpeechAudio.h"

namespace corvanta {

namespace {

constexpr const char* kLogTag = "SpeechRecognizer";
// Samples decoded per step: 64 ms of audio, so partial results follow the speaker closely.
constexpr std::size_t kStepFrames = 1024;

// The decoder's progress report goes to its own log; ours reports what matters.
void silenceDecoderLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

std::string hypothesis(ps_decoder_t* decoder) {
    std::int32_t score = 0;
    const char* text = ps_get_hyp(decoder, &score);
    return text ? text : "";
}

}  // namespace

void PocketSphinxSpeechEngine::DecoderDeleter::operator()(ps_decoder_s* decoder) const {
    ps_free(decoder);
}

PocketSphinxSpeechEngine::PocketSphinxSpeechEngine(std::shared_ptr<AudioSource> audio, PocketSphinxModel model)
    : audio_(std::move(audio)), model_(std::move(model)) {}

PocketSphinxSpeechEngine::~PocketSphinxSpeechEngine() {
    cancel();
}

std::optional<std::string> PocketSphinxSpeechEngine::selectRecognizer(const std::string& localeIdentifier) {
    locale_ = recognizerFor(localeIdentifier);
    return locale_;
}

bool PocketSphinxSpeechEngine::isRecognizerAvailable() {
    return locale_.has_value() && model_.isInstalled();
}

bool PocketSphinxSpeechEngine::supportsOnDeviceRecognition() {
    return true;
}

PermissionStatus PocketSphinxSpeechEngine::speechPermission() {
    return PermissionStatus::authorized;
}

void PocketSphinxSpeechEngine::requestSpeechPermission() {}

PermissionStatus PocketSphinxSpeechEngine::microphonePermission() {
    return PermissionStatus::authorized;
}

void PocketSphinxSpeechEngine::requestMicrophonePermission() {}

bool PocketSphinxSpeechEngine::hasAudioInput() {
    return audio_->isAvailable();
}

bool PocketSphinxSpeechEngine::start(const SpeechSessionOptions& options, ResultHandler onResult) {
    cancel();
    if (!isRecognizerAvailable()) return false;
    openSessionAudio(*audio_);
    session_ = std::make_unique<Session>();
    session_->onResult = std::move(onResult);
    session_->partialResults = options.partialResults;
    worker_ = std::thread([this, &session = *session_] { runSession(session); });
    return true;
}

void PocketSphinxSpeechEngine::finish() {
    if (session_) session_->finishing = true;
}

void PocketSphinxSpeechEngine::cancel() {
    if (session_) session_->cancelled = true;
    if (worker_.joinable()) worker_.join();
    session_.reset();
}

ps_decoder_s* PocketSphinxSpeechEngine::decoder() {
    if (decoder_) return decoder_.get();
    silenceDecoderLog();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model_.acousticModel.c_str(), "-lm",
                                   model_.languageModel.c_str(), "-dict", model_.dictionary.c_str(),
                                   static_cast<const char*>(nullptr));
    if (!config) {
        log(kLogTag, "invalid speech model configuration");
        return nullptr;
    }
    decoder_.reset(ps_init(config));
    cmd_ln_free_r(config);  // the decoder keeps its own reference
    if (!decoder_) log(kLogTag, "cannot load the speech model from " + model_.acousticModel.parent_path().string());
    return decoder_.get();
}

void PocketSphinxSpeechEngine::runSession(Session& session) {
    decode(session);
    audio_->close();
}

void PocketSphinxSpeechEngine::decode(Session& session) {
    ps_decoder_t* const ps = decoder();
    if (!ps || ps_start_utt(ps) < 0) return;
    const auto deliver = [&session](std::string transcript, bool isFinal) {
        if (!session.cancelled) session.onResult(SpeechResult{std::move(transcript), isFinal});
    };

    std::array<std::int16_t, kStepFrames> buffer{};
    std::string heard;
    while (!session.finishing && !session.cancelled) {
        const std::size_t count = readSessionAudio(*audio_, buffer);
        if (count == 0) break;
        ps_process_raw(ps, buffer.data(), count, FALSE, FALSE);
        if (!session.partialResults) continue;
        std::string current = hypothesis(ps);
        if (!current.empty() && current != heard) {
            heard = current;
            deliver(std::move(current), false);
        }
    }
    ps_end_utt(ps);
    deliver(hypothesis(ps), true);
}

}  // namespace corvanta
