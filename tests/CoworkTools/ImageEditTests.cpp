#include "Providers/PollinationsError.h"

#include "ImageBytes.h"
#include "ImageToolFixture.h"

namespace corvanta::cowork::testing {
namespace {

using ImageEditTest = ImageToolTest;

const std::string kEdited = jpegBytes("edited");

class ImageEditToolTest : public ImageEditTest {
protected:
    void SetUp() override {
        ImageEditTest::SetUp();
        file("a.png", pngBytes("source"));
    }
    std::string at(const std::string& relative) const { return (ws / relative).string(); }
    void answerEdits() { server.on("POST", kEditsPath).reply(200, "application/json", imageReply(kEdited)); }
};

TEST_F(ImageEditToolTest, DestinationFollowsOutputAndReplace) {
    answerEdits();
    const struct {
        const char* name;
        json arguments;
        std::vector<std::string> existing;
        std::string text;
        std::string written;
    } cases[] = {
        {"replace by default", {{"path", "a.png"}}, {}, "Replaced image at " + at("a.png") + ".", "a.png"},
        {"replace off", {{"path", "a.png"}, {"replace", false}}, {}, "Edited image saved to " + at("a_edited.png") + ".",
         "a_edited.png"},
        {"edited copy taken", {{"path", "a.png"}, {"replace", "no"}}, {"a_edited.png"},
         "Edited image saved to " + at("a_edited_1.png") + ".", "a_edited_1.png"},
        {"new output", {{"path", "a.png"}, {"output_path", "b.png"}}, {}, "Edited image saved to " + at("b.png") + ".",
         "b.png"},
        {"output taken", {{"path", "a.png"}, {"output", "b.png"}}, {"b.png"},
         "Edited image saved to " + at("b_1.png") + ".", "b_1.png"},
        {"output is the source", {{"path", "a.png"}, {"to", "a.png"}}, {},
         "Edited image saved to " + at("a_edited.png") + ".", "a_edited.png"},
        {"output is the source, replace on", {{"path", "a.png"}, {"to", "./a.png"}, {"replace", true}}, {},
         "Replaced image at " + at("a.png") + ".", "a.png"},
        {"output folder written with a slash", {{"path", "a.png"}, {"dest", "out/"}}, {},
         "Edited image saved to " + at("out/a.png") + ".", "out/a.png"},
        {"existing output folder", {{"path", "a.png"}, {"target", "dir"}}, {"dir/keep"},
         "Edited image saved to " + at("dir/a.png") + ".", "dir/a.png"},
        {"output without a slash", {{"path", "a.png"}, {"destination", "out"}}, {},
         "Edited image saved to " + at("out") + ".", "out"},
        {"overwrite only without replace", {{"path", "a.png"}, {"replace", false}, {"overwrite", true}}, {},
         "Edited image saved to " + at("a_edited.png") + ".", "a_edited.png"},
        {"overwrite onto an output", {{"path", "a.png"}, {"output", "b.png"}, {"overwrite", true}}, {"b.png"},
         "Edited image saved to " + at("b.png") + ".", "b.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ws);
        file("a.png", pngBytes("source"));
        for (const std::string& existing : c.existing) file(existing, "old");
        json arguments = c.arguments;
        arguments["prompt"] = "x";
        const ToolResult result = tool("edit_image", arguments);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(relativeTouched(result), std::vector<std::string>{c.written});
        EXPECT_EQ(read(c.written), kEdited);
        if (c.written != "a.png") {
            EXPECT_EQ(read("a.png"), pngBytes("source"));
        }
        for (const std::string& existing : c.existing) {
            if (existing != c.written) {
                EXPECT_EQ(read(existing), "old");
            }
        }
    }
}

TEST_F(ImageEditToolTest, AliasesAndKeysReachTheGateway) {
    answerEdits();
    for (const std::string action : {"edit_photo", "edit_picture", "image_edit"}) {
        server.clearRequests();
        const ToolResult result = tool(action, {{"file", ""}, {"filePath", "a.png"}, {"edit_prompt", 3}});
        EXPECT_EQ(result.text, "Replaced image at " + at("a.png") + ".");
        const auto requests = requestsTo(kEditsPath);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].header("Content-Type").starts_with("multipart/form-data"));
    }
}

TEST_F(ImageEditToolTest, RefusalsSendNothing) {
    file("notes.png", "text");
    EXPECT_EQ(tool("edit_image", {{"prompt", "x"}}).text, "Error: Missing path.");
    EXPECT_EQ(tool("edit_image", {{"path", "a.png"}, {"prompt", "  "}}).text, "Error: Missing prompt.");
    EXPECT_EQ(tool("edit_picture", {{"path", "gone.png"}, {"prompt", "x"}}).text,
              "Error: File not found at " + at("gone.png") + ".");
    EXPECT_EQ(tool("image_edit", {{"path", "notes.png"}, {"prompt", "x"}}).text, "Error: File is not a supported image.");
    EXPECT_THROW(tool("edit_image", {{"path", "../a.png"}, {"prompt", "x"}}), CoworkError);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ImageEditToolTest, OutputOutsideTheWorkspaceFailsAfterTheEdit) {
    answerEdits();
    EXPECT_THROW(tool("edit_image", {{"path", "a.png"}, {"prompt", "x"}, {"output", "../b.png"}}), CoworkError);
    EXPECT_EQ(requestsTo(kEditsPath).size(), 1u);
    EXPECT_FALSE(fs::exists(temp.path() / "b.png"));
    EXPECT_EQ(read("a.png"), pngBytes("source"));
}

TEST_F(ImageEditToolTest, GatewayFailureEndsTheCall) {
    server.on("POST", kEditsPath).reply(500, "text/plain", "down");
    EXPECT_THROW(tool("edit_image", {{"path", "a.png"}, {"prompt", "x"}}), PollinationsError);
    EXPECT_EQ(read("a.png"), pngBytes("source"));
}

TEST_F(ImageEditToolTest, WriteFailureLeavesTheSource) {
    answerEdits();
    file("blocker", "x");
    const ToolResult result = tool("edit_image", {{"path", "a.png"}, {"prompt", "x"}, {"output", "blocker/b.png"}});
    EXPECT_TRUE(result.text.starts_with("Error: ")) << result.text;
    EXPECT_TRUE(result.touchedFiles.empty());
    EXPECT_EQ(read("a.png"), pngBytes("source"));
}

}  // namespace
}  // namespace corvanta::cowork::testing
