#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "App/AppFixture.h"
#include "App/AppState.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Fake/FakePrimarySelection.h"
#include "Platform/Fake/FakeScreenLayout.h"
#include "TextSelection/HeadlessPanelHost.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

// The toolbox as the composition root builds it, over fakes: an editor whose field has a selection.
class AppTextSelectionTest : public ::testing::Test {
protected:
    void SetUp() override { offscreenApplication(); }

    AppState& build(bool enabled) {
        dir.write("config/Corvanta/defaults.json",
                  nlohmann::json{{"ostaveil.settings", {{"textSelectionEnabled", enabled}}}}.dump());
        PlatformServices platform = fakePlatform(
            loop, StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), input, speech);
        platform.withWindows = false;
        platform.accessibility = accessibility;
        platform.frontmost = frontmost;
        platform.selectionPanel = panel;
        platform.primarySelection = primary;
        platform.screenLayout = std::make_shared<FakeScreenLayout>(
            std::vector<ScreenInfo>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 1.0}});
        app = std::make_unique<AppState>(std::move(platform));
        return *app;
    }

    // Runs the loop over `duration` of virtual time in 5 ms steps, giving the accessibility
    // workers 2 ms of real time per step to hand their results back.
    void drive(std::chrono::milliseconds duration) {
        const auto end = loop.now() + duration;
        while (loop.now() < end) {
            loop.runUntil([] { return false; }, 2ms);
            loop.advance(5ms);
        }
    }

    TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<FakeSpeechEngine> speech = std::make_shared<FakeSpeechEngine>();
    std::shared_ptr<FakeGlobalInputSource> input = std::make_shared<FakeGlobalInputSource>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeFrontmostApplication> frontmost = std::make_shared<FakeFrontmostApplication>();
    std::shared_ptr<HeadlessPanelHost> panel = std::make_shared<HeadlessPanelHost>();
    std::shared_ptr<FakePrimarySelection> primary = std::make_shared<FakePrimarySelection>();
    std::unique_ptr<AppState> app;
};

TEST_F(AppTextSelectionTest, DisabledAtStartUpNothingIsBuiltOrWatched) {
    AppState& state = build(false);
    loop.runUntilIdle();
    EXPECT_EQ(panel->builds, 0);
    EXPECT_FALSE(state.textSelectionController().isRunning());
    EXPECT_FALSE(state.textSelectionController().hasMonitor());
    EXPECT_EQ(state.eventMonitors().observerCount(), 0u);
    EXPECT_FALSE(primary->watching());
}

TEST_F(AppTextSelectionTest, EnablingTwiceLeavesOneMonitorAndOnePollTask) {
    frontmost->setApplication(ApplicationInfo{"gedit", "gedit", 4242});
    AppState& state = build(false);
    for (int i = 0; i < 2; ++i) {
        state.storageManager().updateSettings([](AppSettings& s) { s.textSelectionEnabled = true; });
        state.textSelectionController().startTextSelection();
    }
    loop.runUntilIdle();
    EXPECT_TRUE(state.textSelectionController().isRunning());
    EXPECT_EQ(state.eventMonitors().observerCount(), 1u);
    EXPECT_EQ(panel->builds, 1);
    // One poll task: in 2.6 s it makes nine idle steps, and the sixth lengthens the interval once.
    // Two tasks would have made twice as many and lengthened it twice.
    drive(2600ms);
    EXPECT_EQ(state.textSelectionController().currentPollInterval(), 400ms);

    state.storageManager().updateSettings([](AppSettings& s) { s.textSelectionEnabled = false; });
    EXPECT_FALSE(state.textSelectionController().isRunning());
    EXPECT_EQ(state.eventMonitors().observerCount(), 0u);
}

TEST_F(AppTextSelectionTest, ABusyInputPipelineHidesThePanelAndForgetsTheSelection) {
    accessibility->setTrusted(true);
    accessibility->setFocusedElement(FakeAccessibleElement::textField("pick these words", AccessibleTextRange{5, 5}));
    frontmost->setApplication(ApplicationInfo{"gedit", "gedit", 4242});
    AppState& state = build(true);
    drive(1500ms);
    ASSERT_TRUE(panel->visible());
    EXPECT_EQ(state.textSelectionController().currentSelectionText(), "these");

    state.inputStateMachine().startTextListening();
    loop.runUntilIdle();
    EXPECT_FALSE(panel->visible());
    EXPECT_FALSE(state.textSelectionController().currentSelectionText());
    EXPECT_TRUE(state.textSelectionController().isSuspended());
}

}  // namespace
}  // namespace corvanta::testing
