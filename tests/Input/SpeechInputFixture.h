#pragma once

#include <memory>
#include <string>

#include "Input/InputStateMachineFixture.h"
#include "Platform/Fake/FakeSpeechEngine.h"

namespace corvanta::testing {

// The state machine with a speech recognizer over a scripted speech engine attached.
class SpeechInputTest : public InputStateMachineTest {
public:
    SpeechInputTest() { machine->attachSpeechRecognizer(recognizer); }

    // The engine recognizes `transcript` (a partial result unless `isFinal`); the result reaches
    // the machine before this returns.
    void hear(const std::string& transcript, bool isFinal = false) {
        engine->deliver(transcript, isFinal);
        settle();
    }

    void startDictation() {
        machine->toggleVoiceDictation();
        settle();
    }

    std::shared_ptr<FakeSpeechEngine> engine = std::make_shared<FakeSpeechEngine>();
    std::shared_ptr<SpeechRecognizer> recognizer = std::make_shared<SpeechRecognizer>(loop, engine, "en_US");
};

}  // namespace corvanta::testing
