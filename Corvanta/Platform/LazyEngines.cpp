#include "Platform/LazyEngines.h"

#include <utility>

namespace corvanta {

namespace {

// Stands in when the real engine cannot be created: there is no recognizer to use.
class NoSpeechEngine final : public SpeechEngine {
public:
    std::optional<std::string> selectRecognizer(const std::string&) override { return std::nullopt; }
    bool isRecognizerAvailable() override { return false; }
    bool supportsOnDeviceRecognition() override { return false; }
    PermissionStatus speechPermission() override { return PermissionStatus::authorized; }
    void requestSpeechPermission() override {}
    PermissionStatus microphonePermission() override { return PermissionStatus::authorized; }
    void requestMicrophonePermission() override {}
    bool hasAudioInput() override { return false; }
    bool start(const SpeechSessionOptions&, ResultHandler) override { return false; }
    void finish() override {}
    void cancel() override {}
};

}  // namespace

LazySpeechEngine::LazySpeechEngine(Selector selector, Factory factory)
    : selector_(std::move(selector)), factory_(std::move(factory)) {}

LazySpeechEngine::~LazySpeechEngine() = default;

SpeechEngine& LazySpeechEngine::engine() {
    if (!engine_) {
        engine_ = factory_ ? factory_() : nullptr;
        if (!engine_) engine_ = std::make_shared<NoSpeechEngine>();
        if (locale_) engine_->selectRecognizer(*locale_);
    }
    return *engine_;
}

std::optional<std::string> LazySpeechEngine::selectRecognizer(const std::string& localeIdentifier) {
    locale_ = localeIdentifier;
    if (engine_) return engine_->selectRecognizer(localeIdentifier);
    return selector_ ? selector_(localeIdentifier) : std::nullopt;
}

bool LazySpeechEngine::isRecognizerAvailable() { return engine().isRecognizerAvailable(); }

bool LazySpeechEngine::supportsOnDeviceRecognition() { return engine().supportsOnDeviceRecognition(); }

PermissionStatus LazySpeechEngine::speechPermission() { return engine().speechPermission(); }

void LazySpeechEngine::requestSpeechPermission() { engine().requestSpeechPermission(); }

PermissionStatus LazySpeechEngine::microphonePermission() { return engine().microphonePermission(); }

void LazySpeechEngine::requestMicrophonePermission() { engine().requestMicrophonePermission(); }

bool LazySpeechEngine::hasAudioInput() { return engine().hasAudioInput(); }

bool LazySpeechEngine::start(const SpeechSessionOptions& options, ResultHandler onResult) {
    return engine().start(options, std::move(onResult));
}

void LazySpeechEngine::finish() {
    if (engine_) engine_->finish();
}

void LazySpeechEngine::cancel() {
    if (engine_) engine_->cancel();
}

LazyVisionAnalyzer::LazyVisionAnalyzer(Factory factory) : factory_(std::move(factory)) {}

LazyVisionAnalyzer::~LazyVisionAnalyzer() = default;

const VisionAnalyzer* LazyVisionAnalyzer::analyzer() const {
    std::call_once(once_, [this] {
        if (factory_) analyzer_ = factory_();
        created_.store(true);
    });
    return analyzer_.get();
}

bool LazyVisionAnalyzer::isCreated() const { return created_.load(); }

std::vector<RectangleObservation> LazyVisionAnalyzer::detectRectangles(const QImage& image,
                                                                       const RectangleDetectionOptions& options) const {
    const VisionAnalyzer* real = analyzer();
    return real != nullptr ? real->detectRectangles(image, options) : std::vector<RectangleObservation>{};
}

std::vector<NormalizedBox> LazyVisionAnalyzer::recognizeTextLines(const QImage& image,
                                                                  const TextRecognitionOptions& options) const {
    const VisionAnalyzer* real = analyzer();
    return real != nullptr ? real->recognizeTextLines(image, options) : std::vector<NormalizedBox>{};
}

}  // namespace corvanta
