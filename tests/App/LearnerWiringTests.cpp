#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/AppFixture.h"
#include "App/AppState.h"
#include "Foundation/Json.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using Type = GlobalInputEvent::Type;

// The composition root over fake platform services, with every model provider played by a
// loopback server that answers each chat request with the same reply.
class LearnerWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        offscreenApplication();
        const std::string reply =
            dumpCompact(Json{{"choices", Json::array({Json{{"message", Json{{"content", "Here is the answer."}}}}})}});
        for (const char* path : {"/pollinations/v1/chat/completions", "/nvidia/v1/chat/completions",
                                 "/glm/api/paas/v4/chat/completions", "/openai/v1/chat/completions"}) {
            server.on("POST", path).reply(200, "application/json", reply);
        }
        // Dictations go to the learners as spoken, without a refining model call.
        const Json settings = {{"voiceDictationCorrectionEnabled", false},
                               {"voiceDictationFormattingEnabled", false},
                               {"voiceDictationPolishEnabled", false}};
        dir.write("config/Corvanta/defaults.json", dumpCompact(Json{{"ostaveil.settings", settings}}));
    }

    void build() {
        PlatformServices platform = fakePlatform(
            loop, StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), input, speech);
        platform.withWindows = false;
        pointGatewayAt(platform, server.baseURL());
        accessibility = std::static_pointer_cast<FakeAccessibility>(platform.accessibility);
        app = std::make_unique<AppState>(std::move(platform));
        ASSERT_TRUE(app->startHotkeyListener());
    }

    void press(KeyCode key) {
        input->send({Type::keyDown, key, 0, {}});
        input->send({Type::keyUp, key, 0, {}});
        loop.runUntilIdle();
    }

    // Runs the loop, moving its clock on a little at a time, until the condition holds.
    bool runUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 200 && !done(); ++step) {
            loop.runUntil(done, 20ms);
            loop.advance(100ms);
        }
        return done();
    }

    TempDir dir;
    ManualMainLoop loop;
    FakeHttpServer server;
    std::shared_ptr<FakeSpeechEngine> speech = std::make_shared<FakeSpeechEngine>();
    std::shared_ptr<FakeGlobalInputSource> input = std::make_shared<FakeGlobalInputSource>();
    std::shared_ptr<FakeAccessibility> accessibility;
    std::unique_ptr<AppState> app;
};

TEST_F(LearnerWiringTest, ARequestReachesBothLearnersAndADictationOnlyThePersonaLearner) {
    build();
    accessibility->setTrusted(true);
    auto field = FakeAccessibleElement::textField("", AccessibleTextRange{0, 0});
    accessibility->setFocusedElement(field);

    // A typed request: the text-input hotkey, the instruction typed into the field, the hotkey again.
    press(50);
    ASSERT_EQ(app->inputStateMachine().currentState(), InputState::listening());
    const std::string instruction = "please summarise this paragraph";
    field->setValue(instruction);
    field->setSelectedRange(AccessibleTextRange{static_cast<std::int64_t>(instruction.size()), 0});
    press(50);
    ASSERT_TRUE(runUntil([&] { return !app->adaptiveCloneLearner().state().pendingInputs.empty(); }));
    EXPECT_EQ(app->adaptivePromptLearner().state().pendingInputs, std::vector<std::string>{instruction});
    ASSERT_TRUE(runUntil([&] { return app->inputStateMachine().currentState() == InputState::idle(); }));

    // A dictation.
    app->inputStateMachine().toggleVoiceDictation();
    loop.runUntilIdle();
    speech->deliver("a dictated note for later", true);
    loop.runUntilIdle();
    app->inputStateMachine().toggleVoiceDictation();
    ASSERT_TRUE(runUntil([&] { return app->adaptiveCloneLearner().state().pendingInputs.size() == 2; }));

    EXPECT_EQ(app->adaptivePromptLearner().state().pendingInputs, std::vector<std::string>{instruction});
    const KnowledgeBase base = app->adaptiveCloneLearner().knowledgeBase();
    ASSERT_EQ(base.entries.size(), 2u);
    EXPECT_EQ(base.entries[0].text, instruction);
    EXPECT_EQ(base.entries[0].source, LearningSource::hotkeyInput);
    EXPECT_EQ(base.entries[1].text, "a dictated note for later");
    EXPECT_EQ(base.entries[1].source, LearningSource::voiceDictation);
}

TEST_F(LearnerWiringTest, StartUpUpdatesALearnerWithAFullIntervalPending) {
    Json pending = Json::array();
    for (int i = 1; i <= 40; ++i) pending.push_back("stored sample " + std::to_string(i));
    dir.write("data/Corvanta/adaptive_prompt_state.json", dumpCompact(Json{{"pendingInputs", pending}}));
    build();
    ASSERT_TRUE(runUntil([&] { return app->adaptivePromptLearner().state().pendingInputs.empty(); }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].body.find("Input 40: stored sample 40"), std::string::npos);
    ASSERT_TRUE(runUntil([&] { return app->storageManager().settings().adaptiveSystemPrompt == "Here is the answer."; }));
}

}  // namespace
}  // namespace corvanta::testing
