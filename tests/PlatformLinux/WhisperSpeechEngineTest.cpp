#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>

#include "Capture/SpeechRecognizer.h"
#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"
#include "Platform/Linux/WhisperSpeechEngine.h"
#include "Platform/Linux/WhisperTranscriber.h"
#include "Platform/WavFileSource.h"
#include "PlatformLinux/ScriptedTranscriber.h"
#include "PlatformLinux/SpeechTestSupport.h"
#include "support/SpeechClips.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using testing::kPatience;
using testing::ScriptedTranscriber;
using Results = testing::SessionResults;

// A WAV file source that reports whether it is open.
class WatchedWav : public WavFileSource {
public:
    using WavFileSource::WavFileSource;
    void open() override {
        WavFileSource::open();
        open_ = true;
    }
    void close() override {
        WavFileSource::close();
        open_ = false;
    }
    bool isOpen() const { return open_; }

private:
    std::atomic<bool> open_{false};
};

WhisperSpeechEngine::Loader loaderOf(std::shared_ptr<SpeechTranscriber> transcriber) {
    return {[] { return Expected<void>(); },
            [transcriber]() -> Expected<std::shared_ptr<SpeechTranscriber>> { return transcriber; }};
}

std::shared_ptr<SpeechEngine> pocketSphinx(std::shared_ptr<AudioSource> audio) {
    return std::make_shared<PocketSphinxSpeechEngine>(std::move(audio));
}

std::filesystem::path writeWav(const testing::TempDir& dir, const std::vector<std::vector<std::int16_t>>& pieces) {
    std::vector<std::int16_t> samples;
    for (const auto& piece : pieces) samples.insert(samples.end(), piece.begin(), piece.end());
    const auto file = dir / "audio.wav";
    std::ofstream(file, std::ios::binary) << testing::wavFile(kSpeechSampleRate, 1, samples);
    return file;
}

// The engine with a scripted transcriber: the session logic without the model.
class WhisperEngineSessionTest : public ::testing::Test {
protected:
    testing::TempDir dir_;
    std::shared_ptr<ScriptedTranscriber> transcriber_ = std::make_shared<ScriptedTranscriber>();
};

TEST_F(WhisperEngineSessionTest, TheRecognizerPublishesPartialTranscriptsThenTheFinalOne) {
    const auto wav = writeWav(dir_, {testing::silence(300), testing::tone(2000), testing::silence(200)});
    const auto audio = std::make_shared<WavFileSource>(wav);
    ManualMainLoop loop;
    SpeechRecognizer recognizer(
        loop, std::make_shared<WhisperSpeechEngine>(audio, loaderOf(transcriber_), pocketSphinx(audio)), "zh_CN");
    EXPECT_EQ(recognizer.activeLocaleIdentifier(), "zh_CN");
    std::vector<std::string> published;
    const auto subscription = recognizer.currentTranscript().subscribe([&](const std::string& text) {
        if (published.empty() || published.back() != text) published.push_back(text);
    });
    recognizer.startRecording();
    ASSERT_TRUE(loop.runUntil([&] { return !published.empty() && published.back() == "heard 2500 ms"; }, kPatience))
        << (published.empty() ? "" : published.back());
    EXPECT_EQ(published, (std::vector<std::string>{"", "heard 700 ms", "heard 1700 ms", "heard 2500 ms"}));
    for (const auto& call : transcriber_->calls()) EXPECT_EQ(call.options.initialPrompt, kSimplifiedChinesePrompt);
}

TEST_F(WhisperEngineSessionTest, CancelDuringADecodeStopsItAndNothingMoreArrives) {
    const auto audio = std::make_shared<WatchedWav>(writeWav(dir_, {testing::tone(5000)}));
    transcriber_->holdUntilStopped();
    WhisperSpeechEngine engine(audio, loaderOf(transcriber_), pocketSphinx(audio));
    engine.selectRecognizer("en_US");
    Results results;
    ASSERT_TRUE(engine.start(SpeechSessionOptions{}, results.handler()));
    ASSERT_TRUE(transcriber_->waitForCalls(1, kPatience));
    engine.cancel();
    EXPECT_FALSE(audio->isOpen());
    EXPECT_TRUE(results.all().empty());
    EXPECT_EQ(transcriber_->calls().size(), 1u);
    engine.cancel();  // without a session: nothing happens
}

TEST_F(WhisperEngineSessionTest, ASessionWaitsForTheModelToLoadAndCancelDoesNotWaitForIt) {
    const auto audio = std::make_shared<WatchedWav>(writeWav(dir_, {testing::tone(1000)}));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const WhisperSpeechEngine::Loader slow{[] { return Expected<void>(); },
                                           [this, released]() -> Expected<std::shared_ptr<SpeechTranscriber>> {
                                               released.wait();
                                               return std::shared_ptr<SpeechTranscriber>(transcriber_);
                                           }};
    WhisperSpeechEngine engine(audio, slow, pocketSphinx(audio));
    // The check has passed: the recognizer is there while the model still loads.
    EXPECT_EQ(engine.selectRecognizer("en_US"), "en_US");
    EXPECT_TRUE(engine.isRecognizerAvailable());

    Results cancelled;
    ASSERT_TRUE(engine.start(SpeechSessionOptions{}, cancelled.handler()));
    engine.cancel();
    EXPECT_FALSE(audio->isOpen());

    Results waited;
    ASSERT_TRUE(engine.start(SpeechSessionOptions{}, waited.handler()));
    release.set_value();
    EXPECT_EQ(waited.waitForFinal(), "heard 1000 ms");
    EXPECT_TRUE(cancelled.all().empty());
}

TEST_F(WhisperEngineSessionTest, FinishEndsTheSessionWithTheFinalTranscript) {
    // Endless audio: only finish() ends the session.
    class EndlessTone : public AudioSource {
    public:
        bool isAvailable() override { return true; }
        void open() override { at_ = 0; }
        std::size_t read(std::span<std::int16_t> frames) override {
            static const auto wave = testing::tone(1000);
            for (auto& sample : frames) sample = wave[at_++ % wave.size()];
            return frames.size();
        }
        void close() override {}

    private:
        std::size_t at_ = 0;
    };
    const auto audio = std::make_shared<EndlessTone>();
    WhisperSpeechEngine engine(audio, loaderOf(transcriber_), pocketSphinx(audio));
    engine.selectRecognizer("en");
    Results results;
    ASSERT_TRUE(engine.start(SpeechSessionOptions{}, results.handler()));
    ASSERT_TRUE(transcriber_->waitForCalls(2, kPatience));
    engine.finish();
    const auto final = results.waitForFinal();
    ASSERT_TRUE(final);
    EXPECT_EQ(*final, "heard " + std::to_string(transcriber_->calls().back().samples / 16) + " ms");
    const auto all = results.all();
    EXPECT_TRUE(std::none_of(all.begin(), all.end() - 1, [](const SpeechResult& r) { return r.isFinal; }));
}

// The engine with Whisper tiny, as the application uses it.
class WhisperModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WhisperModel::tiny().isPresent()) << "the Whisper model is missing (scripts/setup.sh fetches it)";
    }

    // The final transcript of a whole recording through the engine: cut at its pauses, each
    // utterance decoded whole (the partial decodes in between do not change the final text).
    static std::optional<std::string> transcribe(const std::filesystem::path& wav, const std::string& locale,
                                                 const std::shared_ptr<SpeechTranscriber>& model) {
        const auto audio = std::make_shared<WavFileSource>(wav);
        WhisperSpeechEngine engine(audio, loaderOf(model), pocketSphinx(audio));
        engine.selectRecognizer(locale);
        SpeechSessionOptions options;
        options.partialResults = false;
        Results results;
        if (!engine.start(options, results.handler())) return std::nullopt;
        return results.waitForFinal();
    }
    static std::shared_ptr<SpeechTranscriber> model() {
        static const auto loaded = WhisperTranscriber::load(WhisperModel::tiny());
        return loaded.ok() ? loaded.value() : nullptr;
    }
};

TEST_F(WhisperModelTest, ReadEnglishComesOutWithFewWrongWords) {
    ASSERT_TRUE(model());
    const auto clips = testing::libriVoxClips();
    ASSERT_EQ(clips.size(), 5u) << "pocketsphinx-testdata is missing (scripts/setup.sh installs it)";
    // Today's PocketSphinx gets 21 to 75 % of each clip's words wrong. The reader of 0920 says
    // "a more a amiable", which the reference keeps.
    const std::map<std::string, double> ceiling{
        {"sense_and_sensibility_01_austen_64kb-0870", 0.10}, {"sense_and_sensibility_01_austen_64kb-0880", 0.15},
        {"sense_and_sensibility_01_austen_64kb-0890", 0.10}, {"sense_and_sensibility_01_austen_64kb-0920", 0.15},
        {"sense_and_sensibility_01_austen_64kb-0930", 0.15},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        const auto heard = transcribe(clip.wav, "en_US", model());
        ASSERT_TRUE(heard);
        const double errors = testing::wordErrorRate(clip.text, *heard);
        std::cout << "[ transcript ] " << clip.name << ": \"" << *heard << "\" WER " << errors << "\n";
        EXPECT_LE(errors, ceiling.at(clip.name)) << *heard;
    }
}

TEST_F(WhisperModelTest, CancelStopsARunningDecode) {
    ASSERT_TRUE(model());
    const auto clips = testing::libriVoxClips();
    ASSERT_FALSE(clips.empty());
    // The real model, with a hook that says when a decode has begun.
    class Announced : public SpeechTranscriber {
    public:
        explicit Announced(std::shared_ptr<SpeechTranscriber> real) : real_(std::move(real)) {}
        std::optional<Transcription> transcribe(std::span<const float> samples, const TranscriptionOptions& options,
                                                std::stop_token stop) override {
            begun.set_value();
            auto result = real_->transcribe(samples, options, stop);
            stopped = stop.stop_requested() && !result;
            return result;
        }
        std::promise<void> begun;
        std::atomic<bool> stopped{false};

    private:
        std::shared_ptr<SpeechTranscriber> real_;
    };
    const auto announced = std::make_shared<Announced>(model());
    const auto audio = std::make_shared<WatchedWav>(clips.front().wav);
    WhisperSpeechEngine engine(audio, loaderOf(announced), pocketSphinx(audio));
    engine.selectRecognizer("en_US");
    SpeechSessionOptions options;
    options.partialResults = false;  // the one decode is the final one
    Results results;
    ASSERT_TRUE(engine.start(options, results.handler()));
    ASSERT_EQ(announced->begun.get_future().wait_for(kPatience), std::future_status::ready);
    engine.cancel();
    EXPECT_TRUE(announced->stopped);
    EXPECT_TRUE(results.all().empty());
    EXPECT_FALSE(audio->isOpen());
}

TEST_F(WhisperModelTest, AMissingOrAlteredModelLeavesSpeechToPocketSphinxWithOneLogLine) {
    testing::TempDir dir;
    std::string altered = testing::TempDir::read(WhisperModel::tiny().file);
    altered[altered.size() / 2] ^= 0x01;
    const auto alteredFile = dir.write("altered.bin", altered);
    const auto wav = dir / "speech.wav";
    ASSERT_NO_FATAL_FAILURE(testing::speak("hello world", wav));
    struct Case {
        const char* name;
        WhisperModel model;
        std::string reason;
    };
    const Case cases[] = {
        {"missing", {dir / "none.bin", WhisperModel::tiny().sha256}, "is missing"},
        {"altered", {alteredFile, WhisperModel::tiny().sha256}, "does not have its SHA-256 checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        const auto audio = std::make_shared<WavFileSource>(wav);
        const auto engine =
            std::make_shared<WhisperSpeechEngine>(audio, WhisperSpeechEngine::loaderOf(c.model), pocketSphinx(audio));
        EXPECT_TRUE(engine->usesFallback());
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("[SpeechRecognizer] Whisper is not available"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];

        // English goes on with PocketSphinx; Chinese takes the usual "not available" road.
        EXPECT_EQ(engine->selectRecognizer("en_US"), "en_US");
        Results results;
        ASSERT_TRUE(engine->start(SpeechSessionOptions{}, results.handler()));
        EXPECT_EQ(results.waitForFinal(), "hello world");
        ManualMainLoop loop;
        SpeechRecognizer recognizer(loop, engine, "zh_CN");
        try {
            recognizer.startRecording();
            ADD_FAILURE() << "recording started";
        } catch (const SpeechRecognizerError& error) {
            EXPECT_EQ(error.kind(), SpeechRecognizerError::Kind::recognizerNotAvailable);
        }
    }
}

}  // namespace
}  // namespace corvanta
