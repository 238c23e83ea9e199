#include "ImageBytes.h"
#include "ImageToolFixture.h"

namespace corvanta::cowork::testing {
namespace {

using ImageAnalysisTest = ImageToolTest;

const std::string kEnglishDefault =
    "Describe the image briefly. Mention the main subject, composition, colors, and any aesthetic strengths or "
    "weaknesses.";
const std::string kEnglishSystem = "You are a vision assistant. Answer using only what is visible in the image.";

TEST_F(ImageAnalysisTest, EveryNameSendsTheImageAndReturnsTheReplyUnchanged) {
    file("pics/a.png", pngBytes());
    const std::string reply = "  A mountain lake.\nCategory: landscape\n";
    server.on("POST", kChatPath).reply(200, "application/json", chatReply(reply));
    const struct {
        std::string action;
        json arguments;
        std::string prompt;
    } cases[] = {
        {"analyze_image", {{"path", "pics/a.png"}, {"question", " What is it? "}}, "What is it?"},
        {"read_img", {{"path", ""}, {"file", "pics/a.png"}, {"prompt", "Colours?"}}, "Colours?"},
        {"describe_image", {{"file_name", "pics/a.png"}, {"instruction", "Mood?"}}, "Mood?"},
        // The first question key present decides, even when it is blank.
        {"inspect_image", {{"filePath", "pics/a.png"}, {"question", ""}, {"prompt", "ignored"}}, kEnglishDefault},
        {"vision_analyze", {{"target_file", "pics/a.png"}, {"question", 7}}, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        server.clearRequests();
        const ToolResult result = tool(c.action, c.arguments);
        EXPECT_EQ(result.text, reply);
        EXPECT_TRUE(result.touchedFiles.empty());
        const auto seen = chats();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].system, kEnglishSystem);
        EXPECT_EQ(seen[0].user, c.prompt);
        EXPECT_TRUE(seen[0].hasImage);
    }
    const Json body = parseJson(requestsTo(kChatPath).front().body).valueOr(Json());
    EXPECT_EQ(body.value("max_tokens", 0), 700);
}

TEST_F(ImageAnalysisTest, ChineseRunUsesTheChinesePrompts) {
    file("a.jpg", jpegBytes());
    server.on("POST", kChatPath).reply(200, "application/json", chatReply("一只猫"));
    EXPECT_EQ(tool("analyze_image", {{"path", "a.jpg"}}, false).text, "一只猫");
    const auto seen = chats();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].system, "你是视觉助手，只能根据图片可见内容回答。");
    EXPECT_EQ(seen[0].user, "请简要描述图片，包含主体、构图、色彩，以及好看或不好看的点。");
}

TEST_F(ImageAnalysisTest, RefusedImagesNeverReachTheModel) {
    const fs::path big = file("big.png", pngBytes());
    fs::resize_file(big, kMaxImageBytes + 1);
    file("notes.png", "text");
    EXPECT_EQ(tool("analyze_image", json::object()).text, "Error: Missing path.");
    EXPECT_EQ(tool("analyze_image", {{"path", "  "}}).text, "Error: Missing path.");
    EXPECT_EQ(tool("analyze_image", {{"path", "big.png"}}).text, "Error: Image is too large.");
    EXPECT_EQ(tool("analyze_image", {{"path", "notes.png"}}).text, "Error: File is not a supported image.");
    EXPECT_EQ(tool("analyze_image", {{"path", "gone.png"}}).text,
              "Error: File not found at " + (ws / "gone.png").string() + ".");
    try {
        tool("analyze_image", {{"path", "../outside.png"}});
        ADD_FAILURE() << "a path outside the workspace was accepted";
    } catch (const CoworkError& error) {
        EXPECT_EQ(error.kind(), CoworkError::Kind::pathOutsideWorkspace);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ImageAnalysisTest, ModelFailuresBecomeErrorTexts) {
    file("a.png", pngBytes());
    server.on("POST", kChatPath)
        .reply(200, "application/json", chatReply("Sorry, I cannot see the image."))
        .reply(500, "text/plain", "down");
    EXPECT_EQ(tool("analyze_image", {{"path", "a.png"}}).text, "Error: Vodiro model did not understand the image.");
    server.clearRequests();
    const ToolResult failed = tool("analyze_image", {{"path", "a.png"}});
    EXPECT_TRUE(failed.text.starts_with("Error: ")) << failed.text;
    EXPECT_NE(failed.text, "Error: Vodiro model did not understand the image.");
    EXPECT_EQ(requestsTo(kChatPath).size(), 3u);
}

}  // namespace
}  // namespace corvanta::cowork::testing
