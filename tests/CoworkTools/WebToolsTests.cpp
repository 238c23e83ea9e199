#include "Cowork/Tools/WebTools.h"

#include "Foundation/Task.h"
#include "OutsideToolFixture.h"

#include <thread>

namespace corvanta::cowork::testing {
namespace {

using namespace std::chrono_literals;

class WebToolsTest : public OutsideToolTest {
protected:
    void searchResults(int count) {
        Json results = Json::array();
        for (int i = 1; i <= count; ++i) {
            results.push_back({{"title", "Title " + std::to_string(i)},
                               {"url", "https://r" + std::to_string(i) + ".example"},
                               {"content", i == 1 ? std::string(401, 'c') : std::string()}});
        }
        server.on("GET", kSearch).reply(200, "application/json", dumpCompact(Json{{"results", results}}));
    }
    std::string lastSearchQuery() const { return server.requests().back().query; }
};

TEST_F(WebToolsTest, SearchFormatsTheServicesResults) {
    searchResults(5);
    EXPECT_EQ(call("web_search", {{"query", "  cats  "}, {"top_k", 3}}).text,
              "[1] Title 1\nhttps://r1.example\n" + std::string(400, 'c') +
                  "... (truncated)\n\n[2] Title 2\nhttps://r2.example\n\n[3] Title 3\nhttps://r3.example");
    EXPECT_NE(lastSearchQuery().find("q=cats"), std::string::npos);

    const std::vector<std::pair<json, int>> limits = {
        {{{"q", "x"}, {"topK", "2"}}, 2},
        {{{"query", "x"}, {"top_k", 0}}, 1},
        {{{"query", "x"}, {"top_k", -4}}, 1},
        {{{"query", "x"}}, 5},
        {{{"query", "x"}, {"top_k", "many"}, {"topK", 2}}, 5},
    };
    for (const auto& [arguments, entries] : limits) {
        for (const std::string action : {"web_search", "search"}) {
            const ToolResult result = call(action, arguments);
            EXPECT_NE(result.text.find("[" + std::to_string(entries) + "] "), std::string::npos) << arguments;
            EXPECT_EQ(result.text.find("[" + std::to_string(entries + 1) + "] "), std::string::npos) << arguments;
            EXPECT_TRUE(result.touchedFiles.empty());
        }
    }
}

TEST_F(WebToolsTest, SearchAnswersWithoutAskingTheService) {
    EXPECT_EQ(call("web_search", {{"query", "x"}}, false).text, "Error: web_search is disabled.");
    EXPECT_EQ(call("search", json::object(), false).text, "Error: web_search is disabled.");
    EXPECT_EQ(call("web_search", {{"query", "  "}, {"q", "x"}}).text, "Error: Missing query.");
    EXPECT_EQ(call("search", {{"query", json::array({"x"})}}).text, "Error: Missing query.");
    EXPECT_TRUE(server.requests().empty());

    server.on("GET", kSearch).reply(200, "application/json", R"({"results":[]})");
    EXPECT_EQ(call("web_search", {{"query", 42}}).text, "No results.");
    EXPECT_NE(lastSearchQuery().find("q=42"), std::string::npos);
}

TEST_F(WebToolsTest, SearchFailuresEndTheRun) {
    server.on("GET", kSearch).reply(502, "text/plain", "bad gateway").reply(200, "application/json", "not json");
    EXPECT_THROW(call("web_search", {{"query", "x"}}), SearxngError);
    EXPECT_THROW(call("web_search", {{"query", "x"}}), SearxngError);
}

TEST_F(WebToolsTest, FetchReturnsThePageSource) {
    const std::string page = "<html><script>x()</script><p>Hi</p></html>";
    server.on("GET", "/page").reply(200, "text/html", page);
    server.on("GET", "/moved").redirect(301, "/page");
    server.on("GET", "/missing").reply(404, "text/html", "gone");
    server.on("GET", "/latin1").reply(200, "text/plain; charset=iso-8859-1", "caf\xE9 ok");
    server.on("GET", "/exact").reply(200, "text/plain", std::string(8000, 'e'));
    server.on("GET", "/long").reply(200, "text/plain", std::string(9000, 'l'));
    for (const std::string action : {"fetch_webpage", "fetch_webpage_content", "fetch"}) {
        const ToolResult result = call(action, {{"url", "  " + url("/page") + " "}});
        EXPECT_EQ(result.text, page);
        EXPECT_TRUE(result.touchedFiles.empty());
    }
    EXPECT_EQ(call("fetch", {{"url", url("/moved")}}).text, page);
    EXPECT_EQ(call("fetch", {{"url", url("/missing")}}).text, "Error: HTTP 404.");
    EXPECT_EQ(call("fetch", {{"url", url("/latin1")}}).text, "caf\xEF\xBF\xBD ok");
    EXPECT_EQ(call("fetch", {{"url", url("/exact")}}).text, std::string(8000, 'e'));
    EXPECT_EQ(call("fetch", {{"url", url("/long")}}).text, std::string(8000, 'l') + "... (truncated)");
    EXPECT_EQ(call("fetch", {{"url", "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/page"}}).text, page);
}

TEST_F(WebToolsTest, FetchRefusesWhatIsNoWebAddress) {
    EXPECT_EQ(call("fetch_webpage", json::object()).text, "Error: Missing url.");
    EXPECT_EQ(call("fetch_webpage", {{"url", " "}}).text, "Error: Missing url.");
    for (const std::string address : {"file:///etc/hosts", "example.com", "ftp://example.com/x", "http//x",
                                      "http://exa mple.com", "://x", "javascript:alert(1)"}) {
        EXPECT_EQ(call("fetch", {{"url", address}}).text, "Error: Invalid URL.") << address;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebToolsTest, TransportFailuresEndTheRun) {
    server.on("GET", "/slow").reply(200, "text/plain", "late").delay(3s);
    EXPECT_THROW(call("fetch", {{"url", url("/slow")}}), std::runtime_error);
    EXPECT_THROW(call("fetch", {{"url", "http://127.0.0.1:1/closed"}}), std::runtime_error);

    // The stop comes while the transfer waits for the slow reply: once the server has the request.
    const std::size_t sent = server.requests().size();
    std::stop_source stop;
    std::thread stopper([&] {
        server.waitForRequests(sent + 1, 10s);
        stop.request_stop();
    });
    EXPECT_THROW(call("fetch", {{"url", url("/slow")}}, true, stop.get_token()), CancellationError);
    stopper.join();
}

}  // namespace
}  // namespace corvanta::cowork::testing
