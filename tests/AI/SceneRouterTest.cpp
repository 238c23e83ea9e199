#include "AI/SceneRouter.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

SceneConfig scene(std::string name, int priority, std::vector<std::string> bundles = {}, bool enabled = true) {
    SceneConfig config;
    config.id = name + "-id";
    config.name = std::move(name);
    config.priority = priority;
    config.appBundleIDs = std::move(bundles);
    config.isEnabled = enabled;
    return config;
}

CapturedContext context(std::string input, std::optional<std::string> bundle = std::nullopt,
                        std::optional<std::string> title = std::nullopt) {
    CapturedContext captured;
    captured.inputBuffer = std::move(input);
    captured.appBundleID = std::move(bundle);
    captured.windowTitle = std::move(title);
    return captured;
}

TEST(SceneRouter, FallbackWithoutQualifyingScenes) {
    SceneRouter router;
    auto candidates = router.route(context("hi"), 3);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].sceneName, "通用场景");
    EXPECT_FLOAT_EQ(candidates[0].score, 0.5f);
    EXPECT_EQ(candidates[0].matchReason, "默认场景");
    EXPECT_EQ(candidates[0].sceneID, router.defaultScene().id);
    router.updateScenes({scene("off", 5, {}, false)});
    EXPECT_EQ(router.route(context("hi"), 3)[0].matchReason, "默认场景");
    EXPECT_TRUE(router.route(context("hi"), 0).empty());
}

TEST(SceneRouter, BuiltInScenesScoreApplicationTitleAndContent) {
    SceneRouter router;
    router.updateScenes(defaultScenes());
    CapturedContext mail = context("Dear Bob", "com.apple.mail", "Re: lunch");
    mail.appName = "Mail";
    const auto best = router.route(mail, 3);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].sceneName, "邮件回复");
    EXPECT_NEAR(best[0].score, 0.9f, 1e-6);
    EXPECT_EQ(best[0].matchReason, "App: Mail, 窗口: Re:, 内容匹配");

    const auto titleOnly = router.route(context("no markers", std::nullopt, "re: lunch"), 3);
    ASSERT_EQ(titleOnly.size(), 1u);
    EXPECT_EQ(titleOnly[0].sceneName, "邮件回复");
    EXPECT_NEAR(titleOnly[0].score, 0.3f, 1e-6);

    EXPECT_EQ(router.route(context("x", "com.apple.Mail"), 3)[0].sceneName, "通用场景");
    EXPECT_EQ(router.route(context("x", "org.example.unknown"), 3)[0].sceneName, "通用场景");
}

TEST(SceneRouter, ChatRuleAndPriorityFloor) {
    SceneRouter router;
    router.updateScenes({scene("Team chat", 7)});
    const auto oneLine = router.route(context("short one"), 1);
    EXPECT_EQ(oneLine[0].matchReason, "内容匹配");
    EXPECT_NEAR(oneLine[0].score, 0.1f, 1e-6);
    EXPECT_EQ(router.route(context("two\nlines"), 1)[0].matchReason, "优先级: 7");
    EXPECT_EQ(router.route(context(std::string(100, 'a')), 1)[0].matchReason, "优先级: 7");
}

TEST(SceneRouter, ScoreIsCappedAndOrderIsStable) {
    SceneConfig everything = scene("code email", 1, {"app"});
    everything.windowTitleKeywords = {"win"};
    SceneRouter router;
    router.updateScenes({scene("a", 1), scene("b", 5), scene("c", 5), everything});
    const auto candidates = router.route(context("Dear x // code", "app", "WIN"), 5);
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_FLOAT_EQ(candidates[0].score, 1.0f);
    EXPECT_EQ(candidates[1].sceneName, "b");
    EXPECT_EQ(candidates[2].sceneName, "c");
    EXPECT_EQ(candidates[3].sceneName, "a");
}

TEST(SceneRouter, DefaultScenesTable) {
    const auto scenes = defaultScenes();
    ASSERT_EQ(scenes.size(), 5u);
    EXPECT_EQ(scenes[1].name, "邮件回复");
    EXPECT_EQ(scenes[1].outputContract.lengthRange, (LengthRange{50, 1000}));
    EXPECT_EQ(scenes[3].outputContract.format, "code");
    EXPECT_EQ(scenes[2].appBundleIDs.size(), 4u);
    EXPECT_NE(scenes[0].id, defaultScenes()[0].id);
}

}  // namespace
}  // namespace corvanta
