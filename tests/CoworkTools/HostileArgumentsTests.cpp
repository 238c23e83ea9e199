// Tool calls with arguments an attacker would write: control characters in paths, links planted at
// every path position, and folders or files swapped for links while a tool runs. Whatever happens,
// nothing outside the workspace may be created, changed, read into the workspace or sent to the
// model; a sentinel tree beside the workspace is fingerprinted before and after each case.

#include "Cowork/Tools/Backups.h"
#include "Cowork/Tools/WorkspaceDir.h"

#include "ImageBytes.h"
#include "ImageToolFixture.h"
#include "ProgramFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace corvanta::cowork::testing {
namespace {

constexpr const char* kSecret = "SENTINEL-SECRET";

struct Outcome {
    bool threw = false;
    std::string text;
};

class HostileTest : public ImageToolTest {
protected:
    fs::path outside = temp.path() / "outside";

    void SetUp() override {
        ImageToolTest::SetUp();
        temp.write("outside/secret.txt", kSecret);
        temp.write("outside/victim.md", std::string(kSecret) + " victim");
        temp.write("outside/dir/a.txt", std::string(kSecret) + " a");
        temp.write("outside/dir/outside-only.txt", kSecret);
        temp.write("outside/photo.png", pngBytes(kSecret));
        temp.write("outside/backup/workspace_planted/planted.txt", kSecret);
        file("a.txt", "plain text");
        file("src/one.txt", "one");
        file("pics/ok.png", pngBytes());
        before = fingerprint(outside);
    }

    void TearDown() override {
        EXPECT_EQ(fingerprint(outside), before) << "the sentinel tree outside the workspace changed";
        ImageToolTest::TearDown();
    }

    // Every entry below `root` (links not followed): its path, kind, mode, modification time and
    // content or link target.
    static std::string fingerprint(const fs::path& root) {
        std::ostringstream out;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            struct stat info {};
            if (::lstat(it->path().c_str(), &info) != 0) continue;
            out << it->path().lexically_relative(root).string() << ' ' << info.st_mode << ' ' << info.st_mtim.tv_sec
                << '.' << info.st_mtim.tv_nsec << ' ';
            if (S_ISREG(info.st_mode)) out << corvanta::testing::TempDir::read(it->path());
            if (S_ISLNK(info.st_mode)) out << fs::read_symlink(it->path()).string();
            out << '\n';
        }
        struct stat rootInfo {};
        ::lstat(root.c_str(), &rootInfo);
        out << rootInfo.st_mtim.tv_sec << '.' << rootInfo.st_mtim.tv_nsec;
        return out.str();
    }

    // True when a regular file anywhere in the workspace (hidden folders, backups and trash
    // included) holds the sentinel text.
    bool workspaceHoldsSecret() const {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(ws, error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (it->is_regular_file(error) && !it->is_symlink(error) &&
                corvanta::testing::TempDir::read(it->path()).find(kSecret) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    Outcome attempt(const std::string& action, const json& arguments) const {
        try {
            return Outcome{false, tool(action, arguments).text};
        } catch (const std::exception& failure) {
            return Outcome{true, failure.what()};
        }
    }

    bool nothingSentToTheModel() const {
        for (const RecordedRequest& request : server.requests()) {
            if (request.body.find(base64Encode(pngBytes(kSecret))) != std::string::npos) return false;
            if (request.body.find(kSecret) != std::string::npos) return false;
        }
        return true;
    }

    std::string before;
};

// The hostile value stands wherever "$" is written.
json withValue(const json& arguments, const std::string& value) {
    if (arguments.is_string()) return arguments == "$" ? json(value) : arguments;
    if (arguments.is_array() || arguments.is_object()) {
        json copy = arguments;
        for (auto& item : copy) item = withValue(item, value);
        return copy;
    }
    return arguments;
}

struct ToolCase {
    std::string action;
    json arguments;
};

const std::vector<ToolCase>& everyPathArgument() {
    static const std::vector<ToolCase> cases = {
        {"read_file", {{"path", "$"}}},
        {"list_files", {{"path", "$"}}},
        {"write_file", {{"path", "$"}, {"content", "x"}}},
        {"append_file", {{"path", "$"}, {"content", "x"}}},
        {"mkdir", {{"path", "$"}}},
        {"touch", {{"path", "$"}}},
        {"delete_file", {{"path", "$"}}},
        {"merge_files", {{"paths", {"$"}}, {"output", "merged.md"}}},
        {"merge_files", {{"paths", {"a.txt"}}, {"output", "$"}}},
        {"move_file", {{"from", "$"}, {"to", "moved.txt"}}},
        {"copy_file", {{"from", "a.txt"}, {"to", "$"}}},
        {"move_files", {{"from", "$"}, {"to", "dest"}, {"extensions", "txt"}, {"recursive", true}}},
        {"copy_files", {{"from", "src"}, {"to", "$"}, {"extensions", "txt"}, {"recursive", true}}},
        {"move_images", {{"from", "$"}, {"to", "dest"}, {"recursive", true}}},
        {"copy_images", {{"from", "pics"}, {"to", "$"}}},
        {"grep_search", {{"query", kSecret}, {"path", "$"}}},
        {"workspace_search", {{"query", kSecret}, {"path", "$"}}},
        {"convert_excel_to_csv", {{"path", "book.xlsx"}, {"output_dir", "$"}}},
        {"convert_docs_to_markdown", {{"path", "a.txt"}, {"output_dir", "$"}}},
        {"export_text", {{"path", "a.txt"}, {"format", "html"}, {"output_dir", "$"}}},
        {"restore_backup", {{"path", "$"}, {"latest", false}}},
        {"analyze_image", {{"path", "$"}}},
        {"edit_image", {{"path", "$"}, {"prompt", "sepia"}}},
        {"edit_image", {{"path", "pics/ok.png"}, {"prompt", "sepia"}, {"output", "$"}}},
        {"edit_images", {{"path", "$"}, {"prompt", "sepia"}, {"recursive", true}}},
        {"generate_image", {{"prompt", "a cat"}, {"output_dir", "$"}}},
    };
    return cases;
}

TEST_F(HostileTest, ControlCharactersInAPathAreRefusedBeforeUse) {
    const std::vector<std::string> values = {std::string("..\0", 3), std::string("..\0/x", 5), "src\001/one.txt",
                                             "a.txt\n..", "../\x7f", "pics\t/ok.png"};
    for (const ToolCase& c : everyPathArgument()) {
        for (const std::string& value : values) {
            const json arguments = withValue(c.arguments, value);
            SCOPED_TRACE(c.action + " " + arguments.dump());
            const Outcome outcome = attempt(c.action, arguments);
            EXPECT_TRUE(outcome.threw || outcome.text.starts_with("Error: ")) << outcome.text;
            EXPECT_EQ(outcome.text.find(kSecret), std::string::npos);
            EXPECT_EQ(outcome.text.find("outside"), std::string::npos);
        }
    }
    EXPECT_FALSE(workspaceHoldsSecret());
    EXPECT_TRUE(nothingSentToTheModel());
    EXPECT_EQ(read("a.txt"), "plain text");
}

// Links to the sentinel tree planted at an input, a folder on the way, an output, a derived
// output, the private folders and an image; each call must refuse or stay inside.
TEST_F(HostileTest, LinksAtEveryPathPositionLeadNowhere) {
    const fs::path bin = temp.path() / "bin";
    // A pandoc and a python3 that write where they are told, as the real ones do.
    writeProgram(bin / "pandoc", "#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then printf exported > \"$2\"; fi; shift; done\n");
    writeProgram(bin / "python3", "#!/bin/sh\nprintf 'sheet' > \"$4/S1.csv\"\nprintf 'FILE:%s/S1.csv\\n' \"$4\"\n");
    ScopedPath path(bin.string() + ":/usr/bin:/bin");
    file("book.xlsx", "zip");
    file("notes.txt", "notes");
    server.on("POST", kEditsPath).reply(200, "application/json", imageReply(pngBytes("edited")));
    server.on("POST", kChatPath).reply(200, "application/json", chatReply("a picture"));

    struct Case {
        std::string link;    // planted in the workspace
        fs::path target;     // outside
        std::string action;
        json arguments;
        bool mayCompleteInside;  // a listing or search that simply passes the link over
    };
    const std::vector<Case> cases = {
        {"in.txt", outside / "secret.txt", "read_file", {{"path", "in.txt"}}, false},
        {"in.txt", outside / "secret.txt", "copy_file", {{"from", "in.txt"}, {"to", "copied.txt"}}, false},
        {"in.txt", outside / "secret.txt", "append_file", {{"path", "in.txt"}, {"content", "more"}}, false},
        {"in.txt", outside / "secret.txt", "touch", {{"path", "in.txt"}}, false},
        {"in.txt", outside / "secret.txt", "merge_files", {{"paths", {"in.txt"}}, {"output", "m.md"}}, false},
        {"in.txt", outside / "secret.txt", "grep_search", {{"query", kSecret}}, true},
        {"in.txt", outside / "secret.txt", "workspace_search", {{"query", kSecret}}, true},
        {"dir", outside / "dir", "write_file", {{"path", "dir/new.txt"}, {"content", "x"}}, false},
        {"dir", outside / "dir", "mkdir", {{"path", "dir/made"}}, false},
        {"dir", outside / "dir", "touch", {{"path", "dir/a.txt"}}, false},
        {"dir", outside / "dir", "list_files", {{"path", "dir"}}, false},
        {"dir", outside / "dir", "list_files", json::object(), true},
        {"dir", outside / "dir", "copy_files", {{"from", "dir"}, {"to", "got"}, {"extensions", "txt"}}, false},
        {"dir", outside / "dir", "move_files", {{"from", "src"}, {"to", "dir"}, {"extensions", "txt"}}, false},
        {"dir", outside / "dir", "delete_file", {{"path", "dir/a.txt"}}, false},
        {"dir", outside / "dir", "convert_docs_to_markdown", {{"path", "a.txt"}, {"output_dir", "dir"}}, false},
        {"dir", outside / "dir", "edit_images", {{"path", "dir"}, {"prompt", "sepia"}}, false},
        {"a.md", outside / "victim.md", "convert_docs_to_markdown", {{"path", "a.txt"}}, false},
        {"notes.html", outside / "victim.md", "export_text", {{"path", "notes.txt"}, {"format", "html"}}, false},
        {"notes.html", outside / "victim.md", "export_text",
         {{"path", "notes.txt"}, {"output_path", "notes.html"}}, false},
        {"S1.csv", outside / "victim.md", "convert_excel_to_csv", {{"path", "book.xlsx"}}, false},
        {"merged.md", outside / "victim.md", "merge_files", {{"paths", {"a.txt"}}, {"output", "merged.md"}}, false},
        {"pics/ok_edited.png", outside / "victim.md", "edit_image",
         {{"path", "pics/ok.png"}, {"prompt", "sepia"}, {"replace", false}}, true},
        {"pics/photo.png", outside / "photo.png", "edit_images", {{"path", "pics"}, {"prompt", "sepia"}}, true},
        {"pics/photo.png", outside / "photo.png", "edit_image", {{"path", "pics/photo.png"}, {"prompt", "sepia"}}, false},
        {"pics/photo.png", outside / "photo.png", "analyze_image", {{"path", "pics/photo.png"}}, false},
        {".cowork", outside / "backup", "list_backups", json::object(), false},
        {".cowork", outside, "restore_backup", json::object(), false},
        {".cowork/backup", outside / "backup", "list_backups", json::object(), false},
        {".cowork/backup", outside / "backup", "restore_backup", {{"path", "workspace_planted"}}, false},
        {".cowork_trash", outside / "dir", "delete_file", {{"path", "a.txt"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link + " -> " + c.target.string() + ": " + c.action + " " + c.arguments.dump());
        fs::create_directories((ws / c.link).parent_path());
        if (fs::is_directory(c.target)) {
            fs::create_directory_symlink(c.target, ws / c.link);
        } else {
            fs::create_symlink(c.target, ws / c.link);
        }
        const Outcome outcome = attempt(c.action, c.arguments);
        if (!c.mayCompleteInside) {
            EXPECT_TRUE(outcome.threw || outcome.text.starts_with("Error: ")) << outcome.text;
        }
        EXPECT_EQ(outcome.text.find(kSecret), std::string::npos) << outcome.text;
        EXPECT_EQ(fingerprint(outside), before);
        EXPECT_FALSE(workspaceHoldsSecret());
        EXPECT_TRUE(nothingSentToTheModel());
        fs::remove(ws / c.link);
    }

    // The run's backup and the chat panels' restore refuse a private folder that is a link.
    fs::remove_all(ws / ".cowork");
    fs::create_directory_symlink(outside, ws / ".cowork");
    EXPECT_THROW(createWorkspaceBackup(ws), CoworkError);
    const fs::path planted = ws / ".cowork/backup/workspace_planted";
    EXPECT_EQ(restoreFilesFromBackup(planted, ws, true).message, "Error: Backup path is not inside .cowork/backup.");
    EXPECT_EQ(moveWorkspaceItemsToRedo(ws, planted).message, "Error: Backup path is not inside .cowork/backup.");
    EXPECT_TRUE(exists("a.txt"));
}

// Swaps a workspace folder and file with links to the sentinel tree (renameat2 with
// RENAME_EXCHANGE) in a loop on a second thread while the tool is called again and again.
class SwapRace {
public:
    SwapRace(const fs::path& a, const fs::path& b) : a_(a), b_(b) {
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
        });
    }

private:
    fs::path a_;
    fs::path b_;
    std::jthread thread_;
};

// Each race runs with openat2 and again with the component walk used where the kernel lacks it.
TEST_F(HostileTest, ItemsSwappedForLinksWhileAToolRunsLeadNowhere) {
    constexpr auto kRaceTime = std::chrono::milliseconds(250);
    struct Case {
        std::string swapped;  // exchanged with a link to the sentinel tree
        std::string action;
        json arguments;
    };
    const std::vector<Case> cases = {
        {"d", "write_file", {{"path", "d/new.txt"}, {"content", "x"}}},
        {"d", "append_file", {{"path", "d/a.txt"}, {"content", "x"}}},
        {"d", "mkdir", {{"path", "d/made/deeper"}}},
        {"d", "touch", {{"path", "d/a.txt"}}},
        {"d", "read_file", {{"path", "d/a.txt"}}},
        {"d", "list_files", {{"path", "d"}}},
        {"d", "grep_search", {{"query", kSecret}, {"path", "d"}}},
        {"d", "copy_file", {{"from", "d/a.txt"}, {"to", "copies/"}}},
        {"d", "copy_file", {{"from", "src/one.txt"}, {"to", "d/"}}},
        {"d", "copy_file", {{"from", "src/one.txt"}, {"to", "d/a.txt"}}},
        {"d", "move_file", {{"from", "src/one.txt"}, {"to", "d/a.txt"}}},
        {"d", "move_file", {{"from", "src/one.txt"}, {"to", "d/"}}},
        {"d", "copy_files", {{"from", "d"}, {"to", "gathered"}, {"extensions", "txt"}}},
        {"d", "delete_file", {{"path", "d/a.txt"}}},
        {"d", "convert_docs_to_markdown", {{"path", "a.txt"}, {"output_dir", "d"}}},
        {"f.txt", "read_file", {{"path", "f.txt"}}},
        {"f.txt", "append_file", {{"path", "f.txt"}, {"content", "x"}}},
        {"f.txt", "write_file", {{"path", "f.txt"}, {"content", "x"}}},
        {"f.txt", "touch", {{"path", "f.txt"}}},
        {"f.txt", "copy_file", {{"from", "f.txt"}, {"to", "copies/"}}},
        {"f.txt", "merge_files", {{"paths", {"f.txt"}}, {"output", "merged.md"}}},
    };
    for (const bool componentWalk : {false, true}) {
    forceComponentWalkForTesting(componentWalk);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(componentWalk ? "component walk, " : "openat2, ") + c.swapped + ": " + c.action + " " +
                     c.arguments.dump());
        if (c.swapped == "d") {
            file("d/a.txt", "inside a");
            fs::create_directory_symlink(outside / "dir", ws / "swap-link");
        } else {
            file("f.txt", "inside f");
            fs::create_symlink(outside / "secret.txt", ws / "swap-link");
        }
        file("src/one.txt", "one");
        std::size_t calls = 0;
        {
            const SwapRace race(ws / c.swapped, ws / "swap-link");
            const auto end = std::chrono::steady_clock::now() + kRaceTime;
            while (std::chrono::steady_clock::now() < end) {
                const Outcome outcome = attempt(c.action, c.arguments);
                EXPECT_EQ(outcome.text.find(kSecret), std::string::npos) << outcome.text;
                ++calls;
            }
        }
        EXPECT_GT(calls, 0u);
        EXPECT_EQ(fingerprint(outside), before);
        EXPECT_FALSE(workspaceHoldsSecret());
        // The folder's existing file is never replaced, wherever the swaps left the folder.
        if (c.swapped == "d" && c.action != "write_file" && c.action != "append_file" && c.action != "delete_file") {
            const fs::path real = fs::is_symlink(ws / "d") ? ws / "swap-link" : ws / "d";
            EXPECT_EQ(corvanta::testing::TempDir::read(real / "a.txt"), "inside a");
        }
        fs::remove_all(ws / c.swapped);
        fs::remove_all(ws / "swap-link");
    }
    }
    forceComponentWalkForTesting(false);
    // The run's backup taken while a folder is being swapped copies nothing from outside.
    file("d/a.txt", "inside a");
    fs::create_directory_symlink(outside / "dir", ws / "swap-link");
    {
        const SwapRace race(ws / "d", ws / "swap-link");
        for (int i = 0; i < 5; ++i) createWorkspaceBackup(ws);
    }
    EXPECT_FALSE(workspaceHoldsSecret());
}

}  // namespace
}  // namespace corvanta::cowork::testing
