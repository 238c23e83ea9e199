#include "Platform/Linux/WhisperSpeechEngine.h"

#include <array>
#include <utility>

#include "Foundation/Log.h"
#include "Platform/Linux/LiveTranscription.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"
#include "Platform/Linux/PulseAudioSource.h"
#include "Platform/Linux/SpeechAudio.h"
#include "Platform/Linux/WhisperTranscriber.h"

namespace corvanta {

namespace {

constexpr const char* kLogTag = "SpeechRecognizer";
// Samples read per step: 100 ms of audio.
constexpr std::size_t kStepFrames = kSpeechSampleRate / 10;

}  // namespace

WhisperSpeechEngine::WhisperSpeechEngine(std::shared_ptr<AudioSource> audio, Loader loader,
                                         std::shared_ptr<SpeechEngine> fallback)
    : audio_(std::move(audio)),
      fallback_(std::move(fallback)),
      model_(std::async(std::launch::async, std::move(loader)).share()) {}

WhisperSpeechEngine::~WhisperSpeechEngine() {
    cancel();
    model_.wait();
}

bool WhisperSpeechEngine::usesFallback() {
    if (!usesFallback_) {
        const auto& model = model_.get();
        usesFallback_ = !model.ok();
        if (!model.ok()) {
            log(kLogTag, "Whisper is not available (" + model.error().message +
                             "); PocketSphinx recognizes English speech instead");
        }
    }
    return *usesFallback_;
}

std::optional<std::string> WhisperSpeechEngine::selectRecognizer(const std::string& localeIdentifier) {
    if (usesFallback()) return fallback_->selectRecognizer(localeIdentifier);
    locale_ = recognizerFor(localeIdentifier);
    return locale_;
}

bool WhisperSpeechEngine::isRecognizerAvailable() {
    if (usesFallback()) return fallback_->isRecognizerAvailable();
    return locale_.has_value();
}

bool WhisperSpeechEngine::supportsOnDeviceRecognition() { return true; }

PermissionStatus WhisperSpeechEngine::speechPermission() { return PermissionStatus::authorized; }

void WhisperSpeechEngine::requestSpeechPermission() {}

PermissionStatus WhisperSpeechEngine::microphonePermission() { return PermissionStatus::authorized; }

void WhisperSpeechEngine::requestMicrophonePermission() {}

bool WhisperSpeechEngine::hasAudioInput() { return audio_->isAvailable(); }

bool WhisperSpeechEngine::start(const SpeechSessionOptions& options, ResultHandler onResult) {
    cancel();
    if (usesFallback()) return fallback_->start(options, std::move(onResult));
    if (!locale_) return false;
    openSessionAudio(*audio_);
    session_ = std::make_unique<Session>();
    session_->onResult = std::move(onResult);
    session_->partialResults = options.partialResults;
    session_->language = transcriptionLanguageFor(*locale_);
    worker_ = std::thread([this, &session = *session_] { runSession(session); });
    return true;
}

void WhisperSpeechEngine::finish() {
    if (session_) session_->finishing = true;
    if (usesFallback_.value_or(false)) fallback_->finish();
}

void WhisperSpeechEngine::cancel() {
    if (session_) session_->stop.request_stop();
    if (worker_.joinable()) worker_.join();
    session_.reset();
    if (usesFallback_.value_or(false)) fallback_->cancel();
}

void WhisperSpeechEngine::runSession(Session& session) {
    const std::stop_token stop = session.stop.get_token();
    LiveTranscription live(
        *model_.get().value(), session.language, session.partialResults,
        [&session](const std::string& transcript, bool isFinal) {
            session.onResult(SpeechResult{transcript, isFinal});
        },
        stop);
    std::array<std::int16_t, kStepFrames> buffer{};
    while (!session.finishing && !stop.stop_requested()) {
        const std::size_t count = readSessionAudio(*audio_, buffer);
        if (count == 0) break;
        live.feed(std::span(buffer.data(), count));
    }
    audio_->close();
    live.finish();
}

}  // namespace corvanta

// The entry point of the speech library, which the application loads on the first use of speech.
extern "C" corvanta::SpeechEngine* corvanta_make_speech_engine(const std::shared_ptr<corvanta::AudioSource>* audio) {
    using namespace corvanta;
    const std::shared_ptr<AudioSource> source =
        audio != nullptr && *audio ? *audio : std::make_shared<PulseAudioSource>();
    return new WhisperSpeechEngine(
        source, [] { return WhisperTranscriber::load(WhisperModel::tiny()); },
        std::make_shared<PocketSphinxSpeechEngine>(source));
}
