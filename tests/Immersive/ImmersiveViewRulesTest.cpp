#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Cowork/CoworkShared.h"
#include "Cowork/WorkspaceBackupService.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/Text.h"
#include "Immersive/BubbleWorkspaceActions.h"
#include "Immersive/ImmersiveViewRules.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta::immersive {
namespace {

using testing::TempDir;

TEST(ImmersiveViewRules, OpacityPlaceholderAndSendRules) {
    for (const auto& [stored, drawn] : std::vector<std::pair<double, double>>{{0, 0.2}, {1.5, 1.0}, {0.6, 0.6}, {0.2, 0.2}}) {
        EXPECT_DOUBLE_EQ(backgroundOpacity(stored), drawn) << stored;
    }
    EXPECT_EQ(inputPlaceholder(true, true), "Describe a task...");
    EXPECT_EQ(inputPlaceholder(false, false), "输入内容...");
    const ImmersiveAttachment attachment{std::string("x"), std::string("a.png"), std::nullopt};
    EXPECT_TRUE(isSendDisabled(false, " \n ", std::nullopt));
    EXPECT_FALSE(isSendDisabled(false, " \n ", attachment));
    EXPECT_TRUE(isSendDisabled(true, "text", attachment));
    EXPECT_FALSE(isSendDisabled(false, "text", std::nullopt));
}

TEST(ImmersiveViewRules, ChipsAndGuideFollowTheirLanguageSources) {
    EXPECT_EQ(vodiroChip(AppLanguage::en).text, "Vodiro");
    EXPECT_EQ(vodiroChip(AppLanguage::ja).text, "シャドウ");
    EXPECT_EQ(vodiroChip(AppLanguage::ko).tooltip, "섀도우 모드");
    EXPECT_EQ(vodiroChip(AppLanguage::es).tooltip, "Modo Sombra");
    EXPECT_EQ(vodiroChip(AppLanguage::zhHant).text, text::toTraditionalChinese("剪影"));
    EXPECT_EQ(webChip(true).text, "Web");
    EXPECT_EQ(webChip(false).tooltip, "网络搜索");

    // Korean interface with English two-way texts: title, step 2 and hint Korean, the rest English.
    const GuideTexts korean = guideTexts(true, AppLanguage::ko);
    EXPECT_EQ(korean.title, "섀도우 가이드");
    EXPECT_EQ(korean.steps[2], "섀도우가 파일을 작성");
    EXPECT_EQ(korean.steps[0], "Choose a workspace folder");
    EXPECT_EQ(korean.liveDemo, "Live demo");
    const GuideTexts traditional = guideTexts(false, AppLanguage::zhHant);
    EXPECT_EQ(traditional.steps[0], "选择工作区文件夹");
    EXPECT_EQ(traditional.demoLines[0], "正在生成报告提纲…");
    EXPECT_EQ(traditional.title, text::toTraditionalChinese("剪影教程"));
}

TEST(ImmersiveViewRules, GuideTicksOnTheVirtualClockOnlyWhileShown) {
    ManualMainLoop loop;
    CoworkGuideModel guide(loop);
    EXPECT_EQ(loop.pendingCount(), 0u);
    guide.start();
    loop.advance(std::chrono::milliseconds(2399));
    EXPECT_EQ(guide.activeStep.value(), 0);
    loop.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(guide.activeStep.value(), 1);
    EXPECT_EQ(guide.demoIndex.value(), 1);
    loop.advance(std::chrono::milliseconds(3 * 2400));  // 9.6 s in all
    EXPECT_EQ(guide.activeStep.value(), 0);
    EXPECT_EQ(guide.demoIndex.value(), 1);
    guide.stop();
    EXPECT_EQ(loop.pendingCount(), 0u);  // hidden: no wake-ups
    loop.advance(std::chrono::seconds(60));
    EXPECT_EQ(guide.activeStep.value(), 0);
    guide.start();  // shown anew: from the first entry
    EXPECT_EQ(guide.demoIndex.value(), 0);
}

TEST(ImmersiveViewRules, BorderValuesAtAFixedTime) {
    const BorderFrame zero = borderFrame(0, 2);
    EXPECT_DOUBLE_EQ(zero.energy, 0.55);
    EXPECT_DOUBLE_EQ(zero.spark, 0);
    EXPECT_DOUBLE_EQ(zero.glow, 4 + 8 * 0.55);
    EXPECT_DOUBLE_EQ(zero.strokeWidth, 2.33);
    EXPECT_DOUBLE_EQ(zero.strokeOpacity, 0.35 + 0.65 * 0.55);
    // Find a t where the raw energy falls below 0.15: it is clamped, width +0.09, opacity 0.4475.
    double t = 0;
    while (0.55 + 0.25 * std::sin(4.2 * t) + 0.2 * std::sin(11.4 * t) >= 0.15) t += 0.001;
    const BorderFrame low = borderFrame(t, 2);
    EXPECT_DOUBLE_EQ(low.energy, 0.15);
    EXPECT_NEAR(low.strokeWidth, 2.09, 1e-12);
    EXPECT_NEAR(low.strokeOpacity, 0.4475, 1e-12);
    EXPECT_NEAR(secondsSinceReferenceDate(std::chrono::system_clock::from_time_t(978307200 + 10)), 10.0, 1e-9);
}

ImmersiveChatMessage vodiroMessage(std::optional<std::string> workspace, std::optional<std::string> report) {
    ImmersiveChatMessage message;
    message.role = ImmersiveChatRole::assistant;
    message.displayText = "done";
    message.coworkWorkspacePath = std::move(workspace);
    message.coworkReportPath = std::move(report);
    return message;
}

TEST(ImmersiveViewRules, ReportOnlyWhileItsFileExistsAndTheRowOnlyWithAWorkspace) {
    TempDir folder;
    const auto report = folder.write("cowork_report.html", "<html/>");
    EXPECT_EQ(existingReportPath(vodiroMessage("/w", report.string())), std::optional<std::string>(report.string()));
    EXPECT_FALSE(existingReportPath(vodiroMessage("/w", (folder / "gone.html").string())));
    EXPECT_FALSE(existingReportPath(vodiroMessage("/w", std::string(" "))));
    EXPECT_TRUE(hasWorkspace(vodiroMessage("/w", std::nullopt)));
    EXPECT_FALSE(hasWorkspace(vodiroMessage(" \n", std::nullopt)));
}

// Backup and restore through the real service on a temporary workspace.
class BubbleBackupTest : public ::testing::Test {
protected:
    BubbleBackupTest() {
        storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
            StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, {}});
        workspace = folder.path() / "workspace";
        std::filesystem::create_directories(workspace);
        std::ofstream(workspace / "draft.md") << "first";
        storage->updateSettings([&](AppSettings& s) { s.coworkWorkspacePath = workspace.string(); });
        service = std::make_shared<cowork::WorkspaceBackupService>(loop, storage);
        actions = BubbleWorkspaceActions::create(
            loop, WorkspaceBackupAccess{[s = service] { return s->backup(); },
                                        [s = service](std::string path) { return s->restore(std::move(path)); },
                                        [s = service] { return s->isWorkspaceHeld(); }});
    }
    void settle() {
        ASSERT_TRUE(loop.runUntil([&] { return !actions->state.value().isWorking; }, std::chrono::seconds(20)));
    }

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage;
    std::filesystem::path workspace;
    std::shared_ptr<cowork::WorkspaceBackupService> service;
    std::shared_ptr<BubbleWorkspaceActions> actions;
    ImmersiveChatMessage message = vodiroMessage(std::string("/any"), std::nullopt);
};

TEST_F(BubbleBackupTest, RedoIsDisabledUntilABackupAndRestoresItAgainAndAgain) {
    EXPECT_FALSE(actions->canRedo(false));
    actions->restore(message, true);
    EXPECT_EQ(actions->state.value().status, std::optional<std::string>("Please backup first."));

    actions->backup(message, true);
    EXPECT_EQ(actions->state.value().status, std::optional<std::string>("Backing up..."));
    EXPECT_FALSE(actions->canBackup(false));
    settle();
    EXPECT_EQ(actions->state.value().status, std::optional<std::string>("Backup created."));
    ASSERT_TRUE(actions->state.value().completionBackupPath);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*actions->state.value().completionBackupPath) / "draft.md"));
    EXPECT_TRUE(actions->canRedo(false));
    EXPECT_FALSE(actions->canRedo(true));  // a Vodiro turn is being answered

    std::ofstream(workspace / "draft.md", std::ios::trunc) << "changed";
    for (int round = 0; round < 2; ++round) {
        actions->restore(message, false);
        EXPECT_EQ(actions->state.value().status, std::optional<std::string>("正在恢复..."));
        settle();
        std::ifstream in(workspace / "draft.md");
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "first");
    }
}

TEST_F(BubbleBackupTest, RunsHoldingTheWorkspaceBlockBackupsAndFailuresKeepTheEarlierBackup) {
    actions->backup(message, true);
    settle();
    const auto earlier = actions->state.value().completionBackupPath;
    {
        auto hold = service->holdWorkspace();
        EXPECT_FALSE(actions->canBackup(false));
        EXPECT_FALSE(actions->canRedo(false));
        actions->backup(message, true);
        settle();
        EXPECT_TRUE(actions->state.value().status->starts_with("Backup failed: "));
        EXPECT_EQ(actions->state.value().completionBackupPath, earlier);
    }
    EXPECT_TRUE(actions->canBackup(false));

    storage->updateSettings([](AppSettings& s) { s.coworkWorkspacePath = ""; });
    actions->backup(message, false);
    settle();
    EXPECT_EQ(*actions->state.value().status,
              "备份失败：" + cowork::CoworkError::description(cowork::CoworkError::Kind::invalidWorkspace));
}

TEST_F(BubbleBackupTest, BackupsFromSeveralBubblesRunOneAfterAnother) {
    auto second = BubbleWorkspaceActions::create(
        loop, WorkspaceBackupAccess{[s = service] { return s->backup(); }, nullptr, nullptr});
    actions->backup(message, true);
    second->backup(message, true);
    settle();
    ASSERT_TRUE(loop.runUntil([&] { return !second->state.value().isWorking; }, std::chrono::seconds(20)));
    ASSERT_TRUE(actions->state.value().completionBackupPath && second->state.value().completionBackupPath);
    EXPECT_NE(*actions->state.value().completionBackupPath, *second->state.value().completionBackupPath);
}

}  // namespace
}  // namespace corvanta::immersive
