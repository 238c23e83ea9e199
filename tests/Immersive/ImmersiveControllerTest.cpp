#include <unistd.h>

#include "Foundation/WorkerRegistry.h"
#include "ImmersiveFixture.h"

#include "Cowork/CoworkShared.h"
#include "Immersive/ImmersiveTurns.h"
#include "Localization/UIText.h"

namespace corvanta::testing {
namespace {

using ImmersiveControllerTest = ImmersiveFixture;

std::string pngBytes(int width, int height) {
    return encodePng(FakeScreenCapture::testImage(width, height)).value();
}

TEST_F(ImmersiveControllerTest, FirstShowPlacesBottomRightAndLaterShowsKeepThePosition) {
    screenArea = QRect(100, 50, 1600, 900);
    controller->showImmersivePanel();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->position, QPoint(100 + 1600 - 520 - 20, 50 + 900 - 320 - 20));
    EXPECT_EQ(window->moves, 1);

    model().errorText.set(std::string("old"));
    controller->showImmersivePanel();  // already shown: refreshed, not moved
    controller->hideImmersivePanel();
    EXPECT_FALSE(window->visible);
    controller->toggleImmersivePanel();
    EXPECT_TRUE(controller->isActive());
    EXPECT_EQ(window->moves, 1);
    EXPECT_EQ(window->fronts, 3);
    EXPECT_FALSE(model().errorText.value());
}

TEST_F(ImmersiveControllerTest, WithoutAScreenTheFirstShowNeverPlacesThePanel) {
    screenArea = std::nullopt;
    controller->showImmersivePanel();
    screenArea = QRect(0, 0, 800, 600);
    controller->hideImmersivePanel();
    controller->showImmersivePanel();
    EXPECT_EQ(window->moves, 0);
    EXPECT_TRUE(controller->hasPositionedWindow());
}

TEST_F(ImmersiveControllerTest, PanelControlSubscribersFollowShowAndHide) {
    std::vector<bool> seen;
    Subscription subscription = controller->subscribeActive([&](bool active) { seen.push_back(active); });
    controller->showImmersivePanel();
    controller->hideImmersivePanel();
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

TEST_F(ImmersiveControllerTest, LanguageFollowsTheSettingsAtEveryEntryPoint) {
    storage->updateSettings([](AppSettings& s) { s.appLanguage = "zh-Hant"; });
    EXPECT_TRUE(model().isEnglish.value());  // not refreshed until used
    send("   ");
    EXPECT_FALSE(model().isEnglish.value());
    storage->updateSettings([](AppSettings& s) { s.appLanguage = "ja"; });
    controller->showImmersivePanel();
    EXPECT_TRUE(model().isEnglish.value());
}

TEST_F(ImmersiveControllerTest, BlankDraftDoesNothingAndABusyPanelRefusesWithTheDraftKept) {
    send(" \n ");
    EXPECT_TRUE(model().messages.value().empty());
    EXPECT_FALSE(model().errorText.value());

    state->hold = true;
    send("first");
    waitForCalls(1);
    send("second");
    EXPECT_EQ(model().inputText.value(), "second");
    EXPECT_EQ(model().errorText.value(), std::optional<std::string>("Please wait for the reply."));
    EXPECT_EQ(model().messages.value().size(), 1u);
    state->hold = false;
    settle();
    ASSERT_EQ(model().messages.value().size(), 2u);
    EXPECT_EQ(model().messages.value()[1].displayText, "Hello back");
}

TEST_F(ImmersiveControllerTest, ChatRequestCarriesTranscriptRequestTextPersonaAndSearch) {
    storage->updateSettings([](AppSettings& s) {
        s.cloneLanguageStyle = "  terse ";
        s.cloneSystemPrompt = " ";
        s.adaptiveSystemPrompt = "voice";
        s.maxHistoryEntries = 7;
        s.enableImagePromptEnhancement = true;
    });
    model().webSearchEnabled.set(true);
    send("  What is this?  ");
    EXPECT_EQ(model().inputText.value(), "");
    EXPECT_TRUE(model().isProcessing.value());
    settle();

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    const GenerationRequest& request = sent[0];
    EXPECT_EQ(request.input, "User: What is this?\n\nReply to the user's last message with context.");
    EXPECT_EQ(request.intentText, std::optional<std::string>("What is this?"));
    EXPECT_EQ(request.userStyle, std::optional<std::string>("short and friendly"));
    EXPECT_EQ(request.languageStyle, std::optional<std::string>("terse"));
    EXPECT_FALSE(request.cloneSystemPrompt);
    EXPECT_EQ(request.userVoice, std::optional<std::string>("voice"));
    EXPECT_EQ(request.searchResults, std::optional<std::string>("search results"));
    EXPECT_TRUE(request.enhanceImagePrompt);
    EXPECT_FALSE(request.fullPrompt);
    ASSERT_TRUE(request.context);
    EXPECT_EQ(request.context->inputBuffer, request.input);
    EXPECT_FALSE(request.context->isUserProvidedImage);
    EXPECT_EQ(styleLimits, std::vector<int>{7});
    ASSERT_EQ(state->searches.size(), 1u);
    EXPECT_EQ(state->searches[0], (std::pair<std::string, int>("What is this?", 5)));
    EXPECT_FALSE(model().isProcessing.value());
    EXPECT_FALSE(model().errorText.value());
}

TEST_F(ImmersiveControllerTest, ImageTurnWithoutTextSearchesWithTheShortPromptAndMarksTheImageAsTheUsers) {
    model().webSearchEnabled.set(true);
    model().pendingAttachment.set(ImmersiveAttachment{std::string("jpeg"), std::string("a.png"), std::nullopt});
    controller->sendImmersiveInput();
    settle();
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].intentText, std::optional<std::string>("Please analyze the attachment."));
    EXPECT_EQ(state->searches.at(0).first, "Please analyze the attachment.");
    EXPECT_EQ(sent[0].context->screenshotData, std::optional<std::string>("jpeg"));
    EXPECT_TRUE(sent[0].context->isUserProvidedImage);
    EXPECT_EQ(model().messages.value()[0].displayText, "Image");
    EXPECT_FALSE(model().pendingAttachment.value());
}

TEST_F(ImmersiveControllerTest, ContextIsTheLastExternalApplicationNeverOurOwnWindow) {
    frontmost->setApplication(ApplicationInfo{"Zenity", "Zenity", 4242});
    frontmost->setWindowTitle("Question — Zenity");
    controller->showImmersivePanel();  // the hotkey shows the panel while zenity is in front
    // The user clicks into the field: our own window becomes frontmost.
    frontmost->setApplication(ApplicationInfo{"corvanta", "Corvanta", static_cast<std::int64_t>(::getpid())});
    frontmost->setWindowTitle("Mini Window");
    auto field = std::make_shared<FakeAccessibleElement>();
    field->setSelectedTextOverride("our own draft");
    accessibility->setFocusedElement(field);
    send("hi");
    settle();
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].context->appBundleID, std::optional<std::string>("Zenity"));
    EXPECT_EQ(sent[0].context->windowTitle, std::optional<std::string>("Question — Zenity"));
    EXPECT_FALSE(sent[0].context->selection);  // cannot be told: absent, never our field's text
}

TEST_F(ImmersiveControllerTest, RepliesFallBackWhenTheModelGivesNoText) {
    struct Case {
        GenerationResult reply;
        bool english;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{.text = "  \n", .imageData = std::nullopt, .decisionObject = std::nullopt}, true, "No response."},
        {{.text = std::nullopt, .imageData = std::string("png"), .decisionObject = std::nullopt}, true, "Generated an image."},
        {{.text = " ", .imageData = std::nullopt, .decisionObject = std::nullopt}, false, "暂无回复。"},
        {{.text = "\n answer \n", .imageData = std::nullopt, .decisionObject = std::nullopt}, true, "answer"},
    };
    for (const Case& c : cases) {
        storage->updateSettings([&](AppSettings& s) { s.appLanguage = c.english ? "en" : "zh"; });
        setReply(c.reply);
        send("q");
        settle();
        const ImmersiveChatMessage& last = model().messages.value().back();
        EXPECT_EQ(last.role, ImmersiveChatRole::assistant);
        EXPECT_EQ(last.displayText, c.shown);
        EXPECT_EQ(last.contextText, c.shown);
        EXPECT_EQ(last.imageData ? std::optional(*last.imageData) : std::nullopt, c.reply.imageData);
    }
}

TEST_F(ImmersiveControllerTest, FailuresBecomeOneStatusLineAndTheUserMessageStays) {
    storage->updateSettings([](AppSettings& s) { s.enableAI = false; });
    send("one");
    settle();
    EXPECT_EQ(model().errorText.value(), std::optional<std::string>("AI is disabled."));
    EXPECT_EQ(model().messages.value().size(), 1u);
    EXPECT_TRUE(requests().empty());

    storage->updateSettings([](AppSettings& s) { s.enableAI = true; });
    state->generateError = "Model unavailable";
    send("two");
    settle();
    EXPECT_EQ(model().errorText.value(), std::optional<std::string>("Model unavailable"));
    EXPECT_EQ(model().messages.value().size(), 2u);
    EXPECT_FALSE(model().isProcessing.value());
}

TEST_F(ImmersiveControllerTest, VodiroTurnSendsTheTranscriptAndAttachmentAndAddsTheReport) {
    TempDir output;
    state->coworkResult.message = "Done: report.docx";
    state->coworkResult.outputDirectory = "  " + output.path().string() + " ";
    state->coworkResult.workspaceDirectory = "/work/space";
    state->coworkResult.imageData = "img";
    state->coworkResult.imagePath = "/work/space/out/chart.png";
    model().coworkEnabled.set(true);
    model().webSearchEnabled.set(true);
    model().pendingAttachment.set(ImmersiveAttachment{std::nullopt, std::string("notes.txt"), std::string("body")});
    storage->updateSettings([](AppSettings& s) { s.coworkWorkspacePath = "/work/space"; });
    send("Summarise");
    settle();

    const auto sentRuns = runs();
    ASSERT_EQ(sentRuns.size(), 1u);
    // The run works from the settings read on the loop, not from the store on its worker.
    ASSERT_TRUE(sentRuns[0].settings);
    EXPECT_EQ(sentRuns[0].settings->coworkWorkspacePath, "/work/space");
    EXPECT_TRUE(sentRuns[0].task.starts_with("User: Summarise\n\n[File: notes.txt]\nbody\n[End of file]\n\nAct as a Vodiro agent"));
    EXPECT_EQ(sentRuns[0].attachmentName, std::optional<std::string>("notes.txt"));
    EXPECT_EQ(sentRuns[0].attachmentText, std::optional<std::string>("body"));
    EXPECT_TRUE(sentRuns[0].webSearchEnabled);
    EXPECT_TRUE(requests().empty());

    const ImmersiveChatMessage& reply = model().messages.value().back();
    EXPECT_EQ(reply.displayText, "Done: report.docx");
    EXPECT_EQ(reply.fileName, std::optional<std::string>("chart.png"));
    EXPECT_EQ(reply.coworkReportPath, std::optional<std::string>((output.path() / "cowork_report.html").string()));
    EXPECT_EQ(reply.coworkWorkspacePath, std::optional<std::string>("/work/space"));

    // Without an output folder and without an image path: no report, no file name.
    state->coworkResult.outputDirectory = std::nullopt;
    state->coworkResult.imagePath = std::nullopt;
    send("again");
    settle();
    EXPECT_FALSE(model().messages.value().back().coworkReportPath);
    EXPECT_FALSE(model().messages.value().back().fileName);
}

TEST_F(ImmersiveControllerTest, VodiroFailureUsesTheWorkspaceNoticeOfTheInterfaceLanguage) {
    uitext::setCurrentLanguage(AppLanguage::ja);
    state->coworkError = std::make_exception_ptr(cowork::CoworkError(cowork::CoworkError::Kind::invalidWorkspace));
    model().coworkEnabled.set(true);
    send("task");
    settle();
    uitext::setCurrentLanguage(AppLanguage::en);
    ASSERT_TRUE(model().errorText.value());
    EXPECT_TRUE(model().errorText.value()->starts_with("シャドウのワークスペース"));
}

TEST_F(ImmersiveControllerTest, HidingMidRequestLeavesNoMessageAndNoErrorWhateverReturns) {
    for (bool vodiro : {false, true}) {
        state->hold = true;
        state->generateError = vodiro ? std::nullopt : std::optional<std::string>("late failure");
        model().coworkEnabled.set(vodiro);
        controller->showImmersivePanel();
        send("question");
        waitForCalls(vodiro ? 2 : 1);
        const std::size_t before = model().messages.value().size();
        controller->hideImmersivePanel();
        EXPECT_FALSE(model().isProcessing.value());
        state->hold = false;
        // The held call ends and hands its late result to the loop.
        EXPECT_TRUE(WorkerRegistry::shared().waitForAll(std::chrono::seconds(30)).empty());
        settle();
        EXPECT_EQ(model().messages.value().size(), before);
        EXPECT_FALSE(model().errorText.value());
    }
}

TEST_F(ImmersiveControllerTest, ScreenshotsAreSentAtOnceOrKeptByAutoSendAndBusy) {
    struct Case {
        bool autoSend;
        bool busy;
        bool sent;
        std::optional<std::string> status;
    };
    const std::vector<Case> cases = {
        {true, false, true, std::nullopt},
        {false, false, false, std::nullopt},
        {true, true, false, std::string("Screenshot added to draft while busy.")},
        {false, true, false, std::nullopt},
    };
    screens->setRegionImage(FakeScreenCapture::testImage(64, 48));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.autoSend) + "/" + std::to_string(c.busy));
        storage->updateSettings([&](AppSettings& s) { s.immersiveAutoSendScreenshot = c.autoSend; });
        model().pendingAttachment.set(std::nullopt);
        const std::size_t before = model().messages.value().size();
        if (c.busy) {
            state->hold = true;
            send("busy turn");
            waitForCalls(requests().size() + 1);
        }
        const std::size_t afterBusy = model().messages.value().size();
        controller->captureScreenshotToChat();
        ASSERT_TRUE(loop.runUntil([&] { return !controller->isAttaching(); }, std::chrono::seconds(20)));
        EXPECT_EQ(model().errorText.value(), c.status);
        EXPECT_TRUE(pasteboard->readImage());
        if (c.sent) {
            // The turn is sent at once; its answer may already have arrived after it.
            ASSERT_GE(model().messages.value().size(), afterBusy + 1);
            EXPECT_EQ(model().messages.value().at(afterBusy).displayText, "Screenshot");
            EXPECT_FALSE(model().pendingAttachment.value());
        } else {
            EXPECT_EQ(model().messages.value().size(), afterBusy);
            ASSERT_TRUE(model().pendingAttachment.value());
            EXPECT_EQ(model().pendingAttachment.value()->fileName, std::optional<std::string>("Screenshot"));
        }
        state->hold = false;
        settle();
        EXPECT_GE(model().messages.value().size(), before);
    }
    // A screenshot sent at once asks with the short screenshot prompt.
    EXPECT_EQ(requests().at(0).intentText, std::optional<std::string>("Please analyze the screenshot."));
    EXPECT_FALSE(requests().at(0).context->isUserProvidedImage);
}

TEST_F(ImmersiveControllerTest, ScreenshotFailuresShowTheirText) {
    permission->granted = false;
    controller->captureScreenshotToChat();
    settle();
    EXPECT_EQ(model().errorText.value(), std::optional<std::string>("Screen recording permission is required."));
    EXPECT_EQ(screens->regionCaptures(), 0);

    permission->granted = true;
    controller->captureScreenshotToChat();  // the user cancels: no region
    settle();
    EXPECT_EQ(model().errorText.value(), std::optional<std::string>("No screenshot captured."));

    screens->setRegionFailure("Region capture is not available");
    controller->captureScreenshotToChat();
    settle();
    EXPECT_EQ(model().errorText.value(), std::optional<std::string>("Region capture is not available"));
    EXPECT_FALSE(model().pendingAttachment.value());
}

TEST_F(ImmersiveControllerTest, PastedImageJoinsTheDraftAndSaysSoWhileBusy) {
    const std::string small = pngBytes(20, 10);
    controller->attachPastedImage(small);
    ASSERT_TRUE(model().pendingAttachment.value());
    EXPECT_EQ(model().pendingAttachment.value()->imageData, std::optional<std::string>(small));  // fits: unchanged
    EXPECT_EQ(model().pendingAttachment.value()->fileName, std::optional<std::string>("Clipboard Image"));

    state->hold = true;
    send("busy");
    waitForCalls(1);
    controller->attachPastedImage(pngBytes(3000, 2000));
    EXPECT_EQ(model().errorText.value(), std::optional<std::string>("Image added to draft while busy."));
    const auto size = imagePixelSize(*model().pendingAttachment.value()->imageData);
    ASSERT_TRUE(size);
    EXPECT_EQ(std::max(size->width(), size->height()), 1280);
    state->hold = false;
    settle();
    controller->removeAttachment();
    EXPECT_FALSE(model().pendingAttachment.value());
}

}  // namespace
}  // namespace corvanta::testing
