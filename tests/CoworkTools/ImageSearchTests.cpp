#include "AI/SearxngService.h"
#include "Cowork/Tools/ToolArguments.h"

#include "ImageBytes.h"
#include "ImageToolFixture.h"

namespace corvanta::cowork::testing {
namespace {

class ImageSearchTest : public ImageToolTest {
protected:
    std::string imageURL(const std::string& path) const { return server.baseURL() + path; }

    // The metasearch reply: one result per (title, image path) pair.
    std::string searchReply(const std::vector<std::pair<std::string, std::string>>& results) const {
        Json items = Json::array();
        for (const auto& [title, path] : results) {
            items.push_back(Json{{"title", title}, {"url", "https://page.example/" + title}, {"img_src", imageURL(path)}});
        }
        return dumpCompact(Json{{"results", items}});
    }
    void answerSearch(const std::vector<std::pair<std::string, std::string>>& results) {
        server.on("GET", kSearchPath).reply(200, "application/json", searchReply(results));
    }

    ToolResult search(const json& arguments, std::chrono::milliseconds deadline = std::chrono::seconds(20)) const {
        ToolContext limited = context();
        limited.services.httpDeadline = deadline;
        return dispatchTool("search_img", arguments, ws, false, limited);
    }
};

TEST_F(ImageSearchTest, SavesWhatDownloadsAsAnImageUnderTitleAndPosition) {
    server.on("GET", "/img/a.jpg").reply(200, "image/jpeg", jpegBytes("a"));
    server.on("GET", "/img/c.PNG").reply(200, "image/png", pngBytes("c"));
    server.on("GET", "/img/text.png").reply(200, "image/png", "<html>not an image</html>");
    server.on("GET", "/img/w.webp").reply(200, "image/webp", jpegBytes("w"));
    server.on("GET", "/img/noext").reply(200, "application/octet-stream", gifBytes("n"));
    server.on("GET", "/img/slow.png").reply(200, "image/png", pngBytes("slow")).delay(std::chrono::seconds(3));
    answerSearch({{"First", "/img/a.jpg"},
                  {"Gone", "/img/missing.png"},
                  {"Red/Blue: sky", "/img/c.PNG"},
                  {"Text", "/img/text.png"},
                  {"Webp", "/img/w.webp"},
                  {"Slow", "/img/slow.png"},
                  {"No extension", "/img/noext"}});
    const ToolResult result = search({{"query", " kites "}, {"top_k", 10}}, std::chrono::milliseconds(500));
    EXPECT_EQ(result.text, "Downloaded 4 image(s) to " + ws.string() + ".\nFirst_1.jpg <- " + imageURL("/img/a.jpg") +
                               "\nRed_Blue_ sky_3.png <- " + imageURL("/img/c.PNG") + "\nWebp_5.jpg <- " +
                               imageURL("/img/w.webp") + "\nNo extension_7.gif <- " + imageURL("/img/noext"));
    EXPECT_EQ(relativeTouched(result),
              (std::vector<std::string>{"First_1.jpg", "Red_Blue_ sky_3.png", "Webp_5.jpg", "No extension_7.gif"}));
    EXPECT_EQ(read("Red_Blue_ sky_3.png"), pngBytes("c"));
    EXPECT_FALSE(exists("Text_4.png"));
    const RecordedRequest query = requestsTo(kSearchPath).at(0);
    EXPECT_NE(query.query.find("q=kites"), std::string::npos) << query.query;
    EXPECT_NE(query.query.find("categories=images"), std::string::npos) << query.query;
}

TEST_F(ImageSearchTest, ResultCountAndOutputFolder) {
    server.on("GET", "/img/p.png").reply(200, "image/png", pngBytes());
    std::vector<std::pair<std::string, std::string>> results;
    for (int i = 0; i < 8; ++i) results.emplace_back("r", "/img/p.png");
    answerSearch(results);
    const struct {
        json arguments;
        std::size_t saved;
    } cases[] = {
        {{{"q", "x"}, {"output_dir", "default"}}, 6},
        {{{"keyword", "x"}, {"topK", 0}, {"to", "zero"}}, 1},
        {{{"keywords", "x"}, {"limit", -4}, {"path", "negative"}}, 1},
        {{{"query", "x"}, {"top_k", "50"}, {"output", "many/deep"}}, 8},
    };
    for (const auto& c : cases) {
        const ToolResult result = search(c.arguments);
        EXPECT_EQ(result.touchedFiles.size(), c.saved) << c.arguments.dump();
        const std::string relative = firstStringArgument(c.arguments, {"output_dir", "to", "path", "output"}).value();
        EXPECT_TRUE(result.text.starts_with("Downloaded " + std::to_string(c.saved) + " image(s) to " +
                                            (ws / relative).string() + ".\n" + relative + "/r_1.png <- "))
            << result.text;
    }
    // A second call replaces the files of the first.
    fs::resize_file(ws / "zero/r_1.png", 3);
    search({{"q", "x"}, {"top_k", 1}, {"to", "zero"}});
    EXPECT_EQ(read("zero/r_1.png"), pngBytes());
}

TEST_F(ImageSearchTest, NothingFoundOrNothingSaved) {
    EXPECT_EQ(search({{"top_k", 3}}).text, "Error: Missing query.");
    server.on("GET", "/img/p.png").reply(200, "image/png", pngBytes());
    server.on("GET", kSearchPath)
        .reply(200, "application/json", R"({"results":[]})")
        .reply(200, "application/json", searchReply({{"a", "/img/missing.png"}, {"b", "/img/missing2.png"}}))
        .reply(200, "application/json", searchReply({{"a", "/img/p.png"}}));
    const ToolResult none = search({{"query", "x"}, {"output_dir", "new"}});
    EXPECT_EQ(none.text, "No images found.");
    EXPECT_FALSE(exists("new"));

    EXPECT_EQ(search({{"query", "x"}}).text, "No images downloaded.");

    file("taken", "file");
    const ToolResult blocked = search({{"query", "x"}, {"output_dir", "taken"}});
    EXPECT_EQ(blocked.text, "No images downloaded.");
    EXPECT_TRUE(blocked.touchedFiles.empty());
    EXPECT_EQ(read("taken"), "file");
}

TEST_F(ImageSearchTest, SearchFailuresAndPathRefusalsEndTheCall) {
    EXPECT_THROW(search({{"query", "x"}, {"output_dir", "../out"}}), CoworkError);
    EXPECT_TRUE(server.requests().empty());
    server.on("GET", kSearchPath).reply(500, "text/plain", "down");
    EXPECT_THROW(search({{"query", "x"}}), SearxngError);
}

}  // namespace
}  // namespace corvanta::cowork::testing
