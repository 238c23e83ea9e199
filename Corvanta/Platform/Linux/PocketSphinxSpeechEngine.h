#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Platform/AudioSource.h"
#include "Platform/SpeechEngine.h"

struct ps_decoder_s;

namespace corvanta {

// The files of a PocketSphinx recognition model.
struct PocketSphinxModel {
    std::filesystem::path acousticModel;  // folder with mdef, means, variances, ...
    std::filesystem::path languageModel;  // n-gram model (.lm.bin)
    std::filesystem::path dictionary;     // pronunciation dictionary (.dict)

    // The general US English model of the system's pocketsphinx-en-us package.
    static PocketSphinxModel english();
    // All three files are present.
    bool isInstalled() const;
};

// Offline speech recognition with PocketSphinx. One model serves every English locale (en,
// en_US, en-GB, ...); other languages have no recognizer. Audio comes from an AudioSource (the
// microphone, or a file in tests) and is decoded on a worker thread of the engine: partial
// hypotheses are handed out as they change, the final one when the session finishes — after
// finish(), or when the source runs out of audio or fails. Linux asks no permission for speech
// or the microphone: both are reported authorized, and a missing capture device shows through
// hasAudioInput().
//
// Control calls come from one thread (the main loop); result handlers run on the worker thread
// and must not call back into the engine.
//
// The engine serves as the fallback of the Whisper engine (WhisperSpeechEngine.h), in the same
// library, which the application loads on the first use of speech (EngineModules.h).
class PocketSphinxSpeechEngine : public SpeechEngine {
public:
    explicit PocketSphinxSpeechEngine(std::shared_ptr<AudioSource> audio,
                                      PocketSphinxModel model = PocketSphinxModel::english());
    ~PocketSphinxSpeechEngine() override;
    PocketSphinxSpeechEngine(const PocketSphinxSpeechEngine&) = delete;
    PocketSphinxSpeechEngine& operator=(const PocketSphinxSpeechEngine&) = delete;

    // The recognizer picked for a locale: the locale itself when it is English, else none.
    static std::optional<std::string> recognizerFor(const std::string& localeIdentifier);

    std::optional<std::string> selectRecognizer(const std::string& localeIdentifier) override;
    bool isRecognizerAvailable() override;
    bool supportsOnDeviceRecognition() override;
    PermissionStatus speechPermission() override;
    void requestSpeechPermission() override;
    PermissionStatus microphonePermission() override;
    void requestMicrophonePermission() override;
    bool hasAudioInput() override;
    // Opens the audio source (its failure is thrown as SpeechEngineError) and starts decoding.
    // Returns false when no recognizer was selected or the model is missing. A running session
    // is cancelled first.
    bool start(const SpeechSessionOptions& options, ResultHandler onResult) override;
    // Stops reading audio; the worker then hands out the final result.
    void finish() override;
    // Stops reading audio and drops the session; when it returns, no result arrives anymore.
    void cancel() override;

private:
    struct Session {
        ResultHandler onResult;
        bool partialResults = true;
        std::atomic<bool> finishing{false};
        std::atomic<bool> cancelled{false};
    };
    struct DecoderDeleter {
        void operator()(ps_decoder_s* decoder) const;
    };
    using Decoder = std::unique_ptr<ps_decoder_s, DecoderDeleter>;

    void decode(Session& session);
    void runSession(Session& session);
    // Loads the model on first use (on the worker thread: it takes a moment).
    ps_decoder_s* decoder();

    std::shared_ptr<AudioSource> audio_;
    const PocketSphinxModel model_;
    std::optional<std::string> locale_;
    Decoder decoder_;  // used by one worker at a time
    std::unique_ptr<Session> session_;
    std::thread worker_;
};

}  // namespace corvanta
