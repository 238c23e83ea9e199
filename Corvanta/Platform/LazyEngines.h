#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/SpeechEngine.h"
#include "Platform/VisionAnalyzer.h"

namespace corvanta {

// A speech engine that is created on its first real use, so that an engine whose libraries and
// model take a while to load costs nothing at start-up.
//
// Picking a recognizer (which the speech recognizer does at start-up and on every change of
// language) is answered by `selector` without creating the engine; the engine gets the same
// pick replayed when it is created. Cancelling with no engine yet has nothing to cancel. Every
// other call creates the engine first (once) and then behaves as the engine does. When `factory`
// yields no engine, one that has no recognizer stands in. Main loop only, like the engine.
class LazySpeechEngine final : public SpeechEngine {
public:
    using Factory = std::function<std::shared_ptr<SpeechEngine>()>;
    using Selector = std::function<std::optional<std::string>(const std::string& localeIdentifier)>;

    LazySpeechEngine(Selector selector, Factory factory);
    ~LazySpeechEngine() override;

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

    bool isCreated() const { return engine_ != nullptr; }

private:
    SpeechEngine& engine();

    Selector selector_;
    Factory factory_;
    std::optional<std::string> locale_;  // the last pick asked for
    std::shared_ptr<SpeechEngine> engine_;
};

// A vision analyser that is created on the first request, from any thread (once). When `factory`
// yields none, every request reports no observations, as an analyser that cannot run does.
class LazyVisionAnalyzer final : public VisionAnalyzer {
public:
    using Factory = std::function<std::shared_ptr<const VisionAnalyzer>()>;

    explicit LazyVisionAnalyzer(Factory factory);
    ~LazyVisionAnalyzer() override;

    std::vector<RectangleObservation> detectRectangles(const QImage& image,
                                                       const RectangleDetectionOptions& options) const override;
    std::vector<NormalizedBox> recognizeTextLines(const QImage& image,
                                                  const TextRecognitionOptions& options) const override;

    bool isCreated() const;

private:
    const VisionAnalyzer* analyzer() const;

    Factory factory_;
    mutable std::once_flag once_;
    mutable std::shared_ptr<const VisionAnalyzer> analyzer_;
    mutable std::atomic<bool> created_{false};
};

}  // namespace corvanta
