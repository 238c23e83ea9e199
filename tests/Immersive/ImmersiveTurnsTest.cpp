#include <gtest/gtest.h>

#include "Foundation/Text.h"
#include "Immersive/ImmersiveTurns.h"

namespace corvanta::immersive {
namespace {

ImmersiveAttachment image() { return {std::string("jpeg"), std::string("photo.png"), std::nullopt}; }
ImmersiveAttachment document(std::optional<std::string> name) { return {std::nullopt, std::move(name), std::string("body")}; }

TEST(ImmersiveTurns, DraftBecomesDisplayContextAndRequestTextsInBothLanguages) {
    struct Case {
        std::string text;
        std::optional<ImmersiveAttachment> attachment;
        bool screenshot;
        bool english;
        std::string display, context, request;
    };
    const std::vector<Case> cases = {
        {"Hi", std::nullopt, false, true, "Hi", "Hi", "Hi"},
        {"Look", image(), false, true, "Look", "Look\n\n[Image attached]", "Look"},
        {"", image(), true, true, "Screenshot", "Please analyze the screenshot.\n\n[Image attached]", "Please analyze the screenshot."},
        {"", image(), true, false, "截图", "请分析这张截图。\n\n[已附图片]", "请分析截图。"},
        {"", image(), false, true, "Image", "Please analyze the attached image.\n\n[Image attached]", "Please analyze the attachment."},
        {"", image(), false, false, "图片", "请分析这张图片。\n\n[已附图片]", "请分析附件。"},
        {"Read", document("a.txt"), false, true, "Read", "Read\n\n[File: a.txt]\nbody\n[End of file]", "Read"},
        {"", document("a.txt"), false, true, "File: a.txt", "Please review the attached file.\n\n[File: a.txt]\nbody\n[End of file]",
         "Please review the attachment."},
        // The file block keeps its English words in Chinese; a missing name reads "文件".
        {"", document(std::nullopt), false, false, "文件: 文件", "请阅读附件文件。\n\n[File: 文件]\nbody\n[End of file]", "请阅读附件。"},
        {"Plain", ImmersiveAttachment{}, false, true, "Plain", "Plain", "Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        const UserTurn turn = makeUserTurn(c.text, c.attachment, c.screenshot, c.english);
        EXPECT_EQ(turn.message.role, ImmersiveChatRole::user);
        EXPECT_EQ(turn.message.displayText, c.display);
        EXPECT_EQ(turn.message.contextText, c.context);
        EXPECT_EQ(turn.requestText, c.request);
        EXPECT_FALSE(turn.message.id.empty());
        const bool hasImage = c.attachment && c.attachment->imageData;
        EXPECT_EQ(turn.message.imageData != nullptr, hasImage);
        EXPECT_FALSE(turn.message.coworkReportPath);
    }
    // An image that also carries text is an image: the text is not used.
    ImmersiveAttachment both = image();
    both.fileText = "ignored";
    EXPECT_EQ(makeUserTurn("", both, false, true).message.contextText, "Please analyze the attached image.\n\n[Image attached]");
    EXPECT_NE(makeUserTurn("a", std::nullopt, false, true).message.id, makeUserTurn("a", std::nullopt, false, true).message.id);
}

std::vector<ImmersiveChatMessage> conversation(int count) {
    std::vector<ImmersiveChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        ImmersiveChatMessage m;
        m.role = i % 2 == 0 ? ImmersiveChatRole::user : ImmersiveChatRole::assistant;
        m.contextText = "m" + std::to_string(i);
        messages.push_back(m);
    }
    return messages;
}

TEST(ImmersiveTurns, TranscriptKeepsTheLastTwelveLinesWithBlankLinesBareAndTheInstructionLast) {
    const std::string chat = buildChatTranscript(conversation(20), true);
    EXPECT_TRUE(chat.starts_with("User: m8\nAssistant: m9\n"));
    EXPECT_NE(chat.find("\nAssistant: m19\n\nReply to the user's last message with context."), std::string::npos);
    EXPECT_EQ(chat.find("m7"), std::string::npos);

    auto messages = conversation(2);
    messages[1].contextText = " \n ";
    EXPECT_EQ(buildChatTranscript(messages, false), "用户: m0\n助手:\n\n请结合上下文回复用户的最新消息。");
    EXPECT_EQ(buildChatTranscript({}, true), "Reply to the user's last message with context.");
    EXPECT_TRUE(buildCoworkTranscript(messages, true).ends_with("return the results concisely."));
    EXPECT_TRUE(buildCoworkTranscript({}, false).starts_with("你是面向办公任务的剪影智能体。"));
}

TEST(ImmersiveTurns, ReportPathAndDocumentCut) {
    EXPECT_EQ(coworkReportPath(" /tmp/run "), std::optional<std::string>("/tmp/run/cowork_report.html"));
    EXPECT_FALSE(coworkReportPath("  \n"));

    const std::string exact(kMaxFileCharacters, 'a');
    EXPECT_EQ(truncateAttachmentText(exact, true), exact);
    EXPECT_EQ(truncateAttachmentText(exact + "b", true), exact + "\n[File truncated]");
    // Characters, not bytes: 4001 Chinese characters keep 4000 of them.
    std::string chinese;
    for (std::size_t i = 0; i < kMaxFileCharacters + 1; ++i) chinese += "字";
    const std::string cut = truncateAttachmentText(chinese, false);
    EXPECT_TRUE(cut.ends_with("\n[文件已截断]"));
    EXPECT_EQ(text::graphemeCount(cut.substr(0, cut.size() - std::string("\n[文件已截断]").size())), kMaxFileCharacters);
}

TEST(ImmersiveTurns, AttachmentLabel) {
    EXPECT_EQ(attachmentDisplayName({std::string("x"), std::string("a.png"), std::nullopt}, true), "a.png");
    EXPECT_EQ(attachmentDisplayName({std::string("x"), std::string(""), std::nullopt}, true), "Image attached");
    EXPECT_EQ(attachmentDisplayName({std::string("x"), std::nullopt, std::nullopt}, false), "已附图片");
    EXPECT_EQ(attachmentDisplayName({std::nullopt, std::nullopt, std::string("t")}, true), "Attachment");
    EXPECT_EQ(attachmentDisplayName({std::nullopt, std::nullopt, std::string("t")}, false), "附件");
}

}  // namespace
}  // namespace corvanta::immersive
