#include "Capture/SpeechRecognizer.h"

#include <utility>

namespace corvanta {

namespace {

void requirePermission(PermissionStatus status, void (SpeechEngine::*request)(), SpeechEngine& engine,
                       SpeechRecognizerError::Kind refusal) {
    if (status == PermissionStatus::authorized) return;
    if (status == PermissionStatus::notDetermined) (engine.*request)();
    throw SpeechRecognizerError(refusal);
}

}  // namespace

SpeechRecognizerError::SpeechRecognizerError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}

const char* SpeechRecognizerError::describe(Kind kind) {
    switch (kind) {
        case Kind::recognizerNotAvailable: return "Speech recognition is not available on this device";
        case Kind::speechNotAuthorized:
            return "Speech recognition permission is required. Please allow it in System Settings.";
        case Kind::microphoneNotAuthorized:
            return "Microphone access is required. Please allow it in System Settings.";
        case Kind::microphoneUnavailable: return "No microphone input device is available.";
        case Kind::requestCreationFailed: return "Failed to create speech recognition request";
    }
    return "Speech recognition failed";
}

SpeechRecognizer::SpeechRecognizer(MainLoop& loop, std::shared_ptr<SpeechEngine> engine,
                                   const std::string& localeIdentifier)
    : loop_(loop), engine_(std::move(engine)) {
    setLocale(localeIdentifier);
}

SpeechRecognizer::~SpeechRecognizer() {
    engine_->cancel();
}

void SpeechRecognizer::setLocale(const std::string& localeIdentifier) {
    const auto picked = engine_->selectRecognizer(localeIdentifier);
    hasRecognizer_ = picked.has_value();
    activeLocale_ = picked.value_or(localeIdentifier);
}

void SpeechRecognizer::checkCanStart() {
    using Kind = SpeechRecognizerError::Kind;
    if (!hasRecognizer_ || !engine_->isRecognizerAvailable()) throw SpeechRecognizerError(Kind::recognizerNotAvailable);
    requirePermission(engine_->speechPermission(), &SpeechEngine::requestSpeechPermission, *engine_,
                      Kind::speechNotAuthorized);
    requirePermission(engine_->microphonePermission(), &SpeechEngine::requestMicrophonePermission, *engine_,
                      Kind::microphoneNotAuthorized);
    if (!engine_->hasAudioInput()) throw SpeechRecognizerError(Kind::microphoneUnavailable);
}

void SpeechRecognizer::startRecording() {
    checkCanStart();
    engine_->cancel();
    auto& shared = *shared_;
    const std::uint64_t session = ++shared.session;
    shared.sessionStarted = false;

    // Queued before the engine starts, so it runs before any result of this session; it only
    // takes effect once the start below has succeeded.
    loop_.post([weak = std::weak_ptr<Shared>(shared_), session] {
        const auto state = weak.lock();
        if (!state || state->session != session || !state->sessionStarted) return;
        state->isRecording.set(true);
        state->currentTranscript.set(std::string());
    });

    SpeechSessionOptions options;
    options.onDevice = engine_->supportsOnDeviceRecognition();
    auto onResult = [link = loop_.link(), weak = std::weak_ptr<Shared>(shared_), session](const SpeechResult& result) {
        link->post([weak, session, transcript = result.transcript] {
            const auto state = weak.lock();
            if (!state || state->session != session) return;
            state->currentTranscript.set(transcript);
        });
    };
    if (!engine_->start(options, std::move(onResult))) {
        throw SpeechRecognizerError(SpeechRecognizerError::Kind::requestCreationFailed);
    }
    shared.sessionStarted = true;
}

void SpeechRecognizer::stopRecording() {
    engine_->finish();
    queueRecordingFlag(false);
}

void SpeechRecognizer::cancelRecording() {
    engine_->cancel();
    ++shared_->session;
    queueRecordingFlag(false);
}

void SpeechRecognizer::queueRecordingFlag(bool recording) {
    loop_.post([weak = std::weak_ptr<Shared>(shared_), recording] {
        if (const auto state = weak.lock()) state->isRecording.set(recording);
    });
}

}  // namespace corvanta
