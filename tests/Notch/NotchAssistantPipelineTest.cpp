#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/Gate.h"
#include "Cowork/CoworkShared.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/Text.h"
#include "Foundation/WorkerRegistry.h"
#include "Localization/UIText.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/NotchAssistantPipeline.h"
#include "Notch/NotchAssistantPrompts.h"
#include "Notch/NotchIslandModel.h"
#include "Notch/NotchPaths.h"
#include "Notes/NotesManager.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PromptOptimizers.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

std::string pngOf(int width, int height, QColor colour = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

using testing::Gate;

// The services, recording every request they receive.
struct Recorder {
    std::mutex mutex;
    std::vector<GenerationRequest> generations;
    std::vector<std::pair<std::string, int>> searches;
    std::vector<cowork::CoworkRunRequest> runs;
    std::vector<std::string> imagePrompts;
    std::atomic<int> finished{0};

    GenerationResult reply{.text = "Hello there", .imageData = std::nullopt, .decisionObject = std::nullopt};
    std::optional<std::string> searchResult = "result list";
    std::optional<cowork::CoworkResult> runResult;
    std::string image = pngOf(1600, 900);
    std::shared_ptr<Gate> gate;
    bool fail = false;
};

class NotchPipelineTest : public ::testing::Test {
protected:
    // No worker a test started outlives it: a held call is let go and waited for.
    ~NotchPipelineTest() override {
        pipeline->terminate();
        if (recorder->gate) recorder->gate->open();
        EXPECT_EQ(WorkerRegistry::shared().waitForAll(30s), std::vector<std::string>{});
    }

    NotchPipelineTest() {
        uitext::setCurrentLanguage(AppLanguage::en);
        storage->updateSettings([](AppSettings& settings) {
            settings.followSystemLanguage = false;
            settings.appLanguage = "en";
            settings.enableAI = true;
            settings.enableLocalLearning = false;
            settings.enableImagePromptEnhancement = false;
        });
        EXPECT_TRUE(loop.runUntil([&] { return model.hasLoaded(); }, 5s));
        makePipeline();
    }

    void makePipeline() {
        auto rec = recorder;
        NotchAssistantServices services;
        services.generate = [rec](const GenerationRequest& request, std::stop_token) {
            {
                std::lock_guard lock(rec->mutex);
                rec->generations.push_back(request);
            }
            if (rec->gate) rec->gate->wait();
            ++rec->finished;
            if (rec->fail) throw ProcessingError::generationFailed("the model is down");
            return rec->reply;
        };
        services.searchWeb = [rec](const std::string& query, int limit, std::stop_token) {
            std::lock_guard lock(rec->mutex);
            rec->searches.emplace_back(query, limit);
            return rec->searchResult;
        };
        services.runCowork = [rec](const cowork::CoworkRunRequest& request, std::stop_token) {
            {
                std::lock_guard lock(rec->mutex);
                rec->runs.push_back(request);
            }
            if (rec->gate) rec->gate->wait();
            ++rec->finished;
            if (rec->fail || !rec->runResult) throw std::runtime_error("the workspace is gone");
            return *rec->runResult;
        };
        services.optimizeImagePrompt = [](const std::string& request, std::stop_token) {
            return "optimised " + request;
        };
        services.generateImage = [rec](const std::string& prompt, std::stop_token) {
            if (rec->gate) rec->gate->wait();
            ++rec->finished;
            std::lock_guard lock(rec->mutex);
            rec->imagePrompts.push_back(prompt);
            if (rec->fail) throw std::runtime_error("no picture today");
            return rec->image;
        };
        services.textImageReply = [](const std::string&, std::stop_token) -> std::optional<std::string> {
            return std::nullopt;
        };
        services.describeError = [](const std::exception& error) { return std::string("described: ") + error.what(); };
        pipeline = std::make_unique<NotchAssistantPipeline>(loop, model, island, storage, &notes, std::move(services));
    }

    void send(const std::string& text, SharedBytes image = nullptr) {
        model.inputText.set(text);
        model.pendingImageData.set(std::move(image));
        pipeline->send();
    }
    bool finish() {
        const auto id = model.activeConversationID.value().value_or("");
        return loop.runUntil([&] { return !model.processingFlag(id); }, 5s);
    }
    // Runs the loop until the held service call has begun. The call posts nothing to the loop when
    // it begins, so the loop is polled in short slices rather than waited on for the whole timeout.
    bool started() {
        for (int slice = 0; slice < 1000; ++slice) {
            if (loop.runUntil([&] { return recorder->gate->entered(); }, 5ms)) return true;
        }
        return false;
    }
    std::vector<NotchAssistantMessage> messages() { return model.messages(); }
    // Sends `text` with its service call held, terminates the pipeline during the call, then lets
    // the call end; returns the conversations as they were at termination.
    auto terminateDuringTheCall(const std::string& text) {
        recorder->gate = std::make_shared<Gate>();
        send(text);
        EXPECT_TRUE(started());
        auto before = model.conversations.value();
        pipeline->terminate();
        recorder->gate->open();
        // The worker hands its late result to the loop before it ends: run what it posted.
        EXPECT_TRUE(WorkerRegistry::shared().waitForAll(30s).empty());
        EXPECT_EQ(recorder->finished.load(), 1);
        loop.runUntilIdle();
        return before;
    }

    TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, nullptr, nullptr});
    NotchAssistantModel model{dir.path() / "support", loop};
    NotesManager notes{dir.path() / "notes", 200, 500, loop};
    NotchIslandModel island;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<NotchAssistantPipeline> pipeline;
};

// ---- Guards ----------------------------------------------------------------------------------

TEST_F(NotchPipelineTest, EmptyInputOrARunningConversationLeavesTheInputAlone) {
    send("   \n ");
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(model.inputText.value(), "   \n ");

    recorder->gate = std::make_shared<Gate>();
    send("first");
    ASSERT_TRUE(started());
    auto image = makeSharedBytes("img");
    send("second", image);
    EXPECT_EQ(model.inputText.value(), "second") << "a running conversation keeps the input";
    EXPECT_EQ(model.pendingImageData.value(), image);
    EXPECT_EQ(messages().size(), 1u);
    recorder->gate->open();
    ASSERT_TRUE(finish());
}

TEST_F(NotchPipelineTest, TheSameSendWithinItsWindowIsIgnoredAndAcceptedAfterIt) {
    send("hello");
    ASSERT_TRUE(finish());
    ASSERT_EQ(messages().size(), 2u);

    loop.advance(399ms);
    send("hello");
    EXPECT_EQ(messages().size(), 2u) << "a repeat inside 0.4 s";
    EXPECT_EQ(model.inputText.value(), "hello");

    send("hello", makeSharedBytes("x"));
    EXPECT_EQ(messages().size(), 3u) << "another picture is no repeat";
    ASSERT_TRUE(finish());

    loop.advance(400ms);
    send("hello", makeSharedBytes("x"));
    EXPECT_EQ(messages().size(), 5u) << "accepted once the window has passed";
    ASSERT_TRUE(finish());
}

TEST_F(NotchPipelineTest, WithAIOffTheUserMessageStaysAndTheErrorShows) {
    storage->updateSettings([](AppSettings& settings) { settings.enableAI = false; });
    send("hello");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].displayText, "hello");
    EXPECT_EQ(model.errorText.value(), "AI is disabled.");
    EXPECT_FALSE(model.isProcessing.value());
    EXPECT_EQ(model.inputText.value(), "");
    EXPECT_TRUE(recorder->generations.empty());

    send("change the background to a starry night");
    EXPECT_EQ(model.errorText.value(), "AI is disabled.");
    EXPECT_TRUE(recorder->imagePrompts.empty());
}

// ---- Messages and prompts ---------------------------------------------------------------------

TEST(NotchPromptsTest, UserMessageAndRequestTextFollowTextAndPicture) {
    struct Case {
        std::string text;
        bool image;
        bool english;
        std::string display, context, request;
    } cases[] = {
        {"hi", false, true, "hi", "hi", "hi"},
        {"hi", true, true, "hi", "hi\n\n[Image attached]", "hi"},
        {"", true, true, "Image", "Please analyze the image.\n\n[Image attached]", "Analyze the image."},
        {"你好", true, false, "你好", "你好\n\n[已附图片]", "你好"},
        {"", true, false, "图片", "请分析图片。\n\n[已附图片]", "请分析图片。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + (c.image ? " +image" : ""));
        SharedBytes image = c.image ? makeSharedBytes("bytes") : nullptr;
        auto message = makeNotchUserMessage(c.text, image, c.english);
        EXPECT_EQ(message.role, NotchAssistantRole::user);
        EXPECT_EQ(message.displayText, c.display);
        EXPECT_EQ(message.contextText, c.context);
        EXPECT_EQ(message.imageData, image);
        EXPECT_EQ(notchRequestText(c.text, image, c.english), c.request);
    }
}

TEST(NotchPromptsTest, TheTranscriptHoldsTheLastEightMessagesWithTheirLabels) {
    std::vector<NotchAssistantMessage> list;
    for (int i = 0; i < 20; ++i) {
        NotchAssistantMessage message;
        message.role = i % 2 == 0 ? NotchAssistantRole::user : NotchAssistantRole::assistant;
        message.contextText = i == 13 ? "  \n" : "  m" + std::to_string(i) + " ";
        list.push_back(message);
    }
    const std::string chat = makeNotchChatPrompt(list, std::nullopt, true);
    EXPECT_EQ(chat,
              "User: m12\nAssistant:\nUser: m14\nAssistant: m15\nUser: m16\nAssistant: m17\nUser: m18\n"
              "Assistant: m19\n\nReply to the user's last message with context.");
    const std::string task = makeNotchShadowTask({list[0]}, std::string("NOTES"), false);
    EXPECT_EQ(task.substr(0, 19), "NOTES\n\n用户: m0\n\n");
    EXPECT_NE(task.find("剪影智能体"), std::string::npos);
    EXPECT_EQ(makeNotchChatPrompt({}, std::nullopt, false), "请结合上下文回复用户的最新消息。");
}

TEST(NotchPromptsTest, TheNotesBlockFoldsCutsAndNamesItsSources) {
    NoteEntry blank;
    blank.content = "   ";
    NoteEntry shortNote;
    shortNote.content = "buy\tmilk\n\nand   bread";
    NoteEntry longNote;
    // 170 characters of two code points each, so a cut by bytes would split them.
    for (int i = 0; i < 170; ++i) longNote.content += "é";
    longNote.content += "\nend";

    auto block = notchNotesBlock({blank, shortNote, longNote}, {}, true);
    ASSERT_TRUE(block);
    std::string cut;
    for (int i = 0; i < 160; ++i) cut += "é";
    EXPECT_EQ(*block, "User notes knowledge base (local):\n- buy milk and bread\n- " + cut +
                          "...\n\nTreat the notes as a private knowledge base. Extract relevant facts. If missing, "
                          "say so.");

    NoteEntry apple;
    apple.content = "from apple";
    block = notchNotesBlock({shortNote}, {apple}, false);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->substr(0, block->find('\n')), "用户笔记知识库（本地 + Apple Notes）:");
    EXPECT_NE(block->find("- from apple\n\n把笔记当作私人知识库"), std::string::npos);
    EXPECT_FALSE(notchNotesBlock({blank}, {}, true));
}

TEST_F(NotchPipelineTest, TheChatRequestCarriesNotesSearchAndTheSettings) {
    notes.addNote("the door code is 4711");
    storage->updateSettings([](AppSettings& settings) {
        settings.cloneLanguageStyle = "  terse ";
        settings.cloneSystemPrompt = " ";
        settings.adaptiveSystemPrompt = "voice";
        settings.enableImagePromptEnhancement = true;
    });
    model.notesEnabled.set(true);
    model.webSearchEnabled.set(true);
    send("what is the door code?");
    ASSERT_TRUE(finish());

    ASSERT_EQ(recorder->generations.size(), 1u);
    const auto& request = recorder->generations[0];
    EXPECT_EQ(request.input,
              "User notes knowledge base (local):\n- the door code is 4711\n\nTreat the notes as a private knowledge "
              "base. Extract relevant facts. If missing, say so.\n\nUser: what is the door code?\n\nReply to the "
              "user's last message with context.");
    EXPECT_EQ(request.languageStyle, "terse");
    EXPECT_FALSE(request.cloneSystemPrompt);
    EXPECT_EQ(request.userVoice, "voice");
    EXPECT_FALSE(request.basePrompt);
    EXPECT_EQ(request.searchResults, "result list");
    EXPECT_TRUE(request.enhanceImagePrompt);
    EXPECT_FALSE(request.fullPrompt);
    EXPECT_EQ(request.intentText, "what is the door code?");
    EXPECT_FALSE(request.context);
    ASSERT_EQ(recorder->searches.size(), 1u);
    EXPECT_EQ(recorder->searches[0], std::make_pair(std::string("what is the door code?"), 5));

    model.notesEnabled.set(false);
    loop.advance(1s);
    send("and now?");
    ASSERT_TRUE(finish());
    EXPECT_EQ(recorder->generations.back().input.substr(0, 5), "User:") << "notes off: no block";
}

TEST_F(NotchPipelineTest, APictureAloneIsSearchedAndSentAsTheUsersScreenshot) {
    model.webSearchEnabled.set(true);
    recorder->searchResult = std::nullopt;
    send("", makeSharedBytes("picture"));
    ASSERT_TRUE(finish());
    ASSERT_EQ(recorder->searches.size(), 1u);
    EXPECT_EQ(recorder->searches[0].first, "Analyze the image.");
    const auto& request = recorder->generations.at(0);
    EXPECT_FALSE(request.searchResults);
    ASSERT_TRUE(request.context);
    EXPECT_EQ(request.context->inputBuffer, request.input);
    EXPECT_EQ(request.context->screenshotData, "picture");
    EXPECT_TRUE(request.context->isUserProvidedImage);
    EXPECT_EQ(request.intentText, "Analyze the image.");
}

TEST_F(NotchPipelineTest, RepliesFallBackWhenTheModelSaysNothing) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> image;
        std::string shown;
    } cases[] = {
        {"  fine  ", std::nullopt, "fine"},
        {" ", std::string("png"), "Generated an image."},
        {std::nullopt, std::nullopt, "No response."},
    };
    int round = 0;
    for (const auto& c : cases) {
        recorder->reply = GenerationResult{c.text, c.image, std::nullopt};
        loop.advance(1s);
        send("question " + std::to_string(round++));
        ASSERT_TRUE(finish());
        const auto last = messages().back();
        EXPECT_EQ(last.role, NotchAssistantRole::assistant);
        EXPECT_EQ(last.displayText, c.shown);
        EXPECT_EQ(last.imageData != nullptr, c.image.has_value());
        EXPECT_FALSE(model.errorText.value());
    }
}

TEST_F(NotchPipelineTest, AFailedGenerationShowsItsDescriptionAndAddsNoReply) {
    recorder->fail = true;
    send("hello");
    ASSERT_TRUE(finish());
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(model.errorText.value(), "described: Generation failed: the model is down");
    EXPECT_FALSE(model.isProcessing.value());
}

// ---- Vodiro -----------------------------------------------------------------------------------

TEST_F(NotchPipelineTest, TheVodiroPlaceholderIsReplacedInPlaceByTheResult) {
    model.coworkEnabled.set(true);
    model.webSearchEnabled.set(true);
    cowork::CoworkResult result;
    result.message = "done in full";
    result.summary = "done";
    result.steps = {{1, "write_file", "a.txt", "ok"}};
    result.recentFiles = {"/w/a.txt"};
    result.workspaceDirectory = "/w";
    result.outputDirectory = "/out";
    result.executionTime = 2.5;
    recorder->runResult = result;
    recorder->gate = std::make_shared<Gate>();
    send("tidy the folder");
    ASSERT_TRUE(started());

    auto list = messages();
    ASSERT_EQ(list.size(), 2u);
    const std::string placeholderID = list[1].id;
    EXPECT_EQ(list[1].displayText, "Shadowing...");
    EXPECT_EQ(list[1].coworkSummary, CoworkSummary{});
    // A later message in the same conversation must not move the reply from its place.
    NotchAssistantMessage later;
    later.id = "LATER";
    later.displayText = "later";
    model.appendMessage(later, *model.activeConversationID.value(), false);

    recorder->gate->open();
    ASSERT_TRUE(finish());
    list = messages();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].id, placeholderID);
    EXPECT_EQ(list[1].displayText, "done");
    EXPECT_EQ(list[1].contextText, "done in full");
    ASSERT_TRUE(list[1].coworkSummary);
    EXPECT_EQ(list[1].coworkSummary->recentFiles, result.recentFiles);
    EXPECT_EQ(list[1].coworkSummary->workspace, "/w");
    EXPECT_EQ(list[1].coworkSummary->outputDirectory, "/out");
    EXPECT_EQ(list[1].coworkSummary->executionTime, 2.5);
    EXPECT_EQ(list[2].id, "LATER");

    ASSERT_EQ(recorder->runs.size(), 1u);
    EXPECT_EQ(recorder->runs[0].task.substr(0, 22), "User: tidy the folder\n");
    EXPECT_TRUE(recorder->runs[0].webSearchEnabled);
    EXPECT_FALSE(recorder->runs[0].attachmentName);
    EXPECT_TRUE(recorder->searches.empty()) << "the agent searches by itself";
    EXPECT_TRUE(recorder->generations.empty());
}

TEST_F(NotchPipelineTest, AVodiroRunWorksFromTheSettingsOfItsSend) {
    storage->updateSettings([](AppSettings& settings) {
        settings.coworkWorkspacePath = "/at/send";
        settings.shadowEnableTerminal = false;
    });
    model.coworkEnabled.set(true);
    recorder->runResult = cowork::CoworkResult{};
    send("tidy the folder");
    // Changed on the loop before the request task has run at all.
    storage->updateSettings([](AppSettings& settings) {
        settings.coworkWorkspacePath = "/changed/later";
        settings.shadowEnableTerminal = true;
    });
    ASSERT_TRUE(finish());
    ASSERT_EQ(recorder->runs.size(), 1u);
    ASSERT_TRUE(recorder->runs[0].settings);
    EXPECT_EQ(recorder->runs[0].settings->coworkWorkspacePath, "/at/send");
    EXPECT_FALSE(recorder->runs[0].settings->shadowEnableTerminal);
}

TEST_F(NotchPipelineTest, AFailedVodiroRunTurnsThePlaceholderIntoItsError) {
    model.coworkEnabled.set(true);
    send("tidy the folder");
    ASSERT_TRUE(finish());
    const auto list = messages();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].displayText, "described: the workspace is gone");
    EXPECT_EQ(list[1].coworkSummary, CoworkSummary{});
    EXPECT_EQ(model.errorText.value(), "described: the workspace is gone");
}

TEST(NotchPromptsTest, TheVodiroPlaceholderSpeaksEachInterfaceLanguage) {
    const std::string traditional = text::toTraditionalChinese("剪影处理中...");
    ASSERT_NE(traditional, "剪影处理中...") << "the transform leaves the simplified text";
    const std::pair<AppLanguage, std::string> cases[] = {
        {AppLanguage::en, "Shadowing..."},         {AppLanguage::zh, "剪影处理中..."},
        {AppLanguage::zhHant, traditional},         {AppLanguage::ja, "シャドウ処理中..."},
        {AppLanguage::ko, "섀도우 처리 중..."},    {AppLanguage::es, "Procesando Sombra..."},
    };
    for (const auto& [language, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(language));
        EXPECT_EQ(notchVodiroProcessingText(language), expected);
    }
}

// The settings choose Chinese for the prompt and the agent; the placeholder alone follows the
// interface language, which may be a third one.
TEST_F(NotchPipelineTest, ChineseSettingsReachTheAgentWhileThePlaceholderFollowsTheInterface) {
    storage->updateSettings([](AppSettings& settings) { settings.appLanguage = "zh"; });
    uitext::setCurrentLanguage(AppLanguage::ja);
    model.coworkEnabled.set(true);
    recorder->gate = std::make_shared<Gate>();
    send("整理文件夹");
    ASSERT_TRUE(started());
    const auto list = messages();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].displayText, "シャドウ処理中...");
    recorder->gate->open();
    ASSERT_TRUE(finish());
    uitext::setCurrentLanguage(AppLanguage::en);
    ASSERT_EQ(recorder->runs.size(), 1u);
    EXPECT_FALSE(recorder->runs[0].isEnglish);
    EXPECT_EQ(recorder->runs[0].task.substr(0, std::string("用户: 整理文件夹\n\n").size()), "用户: 整理文件夹\n\n");
    EXPECT_NE(recorder->runs[0].task.find("剪影智能体"), std::string::npos);

    storage->updateSettings([](AppSettings& settings) { settings.enableAI = false; });
    loop.advance(1s);
    send("你好");
    EXPECT_EQ(model.errorText.value(), "AI 已关闭。");
}

TEST_F(NotchPipelineTest, AConversationDeletedMidRunReceivesNothing) {
    model.coworkEnabled.set(true);
    recorder->gate = std::make_shared<Gate>();
    send("tidy the folder");
    ASSERT_TRUE(started());
    const std::string deleted = *model.activeConversationID.value();
    model.deleteConversation(deleted);
    const auto before = model.conversations.value();
    recorder->gate->open();
    ASSERT_TRUE(loop.runUntil([&] { return model.errorText.value().has_value(); }, 5s));
    EXPECT_EQ(model.conversations.value(), before);
    EXPECT_FALSE(model.processingFlag(deleted));
}

TEST_F(NotchPipelineTest, TerminationMidRunWritesNothing) {
    const auto before = terminateDuringTheCall("hello");
    EXPECT_EQ(model.conversations.value(), before);
    EXPECT_FALSE(model.errorText.value());
}

// ---- Background change ------------------------------------------------------------------------

TEST(NotchBackgroundPromptTest, RequestsAndTheirDescriptions) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Change the background to a sunset beach", "a sunset beach"},
        {"把背景换成星空", "星空"},
        {"set wallpaper: mountains", "mountains"},
        {"update the backdrop", std::nullopt},
        {"change it", std::nullopt},
        {"the background is too dark", std::nullopt},
        {"change background to", std::nullopt},
        {"Change the BACKGROUND to tomatoes", "tomatoes"},
        {"change the background tomorrow style", "tomorrow style"},
        {"set the background forest green", "forest green"},
        {"set background for: dusk", "dusk"},
        {"İİ change the background to waves", "waves"},
        {"cambiar fondo a playa", "cambiar fondo a playa"},
        {"设置壁纸为雪山", "雪山"},
        {"  ", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(notchBackgroundChangePrompt(input), expected);
    }
}

TEST_F(NotchPipelineTest, BackgroundPromptsFollowTheEnhancementSetting) {
    const std::string description = "a starry night";
    ASSERT_TRUE(isImageGenerationRequest("Generate a background image: " + description, std::nullopt));
    for (bool enhance : {false, true}) {
        SCOPED_TRACE(enhance);
        storage->updateSettings([&](AppSettings& settings) { settings.enableImagePromptEnhancement = enhance; });
        loop.advance(1s);
        model.coworkEnabled.set(true);
        send("change the background to " + description);
        ASSERT_TRUE(finish());
        const std::string expected =
            enhance ? safeImagePrompt("optimised " + description) : text::trimmed(cleanImagePrompt(description));
        ASSERT_FALSE(recorder->imagePrompts.empty());
        EXPECT_EQ(recorder->imagePrompts.back(), expected);
    }
    EXPECT_TRUE(recorder->generations.empty());
    EXPECT_TRUE(recorder->runs.empty()) << "a background change never reaches the agent";
}

TEST_F(NotchPipelineTest, AStoredBackgroundChangesTheIslandAndRepliesWithABoundedPreview) {
    send("change the background to waves");
    ASSERT_TRUE(finish());
    EXPECT_FALSE(island.backgroundImage.value().isNull());
    EXPECT_EQ(island.backgroundImage.value().size(), QSize(1600, 900));
    EXPECT_TRUE(storage->notchBackgroundImageURL());
    const auto last = messages().back();
    EXPECT_EQ(last.displayText, "Notch background updated.");
    ASSERT_TRUE(last.imageData);
    EXPECT_LE(last.imageData->size(), 350'000u);
    QImage preview = QImage::fromData(reinterpret_cast<const uchar*>(last.imageData->data()),
                                      static_cast<int>(last.imageData->size()));
    EXPECT_EQ(std::max(preview.width(), preview.height()), 720);
    EXPECT_FALSE(model.errorText.value());

    // A picture already within 720 pixels and 350,000 bytes is its own preview.
    recorder->image = pngOf(400, 300, Qt::green);
    loop.advance(1s);
    send("change the background to meadows");
    ASSERT_TRUE(finish());
    ASSERT_TRUE(messages().back().imageData);
    EXPECT_EQ(*messages().back().imageData, recorder->image);
    EXPECT_EQ(island.backgroundImage.value().size(), QSize(400, 300));
}

TEST_F(NotchPipelineTest, AFailedSaveKeepsTheOldPictureAndShowsTheError) {
    QImage old(4, 4, QImage::Format_RGB32);
    old.fill(Qt::blue);
    island.backgroundImage.set(old);
    // The data folder is a file, so the picture cannot be written.
    std::filesystem::remove_all(dir.path() / "data");
    dir.write("data", "not a folder");
    send("change the background to waves");
    ASSERT_TRUE(finish());
    EXPECT_EQ(island.backgroundImage.value(), old);
    EXPECT_EQ(messages().back().displayText, "Failed to save background.");
    EXPECT_TRUE(messages().back().imageData) << "the reply still carries the preview";
    EXPECT_EQ(model.errorText.value(), "Failed to save background.");
}

TEST_F(NotchPipelineTest, AFailedGenerationOfTheBackgroundAddsNoReply) {
    recorder->fail = true;
    send("change the background to waves");
    ASSERT_TRUE(finish());
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(model.errorText.value(), "Generation failed: no picture today");

    recorder->fail = false;
    recorder->image.clear();
    loop.advance(1s);
    send("change the background to dunes");
    ASSERT_TRUE(finish());
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(model.errorText.value(), "Failed to generate a background.");
}


TEST_F(NotchPipelineTest, AChineseBackgroundRequestRepliesInChinese) {
    storage->updateSettings([](AppSettings& settings) { settings.appLanguage = "zh"; });
    send("把背景换成星空");
    ASSERT_TRUE(finish());
    ASSERT_FALSE(recorder->imagePrompts.empty());
    EXPECT_EQ(recorder->imagePrompts.back(), text::trimmed(cleanImagePrompt("星空")));
    EXPECT_EQ(messages().back().displayText, "灵动岛背景已更新。");
    EXPECT_FALSE(model.errorText.value());

    recorder->image.clear();
    loop.advance(1s);
    send("把壁纸换成大海");
    ASSERT_TRUE(finish());
    EXPECT_EQ(model.errorText.value(), "生成背景失败。");
    EXPECT_EQ(messages().back().displayText, "把壁纸换成大海") << "no reply without a picture";
}

TEST_F(NotchPipelineTest, TerminationDuringABackgroundChangeStoresNothing) {
    const auto before = terminateDuringTheCall("change the background to waves");
    EXPECT_FALSE(storage->notchBackgroundImageURL()) << "no picture is written after termination";
    EXPECT_TRUE(island.backgroundImage.value().isNull());
    EXPECT_EQ(model.conversations.value(), before);
    EXPECT_FALSE(model.errorText.value());
}

TEST(NotchPathsTest, DisplayPathIsRelativeToTheWorkspaceOnlyInsideIt) {
    const std::optional<std::string> workspace = "/home/u/Work";
    const std::optional<std::string> trailing = "/home/u/Work/";
    struct Case {
        std::string path;
        std::optional<std::string> workspace;
        std::string shown;
    } cases[] = {
        {"/home/u/Work/out/report.docx", workspace, "out/report.docx"},
        {"/home/u/Work/out/report.docx", trailing, "out/report.docx"},
        {"/home/u/Work/./out/../out/report.docx", workspace, "out/report.docx"},
        {"/home/u/Work", workspace, "."},
        {"/home/u/Work/", trailing, "."},
        {"/home/u/Workshop/a.txt", workspace, "/home/u/Workshop/a.txt"},
        {"/home/u/Work/../Other/./a.txt", workspace, "/home/u/Work/../Other/./a.txt"},
        {"/tmp/a.txt", std::nullopt, "/tmp/a.txt"},
        {"/tmp/a.txt", std::string(), "/tmp/a.txt"},
        {"/etc/passwd", std::string("/"), "etc/passwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(displayPath(c.path, c.workspace), c.shown);
    }
    EXPECT_EQ(abbreviatingHome("/home/u/Work", "/home/u"), "~/Work");
    EXPECT_EQ(abbreviatingHome("/srv/Work", "/home/u"), "/srv/Work");
}

}  // namespace
}  // namespace corvanta
