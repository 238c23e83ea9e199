#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Fake/FakeVisionAnalyzer.h"
#include "Platform/LazyEngines.h"
#include "Platform/Linux/EngineModules.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"
#include "Platform/Linux/WhisperSpeechEngine.h"
#include "Platform/Linux/WhisperTranscriber.h"
#include "Platform/WavFileSource.h"
#include "PlatformLinux/SpeechTestSupport.h"
#include "support/SpeechClips.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using testing::kPatience;

// A lazy speech engine over a fake that counts how often the engine was made.
struct LazyFake {
    std::shared_ptr<FakeSpeechEngine> fake = std::make_shared<FakeSpeechEngine>();
    int made = 0;
    LazySpeechEngine engine{[](const std::string& locale) -> std::optional<std::string> {
                                if (locale.rfind("en", 0) != 0) return std::nullopt;
                                return locale;
                            },
                            [this]() -> std::shared_ptr<SpeechEngine> {
                                ++made;
                                return fake;
                            }};
};

TEST(LazySpeechEngineTest, PickingAndCancellingLeaveTheEngineUnmade) {
    LazyFake lazy;
    EXPECT_EQ(lazy.engine.selectRecognizer("en_GB"), "en_GB");
    EXPECT_EQ(lazy.engine.selectRecognizer("de_DE"), std::nullopt);
    lazy.engine.cancel();
    lazy.engine.finish();
    EXPECT_EQ(lazy.made, 0);
    EXPECT_FALSE(lazy.engine.isCreated());
    EXPECT_EQ(lazy.fake->cancelCount(), 0);
}

TEST(LazySpeechEngineTest, FirstUseMakesTheEngineOnceWithTheLastPickAndPassesEverythingOn) {
    LazyFake lazy;
    lazy.fake->setRecognizerLocales({"en_US"}, std::nullopt);
    lazy.fake->setHasAudioInput(false);
    lazy.engine.selectRecognizer("de_DE");
    lazy.engine.selectRecognizer("en_US");

    EXPECT_TRUE(lazy.engine.isRecognizerAvailable());  // the fake has en_US only once it was picked there
    EXPECT_EQ(lazy.made, 1);
    EXPECT_FALSE(lazy.engine.hasAudioInput());
    lazy.fake->setHasAudioInput(true);
    EXPECT_TRUE(lazy.engine.hasAudioInput());

    std::vector<SpeechResult> results;
    ASSERT_TRUE(lazy.engine.start(SpeechSessionOptions{}, [&](const SpeechResult& r) { results.push_back(r); }));
    lazy.fake->deliver("hello", true);
    lazy.engine.finish();
    lazy.engine.cancel();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().transcript, "hello");
    EXPECT_EQ(lazy.fake->startCount(), 1);
    EXPECT_EQ(lazy.fake->finishCount(), 1);
    EXPECT_EQ(lazy.fake->cancelCount(), 1);

    // Once made, picks go to the engine itself.
    EXPECT_EQ(lazy.engine.selectRecognizer("en_GB"), std::nullopt);
    EXPECT_EQ(lazy.made, 1);
}

TEST(LazySpeechEngineTest, AnEngineThatCannotBeMadeHasNoRecognizer) {
    LazySpeechEngine engine([](const std::string& locale) { return std::optional<std::string>(locale); },
                            [] { return std::shared_ptr<SpeechEngine>(); });
    EXPECT_EQ(engine.selectRecognizer("en_US"), "en_US");
    EXPECT_FALSE(engine.isRecognizerAvailable());
    EXPECT_FALSE(engine.hasAudioInput());
    EXPECT_FALSE(engine.start(SpeechSessionOptions{}, [](const SpeechResult&) {}));
}

TEST(LazyVisionAnalyzerTest, ConcurrentFirstRequestsMakeOneAnalyzer) {
    auto fake = std::make_shared<FakeVisionAnalyzer>();
    fake->setTextLines({NormalizedBox{0.1, 0.2, 0.3, 0.05}});
    std::atomic<int> made{0};
    LazyVisionAnalyzer lazy([&]() -> std::shared_ptr<const VisionAnalyzer> {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // others arrive meanwhile
        return fake;
    });
    EXPECT_FALSE(lazy.isCreated());

    std::vector<std::thread> threads;
    std::vector<std::size_t> found(6);
    for (std::size_t i = 0; i < found.size(); ++i) {
        threads.emplace_back([&, i] { found[i] = lazy.recognizeTextLines(QImage(), {}).size(); });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_TRUE(lazy.isCreated());
    EXPECT_EQ(fake->textRequests(), 6);
    EXPECT_EQ(std::count(found.begin(), found.end(), 1u), 6);

    LazyVisionAnalyzer none([] { return std::shared_ptr<const VisionAnalyzer>(); });
    EXPECT_TRUE(none.detectRectangles(QImage(10, 10, QImage::Format_RGB32), {}).empty());
}

// ---- the engines the application loads from their libraries ----

TEST(LoadedEnginesTest, TheLoadedSpeechEngineHearsWhatTheLinkedOneHears) {
    ASSERT_TRUE(WhisperModel::tiny().isPresent()) << "the Whisper model is missing (scripts/setup.sh fetches it)";
    const auto clips = testing::libriVoxClips();
    ASSERT_EQ(clips.size(), 5u) << "pocketsphinx-testdata is missing (scripts/setup.sh installs it)";
    const auto& clip = clips[1];  // "he was not an ill disposed young man"
    const auto wav = clip.wav;

    const auto transcript = [&](SpeechEngine& engine) {
        EXPECT_EQ(engine.selectRecognizer("en_US"), "en_US");
        EXPECT_TRUE(engine.isRecognizerAvailable());
        testing::SessionResults result;
        EXPECT_TRUE(engine.start(SpeechSessionOptions{}, result.handler()));
        auto heard = result.waitForFinal();
        engine.cancel();
        return heard;
    };
    const auto lazy = makeLazySpeechEngine(std::make_shared<WavFileSource>(wav));
    // Whisper has a recognizer for every locale (French is detected), answered without loading it.
    EXPECT_EQ(lazy->selectRecognizer("fr_FR"), "fr_FR");
    EXPECT_FALSE(static_cast<LazySpeechEngine&>(*lazy).isCreated());
    const auto audio = std::make_shared<WavFileSource>(wav);
    WhisperSpeechEngine linked(audio, WhisperSpeechEngine::loaderOf(WhisperModel::tiny()),
                               std::make_shared<PocketSphinxSpeechEngine>(audio));
    const auto heard = transcript(*lazy);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard, transcript(linked));
    EXPECT_EQ(testing::normalizedWords(*heard), testing::normalizedWords(clip.text)) << *heard;
}

}  // namespace
}  // namespace corvanta
