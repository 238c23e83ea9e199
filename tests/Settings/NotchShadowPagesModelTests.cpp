#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Cowork/Tools/WorkspaceAccessResolver.h"
#include "Settings/NotchShadowPagesModel.h"
#include "support/DashboardFixture.h"
#include "Notes/NotesAccess.h"
#include "PageTestSupport.h"
#include "Platform/Linux/UnavailableNotesScripting.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using Status = NotchIslandPageModel::NotesPermissionStatus;

// Answers every check with the scripted outcome; holds each check until released when asked to.
class FakeNotesAccess final : public NotesAccess {
public:
    std::optional<AppleScriptFailure> checkAccess(std::string_view folder) override {
        ++checks;
        folders.emplace_back(folder);
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return !holding; });
        return outcome;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    }

    std::optional<AppleScriptFailure> outcome;
    std::atomic<int> checks{0};
    std::vector<std::string> folders;
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
};

class NotchIslandPageTest : public ::testing::Test {
protected:
    std::shared_ptr<NotchIslandPageModel> page(std::shared_ptr<NotesAccess> access = nullptr) {
        return NotchIslandPageModel::create(fixture.storage, fixture.loop, access ? access : notes);
    }
    DashboardFixture fixture;
    std::shared_ptr<FakeNotesAccess> notes = std::make_shared<FakeNotesAccess>();
};

TEST_F(NotchIslandPageTest, SectionsFollowTheirSwitches) {
    struct Case {
        bool island;
        bool notesModule;
        bool islandSections;
        bool notesSection;
    };
    auto model = page();
    for (const Case& c : {Case{false, true, false, false}, Case{true, false, true, false}, Case{true, true, true, true},
                          Case{false, false, false, false}}) {
        model->setFlag(&AppSettings::notchIslandEnabled, c.island);
        model->setFlag(&AppSettings::notchNotesEnabled, c.notesModule);
        EXPECT_EQ(model->islandEnabled(), c.islandSections);
        EXPECT_EQ(model->notesSectionEnabled(), c.notesSection);
    }
    std::vector<std::string> ids;
    for (const FlagCardSpec& card : NotchIslandPageModel::moduleCards()) ids.push_back(card.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"assistant", "hotkeys", "quickFiles", "notes", "history", "gallery"}));
    for (const auto& [input, stored] : std::vector<std::pair<double, double>>{{0.1, 0.3}, {1.5, 1.0}, {0.66, 0.66}}) {
        model->setOpacity(input);
        EXPECT_DOUBLE_EQ(fixture.settings().notchIslandOpacity, stored);
    }
    // A module switch writes only its own flag.
    const AppSettings before = fixture.settings();
    model->setFlag(&AppSettings::notchGalleryEnabled, !before.notchGalleryEnabled);
    AppSettings expected = before;
    expected.notchGalleryEnabled = !before.notchGalleryEnabled;
    EXPECT_EQ(toJSON(fixture.settings()), toJSON(expected));
}

TEST_F(NotchIslandPageTest, NotesCheckOutcomes) {
    struct Case {
        std::string name;
        std::optional<AppleScriptFailure> outcome;
        bool english;
        Status status;
        std::string message;
    };
    const std::vector<Case> cases{
        {"granted", std::nullopt, true, Status::granted, "Apple Notes access granted."},
        {"denied", AppleScriptFailure{"not allowed", -1743}, true, Status::denied,
         "Allow Corvanta to access Apple Notes in System Settings."},
        {"denied zh", AppleScriptFailure{"not allowed", -1743}, false, Status::denied,
         "请在系统设置中允许 Corvanta 访问 Apple Notes。"},
        {"other", AppleScriptFailure{"Notes got confused.", -1728}, true, Status::error, "Notes got confused."},
        {"no number", AppleScriptFailure{"AppleScript error.", std::nullopt}, true, Status::error, "AppleScript error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.change([&](AppSettings& s) { s.appLanguage = c.english ? "en" : "zh-Hant"; });
        notes->outcome = c.outcome;
        auto model = page();
        EXPECT_EQ(model->notesPermissionStatus(), Status::unknown);
        model->requestNotesAccess();
        EXPECT_TRUE(model->isRequestingNotesPermission());
        ASSERT_TRUE(fixture.loop.runUntil([&] { return !model->isRequestingNotesPermission(); }, 10s));
        EXPECT_EQ(model->notesPermissionStatus(), c.status);
        EXPECT_EQ(model->notesPermissionMessage(), c.message);
    }
    EXPECT_EQ(notes->folders.front(), "Corvanta");
}

TEST_F(NotchIslandPageTest, ASecondPressWhileCheckingStartsNothing) {
    notes->holding = true;
    auto model = page();
    model->requestNotesAccess();
    model->requestNotesAccess();
    // The check starts on a worker once the loop hands the press over.
    EXPECT_TRUE(fixture.loop.runUntil([&] { return notes->checks.load() > 0; }, 10s));
    notes->release();
    ASSERT_TRUE(fixture.loop.runUntil([&] { return !model->isRequestingNotesPermission(); }, 10s));
    EXPECT_EQ(notes->checks.load(), 1);
}

TEST_F(NotchIslandPageTest, TheLinuxNotesHostSaysItIsNotAvailable) {
    auto model = page(std::make_shared<ScriptedNotesAccess>(std::make_shared<UnavailableNotesScripting>()));
    model->requestNotesAccess();
    ASSERT_TRUE(fixture.loop.runUntil([&] { return !model->isRequestingNotesPermission(); }, 10s));
    EXPECT_EQ(model->notesPermissionStatus(), Status::error);
    EXPECT_EQ(model->notesPermissionMessage(), std::string(UnavailableNotesScripting::message));
}

TEST_F(NotchIslandPageTest, BackgroundImportAndRestore) {
    auto model = page();
    fixture.change([](AppSettings& s) { s.notchBackgroundImagePath = "  \n"; });
    EXPECT_FALSE(model->hasBackgroundImage());
    const fs::path picked = fixture.folder.path() / "island.png";
    writeFile(picked, pngBytes());
    model->importBackground(picked);
    ASSERT_TRUE(fixture.loop.runUntil([&] { return model->hasBackgroundImage(); }, 10s));
    EXPECT_TRUE(fs::exists(fixture.storage->applicationSupportFolder() / "notch-background.png"));
    model->restoreDefaultBackground();
    EXPECT_FALSE(model->hasBackgroundImage());
    EXPECT_FALSE(fs::exists(fixture.storage->applicationSupportFolder() / "notch-background.png"));
}

// ---- Vodiro ------------------------------------------------------------------------------------

class ShadowPageTest : public ::testing::Test {
protected:
    DashboardFixture fixture;
};

TEST_F(ShadowPageTest, DisplayNameAndReset) {
    auto model = ShadowPageModel::create(fixture.storage, fixture.loop);
    struct Case {
        std::string stored;
        std::string shown;
        bool custom;
    };
    for (const Case& c : {Case{"", "Default (App workspace)", false}, Case{" \n ", "Default (App workspace)", false},
                          Case{"  /data/work \n", "/data/work", true}}) {
        fixture.change([&](AppSettings& s) { s.coworkWorkspacePath = c.stored; });
        EXPECT_EQ(model->workspaceDisplayName(), c.shown);
        EXPECT_EQ(model->hasCustomWorkspace(), c.custom);
    }
    model->resetWorkspace();
    EXPECT_EQ(fixture.settings().coworkWorkspacePath, "");
    EXPECT_FALSE(fixture.settings().coworkWorkspaceBookmark.has_value());
}

TEST_F(ShadowPageTest, AnAccessibleFolderRaisesNoAlert) {
    const fs::path folder = fixture.folder.path() / "work";
    fs::create_directories(folder);
    std::atomic<bool> tested = false;
    auto probing = ShadowPageModel::create(fixture.storage, fixture.loop, [&](const fs::path& f) {
        tested = true;
        return cowork::isWorkspaceFolderAccessible(f);
    });
    probing->chooseWorkspace(folder);
    EXPECT_EQ(fixture.settings().coworkWorkspacePath, folder.string());
    ASSERT_TRUE(fixture.loop.runUntil([&] { return tested.load(); }, 10s));
    fixture.loop.runUntilIdle();
    EXPECT_FALSE(probing->showsPermissionAlert());
}

TEST_F(ShadowPageTest, AFailingFolderStaysStoredAndRaisesTheAlertInEachLanguage) {
    // A file where the folder was: neither root nor anyone else can list it.
    const fs::path notAFolder = fixture.folder.path() / "gone";
    writeFile(notAFolder, "file");
    struct Case {
        const char* code;
        std::string message;
    };
    const std::vector<Case> cases{
        {"en", "Vodiro couldn't access this folder. Please reselect to grant permission."},
        {"zh", "剪影无法访问该文件夹，请重新选择以授予权限。"},
        {"es", "Sombra no pudo acceder a esta carpeta. Vuelva a seleccionarla para conceder permiso."},
        {"ko", "섀도우가 이 폴더에 접근할 수 없습니다. 권한을 부여하려면 다시 선택하세요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fixture.change([&](AppSettings& s) { s.appLanguage = c.code; });
        auto model = ShadowPageModel::create(fixture.storage, fixture.loop);
        model->chooseWorkspace(notAFolder);
        ASSERT_TRUE(fixture.loop.runUntil([&] { return model->showsPermissionAlert(); }, 10s));
        EXPECT_EQ(model->alertText(), c.message);
        model->dismissAlert();
        EXPECT_FALSE(model->showsPermissionAlert());
        EXPECT_EQ(fixture.settings().coworkWorkspacePath, notAFolder.string());
    }
    fixture.change([](AppSettings& s) { s.appLanguage = "zh-Hant"; });
    EXPECT_NE(ShadowPageModel::accessFailureMessage(), "剪影无法访问该文件夹，请重新选择以授予权限。");
}

TEST_F(ShadowPageTest, EachCardWritesOnlyItsOwnFlag) {
    auto model = ShadowPageModel::create(fixture.storage, fixture.loop);
    const auto cards = ShadowPageModel::featureCards();
    ASSERT_EQ(cards.front().id, "file_read");
    ASSERT_EQ(cards.back().id, "backups");
    for (const FlagCardSpec& card : cards) {
        SCOPED_TRACE(card.id);
        const AppSettings before = fixture.settings();
        PublishCounter publishes(*fixture.storage);
        model->setFlag(card.flag, !(before.*card.flag));
        EXPECT_EQ(publishes.count, 1);
        AppSettings expected = before;
        expected.*card.flag = !(before.*card.flag);
        EXPECT_EQ(toJSON(fixture.settings()), toJSON(expected));
    }
}

}  // namespace
}  // namespace corvanta::testing
