#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "Capture/SpeechRecognizer.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"
#include "Platform/Linux/PulseAudioSource.h"
#include "Platform/WavFileSource.h"
#include "PlatformLinux/SpeechTestSupport.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using testing::kPatience;
using Results = testing::SessionResults;
using testing::speak;
using testing::words;

// Endless silence that reports how often it was read and whether it is open.
class SilenceSource : public AudioSource {
public:
    bool isAvailable() override { return true; }
    void open() override { open_ = true; }
    std::size_t read(std::span<std::int16_t> frames) override {
        std::fill(frames.begin(), frames.end(), std::int16_t{0});
        std::lock_guard lock(mutex_);
        ++reads_;
        readSome_.notify_all();
        return frames.size();
    }
    void close() override { open_ = false; }

    bool waitForReads(int count) {
        std::unique_lock lock(mutex_);
        return readSome_.wait_for(lock, kPatience, [&] { return reads_ >= count; });
    }
    bool isOpen() const { return open_; }

private:
    std::mutex mutex_;
    std::condition_variable readSome_;
    int reads_ = 0;
    std::atomic<bool> open_{false};
};

class SpeechRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PocketSphinxModel::english().isInstalled()) << "pocketsphinx-en-us is missing"; }

    testing::TempDir dir_;
    std::filesystem::path wav_ = dir_ / "speech.wav";
};

TEST_F(SpeechRecognitionTest, TranscribesSpokenEnglishWithPartialResultsBeforeTheFinalOne) {
    // One engine for every phrase, as recordings follow each other in the application: the model
    // loads once and the file is read afresh per session. The decoder's channel normalisation
    // adapts over its first utterance; with espeak-ng's voice a fresh decoder hears "hello world"
    // right but not "open the door", hence this order.
    PocketSphinxSpeechEngine engine(std::make_shared<WavFileSource>(wav_));
    ASSERT_EQ(engine.selectRecognizer("en_US"), "en_US");
    for (const std::string phrase : {"hello world", "open the door"}) {
        SCOPED_TRACE(phrase);
        ASSERT_NO_FATAL_FAILURE(speak(phrase, wav_));
        Results results;
        ASSERT_TRUE(engine.start(SpeechSessionOptions{}, results.handler()));
        ASSERT_TRUE(results.waitForFinal());
        engine.finish();

        const auto all = results.all();
        ASSERT_GE(all.size(), 2u) << "no partial result";
        EXPECT_TRUE(all.back().isFinal);
        EXPECT_TRUE(std::none_of(all.begin(), all.end() - 1, [](const SpeechResult& r) { return r.isFinal; }));
        EXPECT_FALSE(all.front().transcript.empty());
        std::cout << "[ transcript ] \"" << phrase << "\" -> \"" << all.back().transcript << "\"\n";
        const auto heard = words(all.back().transcript);
        for (const std::string& word : words(phrase)) {
            EXPECT_NE(std::find(heard.begin(), heard.end(), word), heard.end()) << "missing \"" << word << "\"";
        }
    }
}

TEST_F(SpeechRecognitionTest, WithoutPartialResultsOnlyTheFinalOneArrives) {
    ASSERT_NO_FATAL_FAILURE(speak("hello world", wav_));
    PocketSphinxSpeechEngine engine(std::make_shared<WavFileSource>(wav_));
    engine.selectRecognizer("en");
    SpeechSessionOptions options;
    options.partialResults = false;
    Results results;
    ASSERT_TRUE(engine.start(options, results.handler()));
    ASSERT_TRUE(results.waitForFinal());
    const auto all = results.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].transcript, "hello world");
}

TEST_F(SpeechRecognitionTest, FinishEndsTheSessionWithAFinalResultAndCancelWithNone) {
    const auto source = std::make_shared<SilenceSource>();
    PocketSphinxSpeechEngine engine(source);
    engine.selectRecognizer("en_GB");

    Results finished;
    ASSERT_TRUE(engine.start(SpeechSessionOptions{}, finished.handler()));
    ASSERT_TRUE(source->waitForReads(5));
    engine.finish();
    ASSERT_TRUE(finished.waitForFinal());
    EXPECT_EQ(finished.all().size(), 1u);  // silence: nothing partial to report

    Results cancelled;
    ASSERT_TRUE(engine.start(SpeechSessionOptions{}, cancelled.handler()));
    ASSERT_TRUE(source->waitForReads(10));
    engine.cancel();
    EXPECT_FALSE(source->isOpen());
    EXPECT_TRUE(cancelled.all().empty());
    engine.cancel();  // without a session: nothing happens
}

TEST(SpeechRecognitionLocaleTest, EnglishLocalesHaveARecognizerOthersNone) {
    PocketSphinxSpeechEngine engine(std::make_shared<SilenceSource>());
    for (const std::string locale : {"en", "en_US", "en-GB", "en_AU.UTF-8", "EN_us", "en@latin"}) {
        EXPECT_EQ(engine.selectRecognizer(locale), locale);
        EXPECT_TRUE(engine.isRecognizerAvailable()) << locale;
    }
    for (const std::string locale : {"zh_CN", "de_DE", "fr", "eng", "e", ""}) {
        EXPECT_EQ(engine.selectRecognizer(locale), std::nullopt) << locale;
        EXPECT_FALSE(engine.isRecognizerAvailable()) << locale;
    }
    EXPECT_EQ(engine.speechPermission(), PermissionStatus::authorized);
    EXPECT_EQ(engine.microphonePermission(), PermissionStatus::authorized);
    EXPECT_TRUE(engine.supportsOnDeviceRecognition());
}

TEST_F(SpeechRecognitionTest, RecordingsThatCannotStartFailWithTheirMessage) {
    ASSERT_NO_FATAL_FAILURE(speak("hello world", wav_));
    const auto notAudio = dir_.write("notes.wav", "just some text");
    const PocketSphinxModel missingModel{dir_ / "acoustic", dir_ / "model.lm.bin", dir_ / "words.dict"};
    struct Case {
        const char* name;
        std::string locale;
        std::shared_ptr<AudioSource> source;
        PocketSphinxModel model;
        std::string message;
    };
    const Case cases[] = {
        {"other language", "zh_CN", std::make_shared<WavFileSource>(wav_), PocketSphinxModel::english(),
         "Speech recognition is not available on this device"},
        {"model not installed", "en_US", std::make_shared<WavFileSource>(wav_), missingModel,
         "Speech recognition is not available on this device"},
        {"missing audio file", "en_US", std::make_shared<WavFileSource>(dir_ / "none.wav"), PocketSphinxModel::english(),
         "No microphone input device is available."},
        {"no sound server", "en_US", std::make_shared<PulseAudioSource>("unix:/nonexistent/corvanta-test/native"),
         PocketSphinxModel::english(), "No microphone input device is available."},
        {"unreadable audio", "en_US", std::make_shared<WavFileSource>(notAudio), PocketSphinxModel::english(),
         "notes.wav: not a WAV file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualMainLoop loop;
        SpeechRecognizer recognizer(loop, std::make_shared<PocketSphinxSpeechEngine>(c.source, c.model), c.locale);
        EXPECT_EQ(recognizer.activeLocaleIdentifier(), c.locale);
        try {
            recognizer.startRecording();
            ADD_FAILURE() << "recording started";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        loop.runUntilIdle();
        EXPECT_FALSE(recognizer.isRecording().value());
    }
}

TEST_F(SpeechRecognitionTest, RecognizerPublishesTheSpokenTranscript) {
    ASSERT_NO_FATAL_FAILURE(speak("hello world", wav_));
    ManualMainLoop loop;
    SpeechRecognizer recognizer(loop, std::make_shared<PocketSphinxSpeechEngine>(std::make_shared<WavFileSource>(wav_)),
                                "en_US");
    recognizer.startRecording();
    ASSERT_TRUE(loop.runUntil([&] { return recognizer.currentTranscript().value().find("world") != std::string::npos; },
                              kPatience))
        << "heard: \"" << recognizer.currentTranscript().value() << "\"";
    EXPECT_TRUE(recognizer.isRecording().value());
    recognizer.stopRecording();
    loop.runUntilIdle();
    EXPECT_FALSE(recognizer.isRecording().value());
    const auto heard = words(recognizer.currentTranscript().value());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "hello"), heard.end()) << recognizer.currentTranscript().value();
}

}  // namespace
}  // namespace corvanta
