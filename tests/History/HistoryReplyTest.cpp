#include <gtest/gtest.h>

#include <filesystem>

#include "AI/WrenfoldAIService.h"
#include "Foundation/Text.h"
#include "History/HistoryFixture.h"
#include "History/HistoryReply.h"

namespace corvanta::testing {
namespace {

TEST(HistoryReplyPayloadTest, PayloadInEnglishAndChinese) {
    const HistoryAttachment image{"JPEGDATA", "photo.jpg", std::nullopt};
    const HistoryAttachment file{std::nullopt, "notes.txt", "line one"};
    const HistoryAttachment unnamedFile{std::nullopt, std::nullopt, "body"};
    struct Case {
        const char* text;
        std::optional<HistoryAttachment> attachment;
        bool english;
        HistoryReplyPayload expected;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {"  hello  ", std::nullopt, true, {"hello", "hello", none, none, none, "hello"}},
        {"", image, true,
         {"Image", "Please analyze the attached image.\n\n[Image attached]", "JPEGDATA", "saved:input", none,
          "Please analyze the attachment."}},
        {"", image, false, {"图片", "请分析这张图片。\n\n[已附图片]", "JPEGDATA", "saved:input", none, "请分析附件。"}},
        {" crop it ", image, true,
         {"crop it", "crop it\n\n[Image attached]", "JPEGDATA", "saved:input", none, "crop it"}},
        {"", file, true,
         {"File: notes.txt", "Please review the attached file.\n\n[File: notes.txt]\nline one\n[End of file]", none, none,
          "notes.txt", "Please review the attachment."}},
        {"", file, false,
         {"文件: notes.txt", "请阅读附件文件。\n\n[File: notes.txt]\nline one\n[End of file]", none, none, "notes.txt",
          "请阅读附件。"}},
        {"sum up", unnamedFile, true,
         {"sum up", "sum up\n\n[File: File]\nbody\n[End of file]", none, none, "File", "sum up"}},
        {"x", HistoryAttachment{}, true, {"x", "x", none, none, none, "x"}},
    };
    for (const Case& c : cases) {
        int saves = 0;
        const HistoryReplyPayload payload =
            makeReplyPayload(c.text, c.attachment, "ID", c.english, [&](std::string_view data, std::string_view id) {
                ++saves;
                EXPECT_EQ(data, "JPEGDATA");
                EXPECT_EQ(id, "ID");
                return std::optional<std::string>("saved:input");
            });
        EXPECT_EQ(payload, c.expected) << c.text << " / " << c.english;
        EXPECT_EQ(saves, c.expected.imageData ? 1 : 0);
    }
}

HistoryEntry turn(std::string input, std::string output) {
    HistoryEntry entry = historyEntry(std::move(input), 0);
    entry.outputText = std::move(output);
    return entry;
}

TEST(HistoryTranscriptTest, LinesTagsPlaceholdersAndEditedText) {
    HistoryEntry edited = turn("fix\tthis\n\n  text", "raw answer");
    edited.editedText = "the   edited\nanswer";
    HistoryEntry withImage = turn("", "[Image Generated]");
    withImage.inputImagePath = "history-images/a.jpg";
    withImage.inputFileName = "plan.pdf";
    HistoryEntry thinking = turn("still running", " Thinking... ");
    const std::string transcript =
        buildConversationContext({edited, withImage, thinking, turn("   ", "")}, "  make it shorter ", true);
    EXPECT_EQ(transcript,
              "User: fix this text\n"
              "Assistant: the edited answer\n"
              "User: [Image attached] [File: plan.pdf]\n"
              "User: still running\n"
              "User: make it shorter\n\n"
              "Reply to the user's last message with context.");

    EXPECT_EQ(buildConversationContext({}, " ", false), "用户: 请继续对话。\n\n请结合上下文回复用户的最新消息。");
    HistoryEntry chinese = turn("你好", "您好");
    chinese.inputImagePath = "/tmp/x.jpg";
    EXPECT_EQ(buildConversationContext({chinese}, "继续", false),
              "用户: 你好 [已附图片]\n助手: 您好\n用户: 继续\n\n请结合上下文回复用户的最新消息。");
}

TEST(HistoryTranscriptTest, BudgetKeepsTheOldestTurnsThatFitAndStopsAtTheFirstMiss) {
    // The header (46) and the current message (1) leave 4000 − 63 = 3937 characters; each line
    // costs its characters plus one. Characters are graphemes: "é" written with a combining mark
    // counts once.
    const std::string current = "q";
    const auto line = [](std::size_t characters) {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i) text += "e\u0301";
        return text;
    };
    // "User: " + 1960 = 1966 (+1), then "Assistant: " + 1959 = 1970: 3937, the whole budget.
    const HistoryEntry fits = turn(line(1960), line(1959));
    const HistoryEntry next = turn("a", "b");
    const std::string transcript = buildConversationContext({fits, next}, current, true);
    EXPECT_NE(transcript.find("Assistant: " + line(1959)), std::string::npos) << "a line that fits exactly is taken";
    EXPECT_EQ(transcript.find("User: a\n"), std::string::npos) << "the newer turn no longer fits";
    EXPECT_TRUE(transcript.ends_with("User: q\n\nReply to the user's last message with context."));

    // One character more and the assistant line no longer fits; the walk ends there even though
    // the short newer turn would.
    const HistoryEntry tooLong = turn(line(1960), line(1960));
    const std::string cut = buildConversationContext({tooLong, next}, current, true);
    EXPECT_TRUE(cut == "User: " + line(1960) + "\nUser: q\n\nReply to the user's last message with context.")
        << text::graphemeCount(cut);

    // Only the last twelve entries are read.
    std::vector<HistoryEntry> many;
    for (int i = 0; i < 14; ++i) many.push_back(turn("turn " + std::to_string(i), "ok"));
    const std::string recent = buildConversationContext(many, "next", true);
    EXPECT_EQ(recent.find("turn 1\n"), std::string::npos);
    EXPECT_NE(recent.find("User: turn 2\n"), std::string::npos);
}

struct HistoryReplyTest : HistoryFixture {
    HistoryReplyTest() {
        HistoryEntry older = historyEntry("summarize this page", 1, "com.browser", "Browser", "The page explains");
        older.sceneID = "web";
        older.sceneName = "Web";
        older.intent = "summarize";
        older.windowTitle = "Docs";
        seed({older});
        model = std::make_unique<HistoryConversationModel>(service);
        model->setChangeHandler([this] { ++changes; });
    }
    AppHistoryGroup group() const { return appHistoryGroups(history->entries(), "", "").front(); }
    std::string newestID() const { return history->entries().front().id; }
    // Steps the virtual clock past the scripted delay until every request has ended.
    void finish() {
        for (int step = 0; step < 100 && service->outstanding() > 0; ++step) {
            loop.advance(50ms);
            loop.runUntil([&] { return service->outstanding() == 0; }, 20ms);
        }
    }

    std::unique_ptr<HistoryConversationModel> model;
    int changes = 0;
};

TEST_F(HistoryReplyTest, SendsTheTranscriptWithTheRequestAsIntentAndRecordsTheAnswer) {
    storage->updateSettings([](AppSettings& settings) {
        settings.cloneLanguageStyle = "  terse  ";
        settings.cloneSystemPrompt = "   ";
        settings.adaptiveSystemPrompt = "voice";
        settings.enableLocalLearning = false;
        settings.enableImagePromptEnhancement = false;
    });
    model->setReplyInput("  draw a cat  ");
    ASSERT_TRUE(model->canSend(false));
    model->sendReply(group(), false);

    // At once: the new entry shows "Thinking..." and copies the group's context.
    ASSERT_EQ(history->entries().size(), 2u);
    const HistoryEntry& pending = history->entries().front();
    EXPECT_EQ(pending.inputText, "draw a cat");
    EXPECT_EQ(pending.outputText, "Thinking...");
    EXPECT_EQ(pending.appBundleID, "com.browser");
    EXPECT_EQ(pending.sceneName, "Web");
    EXPECT_EQ(pending.intent, "summarize");
    EXPECT_EQ(pending.windowTitle, "Docs");
    EXPECT_TRUE(model->isSending());
    EXPECT_EQ(model->replyInput(), "");
    EXPECT_FALSE(model->canSend(false));

    // The switch is read when the request runs, not when it was sent.
    storage->updateSettings([](AppSettings& settings) { settings.enableImagePromptEnhancement = true; });
    loop.runUntilIdle();
    ASSERT_EQ(generator->requests.size(), 1u);
    const GenerationRequest& request = generator->requests.front();
    EXPECT_EQ(request.input,
              "User: summarize this page\nAssistant: The page explains\nUser: draw a cat\n\n"
              "Reply to the user's last message with context.");
    EXPECT_EQ(request.intentText, "draw a cat");
    EXPECT_TRUE(request.enhanceImagePrompt);
    EXPECT_EQ(request.userStyle, std::nullopt);
    EXPECT_EQ(request.languageStyle, "terse");
    EXPECT_EQ(request.cloneSystemPrompt, std::nullopt);
    EXPECT_EQ(request.userVoice, "voice");
    EXPECT_FALSE(request.fullPrompt);
    ASSERT_TRUE(request.context);
    EXPECT_EQ(request.context->inputBuffer, request.input);
    EXPECT_EQ(request.context->appName, "Browser");
    EXPECT_FALSE(request.context->screenshotData);
    EXPECT_FALSE(request.context->isUserProvidedImage);

    finish();
    EXPECT_EQ(history->entries().front().outputText, "The answer");
    EXPECT_FALSE(model->isSending());
    EXPECT_EQ(model->sendError(), std::nullopt);
}

TEST_F(HistoryReplyTest, CompletionWithTextImageBothNeitherOrError) {
    struct Case {
        const char* name;
        std::function<GenerationResult(const GenerationRequest&)> respond;
        const char* output;
        bool image;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"text", [](const auto&) { return GenerationResult{"  Fine.  ", std::nullopt, std::nullopt}; }, "Fine.", false,
         std::nullopt},
        {"image", [](const auto&) { return GenerationResult{"  ", "PNGBYTES", std::nullopt}; }, "Generated an image.", true,
         std::nullopt},
        {"both", [](const auto&) { return GenerationResult{"Here", "PNGBYTES", std::nullopt}; }, "Here", true,
         std::nullopt},
        {"neither", [](const auto&) { return GenerationResult{}; }, "No response.", false, std::nullopt},
        {"error",
         [](const auto&) -> GenerationResult { throw ProcessingError::generationFailed("model down"); },
         "Generation failed: model down", false, "Generation failed: model down"},
    };
    for (const Case& c : cases) {
        generator->respond = c.respond;
        model->setReplyInput("go");
        model->sendReply(group(), false);
        const std::string id = newestID();
        finish();
        const HistoryEntry* entry = find(id);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->outputText, c.output) << c.name;
        EXPECT_EQ(entry->outputImagePath.has_value(), c.image) << c.name;
        if (c.image) {
            EXPECT_EQ(*entry->outputImagePath, "history-images/" + id + ".jpg");
            EXPECT_EQ(TempDir::read(folder.path() / "data" / *entry->outputImagePath), "PNGBYTES");
        }
        EXPECT_EQ(model->sendError(), c.error) << c.name;
        EXPECT_FALSE(model->isSending());
    }
}

TEST_F(HistoryReplyTest, ChineseAnswersAndImageAttachment) {
    storage->updateSettings([](AppSettings& settings) { settings.appLanguage = "zh"; });
    generator->respond = [](const auto&) { return GenerationResult{std::nullopt, std::nullopt, std::nullopt}; };
    model->importFile(folder.write("pic.png", "not really an image"));  // an image by name, kept as read
    loop.runUntil([&] { return !model->isImporting(); }, 5s);
    ASSERT_TRUE(model->pendingAttachment());
    EXPECT_TRUE(model->canSend(false)) << "an attachment alone can be sent";
    EXPECT_FALSE(model->canSend(true)) << "never while managing";
    model->sendReply(group(), false);
    const std::string id = newestID();
    EXPECT_EQ(find(id)->outputText, "正在思考...");
    EXPECT_EQ(find(id)->inputText, "图片");
    EXPECT_EQ(find(id)->inputImagePath, "history-images/" + id + "-input.jpg");
    EXPECT_FALSE(model->pendingAttachment());
    loop.runUntilIdle();
    const GenerationRequest& request = generator->requests.back();
    EXPECT_EQ(request.intentText, "请分析附件。");
    EXPECT_EQ(request.context->screenshotData, "not really an image");
    EXPECT_TRUE(request.context->isUserProvidedImage);
    EXPECT_NE(request.input.find("用户: 请分析这张图片。\n\n[已附图片]\n\n请结合"), std::string::npos) << request.input;
    finish();
    EXPECT_EQ(find(id)->outputText, "暂无回复。");
}

TEST_F(HistoryReplyTest, NothingToSendManagingOrAIOff) {
    model->setReplyInput(" \n\t ");
    EXPECT_FALSE(model->canSend(false));
    model->sendReply(group(), false);
    model->setReplyInput("hello");
    model->sendReply(group(), true);
    EXPECT_EQ(history->entries().size(), 1u);

    storage->updateSettings([](AppSettings& settings) { settings.enableAI = false; });
    model->sendReply(group(), false);
    EXPECT_EQ(model->sendError(), "AI is disabled.");
    EXPECT_EQ(model->replyInput(), "hello") << "nothing changes but the message";
    EXPECT_EQ(history->entries().size(), 1u);
    EXPECT_FALSE(model->isSending());
}

TEST_F(HistoryReplyTest, StyleHintFollowsLocalLearning) {
    storage->updateSettings([](AppSettings& settings) {
        settings.enableLocalLearning = true;
        settings.maxHistoryEntries = 5;
    });
    model->setReplyInput("next");
    model->sendReply(group(), false);
    loop.runUntilIdle();
    EXPECT_EQ(generator->requests.back().userStyle, history->styleSummary(5));
    EXPECT_TRUE(generator->requests.back().userStyle);
}

TEST_F(HistoryReplyTest, EntryDeletedMeanwhileIsNotRecreated) {
    model->setReplyInput("go");
    model->sendReply(group(), false);
    const std::string id = newestID();
    history->deleteEntries({id});
    finish();
    EXPECT_EQ(find(id), nullptr);
    EXPECT_EQ(history->entries().size(), 1u);
    EXPECT_FALSE(model->isSending());
}

TEST_F(HistoryReplyTest, PaneGoneWhileSendingStillRecordsTheAnswer) {
    model->setReplyInput("go");
    model->sendReply(group(), false);
    const std::string id = newestID();
    model.reset();
    finish();
    EXPECT_EQ(find(id)->outputText, "The answer");
}

TEST_F(HistoryReplyTest, ServiceGoneStopsTheRequestAndLeavesTheEntry) {
    generator->delay = 10s;
    model->setReplyInput("go");
    model->sendReply(group(), false);
    const std::string id = newestID();
    loop.runUntilIdle();
    model.reset();
    service.reset();
    loop.advance(20s);
    loop.runUntilIdle();
    EXPECT_EQ(find(id)->outputText, "Thinking...");
}

}  // namespace
}  // namespace corvanta::testing
