#include "CoworkRunFixture.h"

#include "Cowork/AgentText.h"

#include "Foundation/ImageKit.h"
#include "Foundation/Task.h"
#include "Providers/PollinationsError.h"

#include <QImage>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <set>
#include <thread>

namespace corvanta::cowork::testing {
namespace {

std::string toolReply(const std::string& action, const Json& arguments = Json::object()) {
    return dumpCompact(Json{{"action", action}, {"arguments", arguments}});
}
std::string finalReply(const std::string& text) { return dumpCompact(Json{{"action", "final"}, {"final", text}}); }

std::string tinyPng() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    return encodePng(image).value();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CoworkRunFixture, ARunsFolderIsInProgressExactlyWhileItRuns) {
    replies({toolReply("read_file", {{"path", "notes.md"}}), finalReply("done")});
    std::mutex mutex;
    std::condition_variable changed;
    bool inTool = false;
    bool release = false;
    tools.onTool = [&](std::string_view, const Json&) {
        std::unique_lock lock(mutex);
        inTool = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return ToolResult{"text", {}};
    };
    EXPECT_TRUE(service->runFoldersInProgress().empty());
    std::thread runner([&] { run("What does notes.md say?"); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return inTool; }));
    }
    const std::vector<std::filesystem::path> folders = runFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(service->runFoldersInProgress(), std::set<std::filesystem::path>{folders.front()});
    EXPECT_EQ(folders.front().parent_path(), coworkRunsDirectory(home / "support"));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    runner.join();
    EXPECT_TRUE(service->runFoldersInProgress().empty());

    // A run that throws after making its folder leaves the set as well.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_ANY_THROW(run("Summarise notes.md", stopped.get_token()));
    EXPECT_EQ(runFolders().size(), 2u);
    EXPECT_TRUE(service->runFoldersInProgress().empty());
}

TEST_F(CoworkRunFixture, FinalAnswerEndsTheRunWithResultLogAndReport) {
    replies({toolReply("read_file", {{"path", "notes.md"}}), finalReply("  The notes are short.  ")});
    tools.onTool = [](std::string_view, const Json&) { return ToolResult{"# Notes\nshort", {}}; };

    const CoworkResult result = run("What does a.md say?");

    EXPECT_EQ(result.summary, "The notes are short.");
    EXPECT_TRUE(result.message.starts_with("The notes are short.\n\nSteps:\nStep 1: backup_workspace\n")) << result.message;
    EXPECT_TRUE(contains(result.message, "Step 2: read_file\nArgs: {\"path\":\"notes.md\"}\nResult:\n# Notes\nshort"));
    EXPECT_TRUE(result.message.ends_with("\n\nWorkspace: " + (home / "workspace").string()));
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[1].action, "read_file");
    EXPECT_EQ(result.workspaceDirectory, (home / "workspace").string());
    ASSERT_TRUE(result.outputDirectory);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*result.outputDirectory) / "logs" / "cowork.log"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*result.outputDirectory) / "cowork_report.html"));
    EXPECT_TRUE(result.executionTime.has_value());
    EXPECT_EQ(tools.actionsCalled(), std::vector<std::string>{"read_file"});
    EXPECT_EQ(limiter.available(), 8);

    // Every loop request asks for JSON with the run's system prompt and the history so far.
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].system.starts_with("You are Vodiro, an office task agent"));
    EXPECT_EQ(requests[0].body["response_format"]["type"], "json_object");
    EXPECT_EQ(requests[0].body["max_tokens"], 1600);
    EXPECT_TRUE(requests[0].user.starts_with("Task:\nWhat does a.md say?\n\nWeb search is disabled for this task."));
    EXPECT_TRUE(requests[0].user.ends_with("Return JSON only."));
    EXPECT_TRUE(contains(requests[1].user, "Tool history:\nStep 1: backup_workspace"));
}

TEST_F(CoworkRunFixture, ReplyWithoutJSONGetsOneConciseAnswer) {
    replies({"I think the answer is four.", "Four."});
    const CoworkResult result = run("How much is two plus two?");
    EXPECT_EQ(result.summary, "Four.");
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].system, "Provide a concise response to the task.");
    EXPECT_EQ(requests[1].user, requests[0].user);
    EXPECT_EQ(requests[1].body["max_tokens"], 1200);
    EXPECT_FALSE(requests[1].body.contains("response_format"));
    EXPECT_TRUE(tools.calls().empty());
}

TEST_F(CoworkRunFixture, ThreeRejectedFinalsEndWithTheGiveUpText) {
    replies({finalReply("done"), finalReply("done"), finalReply("done")});
    const CoworkResult result = run("make this photo anime");
    EXPECT_EQ(result.summary,
              "Vodiro couldn't complete the required file actions. Please provide a workspace or file paths and try "
              "again.");
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(contains(requests[1].user,
                         "[System] Image edits are still missing. Use edit_images (batch) or edit_image on the target "
                         "images before responding with final."));
    EXPECT_TRUE(contains(requests[2].user,
                         "[System] Still missing image edits. Please edit the images now, or confirm no images were "
                         "found."));
}

TEST_F(CoworkRunFixture, FinalWithoutFileWorkIsRemindedThenTheDeliverableIsWritten) {
    const std::string deliverable = "# Archive\n\nEverything from last year was moved into the archive folder.";
    const std::string revised = std::string("# Archive plan\n\n") + std::string(200, 'x') + " archive files moved.";
    replies({finalReply("I moved them."), finalReply("Done."), deliverable, revised});

    const CoworkResult result = run("move the old files into the archive");

    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(contains(requests[1].user,
                         "[System] The task requires file operations. Call a file tool to complete the work before "
                         "responding with final."));
    EXPECT_EQ(requests[2].system,
              "You are an expert office assistant. Provide only the final deliverable content. No preamble.");
    EXPECT_EQ(requests[3].system,
              "You are a quality reviewer. Fix the issues and return the complete revised deliverable only.");
    const auto output = home / "workspace" / "output.md";
    EXPECT_TRUE(result.message.starts_with("Vodiro auto-generated the deliverable and saved it to " + output.string() +
                                           ".\n\nChecks:\n"))
        << result.message;
    // The run created output.md, so the revision replaces it.
    EXPECT_EQ(TempDir::read(output), revised);
    std::vector<std::string> actions;
    for (const auto& step : result.steps) actions.push_back(step.action);
    EXPECT_EQ(actions, (std::vector<std::string>{"backup_workspace", "auto_write", "self_check", "auto_fix"}));
}

TEST_F(CoworkRunFixture, SelfCheckRunsAtTheFourteenthCountedStep) {
    std::vector<std::string> script;
    for (int i = 0; i < 13; ++i) script.push_back(toolReply("read_file", {{"path", "f" + std::to_string(i % 3)}}));
    script.push_back("  - Progress: fine\n");
    script.push_back(finalReply("All read."));
    replies(script);

    const CoworkResult result = run("Read f0, f1 and f2 and tell me what they say");

    // The backup step counts, so the 13th tool step is the 14th counted step.
    ASSERT_EQ(result.steps.size(), 15u);
    EXPECT_EQ(result.steps[14].action, "self_check");
    EXPECT_EQ(result.steps[14].arguments, R"({"step":14,"window":14})");
    EXPECT_EQ(result.steps[14].output, "- Progress: fine");
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 15u);
    EXPECT_EQ(requests[13].system,
              "You are a task monitor. Provide a brief checkpoint: progress, loop risk, and the next best action.");
    EXPECT_TRUE(requests[13].user.ends_with("\n\nReply with 3 short bullets: Progress, Loop risk, Next action."));
    EXPECT_EQ(requests[13].body["max_tokens"], 220);
    EXPECT_EQ(result.summary, "All read.");
}

TEST_F(CoworkRunFixture, RepeatingOneCallStopsTheRun) {
    std::vector<std::string> script(13, toolReply("read_file", {{"path", "same.md"}}));
    script.push_back("checkpoint");
    replies(script);

    const CoworkResult result = run("Read same.md");

    const std::string stop =
        "Stopped to prevent an infinite loop: the same tool call repeated too many times. Please refine the request or "
        "provide missing inputs.";
    EXPECT_EQ(result.summary, stop);
    ASSERT_FALSE(result.steps.empty());
    EXPECT_EQ(result.steps.back().action, "self_check");
    EXPECT_EQ(result.steps.back().arguments, R"({"max_same_signature":10,"max_unique_signatures":2,"window":14})");
    EXPECT_EQ(tools.calls().size(), 13u);
    // The fifth identical call in a row brings the repetition note (seen by the sixth request).
    const auto requests = chatRequests();
    EXPECT_FALSE(contains(requests[4].user, "You are repeating the same tool call."));
    EXPECT_TRUE(contains(requests[5].user,
                         "[System] You are repeating the same tool call. Use a different action or provide a final "
                         "response if done."));
}

TEST_F(CoworkRunFixture, SwitchedOffToolsAreRefusedWithoutReachingTheTools) {
    tools.switches.fileOrganize = false;
    replies({toolReply("Move_File", {{"source", "a.txt"}, {"destination", "b.txt"}}), finalReply("Could not move.")});
    const CoworkResult result = run("Which files are in the folder?");
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[1].action, "move_file");
    EXPECT_EQ(result.steps[1].output, "Error: Vodiro feature disabled for move_file.");
    EXPECT_TRUE(tools.calls().empty());
}

TEST_F(CoworkRunFixture, CancellationBeforeTheFirstRequestKeepsSetUpButWritesNothingElse) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(run("summarize the notes", source.get_token()), CancellationError);
    EXPECT_TRUE(chatRequests().empty());
    const auto folders = runFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folders[0] / "cowork_report.html"));
    EXPECT_TRUE(std::filesystem::exists(home / "workspace" / ".cowork" / "backup"));
    EXPECT_EQ(limiter.available(), 8);
}

TEST_F(CoworkRunFixture, CancellationAfterAStepEndsTheRunBeforeTheNextRequest) {
    std::stop_source source;
    replies({toolReply("read_file", {{"path", "a.md"}}), finalReply("never")});
    tools.onTool = [&](std::string_view, const Json&) {
        source.request_stop();
        return ToolResult{"text", {}};
    };
    EXPECT_THROW(run("Read a.md", source.get_token()), CancellationError);
    EXPECT_EQ(chatRequests().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(runFolders().at(0) / "cowork_report.html"));
    EXPECT_EQ(limiter.available(), 8);
}

TEST_F(CoworkRunFixture, FailingModelsEndTheRunWithTheirError) {
    server.on("POST", kChatPath).reply(500, "text/plain", "down");
    EXPECT_THROW(run("Read a.md"), PollinationsError);
    EXPECT_EQ(chatRequests().size(), 3u);  // one model, three attempts
    EXPECT_FALSE(std::filesystem::exists(runFolders().at(0) / "cowork_report.html"));
    EXPECT_EQ(limiter.available(), 8);
}

TEST_F(CoworkRunFixture, EmptyInputIsRefusedBeforeTakingASlot) {
    CoworkRunRequest request;
    request.task = "  \n";
    request.attachmentName = "notes.txt";
    request.attachmentText = "";
    try {
        run(request);
        ADD_FAILURE() << "no error";
    } catch (const CoworkError& error) {
        EXPECT_EQ(error.kind(), CoworkError::Kind::emptyTask);
        EXPECT_STREQ(error.what(), "No task provided.");
    }
    EXPECT_TRUE(runFolders().empty());
}

TEST_F(CoworkRunFixture, ARunWorksFromTheSettingsItWasGivenWhileTheStoredOnesChange) {
    storage->updateSettings([](AppSettings& settings) { settings.coworkWorkspacePath = "/as/asked"; });
    CoworkRunRequest request;
    request.task = "hello";
    request.settings = storage->settings();
    // The run stops as it resolves its workspace; meanwhile the loop (this thread) changes the
    // stored settings, as the settings pages may at any time.
    std::promise<void> resolving;
    std::promise<void> changed;
    std::shared_future<void> resume = changed.get_future().share();
    tools.onResolveWorkspace = [&resolving, resume] {
        resolving.set_value();
        resume.wait();
    };
    replies({finalReply("ok")});
    std::optional<CoworkResult> result;
    std::thread runner([&] { result = service->run(request, *storage); });
    resolving.get_future().wait();
    storage->updateSettings([](AppSettings& settings) { settings.coworkWorkspacePath = "/changed/later"; });
    changed.set_value();
    runner.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(tools.workspacePathsSeen(), (std::vector<std::string>{"/as/asked", "/as/asked"}));

    CoworkRunRequest withoutSettings;
    withoutSettings.task = "hello";
    EXPECT_THROW(service->run(withoutSettings, *storage), std::invalid_argument);
    EXPECT_EQ(limiter.available(), 8);
}

TEST_F(CoworkRunFixture, PlainImageQuestionIsAnsweredByOneVisionCall) {
    replies({"  A red square.  "});
    CoworkRunRequest request;
    request.imageData = tinyPng();
    request.attachmentText = "ignored";
    const CoworkResult result = run(request);
    EXPECT_EQ(result.message, "A red square.");
    EXPECT_EQ(result.summary, "A red square.");
    EXPECT_TRUE(result.steps.empty());
    EXPECT_FALSE(result.workspaceDirectory);
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].system, "You are a vision assistant. Answer using only what is visible in the image.");
    EXPECT_EQ(requests[0].user, "Describe the image briefly. Mention the main subject, composition, and colors.");
    EXPECT_TRUE(requests[0].hasImage);
    EXPECT_TRUE(std::filesystem::exists(*result.outputDirectory + "/cowork_report.html"));
    EXPECT_FALSE(std::filesystem::exists(*result.outputDirectory + "/logs/cowork.log"));
    EXPECT_FALSE(std::filesystem::exists(home / "workspace" / ".cowork" / "attachments"));
}

TEST_F(CoworkRunFixture, ChineseTurnSetsTheRunLanguageAndWebSearchFailureIsAStep) {
    server.on("GET", kSearchPath).reply(503, "text/plain", "busy");
    replies({finalReply("好的")});
    CoworkRunRequest request;
    request.task = "User: hello\nAssistant: hi\nUser: 帮我查一下这些文件的内容";
    request.webSearchEnabled = true;
    request.isEnglish = true;
    const CoworkResult result = run(request);
    ASSERT_GE(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[0].output.rfind("已创建工作区备份：", 0), 0u);
    EXPECT_EQ(result.steps[1].action, "web_search");
    EXPECT_TRUE(result.steps[1].output.starts_with("Error: "));
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(contains(requests[0].user, "已启用网络搜索，需要外部信息时请使用 web_search。"));
    EXPECT_TRUE(contains(requests[0].user, "\n\n[Search Results]\nError: "));
    EXPECT_TRUE(contains(requests[0].user, "Reply in the user's language."));
    EXPECT_TRUE(contains(requests[0].system, "- Respond in the user's language."));
}

TEST_F(CoworkRunFixture, ImageAnalysisBookkeepingRefusesASecondAnalysis) {
    replies({toolReply("analyze_image", {{"path", "a.png"}}), toolReply("analyze_image", {{"path", "./a.png"}}),
             toolReply("analyze_image", {{"path", "./a.png"}}), finalReply("done")});
    tools.onTool = [](std::string_view, const Json&) { return ToolResult{"A person. category: person", {}}; };
    const CoworkResult result = run("What is shown in a.png?");
    ASSERT_EQ(result.steps.size(), 4u);
    EXPECT_EQ(result.steps[2].output, "Error: Image already analyzed. Skip this file and move on.");
    EXPECT_EQ(result.steps[3].output, "Error: Duplicate tool call detected after a no-op. Choose a different action.");
    EXPECT_EQ(tools.calls().size(), 1u);
    const auto requests = chatRequests();
    EXPECT_TRUE(contains(requests[1].user, "Image analysis status:\nAnalyzed: a.png\nFailed/skip: none\n"
                                           "Do not re-analyze these images."));
}

TEST_F(CoworkRunFixture, RoutineNamedInTheTaskIsAddedToTheWorkingPrompt) {
    home.write("workspace/routine/weekly.txt", "  Collect the numbers first.  ");
    replies({finalReply("ok")});
    run("follow routine/weekly.txt for this week");
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(contains(requests[0].user, "\n\n[Routine]\nCollect the numbers first.\n\nWeb search disabled."));
}

TEST_F(CoworkRunFixture, WritingTaskGetsTheOutputNoteAndTheOfficeTemplate) {
    replies({finalReply("ok"), "# Report Title\n\n## Executive Summary\nSales grew."});
    const CoworkResult result = run("write a report about sales");
    const auto output = home / "workspace" / "output.md";
    ASSERT_GE(result.steps.size(), 2u);
    EXPECT_EQ(result.steps[1].action, "office_template");
    EXPECT_EQ(result.steps[1].arguments, argumentsJSONText({{"path", output.string()}, {"type", "report"}}));
    EXPECT_EQ(result.steps[1].output, "Prepared office template at " + output.string() + ".");
    const auto requests = chatRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(contains(requests[0].user,
                         "\n\n[System] If no file path is specified, create `output.md` in the workspace and write the "
                         "result there.\n\n[System] Use the output.md template and fill each section. Keep the "
                         "structure.\n\n"));
}

TEST_F(CoworkRunFixture, WaitingRunsGetTheirSlotWhenOneIsReturned) {
    TaskLimiter small(1);
    rebuildService();
    small.acquire();
    CoworkServiceOptions options;
    options.applicationSupportDirectory = home / "support";
    options.models = oneModel();
    options.limiter = &small;
    options.routineSources = RoutineSources{};
    CoworkService waiting(*gateway, tools, std::move(options));
    replies({finalReply("ok")});
    std::optional<CoworkResult> result;
    std::thread runner([&] {
        CoworkRunRequest request;
        request.task = "hello";
        request.settings = AppSettings{};
        result = waiting.run(request, *storage);
    });
    while (small.waitingCount() == 0) std::this_thread::yield();
    EXPECT_TRUE(chatRequests().empty());
    small.release();
    runner.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->summary, "ok");
    EXPECT_EQ(small.available(), 1);
}

}  // namespace
}  // namespace corvanta::cowork::testing
