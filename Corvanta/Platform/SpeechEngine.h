#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvanta {

// The user's answer to a permission request.
enum class PermissionStatus { notDetermined, denied, authorized };

// A failure of the speech engine itself (the audio input would not start, ...). Its message is
// shown to the user as it is.
class SpeechEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SpeechSessionOptions {
    bool partialResults = true;  // report results while the user still speaks
    bool dictationHint = true;   // tune recognition for free dictation
    bool onDevice = false;       // keep the audio on this machine
};

// One recognition result: the best transcription so far of everything said in the session.
struct SpeechResult {
    std::string transcript;
    bool isFinal = false;
};

// The microphone and a speech-to-text engine. Where the system offers no recognizer (Linux has no
// system one), selectRecognizer() finds none and the callers fail with their "not available"
// error. Called on the main loop; results arrive on any thread.
class SpeechEngine {
public:
    using ResultHandler = std::function<void(const SpeechResult&)>;

    virtual ~SpeechEngine() = default;

    // Picks the recognizer for a locale ("en_US", "zh_CN", ...): that locale's, or the default
    // recognizer when there is none for it. Returns the picked recognizer's locale identifier;
    // nullopt when there is no recognizer at all.
    virtual std::optional<std::string> selectRecognizer(const std::string& localeIdentifier) = 0;
    // The picked recognizer exists and can be used now.
    virtual bool isRecognizerAvailable() = 0;
    virtual bool supportsOnDeviceRecognition() = 0;

    virtual PermissionStatus speechPermission() = 0;
    // Asks the user; the answer arrives later (it is read through speechPermission()).
    virtual void requestSpeechPermission() = 0;
    virtual PermissionStatus microphonePermission() = 0;
    virtual void requestMicrophonePermission() = 0;

    // An audio input device with at least one channel exists.
    virtual bool hasAudioInput() = 0;

    // Starts a session: microphone audio streams into a new recognition request. Returns false,
    // starting nothing, when no request can be made; throws SpeechEngineError when the audio
    // input fails to start. `onResult` receives every partial and the final result of the session
    // until cancel() or until the final result after finish().
    virtual bool start(const SpeechSessionOptions& options, ResultHandler onResult) = 0;
    // Stops the audio and asks the engine to finish: the final result may still arrive.
    virtual void finish() = 0;
    // Stops the audio and drops the session: nothing more arrives. Safe without a session.
    virtual void cancel() = 0;
};

}  // namespace corvanta
