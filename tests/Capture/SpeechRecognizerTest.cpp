// The speech recognizer: why a recording cannot start (with the texts the user sees), the
// published recording flag and transcript, locales.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Capture/SpeechRecognizer.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Fake/FakeSpeechEngine.h"

namespace corvanta {
namespace {

using Kind = SpeechRecognizerError::Kind;
using std::chrono::milliseconds;

class SpeechRecognizerTest : public ::testing::Test {
protected:
    // Every transcript the recognizer publishes, in order.
    void observeTranscripts(SpeechRecognizer& recognizer) {
        subscriptions.push_back(recognizer.currentTranscript().subscribe(
            [this](const std::string& transcript) { transcripts.push_back(transcript); }));
    }

    // Delivers a result from another thread, as a real engine does, and waits for it to be
    // handed to the loop.
    void deliverFromEngineThread(const std::string& transcript, bool isFinal) {
        std::thread([this, transcript, isFinal] { engine->deliver(transcript, isFinal); }).join();
        loop.runUntilIdle();
    }

    ManualMainLoop loop;
    std::shared_ptr<FakeSpeechEngine> engine = std::make_shared<FakeSpeechEngine>();
    std::vector<Subscription> subscriptions;
    std::vector<std::string> transcripts;
};

TEST_F(SpeechRecognizerTest, StartFailuresCarryTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(FakeSpeechEngine&)> setUp;
        Kind kind;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"no recognizer for any locale", [](FakeSpeechEngine& e) { e.setRecognizerLocales({}, std::nullopt); },
         Kind::recognizerNotAvailable, "Speech recognition is not available on this device"},
        {"recognizer unavailable", [](FakeSpeechEngine& e) { e.setAvailable(false); }, Kind::recognizerNotAvailable,
         "Speech recognition is not available on this device"},
        {"speech permission denied", [](FakeSpeechEngine& e) { e.setSpeechPermission(PermissionStatus::denied); },
         Kind::speechNotAuthorized,
         "Speech recognition permission is required. Please allow it in System Settings."},
        {"speech permission never asked",
         [](FakeSpeechEngine& e) { e.setSpeechPermission(PermissionStatus::notDetermined); },
         Kind::speechNotAuthorized,
         "Speech recognition permission is required. Please allow it in System Settings."},
        {"microphone denied", [](FakeSpeechEngine& e) { e.setMicrophonePermission(PermissionStatus::denied); },
         Kind::microphoneNotAuthorized, "Microphone access is required. Please allow it in System Settings."},
        {"microphone never asked",
         [](FakeSpeechEngine& e) { e.setMicrophonePermission(PermissionStatus::notDetermined); },
         Kind::microphoneNotAuthorized, "Microphone access is required. Please allow it in System Settings."},
        {"no microphone", [](FakeSpeechEngine& e) { e.setHasAudioInput(false); }, Kind::microphoneUnavailable,
         "No microphone input device is available."},
        {"no request", [](FakeSpeechEngine& e) { e.setStartOutcome(FakeSpeechEngine::StartOutcome::noRequest); },
         Kind::requestCreationFailed, "Failed to create speech recognition request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<FakeSpeechEngine>();
        c.setUp(*fresh);
        SpeechRecognizer recognizer(loop, fresh, "en_US");
        try {
            recognizer.startRecording();
            ADD_FAILURE() << "started";
        } catch (const SpeechRecognizerError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_STREQ(error.what(), c.text);
        }
        loop.runUntilIdle();
        EXPECT_FALSE(recognizer.isRecording().value());
    }
}

// Asking happens only when the user was never asked; the start fails either way.
TEST_F(SpeechRecognizerTest, PermissionsAreRequestedOnlyWhenUndetermined) {
    engine->setSpeechPermission(PermissionStatus::notDetermined);
    SpeechRecognizer recognizer(loop, engine, "en_US");
    EXPECT_THROW(recognizer.startRecording(), SpeechRecognizerError);
    EXPECT_EQ(engine->speechPermissionRequests(), 1);
    EXPECT_EQ(engine->microphonePermissionRequests(), 0);

    engine->setSpeechPermission(PermissionStatus::denied);
    EXPECT_THROW(recognizer.startRecording(), SpeechRecognizerError);
    EXPECT_EQ(engine->speechPermissionRequests(), 1);

    engine->setSpeechPermission(PermissionStatus::authorized);
    engine->setMicrophonePermission(PermissionStatus::notDetermined);
    EXPECT_THROW(recognizer.startRecording(), SpeechRecognizerError);
    EXPECT_EQ(engine->microphonePermissionRequests(), 1);
    EXPECT_EQ(engine->startCount(), 0);
}

TEST_F(SpeechRecognizerTest, AnAudioFailureIsPassedOnAsItIs) {
    engine->setStartOutcome(FakeSpeechEngine::StartOutcome::audioFails, "The audio device is busy");
    SpeechRecognizer recognizer(loop, engine, "en_US");
    try {
        recognizer.startRecording();
        ADD_FAILURE() << "started";
    } catch (const SpeechEngineError& error) {
        EXPECT_STREQ(error.what(), "The audio device is busy");
    }
    loop.runUntilIdle();
    EXPECT_FALSE(recognizer.isRecording().value());
}

TEST_F(SpeechRecognizerTest, PublishesEveryResultOnTheLoopAndTheFinalOneAfterStop) {
    SpeechRecognizer recognizer(loop, engine, "en_US");
    observeTranscripts(recognizer);
    recognizer.currentTranscript().set("left over from before");

    recognizer.startRecording();
    EXPECT_FALSE(recognizer.isRecording().value());  // published by the loop, not during the call
    loop.runUntilIdle();
    EXPECT_TRUE(recognizer.isRecording().value());
    EXPECT_EQ(recognizer.currentTranscript().value(), "");

    deliverFromEngineThread("hello", false);
    deliverFromEngineThread("hello world", false);
    recognizer.stopRecording();
    loop.runUntilIdle();
    EXPECT_FALSE(recognizer.isRecording().value());
    deliverFromEngineThread("Hello, world.", true);

    EXPECT_EQ(transcripts, (std::vector<std::string>{"", "left over from before", "", "hello", "hello world",
                                                     "Hello, world."}));
    EXPECT_EQ(engine->finishCount(), 1);
    ASSERT_TRUE(engine->lastOptions());
    EXPECT_TRUE(engine->lastOptions()->partialResults);
}

TEST_F(SpeechRecognizerTest, CancelDropsLaterResultsAndClearsTheRecordingFlag) {
    SpeechRecognizer recognizer(loop, engine, "en_US");
    recognizer.startRecording();
    deliverFromEngineThread("draft", false);
    // A result already on its way to the loop when the recording is cancelled is dropped too.
    std::thread([this] { engine->deliver("late", false); }).join();
    recognizer.cancelRecording();
    loop.runUntilIdle();

    EXPECT_EQ(recognizer.currentTranscript().value(), "draft");
    EXPECT_FALSE(recognizer.isRecording().value());
    EXPECT_EQ(engine->cancelCount(), 2);  // once before starting, once now
}

TEST_F(SpeechRecognizerTest, OnDeviceRecognitionIsUsedWhenSupported) {
    engine->setSupportsOnDevice(true);
    SpeechRecognizer recognizer(loop, engine, "en_US");
    recognizer.startRecording();
    EXPECT_TRUE(engine->lastOptions()->onDevice);
}

TEST_F(SpeechRecognizerTest, LocaleFallsBackToTheDefaultRecognizer) {
    engine->setRecognizerLocales({"en_US", "zh_CN"}, "en_US");
    SpeechRecognizer recognizer(loop, engine, "zh_CN");
    EXPECT_EQ(recognizer.activeLocaleIdentifier(), "zh_CN");
    recognizer.setLocale("ko_KR");
    EXPECT_EQ(recognizer.activeLocaleIdentifier(), "en_US");

    engine->setRecognizerLocales({}, std::nullopt);
    recognizer.setLocale("es_ES");
    EXPECT_EQ(recognizer.activeLocaleIdentifier(), "es_ES");
    EXPECT_THROW(recognizer.startRecording(), SpeechRecognizerError);
}

}  // namespace
}  // namespace corvanta
