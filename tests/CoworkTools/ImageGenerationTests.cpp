#include "Providers/PollinationsError.h"

#include "ImageBytes.h"
#include "ImageToolFixture.h"

#include <chrono>

namespace corvanta::cowork::testing {
namespace {

using ImageGenerationTest = ImageToolTest;

TEST_F(ImageGenerationTest, PromptOnlySavesATimeStampedFileInTheWorkspace) {
    server.on("POST", kGenerationsPath).reply(200, "application/json", imageReply(pngBytes()));
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = now();
    const ToolResult result = tool("generate_image", {{"prompt", "  a red kite "}});
    const auto after = now();
    ASSERT_EQ(result.touchedFiles.size(), 1u);
    const fs::path saved = result.touchedFiles[0];
    EXPECT_EQ(result.text, "Generated image saved to " + saved.string() + ".");
    EXPECT_EQ(saved.parent_path(), ws);
    const std::string name = saved.filename().string();
    ASSERT_TRUE(name.starts_with("generated_image_") && name.ends_with(".png")) << name;
    const long long stamp = std::stoll(name.substr(16, name.size() - 16 - 4));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(corvanta::testing::TempDir::read(saved), pngBytes());

    const Json body = parseJson(requestsTo(kGenerationsPath).front().body).valueOr(Json());
    EXPECT_EQ(body.value("prompt", ""), "a red kite");
    EXPECT_EQ(body.value("size", ""), "1024x1024");
}

TEST_F(ImageGenerationTest, SizesAreClampedAndReadFromText) {
    server.on("POST", kGenerationsPath).reply(200, "application/json", imageReply(pngBytes()));
    const struct {
        json arguments;
        std::string size;
    } cases[] = {
        {{{"width", 4000}}, "2048x1024"},
        {{{"w", 100}, {"h", "300"}}, "256x300"},
        {{{"width", "640"}, {"height", "wide"}}, "640x1024"},
        {{{"width", nullptr}, {"w", 512}}, "1024x1024"},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        json arguments = c.arguments;
        arguments["prompt"] = "p";
        tool("generate_image", arguments);
        const auto requests = requestsTo(kGenerationsPath);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(parseJson(requests[0].body).valueOr(Json()).value("size", ""), c.size) << c.arguments.dump();
    }
}

TEST_F(ImageGenerationTest, NamesAndDestinations) {
    server.on("POST", kGenerationsPath).reply(200, "application/json", imageReply(pngBytes()));
    folder("existing");
    const struct {
        json arguments;
        std::string saved;
    } cases[] = {
        {{{"name", "a/b\\c"}}, "a_b_c.png"},
        {{{"filename", "cat.png"}}, "cat.png.png"},
        {{{"title", "cat"}}, "cat.png"},
        {{{"title", "cat"}}, "cat_1.png"},
        {{{"output_path", "out/"}, {"name", "x"}}, "out/x.png"},
        {{{"output", "out/cover"}}, "out/cover.png"},
        {{{"to", "out/cover.jpg"}}, "out/cover.jpg"},
        {{{"dest", "existing"}, {"name", "in"}}, "existing/in.png"},
        {{{"path", "pics/"}, {"name", "p"}}, "pics/p.png"},
        {{{"output_dir", "shots"}, {"name", "s"}}, "shots/s.png"},
        // An output path wins over an output folder.
        {{{"output_path", "chosen.png"}, {"folder", "ignored"}}, "chosen.png"},
    };
    for (const auto& c : cases) {
        json arguments = c.arguments;
        arguments["prompt"] = "p";
        const ToolResult result = tool("create_image", arguments);
        EXPECT_EQ(result.text, "Generated image saved to " + (ws / c.saved).string() + ".") << c.arguments.dump();
        EXPECT_EQ(relativeTouched(result), std::vector<std::string>{c.saved});
        EXPECT_EQ(read(c.saved), pngBytes());
    }
    EXPECT_FALSE(exists("ignored"));
}

TEST_F(ImageGenerationTest, ExtensionFollowsTheReturnedFormat) {
    server.on("POST", kGenerationsPath).reply(200, "application/json", imageReply(jpegBytes()));
    EXPECT_EQ(relativeTouched(tool("gen_image", {{"text", "p"}, {"name", "r"}})), std::vector<std::string>{"r.jpg"});
}

TEST_F(ImageGenerationTest, FailuresBeforeAndAfterTheRequest) {
    EXPECT_EQ(tool("generate_image", {{"prompt", "   "}}).text, "Error: Missing prompt.");
    EXPECT_TRUE(server.requests().empty());

    server.on("POST", kGenerationsPath).reply(500, "text/plain", "down").reply(200, "application/json", imageReply(pngBytes()));
    EXPECT_THROW(tool("image_generate", {{"prompt", "p"}, {"name", "n"}}), PollinationsError);
    EXPECT_FALSE(exists("n.png"));

    // The image is generated before the output path is refused, and nothing is written.
    EXPECT_THROW(tool("generate_image", {{"prompt", "p"}, {"output_path", "../escape.png"}}), CoworkError);
    EXPECT_EQ(requestsTo(kGenerationsPath).size(), 2u);
    EXPECT_FALSE(fs::exists(temp.path() / "escape.png"));

    file("blocker", "x");
    const ToolResult blocked = tool("generate_image", {{"prompt", "p"}, {"output_dir", "blocker"}, {"name", "n"}});
    EXPECT_TRUE(blocked.text.starts_with("Error: ")) << blocked.text;
    EXPECT_TRUE(blocked.touchedFiles.empty());
}

}  // namespace
}  // namespace corvanta::cowork::testing
