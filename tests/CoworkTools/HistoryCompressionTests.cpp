#include "Cowork/Tools/HistoryCompressionTool.h"

#include "Foundation/Task.h"
#include "OutsideToolFixture.h"
#include "Providers/PollinationsError.h"

namespace corvanta::cowork::testing {
namespace {

class HistoryCompressionTest : public OutsideToolTest {
protected:
    HistoryCompressionTest() { services.models.text = {PollinationsModel::openai, PollinationsModel::gemini}; }

    struct Chat {
        std::string system;
        std::string user;
        Json body;
    };
    std::vector<Chat> chats() const {
        std::vector<Chat> seen;
        for (const auto& request : server.requests()) {
            if (request.path != kChat) continue;
            Chat chat;
            chat.body = parseJson(request.body).valueOr(Json());
            for (const Json& message : chat.body["messages"]) {
                (message.value("role", "") == "system" ? chat.system : chat.user) = message.value("content", "");
            }
            seen.push_back(std::move(chat));
        }
        return seen;
    }
};

TEST_F(HistoryCompressionTest, ReturnsTheTrimmedSummary) {
    server.on("POST", kChat).reply(200, "application/json", chatReply("\n  - one\n  - two \n"));
    for (const std::string action : {"compress_history", "summarize_history"}) {
        const ToolResult result = call(action, {{"text", "\n\n  step log  \n"}});
        EXPECT_EQ(result.text, "- one\n  - two");
        EXPECT_TRUE(result.touchedFiles.empty());
    }
    const std::vector<Chat> seen = chats();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].system, "You are a summarization assistant. Return concise bullet points.");
    EXPECT_EQ(seen[0].user, "Summarize the following text:\n\nstep log");
    EXPECT_EQ(seen[0].body.value("max_tokens", 0), 500);
    EXPECT_NEAR(seen[0].body.value("temperature", 0.0), 0.2, 1e-6);
    EXPECT_FALSE(seen[0].body.contains("response_format"));
    EXPECT_TRUE(fs::is_empty(ws));
}

TEST_F(HistoryCompressionTest, PromptTextIsCutAtSixThousandCharacters) {
    EXPECT_EQ(historySummaryPrompt(" \n" + std::string(6000, 'a') + "\n "),
              "Summarize the following text:\n\n" + std::string(6000, 'a'));
    EXPECT_EQ(historySummaryPrompt(std::string(6001, 'a')),
              "Summarize the following text:\n\n" + std::string(6000, 'a') + "... (truncated)");
}

TEST_F(HistoryCompressionTest, ArgumentsAndOutputFile) {
    server.on("POST", kChat).reply(200, "application/json", chatReply("summary"));
    EXPECT_EQ(call("compress_history", {{"text", " "}}).text, "Error: Missing text.");
    EXPECT_EQ(call("compress_history", {{"history", json::array()}}).text, "Error: Missing text.");
    EXPECT_TRUE(chats().empty());

    call("compress_history", {{"text", ""}, {"content", 12.5}});
    EXPECT_EQ(chats().back().user, "Summarize the following text:\n\n12.5");

    const ToolResult written = call("compress_history", {{"history", "log"}, {"output_file", "notes/summary.txt"}});
    EXPECT_EQ(written.text, "Wrote summary to " + (ws / "notes/summary.txt").string() + ".");
    EXPECT_EQ(written.touchedFiles, std::vector<fs::path>{ws / "notes/summary.txt"});
    EXPECT_EQ(read("notes/summary.txt"), "summary");

    EXPECT_THROW(call("compress_history", {{"text", "log"}, {"output", "../out.txt"}}), CoworkError);
    EXPECT_THROW(call("compress_history", {{"text", "log"}, {"path", "''"}}), CoworkError);
}

TEST_F(HistoryCompressionTest, ModelsAreTriedInOrderOnce) {
    server.on("POST", kChat)
        .reply(500, "application/json", "{}")
        .reply(500, "application/json", "{}")
        .reply(500, "application/json", "{}")
        .reply(200, "application/json", chatReply("second"));
    EXPECT_THROW(call("compress_history", {{"text", "log"}}), PollinationsError);
    EXPECT_EQ(chats().size(), 2u);
    EXPECT_EQ(call("compress_history", {{"text", "log"}}).text, "second");
    EXPECT_EQ(chats().size(), 4u);

    services.models.text.clear();
    try {
        call("compress_history", {{"text", "log"}});
        ADD_FAILURE();
    } catch (const CoworkError& error) {
        EXPECT_EQ(error.kind(), CoworkError::Kind::outputUnavailable);
    }
}

TEST_F(HistoryCompressionTest, CancelledRunStopsAtTheFailedRequest) {
    server.on("POST", kChat).reply(500, "application/json", "{}");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(call("compress_history", {{"text", "log"}}, true, stop.get_token()), CancellationError);
    EXPECT_LE(chats().size(), 1u);
}

}  // namespace
}  // namespace corvanta::cowork::testing
