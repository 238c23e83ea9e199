#include "TextSelection/ToolboxFixture.h"

namespace corvanta::testing {
namespace {

using Preset = TextSelectionPresetAction;

class RunnerTest : public ToolboxFixture {
protected:
    void showSelection(const std::string& text) {
        capture->text = text;
        capture->context.appBundleID = "gedit";
        start();
        loop.advance(600ms);
        ASSERT_EQ(controller->currentSelectionText(), text);
    }
    TextSelectionToolboxItem tool(std::string prompt, bool profile) {
        return {"dddddddd-0000-0000-0000-000000000000", "Tool", "", std::move(prompt), {}, profile};
    }
};

TEST_F(RunnerTest, SendsTheRequestOfEachActionWithThePersonaSettings) {
    setSettings([](AppSettings& s) {
        s.cloneLanguageStyle = "  terse ";
        s.cloneSystemPrompt = "You are Ann.";
        s.adaptiveSystemPrompt = " likes lists ";
        s.enableImagePromptEnhancement = true;
    });
    showSelection("the words");
    const int contexts = capture->contextCaptures;

    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(10ms);
    panel->press(TextSelectionAction::custom(tool("Shorten: {text}", false)));
    loop.advance(10ms);
    panel->press(TextSelectionAction::custom(tool("Be formal.", true)));
    loop.advance(10ms);
    ASSERT_EQ(generator->requests.size(), 3u);

    const GenerationRequest& preset = generator->requests[0];
    EXPECT_EQ(preset.input, "Explain the selected text clearly and briefly.");
    EXPECT_FALSE(preset.basePrompt);
    EXPECT_EQ(preset.languageStyle, "terse");
    EXPECT_EQ(preset.cloneSystemPrompt, "You are Ann.");
    EXPECT_EQ(preset.userVoice, "likes lists");
    EXPECT_TRUE(preset.enhanceImagePrompt);
    EXPECT_FALSE(preset.fullPrompt);
    EXPECT_FALSE(preset.intentText);
    EXPECT_FALSE(preset.imageSize);
    ASSERT_TRUE(preset.context);
    EXPECT_EQ(preset.context->selection, "the words");
    EXPECT_EQ(preset.context->inputBuffer, preset.input);
    EXPECT_EQ(preset.context->appBundleID, "gedit");

    const GenerationRequest& filled = generator->requests[1];
    EXPECT_EQ(filled.input, "Shorten: the words");
    EXPECT_FALSE(filled.languageStyle);
    EXPECT_FALSE(filled.cloneSystemPrompt);
    EXPECT_EQ(filled.userVoice, "likes lists");

    const GenerationRequest& instructed = generator->requests[2];
    EXPECT_EQ(instructed.input, "the words");
    EXPECT_EQ(instructed.basePrompt, "Be formal.");
    EXPECT_EQ(instructed.languageStyle, "terse");
    // The context stored with the shown selection served every run.
    EXPECT_EQ(capture->contextCaptures, contexts);
    EXPECT_EQ(model.responseText.value(), "Answer 3");
    EXPECT_EQ(model.lastActionLabel.value(), "Tool");
}

TEST_F(RunnerTest, AutoCopyLeavesANonEmptyAnswerOnTheClipboard) {
    setSettings([](AppSettings& s) { s.textSelectionAutoCopyEnabled = true; });
    showSelection("copy me");
    pasteboard->writeString("before");
    generator->respond = [](const GenerationRequest&, std::size_t call) {
        return GenerationResult{call == 0 ? std::optional<std::string>("An answer") : std::optional<std::string>(""),
                                std::nullopt, std::nullopt};
    };
    panel->press(TextSelectionAction::preset(Preset::rewrite));
    loop.advance(10ms);
    EXPECT_EQ(pasteboard->readString(), "An answer");
    EXPECT_EQ(model.clipboardNotice.value(), "Response copied to clipboard.");

    pasteboard->clearContents();
    pasteboard->writeString("kept");
    panel->press(TextSelectionAction::preset(Preset::rewrite));
    loop.advance(10ms);
    EXPECT_EQ(pasteboard->readString(), "kept");
    EXPECT_FALSE(model.clipboardNotice.value());
}

TEST_F(RunnerTest, TheImageActionCopiesItsImageOrSaysThereIsNone) {
    struct Case {
        const char* name;
        GenerationResult result;
        bool writeFails;
        std::string shown;
        std::size_t written;
    };
    const std::vector<Case> cases = {
        {"image", {std::nullopt, std::string("PNGDATA"), std::nullopt}, false, "Image copied to clipboard.", 1},
        {"image the writer refuses", {std::nullopt, std::string("BAD"), std::nullopt}, true,
         "Image copied to clipboard.", 0},
        {"neither image nor text", {std::nullopt, std::nullopt, std::nullopt}, false, "No image generated.", 0},
        {"text without image", {std::string("a description"), std::nullopt, std::nullopt}, false, "a description", 0},
    };
    showSelection("a red kite");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture->imagesWritten.clear();
        capture->imageWriteFails = c.writeFails;
        generator->respond = [&](const GenerationRequest&, std::size_t) { return c.result; };
        panel->press(TextSelectionAction::preset(Preset::image));
        loop.advance(10ms);
        EXPECT_EQ(model.responseText.value(), c.shown);
        EXPECT_EQ(capture->imagesWritten.size(), c.written);
        EXPECT_FALSE(model.isProcessing.value());
    }
}

TEST_F(RunnerTest, ASecondTapDiscardsTheFirstAnswerAndOnlyItsOwnRunClearsTheTask) {
    showSelection("tap twice");
    generator->delay = 1s;
    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(300ms);
    panel->press(TextSelectionAction::preset(Preset::rewrite));
    loop.advance(100ms);
    // The first run has ended (cancelled); the field still holds the second.
    EXPECT_TRUE(controller->hasProcessingTask());
    EXPECT_TRUE(model.isProcessing.value());
    loop.advance(2s);
    EXPECT_EQ(model.responseText.value(), "Answer 2");
    EXPECT_EQ(model.lastActionLabel.value(), "Rewrite");
    EXPECT_FALSE(controller->hasProcessingTask());
}

TEST_F(RunnerTest, ABlankSelectionRunsNothingAndLeavesARunningActionAlone) {
    showSelection("first");
    model.selection.set(" \n\t ");
    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(10ms);
    EXPECT_FALSE(controller->isPinnedUntilDismiss());
    EXPECT_FALSE(controller->hasProcessingTask());
    EXPECT_TRUE(generator->requests.empty());

    model.selection.set("first");
    generator->delay = 1s;
    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(100ms);
    model.selection.set("  ");
    panel->press(TextSelectionAction::preset(Preset::rewrite));
    loop.advance(2s);
    EXPECT_EQ(generator->requests.size(), 1u);
    EXPECT_EQ(model.responseText.value(), "Answer 1") << "the running action was not cancelled";
    EXPECT_EQ(model.lastActionLabel.value(), "Explain");
}

TEST_F(RunnerTest, CloseHidesAndForgetsTheSelectionEvenWhileAnActionRuns) {
    showSelection("close me");
    generator->delay = 1s;
    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(100ms);
    ASSERT_TRUE(model.isProcessing.value());
    ASSERT_TRUE(controller->isPinnedUntilDismiss());
    model.isPointerInside.set(true);
    capture->text = std::nullopt;  // the user's selection is gone too: nothing shows it again
    panel->pressClose();
    EXPECT_FALSE(panel->visible());
    EXPECT_FALSE(controller->isPinnedUntilDismiss());
    EXPECT_FALSE(controller->currentSelectionText());
    EXPECT_FALSE(model.isPointerInside.value());

    // The run goes on: its answer lands in the model without bringing the panel back.
    EXPECT_TRUE(controller->hasProcessingTask());
    loop.advance(2s);
    EXPECT_EQ(model.responseText.value(), "Answer 1");
    EXPECT_FALSE(model.isProcessing.value());
    EXPECT_FALSE(panel->visible());
}

TEST_F(RunnerTest, StoppingMidRunLeavesTheModelAsItWas) {
    showSelection("stop me");
    generator->delay = 1s;
    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(100ms);
    ASSERT_TRUE(model.isProcessing.value());
    controller->stopTextSelection();
    loop.advance(2s);
    EXPECT_EQ(model.responseText.value(), "");
    EXPECT_FALSE(model.errorText.value());
    EXPECT_FALSE(controller->hasProcessingTask());
    EXPECT_FALSE(panel->visible());
}

TEST_F(RunnerTest, ErrorsAndTheAISwitchShowInline) {
    showSelection("fail me");
    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(10ms);
    ASSERT_EQ(model.lastActionLabel.value(), "Explain");

    setSettings([](AppSettings& s) { s.enableAI = false; });
    panel->press(TextSelectionAction::preset(Preset::rewrite));
    loop.advance(10ms);
    EXPECT_EQ(model.errorText.value(), "AI is disabled.");
    EXPECT_EQ(model.lastActionLabel.value(), "Explain");
    EXPECT_EQ(generator->requests.size(), 1u);

    setSettings([](AppSettings& s) {
        s.enableAI = true;
        s.textSelectionAutoDismissEnabled = true;
    });
    generator->respond = [](const GenerationRequest&, std::size_t) -> GenerationResult {
        throw std::runtime_error("Provider unavailable");
    };
    panel->press(TextSelectionAction::preset(Preset::reply));
    loop.advance(10ms);
    EXPECT_EQ(model.errorText.value(), "Provider unavailable");
    EXPECT_FALSE(model.isProcessing.value());
    EXPECT_FALSE(controller->isPinnedUntilDismiss());
}

TEST_F(RunnerTest, AnAnswerSizesThePanelFullyAndKeepsItsOrigin) {
    showSelection("grow");
    panel->measure(QSizeF(250.2, 90.1));
    EXPECT_EQ(panel->size(), QSizeF(251, 91));
    const QPointF origin = panel->origin();
    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(10ms);
    panel->measure(QSizeF(400, 80));
    EXPECT_EQ(panel->size(), QSizeF(320, 210));
    EXPECT_EQ(panel->origin(), origin);
    // Blank selections run nothing.
    model.selection.set("  ");
    panel->press(TextSelectionAction::preset(Preset::explain));
    loop.advance(10ms);
    EXPECT_EQ(generator->requests.size(), 1u);
}

}  // namespace
}  // namespace corvanta::testing
