// Carrying a command's copy-on-write layer into the workspace. The upper folders are built by hand
// in the overlay's on-disk form (no mount needed); every case runs with the layer on the
// workspace's file system (files are renamed in) and, where there is one, on another (files are
// copied). As root the cases run a second time as an unprivileged user. What a carry-over keeps
// goes to a folder of its own in the trash, ".cowork_trash/terminal_<stamp>", which the notes and
// listings here show as "terminal_*".

#include "Cowork/Tools/WorkspaceLayer.h"
#include "Foundation/FolderSteps.h"
#include "Foundation/WorkerRegistry.h"

#include "TrashNotes.h"
#include "UnprivilegedRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvanta::cowork::testing {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ostringstream contents;
    contents << std::ifstream(file, std::ios::binary).rdbuf();
    return contents.str();
}

// The lines with each command's trash folder named "terminal_*", sorted.
std::vector<std::string> unstampedLines(std::vector<std::string> lines) {
    for (std::string& line : lines) line = unstamped(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned int>(mode & 07777));
    return text;
}

// A folder tree filled by hand.
struct Tree {
    fs::path root;

    void file(const std::string& relative, const std::string& contents, mode_t mode = 0644) const {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << contents;
        EXPECT_EQ(::chmod((root / relative).c_str(), mode), 0) << relative;
    }
    void folder(const std::string& relative, mode_t mode = 0755) const {
        fs::create_directories(root / relative);
        EXPECT_EQ(::chmod((root / relative).c_str(), mode), 0) << relative;
    }
    void link(const std::string& relative, const std::string& target) const {
        fs::create_directories((root / relative).parent_path());
        fs::create_symlink(target, root / relative);
    }
    void fifo(const std::string& relative) const {
        fs::create_directories((root / relative).parent_path());
        EXPECT_EQ(::mkfifo((root / relative).c_str(), 0644), 0) << relative;
    }
    // The overlay's mark of a deletion.
    void whiteout(const std::string& relative) const {
        fs::create_directories((root / relative).parent_path());
        EXPECT_EQ(::mknod((root / relative).c_str(), S_IFCHR | 0, makedev(0, 0)), 0) << relative;
    }
    // The overlay's mark of a folder that replaced the one beneath; false where it cannot be set.
    bool opaque(const std::string& relative, const std::string& attribute) const {
        folder(relative);
        return ::setxattr((root / relative).c_str(), attribute.c_str(), "y", 1, 0) == 0;
    }

    // Every entry as "name/ mode" (folder), "name mode 'contents'" (file), "name -> target" (link).
    std::vector<std::string> listing() const {
        std::vector<std::string> lines;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            struct stat info {};
            EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
            const std::string name = entry.path().lexically_relative(root).string();
            if (S_ISLNK(info.st_mode)) {
                lines.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
            } else if (S_ISDIR(info.st_mode)) {
                lines.push_back(name + "/ " + octal(info.st_mode));
            } else if (S_ISREG(info.st_mode)) {
                std::ostringstream contents;
                contents << std::ifstream(entry.path(), std::ios::binary).rdbuf();
                lines.push_back(name + " " + octal(info.st_mode) + " '" + contents.str() + "'");
            } else {
                lines.push_back(name + " special");
            }
        }
        return unstampedLines(std::move(lines));
    }
};

// A workspace with a folder beside it ("../outside" from the workspace) and a layer over it.
class Scene {
public:
    explicit Scene(bool layerOnOtherFileSystem) : oldMask_(::umask(022)) {
        workspace.folder("");
        outside.file("untouched.txt", "mine");
        if (layerOnOtherFileSystem) {
            std::string pattern = "/dev/shm/corvanta-layers-XXXXXX";
            EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
            otherParent_ = pattern;
        }
        const fs::path parent = otherParent_.value_or(temp_.path() / "layers");
        fs::create_directories(parent);
        parent_ = FileDescriptor(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        layer_.emplace(parent_.get(), parent);
        upper.root = layer_->upper();
    }
    ~Scene() {
        layer_.reset();
        EXPECT_TRUE(WorkerRegistry::shared().waitForAll(std::chrono::minutes(1)).empty());
        std::error_code error;
        if (otherParent_) fs::remove_all(*otherParent_, error);
        // Read-only folders the cases made would keep their files from being removed.
        for (auto it = fs::recursive_directory_iterator(workspace.root, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
        ::umask(oldMask_);
    }

    // The notes, each command's trash folder named "terminal_*".
    std::vector<std::string> carryOver(OverlayMarks marks = OverlayMarks::trusted,
                                       const std::shared_ptr<const HeldBackup>& runBackup = nullptr,
                                       const KeptPlaces& places = {}) const {
        std::vector<std::string> notes =
            layer_->carryOver(WorkspaceDir(workspace.root), marks, CarryOptions{runBackup, places, started, {}});
        for (std::string& note : notes) note = unstamped(note);
        return notes;
    }
    std::vector<std::string> carryOverInto(const WorkspaceDir& held) const {
        std::vector<std::string> notes = layer_->carryOver(held, OverlayMarks::trusted, CarryOptions{});
        for (std::string& note : notes) note = unstamped(note);
        return notes;
    }

    // A backup folder made by hand below the workspace, held open as a run holds its own.
    std::shared_ptr<const HeldBackup> holdBackup(const std::string& relative) const {
        workspace.folder(relative);
        const fs::path folder = workspace.root / relative;
        return std::make_shared<const HeldBackup>(
            HeldBackup{folder, FileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))});
    }

private:
    corvanta::testing::TempDir temp_;
    mode_t oldMask_;
    std::optional<fs::path> otherParent_;
    FileDescriptor parent_;
    std::optional<WorkspaceLayer> layer_;

public:
    // When the command started, where the case counts changes made meanwhile.
    std::optional<timespec> started;
    Tree workspace{temp_.path() / "ws"};
    Tree outside{temp_.path() / "outside"};
    Tree upper;
};

struct Case {
    std::string name;
    std::function<void(Scene&)> setup;
    std::vector<std::string> notes;
    // The workspace afterwards, as Tree::listing() gives it.
    std::vector<std::string> workspace;
};

// Where the layers go: the workspace's file system, and another one when there is one.
std::vector<bool> layerPlaces() {
    struct stat temporary {};
    struct stat shared {};
    const bool other = ::stat(fs::temp_directory_path().c_str(), &temporary) == 0 && ::stat("/dev/shm", &shared) == 0 &&
                       temporary.st_dev != shared.st_dev && ::access("/dev/shm", W_OK) == 0;
    return other ? std::vector<bool>{false, true} : std::vector<bool>{false};
}

// With `runBackup`, the folder there below the workspace is the run's backup, held as a run holds it.
void expectCarriedOver(const std::vector<Case>& cases, OverlayMarks marks = OverlayMarks::trusted,
                       const std::string& runBackup = "", const KeptPlaces& places = {}) {
    for (const bool otherFileSystem : layerPlaces()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (otherFileSystem ? " (layer on another file system)" : ""));
            Scene scene(otherFileSystem);
            c.setup(scene);
            const std::shared_ptr<const HeldBackup> held = runBackup.empty() ? nullptr : scene.holdBackup(runBackup);
            EXPECT_EQ(scene.carryOver(marks, held, places), c.notes);
            EXPECT_EQ(scene.workspace.listing(), unstampedLines(c.workspace));
            // Nothing ever reaches outside the workspace.
            EXPECT_EQ(scene.outside.listing(), std::vector<std::string>{"untouched.txt 644 'mine'"});
        }
    }
}

TEST(WorkspaceLayerTest, CarriesChangedNewAndReplacedItems) {
    expectCarriedOver({
        {"rewritten file: the old one goes to the trash, the new one keeps the mode",
         [](Scene& s) {
             s.workspace.file("notes.txt", "first draft", 0640);
             s.upper.file("notes.txt", "second", 0640);
         },
         {"Moved to .cowork_trash: notes.txt → .cowork_trash/terminal_*/notes.txt"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/notes.txt 640 'first draft'",
          "notes.txt 640 'second'"}},
        {"truncated file saved with another mode: the new mode is carried",
         [](Scene& s) {
             s.workspace.file("log.txt", "abc", 0600);
             s.upper.file("log.txt", "", 0644);
         },
         {"Moved to .cowork_trash: log.txt → .cowork_trash/terminal_*/log.txt"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/log.txt 600 'abc'",
          "log.txt 644 ''"}},
        {"append: replaced in place, nothing in the trash",
         [](Scene& s) {
             s.workspace.file("log", "one", 0600);
             s.upper.file("log", "one two", 0600);
         },
         {},
         {"log 600 'one two'"}},
        {"same bytes with a chmod: chmod +x and chmod 600 are carried, nothing kept",
         [](Scene& s) {
             s.workspace.file("run.sh", "echo");
             s.upper.file("run.sh", "echo", 0755);
             s.workspace.file("key", "s");
             s.upper.file("key", "s", 0600);
         },
         {},
         {"key 600 's'", "run.sh 755 'echo'"}},
        {"setuid, setgid, sticky and new group or other write are not carried; write the file had stays",
         [](Scene& s) {
             s.workspace.file("tool", "x", 0755);
             s.upper.file("tool", "x", 07777);
             s.workspace.file("shared", "x", 0664);
             s.upper.file("shared", "x", 0666);
             s.workspace.file("rewritten", "old", 0644);
             s.upper.file("rewritten", "old and more", 04777);
             s.workspace.folder("team", 0775);
             s.upper.folder("team", 03777);
         },
         {"Mode kept without setuid, setgid, sticky or new group or other write: rewritten",
          "Mode kept without setuid, setgid, sticky or new group or other write: shared",
          "Mode kept without setuid, setgid, sticky or new group or other write: team",
          "Mode kept without setuid, setgid, sticky or new group or other write: tool"},
         {"rewritten 755 'old and more'", "shared 664 'x'", "team/ 775", "tool 755 'x'"}},
        {"new files lose setuid and group or other write",
         [](Scene& s) {
             s.upper.file("tool", "x", 04777);
             s.upper.file("private", "p", 0600);
         },
         {},
         {"private 600 'p'", "tool 755 'x'"}},
        {"new folder tree with a read-only folder and a hidden file",
         [](Scene& s) {
             s.upper.file("src/lib/a.c", "int", 0444);
             s.upper.folder("src/lib", 0555);
             s.upper.folder("src", 0777);
             s.upper.file(".hidden", "h");
         },
         {},
         {".hidden 644 'h'", "src/ 755", "src/lib/ 555", "src/lib/a.c 444 'int'"}},
        {"existing folder: keeps its entries, gets the new ones and its new mode",
         [](Scene& s) {
             s.workspace.file("docs/a", "a");
             s.upper.folder("docs", 0700);
             s.upper.file("docs/b", "b");
         },
         {},
         {"docs/ 700", "docs/a 644 'a'", "docs/b 644 'b'"}},
        {"file replaced by a folder",
         [](Scene& s) {
             s.workspace.file("out", "old");
             s.upper.file("out/page.html", "p");
         },
         {"Moved to .cowork_trash: out → .cowork_trash/terminal_*/out"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/out 644 'old'", "out/ 755",
          "out/page.html 644 'p'"}},
        {"folder replaced by a file",
         [](Scene& s) {
             s.workspace.file("build/x.o", "o");
             s.upper.file("build", "flat");
         },
         {"Moved to .cowork_trash: build → .cowork_trash/terminal_*/build"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/build/ 755",
          ".cowork_trash/terminal_*/build/x.o 644 'o'", "build 644 'flat'"}},
        {"links: the same target stays, another is made anew after what stood there",
         [](Scene& s) {
             s.workspace.file("a", "a");
             s.workspace.link("same", "a");
             s.workspace.link("changed", "a");
             s.workspace.file("doc", "d");
             s.upper.link("same", "a");
             s.upper.link("changed", "b");
             s.upper.link("doc", "a");
             s.upper.link("new", "a");
         },
         {"Moved to .cowork_trash: changed → .cowork_trash/terminal_*/changed",
          "Moved to .cowork_trash: doc → .cowork_trash/terminal_*/doc"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/changed -> a",
          ".cowork_trash/terminal_*/doc 644 'd'", "a 644 'a'", "changed -> b", "doc -> a", "new -> a", "same -> a"}},
        {"links in the workspace where the layer has a folder or a file are moved, never followed",
         [](Scene& s) {
             s.workspace.link("d", "../outside");
             s.workspace.link("f", "../outside/untouched.txt");
             s.upper.file("d/x", "x");
             s.upper.file("f", "new");
         },
         {"Moved to .cowork_trash: d → .cowork_trash/terminal_*/d",
          "Moved to .cowork_trash: f → .cowork_trash/terminal_*/f"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/d -> ../outside",
          ".cowork_trash/terminal_*/f -> ../outside/untouched.txt", "d/ 755", "d/x 644 'x'", "f 644 'new'"}},
        {"a fifo is not kept, and the file it replaced stays",
         [](Scene& s) {
             s.workspace.file("pipe", "keep");
             s.upper.fifo("pipe");
             s.upper.fifo("sub/queue");
         },
         {"Not kept: pipe (special file).", "Not kept: sub/queue (special file)."},
         {"pipe 644 'keep'", "sub/ 755"}},
        {"changes inside the trash are dropped with one note",
         [](Scene& s) {
             s.workspace.file(".cowork_trash/old.txt", "o");
             s.upper.file(".cowork_trash/old.txt", "changed");
             s.upper.file(".cowork_trash/new.txt", "n");
         },
         {"Changes inside .cowork_trash are not kept."},
         {".cowork_trash/ 755", ".cowork_trash/old.txt 644 'o'"}},
        {"a trash folder the overlay only copied up is no change",
         [](Scene& s) {
             s.workspace.file(".cowork_trash/old.txt", "o");
             s.upper.folder(".cowork_trash");
         },
         {},
         {".cowork_trash/ 755", ".cowork_trash/old.txt 644 'o'"}},
        {"an entry that cannot be carried is noted, the old file kept and the rest carried",
         [](Scene& s) {
             s.workspace.file(".cowork_trash", "not a folder");
             s.workspace.file("notes.txt", "old");
             s.upper.file("notes.txt", "new");
             s.upper.file("z.txt", "z");
         },
         {"Not carried over: notes.txt (Invalid file path provided)"},
         {".cowork_trash 644 'not a folder'", "notes.txt 644 'old'", "z.txt 644 'z'"}},
    });
}

TEST(WorkspaceLayerTest, DeletionsMoveToTheTrash) {
    {
        const corvanta::testing::TempDir probe;
        if (::mknod((probe.path() / "w").c_str(), S_IFCHR | 0, makedev(0, 0)) != 0) {
            GTEST_SKIP() << "Whiteouts need the right to make devices.";
        }
    }
    expectCarriedOver({
        {"a deleted file",
         [](Scene& s) {
             s.workspace.file("keep.txt", "k");
             s.upper.whiteout("keep.txt");
         },
         {"Moved to .cowork_trash: keep.txt → .cowork_trash/terminal_*/keep.txt"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/keep.txt 644 'k'"}},
        {"a deleted folder goes whole; a name already gone needs nothing",
         [](Scene& s) {
             s.workspace.file("old/f", "f");
             s.upper.whiteout("old");
             s.upper.whiteout("ghost");
         },
         {"Moved to .cowork_trash: old → .cowork_trash/terminal_*/old"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/old/ 755",
          ".cowork_trash/terminal_*/old/f 644 'f'"}},
        {"one name deleted in two folders is kept under each path",
         [](Scene& s) {
             s.workspace.file("a/readme", "A");
             s.workspace.file("b/readme", "B");
             s.upper.whiteout("a/readme");
             s.upper.whiteout("b/readme");
         },
         {"Moved to .cowork_trash: a/readme → .cowork_trash/terminal_*/a/readme",
          "Moved to .cowork_trash: b/readme → .cowork_trash/terminal_*/b/readme"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/a/ 755",
          ".cowork_trash/terminal_*/a/readme 644 'A'", ".cowork_trash/terminal_*/b/ 755",
          ".cowork_trash/terminal_*/b/readme 644 'B'", "a/ 755", "b/ 755"}},
        {"a deletion below a link in the workspace is not followed",
         [](Scene& s) {
             s.workspace.link("e", "../outside");
             s.upper.whiteout("e/untouched.txt");
         },
         {"Moved to .cowork_trash: e → .cowork_trash/terminal_*/e"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/e -> ../outside", "e/ 755"}},
        {"a deletion inside the trash is dropped",
         [](Scene& s) {
             s.workspace.file(".cowork_trash/old.txt", "o");
             s.upper.whiteout(".cowork_trash/old.txt");
         },
         {"Changes inside .cowork_trash are not kept."},
         {".cowork_trash/ 755", ".cowork_trash/old.txt 644 'o'"}},
    });
}

// The overlay's marks of each kind, and whether this file system takes them from this user.
struct MarkKind {
    std::string prefix;
    OverlayMarks marks;
    std::string other;  // the other kind's prefix: a command may set user.overlay.* in root's layer
};

const std::vector<MarkKind>& markKinds() {
    static const std::vector<MarkKind> kinds = {{"trusted.overlay.", OverlayMarks::trusted, "user.overlay."},
                                                {"user.overlay.", OverlayMarks::user, "trusted.overlay."}};
    return kinds;
}

bool takesMark(const std::string& attribute) {
    const corvanta::testing::TempDir probe;
    return Tree{probe.path()}.opaque("d", attribute);
}

TEST(WorkspaceLayerTest, OpaqueFoldersReplaceTheFolderBeneathOnlyByTheOverlaysMark) {
    bool any = false;
    for (const MarkKind& kind : markKinds()) {
        const std::string attribute = kind.prefix + "opaque";
        if (!takesMark(attribute)) continue;
        any = true;
        const auto workspace = [](Scene& s) {
            s.workspace.file("site/old.html", "old");
            s.workspace.file("site/keep/deep", "d");
            s.workspace.file("site.txt", "beside");
        };
        std::vector<Case> cases = {
            {attribute,
             [workspace, attribute](Scene& s) {
                 workspace(s);
                 ASSERT_TRUE(s.upper.opaque("site", attribute));
                 s.upper.file("site/index.html", "new");
             },
             {"Moved to .cowork_trash: site → .cowork_trash/terminal_*/site"},
             {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/site/ 755",
              ".cowork_trash/terminal_*/site/keep/ 755", ".cowork_trash/terminal_*/site/keep/deep 644 'd'",
              ".cowork_trash/terminal_*/site/old.html 644 'old'", "site.txt 644 'beside'", "site/ 755",
              "site/index.html 644 'new'"}}};
        const std::string other = kind.other + "opaque";
        if (takesMark(other)) {
            cases.push_back({other + " where the overlay marks by " + attribute + " hides nothing",
                             [workspace, other](Scene& s) {
                                 workspace(s);
                                 ASSERT_TRUE(s.upper.opaque("site", other));
                                 s.upper.file("site/index.html", "new");
                             },
                             {},
                             {"site.txt 644 'beside'", "site/ 755", "site/index.html 644 'new'", "site/keep/ 755",
                              "site/keep/deep 644 'd'", "site/old.html 644 'old'"}});
        }
        expectCarriedOver(cases, kind.marks);
    }
    if (!any) GTEST_SKIP() << "This file system takes neither opaque mark.";
}

// The kind of marks this user's overlay makes: root's trusted ones, a user's own.
OverlayMarks ownMarks() { return ::geteuid() == 0 ? OverlayMarks::trusted : OverlayMarks::user; }

// Marks the layer's file as the overlay's copy of the file beneath at its place (an origin mark
// without a file handle, as a user's overlay leaves it).
void markCopiedUp(const Tree& upper, const std::string& relative) {
    const std::string name = std::string(ownMarks() == OverlayMarks::trusted ? "trusted" : "user") + ".overlay.origin";
    EXPECT_EQ(::setxattr((upper.root / relative).c_str(), name.c_str(), "", 0, 0), 0) << relative;
}

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A file with one name that the command wrote into (the overlay's copy of it, changed) stays the
// very file it was: an append adds its bytes, a rewrite writes the bytes that differ (its earlier
// state copied first), a change of mode is made on it. A file with another name, or one the command
// made anew, takes the place instead, as before.
TEST(WorkspaceLayerTest, AFileTheCommandWroteIntoKeepsItsInode) {
    struct Case {
        std::string name;
        std::string layer;
        bool copiedUp;
        mode_t mode;
        bool linkedOutside;
        std::vector<std::string> notes;
        bool sameInode;
    };
    const std::string copied = "Copied to .cowork_trash: log.txt → .cowork_trash/terminal_*/log.txt";
    const std::string moved = "Moved to .cowork_trash: log.txt → .cowork_trash/terminal_*/log.txt";
    const std::vector<Case> cases = {
        {"an append", "server 1\nagent\n", true, 0644, false, {}, true},
        {"a rewrite", "rewritten\n", true, 0644, false, {copied}, true},
        {"a new mode", "server 1\n", true, 0600, false, {}, true},
        {"an append to a file with a name outside", "server 1\nagent\n", true, 0644, true, {}, false},
        {"a new file in its place", "rewritten\n", false, 0644, false, {moved}, false},
    };
    for (const bool otherFileSystem : layerPlaces()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (otherFileSystem ? " (layer on another file system)" : ""));
            Scene s(otherFileSystem);
            s.workspace.file("log.txt", "server 1\n");
            if (c.linkedOutside) fs::create_hard_link(s.workspace.root / "log.txt", s.outside.root / "log.txt");
            const ino_t before = inodeOf(s.workspace.root / "log.txt");
            s.upper.file("log.txt", c.layer, c.mode);
            if (c.copiedUp) markCopiedUp(s.upper, "log.txt");
            EXPECT_EQ(s.carryOver(ownMarks()), c.notes);
            EXPECT_EQ(readAll(s.workspace.root / "log.txt"), c.layer);
            EXPECT_EQ(inodeOf(s.workspace.root / "log.txt") == before, c.sameInode);
            EXPECT_EQ(fs::status(s.workspace.root / "log.txt").permissions(), fs::perms(c.mode));
            if (c.linkedOutside) {
                EXPECT_EQ(readAll(s.outside.root / "log.txt"), "server 1\n");
            }
            if (!c.notes.empty()) {
                const std::vector<std::string> listing = s.workspace.listing();
                EXPECT_NE(std::find(listing.begin(), listing.end(), ".cowork_trash/terminal_*/log.txt 644 'server 1\n'"),
                          listing.end());
            }
        }
    }
}

// A file another program holds (a lock on it, or on a companion of a database) is not written into
// where the command rewrote it: it goes to the trash with its companions, the program's open file
// with it, and the command's file takes its name. An append to a held log stays in that file.
TEST(WorkspaceLayerTest, AFileAnotherProgramHoldsIsNotRewrittenUnderIt) {
    struct Case {
        std::string name;
        std::string file;    // the file the command changed, and the one another program holds
        std::string locked;  // besides, a companion the other program holds ("" for none)
        std::string layer;
        std::vector<std::string> notes;
        bool sameInode;
    };
    const std::string held = "Held open by another program: app.db is the command's, .cowork_trash/terminal_*/app.db the "
                             "other program's, which goes on with it there";
    const std::vector<Case> cases = {
        {"a rewrite of a locked file", "app.db", "", "rewritten\n", {held}, false},
        {"an append to a locked log", "app.db", "", "before\nagent\n", {}, true},
        {"an append to a database whose log is locked",
         "app.db",
         "app.db-wal",
         "before\nagent\n",
         {held, "Moved to .cowork_trash: app.db-wal → .cowork_trash/terminal_*/app.db-wal"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(false);
        s.workspace.file(c.file, "before\n");
        if (!c.locked.empty()) s.workspace.file(c.locked, "log\n");
        const fs::path holding = s.workspace.root / (c.locked.empty() ? c.file : c.locked);
        const FileDescriptor other(::open(holding.c_str(), O_RDWR | O_CLOEXEC));
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(other.get(), F_OFD_SETLK, &lock), 0) << std::strerror(errno);
        const ino_t before = inodeOf(s.workspace.root / c.file);
        s.upper.file(c.file, c.layer);
        markCopiedUp(s.upper, c.file);
        EXPECT_EQ(s.carryOver(ownMarks()), c.notes);
        EXPECT_EQ(readAll(s.workspace.root / c.file), c.layer);
        EXPECT_EQ(inodeOf(s.workspace.root / c.file) == before, c.sameInode);
        if (!c.sameInode) {
            // The other program's file, in the trash, is the one it goes on with.
            struct stat info {};
            ASSERT_EQ(::fstat(other.get(), &info), 0);
            const std::vector<std::string> listing = s.workspace.listing();
            const std::string trashed = ".cowork_trash/terminal_*/" + (c.locked.empty() ? c.file : c.locked);
            EXPECT_TRUE(std::any_of(listing.begin(), listing.end(),
                                    [&](const std::string& line) { return line.starts_with(trashed + " "); }));
            EXPECT_EQ(info.st_nlink, 1U);
        }
    }
}

// A layer is a snapshot. A workspace file someone else changed after the command started is a
// conflict where the command wrote it too, whenever the command made its own file: the command's
// file is carried and the other's state is kept whole in the command's trash folder, named,
// whatever the run's backup holds. A file the command only opened stays as the other left it.
TEST(WorkspaceLayerTest, AFileChangedMeanwhileIsKeptWhole) {
    struct Case {
        std::string name;
        bool wrote;      // the command wrote the file after the overlay copied it up
        bool copiedUp;   // the layer's file is the overlay's copy (else one the command made)
        std::vector<std::string> notes;
        std::string after;
        bool madeLater = false;  // the command made its file after the other's edit
    };
    const std::string kept = "Changed while the command ran: draft.md is the command's, "
                             ".cowork_trash/terminal_*/draft.md the other program's";
    const std::vector<Case> cases = {
        {"only opened by the command", false, true, {}, "edited\n"},
        {"written by the command", true, true, {kept}, "the command's\n"},
        {"replaced by the command", true, false, {kept}, "the command's\n"},
        {"replaced by a file the command made after the edit", true, false, {kept}, "the command's\n", true},
    };
    for (const bool otherFileSystem : layerPlaces()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (otherFileSystem ? " (layer on another file system)" : ""));
            Scene s(otherFileSystem);
            s.workspace.file("draft.md", "draft\n");
            s.started = commandStartTime();
            // The other program's edit, after the command started.
            if (c.madeLater) std::ofstream(s.workspace.root / "draft.md", std::ios::trunc) << "edited\n";
            s.upper.file("draft.md", c.wrote ? "the command's\n" : "draft\n");
            if (c.copiedUp) markCopiedUp(s.upper, "draft.md");
            if (!c.wrote) {
                // The overlay's copy keeps the time the file had.
                const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
                EXPECT_EQ(::utimensat(AT_FDCWD, (s.upper.root / "draft.md").c_str(), times, 0), 0);
            }
            // Else after the copy.
            if (!c.madeLater) std::ofstream(s.workspace.root / "draft.md", std::ios::trunc) << "edited\n";
            const std::shared_ptr<const HeldBackup> backup = s.holdBackup(".cowork/backup/run");
            EXPECT_EQ(s.carryOver(ownMarks(), backup), c.notes);
            EXPECT_EQ(readAll(s.workspace.root / "draft.md"), c.after);
            if (!c.notes.empty()) {
                const std::vector<std::string> listing = s.workspace.listing();
                EXPECT_NE(std::find(listing.begin(), listing.end(), ".cowork_trash/terminal_*/draft.md 644 'edited\n'"),
                          listing.end());
            }
        }
    }
}

// The run's backup is the folder the run made and holds; a backup folder found by name or date
// (one a command could have planted) keeps nothing.
TEST(WorkspaceLayerTest, RewrittenFilesAreKeptOnceInTheRunsBackupAndNeverInsideVersionControl) {
    const std::string backup = ".cowork/backup/workspace_20260101_120000_ABCDEF";
    const std::string planted = ".cowork/backup/workspace_20991231_235959_FFFFFF";
    expectCarriedOver(
        {
            {"a file the backup holds keeps nothing more, another is kept there once",
             [backup](Scene& s) {
                 s.workspace.file(backup + "/data.db", "at the run's start");
                 s.workspace.file("data.db", "after the first command");
                 s.upper.file("data.db", "after the second");
                 s.workspace.file("sub/.state", "first state");
                 s.upper.file("sub/.state", "second state");
             },
             {"Kept in the run's backup: sub/.state → " + backup + "/sub/.state"},
             {".cowork/ 755", ".cowork/backup/ 755", backup + "/ 755", backup + "/data.db 644 'at the run's start'",
              backup + "/sub/ 755", backup + "/sub/.state 644 'first state'", "data.db 644 'after the second'",
              "sub/ 755", "sub/.state 644 'second state'"}},
            {"a newer backup folder the run did not make, holding a decoy, is passed over",
             [backup, planted](Scene& s) {
                 s.workspace.file(planted + "/data.db", "decoy");
                 s.workspace.file("data.db", "before");
                 s.upper.file("data.db", "after");
             },
             {"Kept in the run's backup: data.db → " + backup + "/data.db"},
             {".cowork/ 755", ".cowork/backup/ 755", backup + "/ 755", backup + "/data.db 644 'before'",
              planted + "/ 755", planted + "/data.db 644 'decoy'", "data.db 644 'after'"}},
            {"where the backup cannot take the earlier state, the trash does",
             [backup](Scene& s) {
                 s.workspace.file(backup + "/conf", "once a file");
                 s.workspace.file("conf/app.json", "{}");
                 s.upper.file("conf/app.json", "{\"a\": 1}");
             },
             {"Moved to .cowork_trash: conf/app.json → .cowork_trash/terminal_*/conf/app.json"},
             {".cowork/ 755", ".cowork/backup/ 755", ".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755",
              ".cowork_trash/terminal_*/conf/ 755", ".cowork_trash/terminal_*/conf/app.json 644 '{}'", backup + "/ 755",
              backup + "/conf 644 'once a file'", "conf/ 755", "conf/app.json 644 '{\"a\": 1}'"}},
            {"git's, Mercurial's and Subversion's own files are rewritten without a copy; others are kept",
             [](Scene& s) {
                 s.workspace.file("repo/.git/index", "old index");
                 s.upper.file("repo/.git/index", "new index");
                 s.workspace.file(".hg/dirstate", "old");
                 s.upper.file(".hg/dirstate", "new");
                 s.workspace.file("w/.svn/wc.db", "old");
                 s.upper.file("w/.svn/wc.db", "new");
                 s.workspace.file(".gitignore", "old");
                 s.upper.file(".gitignore", "new");
             },
             {"Kept in the run's backup: .gitignore → " + backup + "/.gitignore"},
             {".cowork/ 755", ".cowork/backup/ 755", ".gitignore 644 'new'", ".hg/ 755", ".hg/dirstate 644 'new'",
              backup + "/ 755", backup + "/.gitignore 644 'old'", "repo/ 755", "repo/.git/ 755",
              "repo/.git/index 644 'new index'", "w/ 755", "w/.svn/ 755", "w/.svn/wc.db 644 'new'"}},
        },
        OverlayMarks::trusted, backup);
    // Outside a run, the earlier state goes to the trash whatever backups there are.
    Scene scene(false);
    scene.workspace.file(backup + "/notes.md", "backed up");
    scene.workspace.file("notes.md", "before");
    scene.upper.file("notes.md", "after");
    EXPECT_EQ(scene.carryOver(), std::vector<std::string>{"Moved to .cowork_trash: notes.md → "
                                                          ".cowork_trash/terminal_*/notes.md"});
}

TEST(WorkspaceLayerTest, TimesAreCarriedAlsoAcrossFileSystems) {
    const timespec old{1'000'000'000, 0};
    const timespec touched{1'500'000'000, 123'000'000};
    const timespec unpacked{1'200'000'000, 456'000'000};
    const auto setTime = [](const fs::path& path, timespec time) {
        const timespec times[2] = {time, time};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    const auto modified = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return std::pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    for (const bool otherFileSystem : layerPlaces()) {
        SCOPED_TRACE(otherFileSystem ? "layer on another file system" : "layer on the workspace's");
        Scene scene(otherFileSystem);
        // touch alone; a new file with its own time (an unpacked archive's), in a new folder.
        scene.workspace.file("hello.c", "int");
        setTime(scene.workspace.root / "hello.c", old);
        scene.upper.file("hello.c", "int");
        setTime(scene.upper.root / "hello.c", touched);
        scene.upper.file("pkg/configure", "#!/bin/sh", 0755);
        setTime(scene.upper.root / "pkg/configure", unpacked);
        setTime(scene.upper.root / "pkg", unpacked);
        EXPECT_EQ(scene.carryOver(), std::vector<std::string>{});
        EXPECT_EQ(modified(scene.workspace.root / "hello.c"), std::pair(touched.tv_sec, touched.tv_nsec));
        EXPECT_EQ(modified(scene.workspace.root / "pkg/configure"), std::pair(unpacked.tv_sec, unpacked.tv_nsec));
        EXPECT_EQ(modified(scene.workspace.root / "pkg"), std::pair(unpacked.tv_sec, unpacked.tv_nsec));
    }
}

TEST(WorkspaceLayerTest, RenamedFoldersMoveWithTheirContentsOnlyByTheOverlaysMark) {
    bool any = false;
    for (const MarkKind& kind : markKinds()) {
        const std::string attribute = kind.prefix + "redirect";
        if (!takesMark(kind.prefix + "opaque")) continue;
        any = true;
        const auto redirect = [](Scene& s, const std::string& folder, const std::string& from,
                                 const std::string& attribute) {
            s.upper.folder(folder);
            ASSERT_EQ(::setxattr((s.upper.root / folder).c_str(), attribute.c_str(), from.data(), from.size(), 0), 0);
        };
        std::vector<Case> cases = {
            {attribute + ": beside, into another folder, and within a renamed one",
             [redirect, attribute](Scene& s) {
                 s.workspace.file("src/a.c", "a");
                 s.workspace.file("src/sub/b.c", "b");
                 s.workspace.file("docs/guide.md", "g");
                 s.workspace.folder("lib");
                 // git mv src lib (over the empty lib), then a change below it.
                 redirect(s, "lib", "src", attribute);
                 s.upper.file("lib/new.c", "n");
                 // docs/guide.md's folder moved below another: tree/manual.
                 redirect(s, "tree/manual", "/docs", attribute);
                 // lib/sub renamed to lib/part, after lib itself moved.
                 redirect(s, "lib/part", "sub", attribute);
             },
             {"Moved to .cowork_trash: lib → .cowork_trash/terminal_*/lib"},
             {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/lib/ 755", "lib/ 755",
              "lib/a.c 644 'a'", "lib/new.c 644 'n'", "lib/part/ 755", "lib/part/b.c 644 'b'", "tree/ 755",
              "tree/manual/ 755", "tree/manual/guide.md 644 'g'"}}};
        const std::string other = kind.other + "redirect";
        if (takesMark(kind.other + "opaque")) {
            // A command whose own mv of another's folder was refused marks a folder of its own.
            cases.push_back({other + " where the overlay marks by " + attribute + " moves nothing",
                             [redirect, other](Scene& s) {
                                 s.workspace.file("alice-data/notes.txt", "hers");
                                 s.workspace.folder("archive");
                                 redirect(s, "archive/taken", "/alice-data", other);
                                 redirect(s, "mine", "alice-data", other);
                             },
                             {},
                             {"alice-data/ 755", "alice-data/notes.txt 644 'hers'", "archive/ 755",
                              "archive/taken/ 755", "mine/ 755"}});
        }
        expectCarriedOver(cases, kind.marks);
    }
    if (!any) GTEST_SKIP() << "This file system takes no redirect mark.";
}

// The carry-over never writes into a file the workspace has: a changed file becomes a file of its
// own at each name the command changed it through, and the file's other names, inside the
// workspace or outside (a package cache's, a root-only file linked in, a snapshot made by
// `cp -al`), keep what they had, as the overlay showed them to the command. A file the overlay
// merely copied up, untouched, stays the very file it was.
TEST(WorkspaceLayerTest, NoFileWithAnotherNameIsWrittenThroughTheWorkspace) {
    const auto same = [](const fs::path& one, const fs::path& other) {
        std::error_code error;
        return fs::equivalent(one, other, error);
    };
    const auto sameTimes = [](const fs::path& from, const fs::path& to) {
        struct stat info {};
        ASSERT_EQ(::lstat(from.c_str(), &info), 0);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    for (const bool otherFileSystem : layerPlaces()) {
        SCOPED_TRACE(otherFileSystem ? "layer on another file system" : "layer on the workspace's");
        Scene s(otherFileSystem);
        const fs::path& ws = s.workspace.root;
        const fs::path& out = s.outside.root;
        const auto link = [](const fs::path& from, const fs::path& to) {
            fs::create_directories(to.parent_path());
            fs::create_hard_link(from, to);
        };
        // Two environments made from one cache: one name rewritten, the other appended to and
        // given another mode.
        s.outside.file("cache/pkg/__init__.py", "cached", 0600);
        link(out / "cache/pkg/__init__.py", ws / ".tox/pkg/__init__.py");
        link(out / "cache/pkg/__init__.py", ws / ".venv/pkg/__init__.py");
        s.upper.file(".tox/pkg/__init__.py", "rewritten", 0600);
        s.upper.file(".venv/pkg/__init__.py", "cached\nappended", 0644);
        // A root-only file linked into two snapshots, one of them rewritten.
        s.outside.file("etc/key", "secret", 0600);
        link(out / "etc/key", ws / "snap1/key");
        link(out / "etc/key", ws / "snap2/key");
        s.upper.file("snap2/key", "forged", 0644);
        // A file renamed over another that has a second name in a snapshot inside the workspace.
        s.workspace.file("conf/a1.json", "a1");
        s.workspace.file("conf/b1.json", "b1");
        link(ws / "conf/a1.json", ws / "snapshot/a1.json");
        link(ws / "conf/b1.json", ws / "snapshot/b1.json");
        s.upper.file("conf/b1.json", "a1");
        // Two names inside and one outside, written through both inside names in turn.
        s.outside.file("shared/log", "one");
        link(out / "shared/log", ws / "log/today.log");
        link(out / "shared/log", ws / "log/current.log");
        s.upper.file("log/current.log", "one two");
        s.upper.file("log/today.log", "one two three");
        // Copied up and left as it was (a link made to it, a file opened for writing and closed).
        s.outside.file("objects/ab", "blob", 0444);
        link(out / "objects/ab", ws / "objects/ab");
        s.upper.file("objects/ab", "blob", 0444);
        sameTimes(ws / "objects/ab", s.upper.root / "objects/ab");

        EXPECT_EQ(s.carryOver(),
                  (std::vector<std::string>{
                      "Moved to .cowork_trash: .tox/pkg/__init__.py → .cowork_trash/terminal_*/.tox/pkg/__init__.py",
                      "Moved to .cowork_trash: conf/b1.json → .cowork_trash/terminal_*/conf/b1.json",
                      "Moved to .cowork_trash: snap2/key → .cowork_trash/terminal_*/snap2/key"}));
        EXPECT_EQ(s.outside.listing(),
                  (std::vector<std::string>{"cache/ 755", "cache/pkg/ 755", "cache/pkg/__init__.py 600 'cached'",
                                            "etc/ 755", "etc/key 600 'secret'", "objects/ 755", "objects/ab 444 'blob'",
                                            "shared/ 755", "shared/log 644 'one'", "untouched.txt 644 'mine'"}));
        for (const char* name :
             {".tox/pkg/__init__.py", ".venv/pkg/__init__.py", "snap2/key", "log/today.log", "log/current.log"}) {
            EXPECT_FALSE(same(ws / name, out / "cache/pkg/__init__.py") || same(ws / name, out / "etc/key") ||
                         same(ws / name, out / "shared/log"))
                << name;
        }
        EXPECT_EQ(readAll(ws / ".tox/pkg/__init__.py"), "rewritten");
        EXPECT_EQ(readAll(ws / ".venv/pkg/__init__.py"), "cached\nappended");
        EXPECT_EQ(fs::status(ws / ".venv/pkg/__init__.py").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(readAll(ws / "snap2/key"), "forged");
        EXPECT_TRUE(same(ws / "snap1/key", out / "etc/key"));
        EXPECT_EQ(readAll(ws / "conf/b1.json"), "a1");
        EXPECT_EQ(readAll(ws / "snapshot/b1.json"), "b1");
        EXPECT_TRUE(same(ws / "conf/a1.json", ws / "snapshot/a1.json"));
        EXPECT_EQ(readAll(ws / "log/current.log"), "one two");
        EXPECT_EQ(readAll(ws / "log/today.log"), "one two three");
        EXPECT_TRUE(same(ws / "objects/ab", out / "objects/ab"));
    }
}

// The overlay's copy of a file keeps its owner; a file of the command's own with another owner's
// bytes replaced that owner's file, whose mode and times stay as they were.
TEST(WorkspaceLayerTest, AnotherOwnersFileWithTheSameBytesIsReplacedNotChanged) {
    if (::getuid() != 0) GTEST_SKIP() << "Only root makes a file of another owner.";
    for (const bool otherFileSystem : layerPlaces()) {
        SCOPED_TRACE(otherFileSystem ? "layer on another file system" : "layer on the workspace's");
        Scene s(otherFileSystem);
        s.workspace.file("bob.sh", "echo hi");
        ASSERT_EQ(::lchown((s.workspace.root / "bob.sh").c_str(), 1000, 1000), 0);
        s.upper.file("bob.sh", "echo hi", 0755);
        s.workspace.file("own.sh", "echo me");
        s.upper.file("own.sh", "echo me", 0755);
        EXPECT_EQ(s.carryOver(), std::vector<std::string>{"Moved to .cowork_trash: bob.sh → "
                                                          ".cowork_trash/terminal_*/bob.sh"});
        EXPECT_EQ(s.workspace.listing(),
                  (std::vector<std::string>{".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755",
                                            ".cowork_trash/terminal_*/bob.sh 644 'echo hi'", "bob.sh 755 'echo hi'",
                                            "own.sh 755 'echo me'"}));
        const std::vector<fs::path> trash(fs::directory_iterator(s.workspace.root / ".cowork_trash"), {});
        ASSERT_EQ(trash.size(), 1U);
        struct stat kept {};
        ASSERT_EQ(::lstat((trash.front() / "bob.sh").c_str(), &kept), 0);
        EXPECT_EQ(kept.st_uid, 1000U);
    }
}

// The carry-over works in the folder it was handed, open: a workspace moved away while the command
// ran, with a link to elsewhere (or another folder) left at its path, gets its changes where it now
// is, and nothing reaches the link's target or the new folder.
TEST(WorkspaceLayerTest, ChangesGoToTheHeldFolderWhereverItsPathLeadsNow) {
    for (const bool replacedByLink : {true, false}) {
        SCOPED_TRACE(replacedByLink ? "a link left at its path" : "another folder at its path");
        Scene s(false);
        const fs::path& ws = s.workspace.root;
        s.workspace.file("notes.txt", "old");
        s.upper.file("notes.txt", "new");
        s.upper.file("cron.d/job", "* * * * * root payload");
        const WorkspaceDir held(ws);
        const fs::path moved = ws.parent_path() / "moved";
        fs::rename(ws, moved);
        if (replacedByLink) {
            fs::create_directory_symlink(s.outside.root, ws);
        } else {
            fs::create_directory(ws);
        }
        EXPECT_EQ(s.carryOverInto(held), std::vector<std::string>{"Moved to .cowork_trash: notes.txt → "
                                                                  ".cowork_trash/terminal_*/notes.txt"});
        EXPECT_EQ(Tree{moved}.listing(),
                  (std::vector<std::string>{".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755",
                                            ".cowork_trash/terminal_*/notes.txt 644 'old'", "cron.d/ 755",
                                            "cron.d/job 644 '* * * * * root payload'", "notes.txt 644 'new'"}));
        EXPECT_EQ(s.outside.listing(), std::vector<std::string>{"untouched.txt 644 'mine'"});
        if (!replacedByLink) {
            EXPECT_TRUE(fs::is_empty(ws));
        }
        fs::remove(ws);
        fs::rename(moved, ws);
    }
}

// A file keeps its shape: its holes, its user extended attributes and ACLs, and where the layer and
// the workspace share a file system it is moved in, not copied.
TEST(WorkspaceLayerTest, FilesKeepTheirHolesAndAttributes) {
    const corvanta::testing::TempDir probe;
    std::ofstream(probe.path() / "f") << "x";
    if (::setxattr((probe.path() / "f").c_str(), "user.probe", "1", 1, 0) != 0) {
        GTEST_SKIP() << "This file system takes no user extended attributes.";
    }
    const auto attribute = [](const fs::path& path, const char* name) {
        std::array<char, 64> value{};
        const ssize_t length = ::lgetxattr(path.c_str(), name, value.data(), value.size());
        return length < 0 ? std::string("(none)") : std::string(value.data(), static_cast<std::size_t>(length));
    };
    constexpr off_t kSparseSize = off_t{256} << 20;
    for (const bool otherFileSystem : layerPlaces()) {
        SCOPED_TRACE(otherFileSystem ? "layer on another file system" : "layer on the workspace's");
        Scene s(otherFileSystem);
        const fs::path& ws = s.workspace.root;
        // truncate -s 256M disk.img, then a byte at its end.
        s.upper.file("disk.img", "");
        {
            const FileDescriptor image(::open((s.upper.root / "disk.img").c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_EQ(::ftruncate(image.get(), kSparseSize), 0);
            ASSERT_EQ(::pwrite(image.get(), "z", 1, kSparseSize - 1), 1);
        }
        // The user's attribute copied up with the file, and one the command set; one it removed.
        s.workspace.file("doc.md", "draft");
        ASSERT_EQ(::setxattr((ws / "doc.md").c_str(), "user.origin", "mail", 4, 0), 0);
        ASSERT_EQ(::setxattr((ws / "doc.md").c_str(), "user.stale", "x", 1, 0), 0);
        s.upper.file("doc.md", "reviewed draft");
        ASSERT_EQ(::setxattr((s.upper.root / "doc.md").c_str(), "user.origin", "mail", 4, 0), 0);
        ASSERT_EQ(::setxattr((s.upper.root / "doc.md").c_str(), "user.reviewed", "yes", 3, 0), 0);
        // A folder's attribute.
        s.upper.folder("assets");
        ASSERT_EQ(::setxattr((s.upper.root / "assets").c_str(), "user.tag", "art", 3, 0), 0);
        struct stat layerFile {};
        ASSERT_EQ(::lstat((s.upper.root / "disk.img").c_str(), &layerFile), 0);

        EXPECT_EQ(s.carryOver(), std::vector<std::string>{"Moved to .cowork_trash: doc.md → "
                                                          ".cowork_trash/terminal_*/doc.md"});
        struct stat image {};
        ASSERT_EQ(::lstat((ws / "disk.img").c_str(), &image), 0);
        EXPECT_EQ(image.st_size, kSparseSize);
        EXPECT_LT(image.st_blocks * 512, off_t{1} << 20) << "the holes were filled";
        if (!otherFileSystem) {
            EXPECT_EQ(image.st_ino, layerFile.st_ino) << "copied rather than moved";
        }
        EXPECT_EQ(attribute(ws / "doc.md", "user.origin"), "mail");
        EXPECT_EQ(attribute(ws / "doc.md", "user.reviewed"), "yes");
        EXPECT_EQ(attribute(ws / "doc.md", "user.stale"), "(none)");
        EXPECT_EQ(attribute(ws / "assets", "user.tag"), "art");
    }
}

// Earlier states are kept each under its own path, so a change made to many files of one name
// (a sed over every package's index.js, a find -delete of every .pyc) is carried whole.
TEST(WorkspaceLayerTest, ManyFilesOfOneNameAreAllCarriedAndKept) {
    constexpr int kPackages = 1100;
    const corvanta::testing::TempDir probe;
    const bool whiteouts = ::mknod((probe.path() / "w").c_str(), S_IFCHR | 0, makedev(0, 0)) == 0;
    Scene s(false);
    for (int index = 0; index < kPackages; ++index) {
        const std::string package = "packages/p" + std::to_string(index);
        s.workspace.file(package + "/index.js", "VERSION_A");
        s.upper.file(package + "/index.js", "VERSION_B");
        s.workspace.file(package + "/cache.pyc", "bytecode");
        if (whiteouts) s.upper.whiteout(package + "/cache.pyc");
    }
    const std::vector<std::string> notes = s.carryOver();
    EXPECT_EQ(notes.size(), static_cast<std::size_t>(whiteouts ? 2 * kPackages : kPackages));
    EXPECT_TRUE(std::none_of(notes.begin(), notes.end(),
                             [](const std::string& note) { return note.starts_with("Not carried over"); }));
    const std::vector<fs::path> trash(fs::directory_iterator(s.workspace.root / ".cowork_trash"), {});
    ASSERT_EQ(trash.size(), 1U);
    for (int index = 0; index < kPackages; ++index) {
        const std::string package = "packages/p" + std::to_string(index);
        ASSERT_EQ(readAll(s.workspace.root / package / "index.js"), "VERSION_B") << package;
        ASSERT_EQ(readAll(trash.front() / package / "index.js"), "VERSION_A") << package;
        if (!whiteouts) continue;
        ASSERT_FALSE(fs::exists(s.workspace.root / package / "cache.pyc")) << package;
        ASSERT_EQ(readAll(trash.front() / package / "cache.pyc"), "bytecode") << package;
    }
}

// The agent's folders keep what the agent put there: a backup or a decoy a command made there is
// dropped, with a note.
TEST(WorkspaceLayerTest, TheAgentsFoldersTakeNothingFromACommand) {
    expectCarriedOver({
        {"a backup folder planted where there was none",
         [](Scene& s) { s.upper.file(".cowork/backup/workspace_20991231_000000_AAAAAA/data.db", "decoy"); },
         {"Changes inside .cowork are not kept."},
         {}},
        {"a decoy in an existing backup, and a file beside it",
         [](Scene& s) {
             s.workspace.file(".cowork/backup/workspace_1/notes.md", "kept");
             s.upper.file(".cowork/backup/workspace_1/data.db", "decoy");
             s.upper.file("made.txt", "made");
         },
         {"Changes inside .cowork are not kept."},
         {".cowork/ 755", ".cowork/backup/ 755", ".cowork/backup/workspace_1/ 755",
          ".cowork/backup/workspace_1/notes.md 644 'kept'", "made.txt 644 'made'"}},
    });
}

// A nested workspace's own folders keep what its agent put there too, wherever they lie; a folder
// that holds one and that the command deleted goes to the trash whole.
TEST(WorkspaceLayerTest, NestedAgentsFoldersTakeNothingFromACommand) {
    const auto nested = [](Scene& s) {
        s.workspace.file("inner/.cowork/backup/workspace_1/notes.md", "backed up");
        s.workspace.file("inner/.cowork_trash/old.txt", "o");
        s.workspace.file("inner/notes.md", "now");
    };
    expectCarriedOver({
        {"a nested backup rewritten and a nested trash emptied, and a file beside them",
         [nested](Scene& s) {
             nested(s);
             s.upper.file("inner/.cowork/backup/workspace_1/notes.md", "decoy");
             s.upper.whiteout("inner/.cowork_trash");
             s.upper.file("inner/made.txt", "made");
         },
         {"Changes inside inner/.cowork are not kept.", "Changes inside inner/.cowork_trash are not kept."},
         {"inner/ 755", "inner/.cowork/ 755", "inner/.cowork/backup/ 755", "inner/.cowork/backup/workspace_1/ 755",
          "inner/.cowork/backup/workspace_1/notes.md 644 'backed up'", "inner/.cowork_trash/ 755",
          "inner/.cowork_trash/old.txt 644 'o'", "inner/made.txt 644 'made'", "inner/notes.md 644 'now'"}},
        {"one deeper still, planted where there was none",
         [](Scene& s) { s.upper.file("a/b/.cowork/backup/workspace_2/data.db", "decoy"); },
         {"Changes inside a/b/.cowork are not kept."},
         {"a/ 755", "a/b/ 755"}},
        {"the folder that holds a nested workspace deleted",
         [nested](Scene& s) {
             nested(s);
             s.upper.whiteout("inner");
         },
         {"Moved to .cowork_trash: inner → .cowork_trash/terminal_*/inner"},
         {".cowork_trash/ 755", ".cowork_trash/terminal_*/ 755", ".cowork_trash/terminal_*/inner/ 755",
          ".cowork_trash/terminal_*/inner/.cowork/ 755", ".cowork_trash/terminal_*/inner/.cowork/backup/ 755",
          ".cowork_trash/terminal_*/inner/.cowork/backup/workspace_1/ 755",
          ".cowork_trash/terminal_*/inner/.cowork/backup/workspace_1/notes.md 644 'backed up'",
          ".cowork_trash/terminal_*/inner/.cowork_trash/ 755",
          ".cowork_trash/terminal_*/inner/.cowork_trash/old.txt 644 'o'",
          ".cowork_trash/terminal_*/inner/notes.md 644 'now'"}},
    });
}

// Where the workspace holds Corvanta's own folders (a home folder chosen as the workspace), none of
// a command's changes reaches them but those in its own home; a folder that holds them is never
// moved away or replaced.
TEST(WorkspaceLayerTest, CorvantasOwnFoldersTakeNothingButTheCommandsOwnHome) {
    const KeptPlaces places{{"share/Corvanta", "config/Corvanta"}, {"share/Corvanta/CoworkHomes/mine"}};
    const auto corvanta = [](Scene& s) {
        s.workspace.file("share/Corvanta/history.json", "[]");
        s.workspace.file("share/Corvanta/CoworkHomes/mine/.profile", "old");
        s.workspace.file("share/Corvanta/CoworkHomes/other/.profile", "theirs");
        s.workspace.file("config/Corvanta/defaults.json", "{}");
    };
    const std::vector<std::string> untouched = {"config/ 755",
                                                "config/Corvanta/ 755",
                                                "config/Corvanta/defaults.json 644 '{}'",
                                                "share/ 755",
                                                "share/Corvanta/ 755",
                                                "share/Corvanta/CoworkHomes/ 755",
                                                "share/Corvanta/CoworkHomes/mine/ 755",
                                                "share/Corvanta/CoworkHomes/mine/.profile 644 'old'",
                                                "share/Corvanta/CoworkHomes/other/ 755",
                                                "share/Corvanta/CoworkHomes/other/.profile 644 'theirs'",
                                                "share/Corvanta/history.json 644 '[]'"};
    std::vector<std::string> ownHome = untouched;
    ownHome.push_back("share/Corvanta/CoworkHomes/mine/.cache/ 755");
    ownHome.push_back("share/Corvanta/CoworkHomes/mine/.cache/made 644 'made'");
    std::vector<std::string> beside = untouched;
    beside.push_back("share/notes.txt 644 'mine'");
    expectCarriedOver(
        {
            {"the stores, another workspace's home and the settings rewritten, the own home written",
             [corvanta](Scene& s) {
                 corvanta(s);
                 s.upper.file("share/Corvanta/history.json", "decoy");
                 s.upper.file("share/Corvanta/CoworkHomes/other/.profile", "decoy");
                 s.upper.whiteout("share/Corvanta/CoworkLayers");
                 s.upper.file("config/Corvanta/defaults.json", "decoy");
                 s.upper.file("share/Corvanta/CoworkHomes/mine/.cache/made", "made");
             },
             {"Changes inside config/Corvanta are not kept.",
              "Changes inside share/Corvanta/CoworkHomes/other are not kept.",
              "Changes inside share/Corvanta/CoworkLayers are not kept.",
              "Changes inside share/Corvanta/history.json are not kept."},
             ownHome},
            {"Corvanta's folder replaced by a link",
             [corvanta](Scene& s) {
                 corvanta(s);
                 s.upper.link("config/Corvanta", "/tmp");
             },
             {"Changes inside config/Corvanta are not kept."},
             untouched},
            {"a folder that holds them deleted, and a file made beside them",
             [corvanta](Scene& s) {
                 corvanta(s);
                 s.upper.whiteout("config");
                 s.upper.file("share/notes.txt", "mine");
             },
             {"Not carried over: config (holds Corvanta's own folders)"},
             beside},
        },
        OverlayMarks::trusted, "", places);
}

// As root: a folder and a file mounted inside the workspace (bound from outside it). The command
// saw only what lies beneath them; nothing of theirs is written, replaced, removed or changed.
TEST(WorkspaceLayerTest, NothingOnAnotherMountInsideTheWorkspaceChanges) {
    if (::geteuid() != 0) GTEST_SKIP() << "Mounting takes root.";
    // A mount namespace of this thread's own, which the carry-over (on this thread) works in.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    for (const bool otherFileSystem : layerPlaces()) {
        SCOPED_TRACE(otherFileSystem ? "layer on another file system" : "layer on the workspace's");
        Scene s(otherFileSystem);
        s.outside.file("shared/inner.txt", "theirs");
        s.outside.file("shared.txt", "theirs");
        s.workspace.folder("shared");
        s.workspace.file("file.txt", "beneath");
        s.workspace.file("plain.txt", "old");
        for (const auto& [from, to] : {std::pair{s.outside.root / "shared", s.workspace.root / "shared"},
                                       std::pair{s.outside.root / "shared.txt", s.workspace.root / "file.txt"}}) {
            ASSERT_EQ(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        }
        const std::vector<std::string> outside = s.outside.listing();
        s.upper.file("shared/new.txt", "command's");
        s.upper.whiteout("shared/inner.txt");
        ASSERT_EQ(::chmod((s.upper.root / "shared").c_str(), 0700), 0);
        s.upper.file("file.txt", "command's");
        s.upper.file("plain.txt", "new");
        EXPECT_EQ(s.carryOver(), (std::vector<std::string>{"Not carried over: file.txt (another file system)",
                                                           "Moved to .cowork_trash: plain.txt → "
                                                           ".cowork_trash/terminal_*/plain.txt",
                                                           "Not carried over: shared (another file system)"}));
        EXPECT_EQ(s.outside.listing(), outside);
        EXPECT_EQ(readAll(s.workspace.root / "plain.txt"), "new");
        for (const fs::path& mounted : {s.workspace.root / "shared", s.workspace.root / "file.txt"}) {
            ASSERT_EQ(::umount2(mounted.c_str(), MNT_DETACH), 0);
        }
    }
}

TEST(WorkspaceLayerTest, GitIsToldToPassOverTheAgentsFolders) {
    const corvanta::testing::TempDir temp;
    const Tree repo{temp.path() / "repo"};
    repo.folder(".git/info");
    repo.file(".git/info/exclude", "# git ls-files --others --exclude-from=.git/info/exclude\n*.o");
    keepAgentFoldersOutOfGit(WorkspaceDir(repo.root));
    keepAgentFoldersOutOfGit(WorkspaceDir(repo.root));
    const std::string expected =
        "# git ls-files --others --exclude-from=.git/info/exclude\n*.o\n/.cowork/\n/.cowork_trash/\n";
    std::ostringstream contents;
    contents << std::ifstream(repo.root / ".git/info/exclude").rdbuf();
    EXPECT_EQ(contents.str(), expected);
    // Not a repository, or a .git that is a link: nothing is written.
    const Tree plain{temp.path() / "plain"};
    plain.folder("");
    keepAgentFoldersOutOfGit(WorkspaceDir(plain.root));
    EXPECT_EQ(plain.listing(), std::vector<std::string>{});
    const Tree linked{temp.path() / "linked"};
    linked.link(".git", "../repo/.git");
    keepAgentFoldersOutOfGit(WorkspaceDir(linked.root));
    std::ostringstream again;
    again << std::ifstream(repo.root / ".git/info/exclude").rdbuf();
    EXPECT_EQ(again.str(), expected);
}

TEST(WorkspaceLayerTest, ItsFolderIsPrivateAndGoesAwayWithEverythingInItAfterwards) {
    const corvanta::testing::TempDir temp;
    const fs::path parent = temp.path() / "layers";
    fs::create_directories(parent);
    fs::path folder;
    // The removal waits on a worker of its own: whoever ended the layer goes on first.
    std::optional<TreeRemovalsHeldForTesting> held(std::in_place);
    {
        const FileDescriptor opened(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const WorkspaceLayer layer(opened.get(), parent);
        const WorkspaceLayer other(opened.get(), parent);
        folder = layer.upper().parent_path();
        EXPECT_EQ(layer.work().parent_path(), folder);
        EXPECT_NE(other.upper().parent_path(), folder);
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
        EXPECT_TRUE(fs::is_directory(layer.upper()));
        EXPECT_TRUE(fs::is_directory(layer.work()));
        // The overlay leaves "work/work" without any permission; a command may close an upper folder.
        fs::create_directory(layer.work() / "work");
        Tree{layer.upper()}.file("locked/inner/f", "f");
        for (const fs::path& closed :
             {layer.work() / "work", layer.upper() / "locked/inner", layer.upper() / "locked"}) {
            ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
        }
    }
    EXPECT_TRUE(fs::is_directory(folder / "upper" / "locked"));
    held.reset();
    EXPECT_TRUE(WorkerRegistry::shared().waitForAll(std::chrono::minutes(1)).empty());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(parent));
    EXPECT_TRUE(fs::is_empty(parent));
}

// Root passes the permission checks that the read-only and closed items of the cases above meet
// as a user; they run again as one.
TEST(WorkspaceLayerUnprivileged, CasesPassAsAnUnprivilegedUser) {
    if (::getuid() != 0) GTEST_SKIP() << "The cases already ran as an unprivileged user.";
    expectTestsPassAsNobody("WorkspaceLayerTest.*");
}

}  // namespace
}  // namespace corvanta::cowork::testing
