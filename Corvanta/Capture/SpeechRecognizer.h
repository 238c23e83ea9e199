#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Platform/SpeechEngine.h"

namespace corvanta {

// Why a recording could not start. what() is the text shown to the user.
class SpeechRecognizerError : public std::runtime_error {
public:
    enum class Kind {
        recognizerNotAvailable,
        speechNotAuthorized,
        microphoneNotAuthorized,
        microphoneUnavailable,
        requestCreationFailed,
    };

    explicit SpeechRecognizerError(Kind kind);
    Kind kind() const { return kind_; }

    static const char* describe(Kind kind);

private:
    Kind kind_;
};

// Turns microphone speech into text through the speech engine. The transcript and the recording
// flag are published on the main loop. Main loop only; results of the engine arrive on any
// thread and are handed to the loop.
class SpeechRecognizer {
public:
    SpeechRecognizer(MainLoop& loop, std::shared_ptr<SpeechEngine> engine, const std::string& localeIdentifier);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    // Switches to the recognizer for `localeIdentifier` (the default recognizer when there is
    // none for it). activeLocaleIdentifier() becomes the picked recognizer's locale, or the
    // requested one when there is no recognizer at all.
    void setLocale(const std::string& localeIdentifier);
    const std::string& activeLocaleIdentifier() const { return activeLocale_; }

    Published<bool>& isRecording() { return shared_->isRecording; }
    // The best transcription of the running recording: every partial and final result. Emptied
    // when a recording starts; the final result may still arrive after stopRecording().
    Published<std::string>& currentTranscript() { return shared_->currentTranscript; }

    // Starts recording. Throws SpeechRecognizerError when the recognizer is missing or
    // unavailable, a permission is missing (asking the user first when it was never asked: the
    // call still fails), no microphone exists or no request can be made; passes on a
    // SpeechEngineError when the audio input fails. On success any earlier recognition has been
    // cancelled and the loop is queued to publish isRecording = true and an empty transcript.
    void startRecording();
    // Stops the audio and lets the recognition finish; queues isRecording = false. The
    // transcript is left as it is.
    void stopRecording();
    // Stops the audio and drops the recognition: no further result is published. Queues
    // isRecording = false.
    void cancelRecording();

private:
    struct Shared {
        Published<bool> isRecording{false};
        Published<std::string> currentTranscript;
        std::uint64_t session = 0;  // results of older sessions are dropped
        bool sessionStarted = false;
    };

    void checkCanStart();
    void queueRecordingFlag(bool recording);

    MainLoop& loop_;
    std::shared_ptr<SpeechEngine> engine_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::string activeLocale_;
    bool hasRecognizer_ = false;
};

}  // namespace corvanta
