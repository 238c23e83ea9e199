#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "Foundation/Expected.h"
#include "Platform/AudioSource.h"
#include "Platform/Linux/WhisperTranscriber.h"
#include "Platform/SpeechEngine.h"
#include "Platform/SpeechTranscriber.h"

namespace corvanta {

// Offline speech recognition with Whisper (whisper.cpp and the multilingual tiny model): English,
// Chinese, or the language it detects for any other locale. Audio comes from an AudioSource (the
// microphone, or a file in tests) and is transcribed live on the engine's worker thread
// (LiveTranscription): partial transcripts while the user speaks, the final one when the session
// finishes — after finish(), or when the source runs out of audio or fails.
//
// The model is loaded once, on a thread of its own that the engine starts when it is created (on
// the first use of speech), so neither start-up nor the GUI waits for it; a session that starts
// before it is loaded waits on its worker. When the model cannot be used (missing, or not the file
// its checksum names), one log line says why and `fallback` serves every call instead
// (PocketSphinx: English only); the calls that decide (selecting and checking the recognizer)
// wait only for the check of the model's checksum, a fraction of a second once.
//
// Control calls come from one thread (the main loop); result handlers run on the worker thread
// and must not call back into the engine.
class WhisperSpeechEngine : public SpeechEngine {
public:
    // How the engine gets its transcriber, in two steps on a thread of the engine's own: `check`
    // tells quickly whether the model can be used (the file is there and has its checksum), which
    // decides between Whisper and the fallback; `load` then loads it.
    struct Loader {
        std::function<Expected<void>()> check;
        std::function<Expected<std::shared_ptr<SpeechTranscriber>>()> load;
    };
    // The loader of a Whisper model file (WhisperTranscriber.h).
    static Loader loaderOf(const WhisperModel& model);

    WhisperSpeechEngine(std::shared_ptr<AudioSource> audio, Loader loader, std::shared_ptr<SpeechEngine> fallback);
    ~WhisperSpeechEngine() override;
    WhisperSpeechEngine(const WhisperSpeechEngine&) = delete;
    WhisperSpeechEngine& operator=(const WhisperSpeechEngine&) = delete;

    // The recognizer picked for a locale: every locale has one (the locale itself).
    static std::optional<std::string> recognizerFor(const std::string& localeIdentifier) { return localeIdentifier; }

    std::optional<std::string> selectRecognizer(const std::string& localeIdentifier) override;
    bool isRecognizerAvailable() override;
    bool supportsOnDeviceRecognition() override;
    PermissionStatus speechPermission() override;
    void requestSpeechPermission() override;
    PermissionStatus microphonePermission() override;
    void requestMicrophonePermission() override;
    bool hasAudioInput() override;
    // Opens the audio source (its failure is thrown as SpeechEngineError) and starts transcribing.
    // Returns false when no recognizer was selected. A running session is cancelled first.
    bool start(const SpeechSessionOptions& options, ResultHandler onResult) override;
    // Stops reading audio; the worker then hands out the final result.
    void finish() override;
    // Stops reading audio and any decode, and drops the session; when it returns, no result
    // arrives anymore.
    void cancel() override;

    // The fallback serves the calls (the model could not be used). Waits for the model check.
    bool usesFallback();

private:
    struct Session {
        ResultHandler onResult;
        bool partialResults = true;
        std::string language;
        std::atomic<bool> finishing{false};
        std::stop_source stop;
    };

    void runSession(Session& session);

    std::shared_ptr<AudioSource> audio_;
    std::shared_ptr<SpeechEngine> fallback_;
    std::promise<Expected<void>> checkedPromise_;
    std::promise<Expected<std::shared_ptr<SpeechTranscriber>>> modelPromise_;
    std::shared_future<Expected<void>> checked_ = checkedPromise_.get_future().share();
    std::shared_future<Expected<std::shared_ptr<SpeechTranscriber>>> model_ = modelPromise_.get_future().share();
    std::thread loading_;
    std::optional<bool> usesFallback_;
    std::optional<std::string> locale_;
    std::unique_ptr<Session> session_;
    std::thread worker_;
};

}  // namespace corvanta

// The entry point of the speech library (EngineModules.h loads it): a new engine over `audio`, or
// over the microphone when `audio` is null or empty — Whisper, with PocketSphinx as its fallback.
extern "C" corvanta::SpeechEngine* corvanta_make_speech_engine(const std::shared_ptr<corvanta::AudioSource>* audio);
