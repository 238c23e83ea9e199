#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "Foundation/Expected.h"
#include "Platform/SpeechTranscriber.h"

struct whisper_context;

namespace corvanta {

// The Whisper model file and the SHA-256 it must have.
struct WhisperModel {
    std::filesystem::path file;
    std::string sha256;  // lower-case hex

    // Whisper tiny (multilingual, 8-bit), which the build keeps beside its libraries.
    static WhisperModel tiny();
    // The file is there (whether it is the right one is checked when it is loaded).
    bool isPresent() const;
};

// Speech to text with whisper.cpp. The model is read once, checked against its pinned hash and
// loaded by load(); transcribe() then decodes on a few threads of its own.
//
// Built into the speech library with whisper.cpp (EngineModules.h).
class WhisperTranscriber final : public SpeechTranscriber {
public:
    // Threads a decode uses: half the cores, at least 2 and at most 4. ggml's threads spin while
    // they wait for each other, so taking every core makes a decode slower on a busy machine.
    static int defaultThreads();

    // Loads the model. Fails with a one-line reason when the file is missing or unreadable, does
    // not have its pinned SHA-256, or is not a model whisper.cpp can load.
    static Expected<std::shared_ptr<SpeechTranscriber>> load(const WhisperModel& model, int threads = defaultThreads());
    // The two steps of load(): the model file's bytes once they have their pinned SHA-256 (quick),
    // then a transcriber from those bytes (slow; the file is not read again).
    static Expected<std::string> readModel(const WhisperModel& model);
    static Expected<std::shared_ptr<SpeechTranscriber>> fromModelBytes(const std::string& bytes,
                                                                       int threads = defaultThreads());

    ~WhisperTranscriber() override;
    WhisperTranscriber(const WhisperTranscriber&) = delete;
    WhisperTranscriber& operator=(const WhisperTranscriber&) = delete;

    std::optional<Transcription> transcribe(std::span<const float> samples, const TranscriptionOptions& options,
                                            std::stop_token stop) override;

private:
    WhisperTranscriber(whisper_context* context, int threads);

    std::mutex mutex_;  // one decode at a time on the context's state
    whisper_context* context_;
    const int threads_;
};

}  // namespace corvanta
