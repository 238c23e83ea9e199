#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Linux/ChildProcess.h"
#include "Platform/Linux/DesktopSession.h"
#include "Platform/Linux/XdgUrlOpener.h"
#include "X11TestSupport.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

TEST(DesktopSessionTest, SaysWhatWorksInEachKindOfSession) {
    struct Case {
        SessionFacts facts;
        DesktopSession::Kind kind;
        bool featuresOff;
        bool featuresLimited;
        const char* messagePart;
    };
    const Case cases[] = {
        {{false, true}, DesktopSession::Kind::x11, false, false, ""},
        {{true, true}, DesktopSession::Kind::xwayland, false, true, "work only with X11 applications"},
        {{true, false}, DesktopSession::Kind::waylandOnly, true, false, "Corvanta needs X11"},
        {{false, false}, DesktopSession::Kind::none, true, false, "needs an X11 display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const DesktopSession session = describeDesktopSession(c.facts);
        EXPECT_EQ(session.kind, c.kind);
        EXPECT_EQ(!session.featuresOff.empty(), c.featuresOff);
        EXPECT_EQ(!session.featuresLimited.empty(), c.featuresLimited);
        EXPECT_NE(session.message.find(c.messagePart), std::string::npos) << session.message;
        if (c.featuresOff) {
            EXPECT_NE(session.message.find("global hotkeys"), std::string::npos);
        }
    }
}

TEST(DesktopSessionTest, WithoutADisplayEveryX11BackendIsSimplyOff) {
    const char* saved = std::getenv("DISPLAY");
    const std::string savedDisplay = saved ? saved : "";
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    const DesktopSession session = currentDesktopSession();
    unsetenv("WAYLAND_DISPLAY");
    if (saved) setenv("DISPLAY", savedDisplay.c_str(), 1);
    EXPECT_EQ(session.kind, DesktopSession::Kind::waylandOnly);
}

TEST(XdgUrlOpenerTest, AcceptsOnlyWebAndMailAddresses) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", true}, {"HTTP://example.org", true}, {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},       {"javascript:alert(1)", false}, {"--help", false},
        {"https:", false},                   {"https://exa\nmple.org", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(XdgUrlOpener::isOpenableUrl(c.url), c.openable) << c.url;
}

// A fake xdg-open first on the path that writes each argument it gets on a line of its own.
class FakeXdgOpen {
public:
    FakeXdgOpen() : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        const auto script = dir_.write("xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" +
                                                       (dir_ / "args.tmp").string() + "'\nmv '" +
                                                       (dir_ / "args.tmp").string() + "' '" + log().string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("PATH", (dir_.path().string() + ":" + saved_).c_str(), 1);
    }
    ~FakeXdgOpen() { setenv("PATH", saved_.c_str(), 1); }
    std::filesystem::path log() const { return dir_ / "args.txt"; }
    std::string waitForArguments() const {
        testing::waitFor([&] { return std::filesystem::exists(log()); }, 10s);
        return std::filesystem::exists(log()) ? testing::TempDir::read(log()) : "";
    }

private:
    testing::TempDir dir_;
    std::string saved_;
};

TEST(XdgUrlOpenerTest, HandsTheAddressOverAsOneArgumentWithoutAShell) {
    FakeXdgOpen xdgOpen;
    XdgUrlOpener opener;
    ASSERT_TRUE(opener.openUrl("https://example.org/?q=a b;touch x&$(id)"));
    EXPECT_EQ(xdgOpen.waitForArguments(), "https://example.org/?q=a b;touch x&$(id)\n");
}

TEST(XdgUrlOpenerTest, OpensExistingFoldersByAbsolutePathOnly) {
    FakeXdgOpen xdgOpen;
    XdgUrlOpener opener;
    testing::TempDir folder;
    EXPECT_FALSE(opener.openPath(folder / "missing"));
    EXPECT_FALSE(opener.openUrl("file:///etc"));
    ASSERT_TRUE(opener.openPath(folder.path()));
    EXPECT_EQ(xdgOpen.waitForArguments(), folder.path().string() + "\n");
}

TEST(XdgUrlOpenerTest, LaunchesADesktopEntryWithoutAShell) {
    XdgUrlOpener opener;
    testing::TempDir folder;
    EXPECT_FALSE(opener.launchApplication(folder / "missing.desktop"));
    const std::filesystem::path broken = folder / "broken.desktop";
    std::ofstream(broken) << "not a desktop entry\n";
    EXPECT_FALSE(opener.launchApplication(broken));

    // The command is split into arguments, never expanded by a shell: "$(id)" stays in the name.
    const std::filesystem::path entry = folder / "touch.desktop";
    const std::filesystem::path marker = folder / "launched$(id)";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Touch\nExec=/usr/bin/touch '"
                         << marker.string() << "'\n";
    ASSERT_TRUE(opener.launchApplication(entry));
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(ChildProcessTest, RunsWithAnArgumentVectorAndCanBeStopped) {
    const auto result = process::run({"printf", "%s|", "a b", "$HOME"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->output, "a b|$HOME|");
    EXPECT_EQ(process::run({"/nonexistent/program"}), std::nullopt);

    std::stop_source stop;
    stop.request_stop();
    const auto stopped = process::run({"sleep", "30"}, stop.get_token());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->exitCode, -1);
}

}  // namespace
}  // namespace corvanta
