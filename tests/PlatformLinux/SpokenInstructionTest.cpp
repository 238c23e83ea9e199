#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Input/InputStateMachineFixture.h"
#include "Platform/Linux/PocketSphinxSpeechEngine.h"
#include "Platform/WavFileSource.h"
#include "PlatformLinux/SpeechTestSupport.h"

namespace corvanta::testing {
namespace {

// The voice hotkey road end to end: the state machine records through the real recognizer (audio
// from a synthesized WAV file instead of the microphone) and hands the spoken instruction to the
// AI service as text. The phrase is one a fresh decoder hears right in espeak-ng's voice.
TEST_F(InputStateMachineTest, SpokenInstructionReachesTheAIServiceAsText) {
    const auto wav = folder / "instruction.wav";
    ASSERT_NO_FATAL_FAILURE(speak("hello world", wav));
    const auto engine = std::make_shared<PocketSphinxSpeechEngine>(std::make_shared<WavFileSource>(wav));
    machine->attachSpeechRecognizer(std::make_shared<SpeechRecognizer>(loop, engine, "en_US"));
    setSettings([](AppSettings& s) { s.voiceInputSilenceTimeoutSeconds = 0; });  // stop on the second press
    reader->field = fieldWithCaretAtEnd("");

    machine->toggleVoice();
    settle();
    ASSERT_EQ(state(), InputState::listeningVoice());
    ASSERT_TRUE(loop.runUntil([&] { return machine->currentTranscript().value().find("world") != std::string::npos; },
                              kPatience))
        << "heard: \"" << machine->currentTranscript().value() << "\"";
    machine->toggleVoice();
    settle();

    ASSERT_EQ(generator->requests.size(), 1u);
    const auto heard = words(generator->requests[0].input);
    for (const char* word : {"hello", "world"}) {
        EXPECT_NE(std::find(heard.begin(), heard.end(), word), heard.end()) << generator->requests[0].input;
    }
    EXPECT_EQ(state(), InputState::completed());
    ASSERT_EQ(writer->calls.size(), 1u);
    EXPECT_EQ(writer->calls[0].rfind("write:deleteChars:0:Answer:", 0), 0u) << writer->calls[0];
}

}  // namespace
}  // namespace corvanta::testing
