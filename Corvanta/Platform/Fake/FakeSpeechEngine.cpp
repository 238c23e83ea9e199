#include "Platform/Fake/FakeSpeechEngine.h"

namespace corvanta {

std::optional<std::string> FakeSpeechEngine::selectRecognizer(const std::string& localeIdentifier) {
    std::lock_guard lock(mutex_);
    if (locales_.contains(localeIdentifier)) {
        selected_ = true;
        return localeIdentifier;
    }
    selected_ = defaultLocale_.has_value();
    return defaultLocale_;
}

bool FakeSpeechEngine::isRecognizerAvailable() {
    std::lock_guard lock(mutex_);
    return selected_ && available_;
}

bool FakeSpeechEngine::supportsOnDeviceRecognition() {
    std::lock_guard lock(mutex_);
    return onDevice_;
}

PermissionStatus FakeSpeechEngine::speechPermission() {
    std::lock_guard lock(mutex_);
    return speech_;
}

void FakeSpeechEngine::requestSpeechPermission() {
    std::lock_guard lock(mutex_);
    ++speechRequests_;
}

PermissionStatus FakeSpeechEngine::microphonePermission() {
    std::lock_guard lock(mutex_);
    return microphone_;
}

void FakeSpeechEngine::requestMicrophonePermission() {
    std::lock_guard lock(mutex_);
    ++microphoneRequests_;
}

bool FakeSpeechEngine::hasAudioInput() {
    std::lock_guard lock(mutex_);
    return audioInput_;
}

bool FakeSpeechEngine::start(const SpeechSessionOptions& options, ResultHandler onResult) {
    std::lock_guard lock(mutex_);
    lastOptions_ = options;
    switch (outcome_) {
        case StartOutcome::noRequest: return false;
        case StartOutcome::audioFails: throw SpeechEngineError(audioError_);
        case StartOutcome::started: break;
    }
    handler_ = std::move(onResult);
    ++starts_;
    return true;
}

void FakeSpeechEngine::finish() {
    std::lock_guard lock(mutex_);
    ++finishes_;
}

void FakeSpeechEngine::cancel() {
    std::lock_guard lock(mutex_);
    ++cancels_;
    handler_ = nullptr;
}

void FakeSpeechEngine::setRecognizerLocales(std::set<std::string> locales, std::optional<std::string> defaultLocale) {
    std::lock_guard lock(mutex_);
    locales_ = std::move(locales);
    defaultLocale_ = std::move(defaultLocale);
}

void FakeSpeechEngine::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void FakeSpeechEngine::setSupportsOnDevice(bool supports) {
    std::lock_guard lock(mutex_);
    onDevice_ = supports;
}

void FakeSpeechEngine::setSpeechPermission(PermissionStatus status) {
    std::lock_guard lock(mutex_);
    speech_ = status;
}

void FakeSpeechEngine::setMicrophonePermission(PermissionStatus status) {
    std::lock_guard lock(mutex_);
    microphone_ = status;
}

void FakeSpeechEngine::setHasAudioInput(bool present) {
    std::lock_guard lock(mutex_);
    audioInput_ = present;
}

void FakeSpeechEngine::setStartOutcome(StartOutcome outcome, std::string audioError) {
    std::lock_guard lock(mutex_);
    outcome_ = outcome;
    audioError_ = std::move(audioError);
}

void FakeSpeechEngine::deliver(const std::string& transcript, bool isFinal) {
    ResultHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (handler) handler(SpeechResult{transcript, isFinal});
}

int FakeSpeechEngine::speechPermissionRequests() const {
    std::lock_guard lock(mutex_);
    return speechRequests_;
}

int FakeSpeechEngine::microphonePermissionRequests() const {
    std::lock_guard lock(mutex_);
    return microphoneRequests_;
}

int FakeSpeechEngine::startCount() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

int FakeSpeechEngine::finishCount() const {
    std::lock_guard lock(mutex_);
    return finishes_;
}

int FakeSpeechEngine::cancelCount() const {
    std::lock_guard lock(mutex_);
    return cancels_;
}

std::optional<SpeechSessionOptions> FakeSpeechEngine::lastOptions() const {
    std::lock_guard lock(mutex_);
    return lastOptions_;
}

}  // namespace corvanta
