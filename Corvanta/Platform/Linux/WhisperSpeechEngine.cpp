#include "Platform/Linux/WhisperSpeechEngine.h"

#include <array>
#include <chrono>
#include <utility>

#include "Foundation/Log.h"
#include "Platform/Linux/LiveTranscription.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"
#include "Platform/Linux/PulseAudioSource.h"
#include "Platform/Linux/SpeechAudio.h"

namespace corvanta {

namespace {

constexpr const char* kLogTag = "SpeechRecognizer";
// Samples read per step: 100 ms of audio.
constexpr std::size_t kStepFrames = kSpeechSampleRate / 10;

}  // namespace

WhisperSpeechEngine::WhisperSpeechEngine(std::shared_ptr<AudioSource> audio, Loader loader,
                                         std::shared_ptr<SpeechEngine> fallback)
    : audio_(std::move(audio)), fallback_(std::move(fallback)) {
    loading_ = std::thread([this, loader = std::move(loader)] {
        Expected<void> checked = loader.check();
        const bool usable = checked.ok();
        if (!usable) modelPromise_.set_value(checked.error());
        checkedPromise_.set_value(std::move(checked));
        if (usable) modelPromise_.set_value(loader.load());
    });
}

WhisperSpeechEngine::~WhisperSpeechEngine() {
    cancel();
    loading_.join();
}

WhisperSpeechEngine::Loader WhisperSpeechEngine::loaderOf(const WhisperModel& model) {
    // The checked bytes go from the check to the load, so the model loaded is the one checked.
    auto bytes = std::make_shared<std::string>();
    return {[model, bytes]() -> Expected<void> {
                auto read = WhisperTranscriber::readModel(model);
                if (!read) return read.error();
                *bytes = std::move(read).value();
                return {};
            },
            [bytes] {
                auto loaded = WhisperTranscriber::fromModelBytes(*bytes);
                *bytes = std::string();
                return loaded;
            }};
}

bool WhisperSpeechEngine::usesFallback() {
    if (!usesFallback_) {
        const auto& checked = checked_.get();
        usesFallback_ = !checked.ok();
        if (!checked.ok()) {
            log(kLogTag, "Whisper is not available (" + checked.error().message +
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
    // A session that starts while the model still loads waits for it (the audio keeps in the
    // source meanwhile), unless it is cancelled.
    while (model_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (stop.stop_requested()) {
            audio_->close();
            return;
        }
    }
    const auto& model = model_.get();
    if (!model.ok()) {
        // The checked model did not load: the session ends with nothing heard.
        log(kLogTag, "Whisper is not available (" + model.error().message + ")");
        audio_->close();
        if (!stop.stop_requested()) session.onResult(SpeechResult{"", true});
        return;
    }
    LiveTranscription live(
        *model.value(), session.language, session.partialResults,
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
    return new WhisperSpeechEngine(source, WhisperSpeechEngine::loaderOf(WhisperModel::tiny()),
                                   std::make_shared<PocketSphinxSpeechEngine>(source));
}
