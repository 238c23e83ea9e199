#pragma once

#include "Platform/SpeechEngine.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace corvanta {

// A scriptable speech engine: which locales have a recognizer, availability, the two
// permissions, the microphone, how start() ends; deliver() plays a recognition result as the
// engine would, from any thread. Asking for a permission is recorded and changes nothing (the
// user's answer comes later, through setSpeechPermission()/setMicrophonePermission()).
class FakeSpeechEngine : public SpeechEngine {
public:
    enum class StartOutcome { started, noRequest, audioFails };

    std::optional<std::string> selectRecognizer(const std::string& localeIdentifier) override;
    bool isRecognizerAvailable() override;
    bool supportsOnDeviceRecognition() override;
    PermissionStatus speechPermission() override;
    void requestSpeechPermission() override;
    PermissionStatus microphonePermission() override;
    void requestMicrophonePermission() override;
    bool hasAudioInput() override;
    bool start(const SpeechSessionOptions& options, ResultHandler onResult) override;
    void finish() override;
    void cancel() override;

    // Locales that have a recognizer, and the one the default recognizer speaks (nullopt: no
    // recognizer at all unless the locale is listed). Defaults: en_US only, default en_US.
    void setRecognizerLocales(std::set<std::string> locales, std::optional<std::string> defaultLocale);
    void setAvailable(bool available);
    void setSupportsOnDevice(bool supports);
    void setSpeechPermission(PermissionStatus status);
    void setMicrophonePermission(PermissionStatus status);
    void setHasAudioInput(bool present);
    void setStartOutcome(StartOutcome outcome, std::string audioError = "Audio input failed");

    // Plays a result of the running (or finishing) session; dropped after cancel().
    void deliver(const std::string& transcript, bool isFinal = false);

    int speechPermissionRequests() const;
    int microphonePermissionRequests() const;
    int startCount() const;  // sessions actually started
    int finishCount() const;
    int cancelCount() const;
    std::optional<SpeechSessionOptions> lastOptions() const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> locales_{"en_US"};
    std::optional<std::string> defaultLocale_{"en_US"};
    bool selected_ = false;
    bool available_ = true;
    bool onDevice_ = false;
    PermissionStatus speech_ = PermissionStatus::authorized;
    PermissionStatus microphone_ = PermissionStatus::authorized;
    bool audioInput_ = true;
    StartOutcome outcome_ = StartOutcome::started;
    std::string audioError_;
    ResultHandler handler_;
    int speechRequests_ = 0;
    int microphoneRequests_ = 0;
    int starts_ = 0;
    int finishes_ = 0;
    int cancels_ = 0;
    std::optional<SpeechSessionOptions> lastOptions_;
};

}  // namespace corvanta
