#include "Cowork/Tools/WorkspaceTools.h"

#include "Foundation/ManualMainLoop.h"

#include "WorkspaceFixture.h"

namespace corvanta::cowork::testing {
namespace {

using DispatcherTest = WorkspaceTest;

TEST_F(DispatcherTest, QuestionToTheUser) {
    EXPECT_EQ(text("talk_to_user", {{"question", "  Which folder?  "}}), "User input requested: Which folder?");
    EXPECT_EQ(text("ask", {{"prompt", " "}}), "User input requested.");
    EXPECT_EQ(text("ask_user", {{"question", ""}, {"message", "Go on?"}}), "User input requested: Go on?");
    EXPECT_EQ(text("ask_user"), "User input requested.");
    EXPECT_TRUE(run("ask", {{"question", "q"}}).touchedFiles.empty());
}

TEST_F(DispatcherTest, WorkspacePathAsPassedIn) {
    EXPECT_EQ(text("pwd", {{"path", "elsewhere"}}), ws.string());
    const fs::path unstandardised = ws / "sub/..";
    EXPECT_EQ(dispatchTool("workspace", json::object(), unstandardised, true).text, unstandardised.string());
}

TEST_F(DispatcherTest, NamesWithoutAToolEndTheRun) {
    for (const std::string action : {"edit", "search_image", "search_images", "READ_FILE", "final", "nonsense"}) {
        try {
            run(action);
            ADD_FAILURE() << action;
        } catch (const CoworkError& error) {
            EXPECT_EQ(error.kind(), CoworkError::Kind::unsupportedAction);
            EXPECT_EQ(error.what(), "Unsupported tool action: " + action);
        }
    }
}

TEST_F(DispatcherTest, WebFlagAndToolsWithoutTheirServices) {
    EXPECT_EQ(dispatchTool("web_search", {{"query", "x"}}, ws, false).text, "Error: web_search is disabled.");
    EXPECT_EQ(dispatchTool("search", json::object(), ws, false).text, "Error: web_search is disabled.");
    // Without a gateway or a metasearch client the image tools answer instead of failing.
    file("a.png", std::string("\x89PNG\r\n\x1a\n", 8));
    const struct {
        std::string action;
        json arguments;
        std::string text;
    } cases[] = {
        {"image_search", {{"query", "x"}}, "Error: search_img is not available."},
        {"analyze_image", {{"path", "a.png"}}, "Error: analyze_image is not available."},
        {"gen_image", {{"prompt", "x"}}, "Error: generate_image is not available."},
    };
    for (const auto& c : cases) {
        const ToolResult result = run(c.action, c.arguments);
        EXPECT_EQ(result.text, c.text);
        EXPECT_TRUE(result.touchedFiles.empty());
    }
}

TEST_F(DispatcherTest, NonObjectArgumentsReadAsEmpty) {
    EXPECT_EQ(text("read_file", json::array({"a.txt"})), "Error: Missing path.");
}

TEST(WorkspaceToolsTest, FormatsSearchResults) {
    ManualMainLoop loop;
    WorkspaceTools tools(loop);
    EXPECT_EQ(tools.formatSearchResults({}), "No results.");
    const std::vector<SearxngResult> results = {
        {"First", "https://a.example", std::string(401, 'c')},
        {"Second", "https://b.example", std::string()},
        {"Third", "https://c.example", std::nullopt},
    };
    EXPECT_EQ(tools.formatSearchResults(results), "[1] First\nhttps://a.example\n" + std::string(400, 'c') +
                                                      "... (truncated)\n\n[2] Second\nhttps://b.example\n\n"
                                                      "[3] Third\nhttps://c.example");
}

TEST_F(DispatcherTest, FinalImageIsCheckedAndStaysInsideTheWorkspace) {
    ManualMainLoop loop;
    WorkspaceTools tools(loop);
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29);
    file("out/pic.png", png);
    file("fake.png", "not an image");
    const auto image = tools.loadFinalImage(std::string(" out/pic.png "), ws);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->path, ws / "out/pic.png");
    EXPECT_EQ(image->data, png);
    EXPECT_FALSE(tools.loadFinalImage(std::string("fake.png"), ws).has_value());
    EXPECT_FALSE(tools.loadFinalImage(std::string("  "), ws).has_value());
    EXPECT_FALSE(tools.loadFinalImage(std::nullopt, ws).has_value());
    EXPECT_FALSE(tools.loadFinalImage(std::string("../x.png"), ws).has_value());
}

}  // namespace
}  // namespace corvanta::cowork::testing
