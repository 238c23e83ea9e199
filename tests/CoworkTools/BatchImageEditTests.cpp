#include "Cowork/Tools/BatchImageEdit.h"

#include "Providers/PollinationsError.h"

#include "ImageBytes.h"
#include "ImageToolFixture.h"

#include <condition_variable>
#include <mutex>

namespace corvanta::cowork::testing {
namespace {

const std::string kEdited = jpegBytes("edited");

TEST(RunInChunksTest, ChunksRunSideBySideAndOneAfterAnother) {
    const struct {
        std::size_t count, chunkSize, widest;
    } cases[] = {{10, 4, 4}, {3, 8, 3}, {3, 0, 1}, {0, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " items in chunks of " << c.chunkSize);
        const std::size_t size = std::max<std::size_t>(c.chunkSize, 1);
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t started = 0, finished = 0, inFlight = 0, widest = 0;
        std::vector<std::size_t> order;
        runInChunks(c.count, c.chunkSize, [&](std::size_t index) {
            std::unique_lock lock(mutex);
            const std::size_t chunkStart = index / size * size;
            // Nothing of a chunk starts before the whole chunk before it has finished.
            EXPECT_EQ(finished, chunkStart) << index;
            ++started;
            widest = std::max(widest, ++inFlight);
            order.push_back(index);
            changed.notify_all();
            // Each call waits for every call of its chunk to have started: they must run together.
            const std::size_t chunkEnd = std::min(c.count, chunkStart + size);
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started >= chunkEnd; })) << index;
            --inFlight;
            ++finished;
        });
        EXPECT_EQ(finished, c.count);
        EXPECT_EQ(widest, c.widest);
    }
}

TEST(EditChunkSizeTest, ClampedToOneThroughEight) {
    const struct {
        nlohmann::json arguments;
        std::size_t size;
    } cases[] = {
        {nlohmann::json::object(), 4},       {{{"concurrency", 0}}, 1},      {{{"concurrency", -3}}, 1},
        {{{"concurrency", 20}}, 8},          {{{"max_concurrency", "6"}}, 6}, {{{"parallel", 2}}, 2},
        {{{"concurrency", "many"}, {"parallel", 2}}, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(editChunkSize(c.arguments), c.size) << c.arguments.dump();
}

class BatchImageEditTest : public ImageToolTest {
protected:
    void answerEdits() { server.on("POST", kEditsPath).reply(200, "application/json", imageReply(kEdited)); }
    void images(const std::string& folderName, int count, int first = 0) {
        for (int i = first; i < first + count; ++i) {
            file(folderName + "/" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png", pngBytes());
        }
    }
    ToolResult batch(json arguments) {
        if (!arguments.contains("prompt")) arguments["prompt"] = "sepia";
        return tool("edit_images", arguments);
    }
};

TEST_F(BatchImageEditTest, FolderOnlyReplacesItsImagesInPlace) {
    answerEdits();
    file("pics/b.png", pngBytes());
    file("pics/A.png", pngBytes());
    file("pics/notes.txt", "n");
    file("pics/sub/c.png", pngBytes());
    const ToolResult result = batch({{"path", "pics"}});
    EXPECT_EQ(result.text, "Edited 2 image(s).\nFiles:\npics/A.png -> pics/A.png\npics/b.png -> pics/b.png");
    EXPECT_EQ(relativeTouched(result), (std::vector<std::string>{"pics/A.png", "pics/b.png"}));
    EXPECT_EQ(read("pics/b.png"), kEdited);
    EXPECT_EQ(read("pics/sub/c.png"), pngBytes());
    EXPECT_EQ(requestsTo(kEditsPath).size(), 2u);
}

TEST_F(BatchImageEditTest, OutputsAndReplace) {
    answerEdits();
    const struct {
        const char* name;
        json arguments;
        int imageCount;
        std::string text;
        std::vector<std::string> written;
    } cases[] = {
        {"edited copies", {{"dir", "p"}, {"replace", false}}, 2,
         "Edited 2 image(s).\nFiles:\np/00.png -> p/00_edited.png\np/01.png -> p/01_edited.png",
         {"p/00_edited.png", "p/01_edited.png"}},
        {"new output folder", {{"folder", "p"}, {"output_dir", "out"}}, 3,
         "Edited 3 image(s). Output: " + (ws / "out").string() +
             ".\nFiles:\np/00.png -> out/00.png\np/01.png -> out/01.png\np/02.png -> out/02.png",
         {"out/00.png", "out/01.png", "out/02.png"}},
        {"one image to a new file", {{"path", "p/00.png"}, {"output", "out.png"}}, 1,
         "Edited 1 image(s). Output: " + (ws / "out.png").string() + ".\nFiles:\np/00.png -> out.png", {"out.png"}},
        {"one image to a new folder", {{"path", "p"}, {"to", "dest/"}}, 1,
         "Edited 1 image(s). Output: " + (ws / "dest").string() + ".\nFiles:\np/00.png -> dest/00.png",
         {"dest/00.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ws);
        images("p", c.imageCount);
        const ToolResult result = batch(c.arguments);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(relativeTouched(result), c.written);
        for (const std::string& written : c.written) EXPECT_EQ(read(written), kEdited);
        if (c.written.front().find("_edited") != std::string::npos) {
            EXPECT_EQ(read("p/00.png"), pngBytes());
        }
    }
}

TEST_F(BatchImageEditTest, RefusalsBeforeAnyEdit) {
    images("p", 2);
    file("p/notes.txt", "n");
    file("existing.png", "old");
    EXPECT_EQ(batch({{"prompt", "x"}}).text, "Error: Missing path.");
    EXPECT_EQ(tool("edit_images", {{"path", "p"}, {"prompt", " "}}).text, "Error: Missing prompt.");
    EXPECT_EQ(batch({{"path", "nothing"}}).text, "Error: Path does not exist at " + (ws / "nothing").string() + ".");
    EXPECT_EQ(batch({{"path", "p/notes.txt"}}).text, "Error: No images found.");
    EXPECT_EQ(batch({{"path", "p"}, {"target", "existing.png"}}).text,
              "Error: output_path must be a directory for multiple images.");
    EXPECT_THROW(batch({{"path", "../p"}}), CoworkError);
    EXPECT_THROW(batch({{"path", "p"}, {"output_dir", "../out"}}), CoworkError);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(read("existing.png"), "old");
}

TEST_F(BatchImageEditTest, LimitAndLongLists) {
    answerEdits();
    images("p", 12);
    const ToolResult limited = batch({{"path", "p"}, {"max_images", 3}, {"replace", false}});
    EXPECT_EQ(relativeTouched(limited),
              (std::vector<std::string>{"p/00_edited.png", "p/01_edited.png", "p/02_edited.png"}));
    fs::remove_all(ws);
    images("p", 12);
    for (const int limit : {0, -1}) {
        server.clearRequests();
        const ToolResult all = batch({{"path", "p"}, {"maxImages", limit}, {"concurrency", 8}});
        EXPECT_EQ(all.touchedFiles.size(), 12u);
        EXPECT_EQ(requestsTo(kEditsPath).size(), 12u);
        std::string expected = "Edited 12 image(s).\nFiles:";
        for (int i = 0; i < 10; ++i) {
            const std::string name = "p/" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png";
            expected += "\n" + name + " -> " + name;
        }
        EXPECT_EQ(all.text, expected + "\n... (2 more)");
    }
}

TEST_F(BatchImageEditTest, PartialFailuresAreCountedAndTheFirstFiveListed) {
    answerEdits();
    images("p", 2, 10);
    for (const std::string name : {"a", "b", "c", "d", "e", "f", "g"}) file("p/" + name + ".png", "not an image");
    const ToolResult result = batch({{"path", "p"}, {"replace", false}});
    std::string expected =
        "Edited 2 image(s). Failed 7.\nFiles:\np/10.png -> p/10_edited.png\np/11.png -> p/11_edited.png\nFailed:";
    for (const std::string name : {"a", "b", "c", "d", "e"}) {
        expected += "\np/" + name + ".png: Error: File is not a supported image.";
    }
    EXPECT_EQ(result.text, expected);
    EXPECT_EQ(relativeTouched(result), (std::vector<std::string>{"p/10_edited.png", "p/11_edited.png"}));
}

TEST_F(BatchImageEditTest, EveryGatewayFailureGivesTheFirstDetail) {
    server.on("POST", kEditsPath).reply(500, "text/plain", "down");
    images("p", 3);
    std::string description;
    try {
        gateway->editImage("sepia", pngBytes(), 1024, 1024, std::nullopt, false, "hd");
    } catch (const PollinationsError& error) {
        description = error.description();
    }
    ASSERT_FALSE(description.empty());
    server.clearRequests();
    const ToolResult result = batch({{"path", "p"}});
    EXPECT_EQ(result.text, "Error: No images edited. " + description);
    EXPECT_TRUE(result.touchedFiles.empty());
    EXPECT_EQ(requestsTo(kEditsPath).size(), 3u);
    EXPECT_EQ(read("p/00.png"), pngBytes());
}

TEST_F(BatchImageEditTest, SameNamesFromSubfoldersNeverCollide) {
    answerEdits();
    file("p/x/a.png", pngBytes());
    file("p/y/a.png", pngBytes());
    const ToolResult result = batch({{"path", "p"}, {"recursive", true}, {"output_dir", "out"}, {"concurrency", 2}});
    const auto touched = relativeTouched(result);
    ASSERT_EQ(touched.size(), 2u);
    EXPECT_EQ(std::set<std::string>(touched.begin(), touched.end()), (std::set<std::string>{"out/a.png", "out/a_1.png"}));
    EXPECT_TRUE(result.text.starts_with("Edited 2 image(s). Output: " + (ws / "out").string() + ".\nFiles:\np/x/a.png -> out/a"))
        << result.text;
}

}  // namespace
}  // namespace corvanta::cowork::testing
