#include <gtest/gtest.h>

#include "Storage/SceneConfig.h"

namespace corvanta {
namespace {

constexpr const char* kSceneId = "5CE5CE5C-0000-4000-8000-000000000001";

SceneConfig sceneWithId(const char* id) {
    SceneConfig scene;
    scene.id = id;
    return scene;
}

SceneConfig emailScene() {
    SceneConfig scene = sceneWithId(kSceneId);
    scene.name = "邮件回复";
    scene.isEnabled = false;
    scene.priority = 7;
    scene.appBundleIDs = {"org.mozilla.thunderbird"};
    scene.windowTitleKeywords = {"Inbox", "收件箱"};
    scene.domainPatterns = {"mail.example.test"};
    scene.outputContract.requiredFields = std::vector<std::string>{"greeting"};
    scene.outputContract.prohibitedTerms = std::vector<std::string>{"lol"};
    scene.outputContract.lengthRange = LengthRange{20, 400};
    scene.outputContract.tone = "formal";
    scene.outputContract.format = "email";
    scene.allowScreenshot = false;
    scene.allowShare = true;
    return scene;
}

TEST(SceneConfigCoding, RoundTripsEveryField) {
    const std::vector<SceneConfig> scenes = {emailScene(), sceneWithId("5CE5CE5C-0000-4000-8000-000000000002")};
    const Json encoded = toJSON(scenes);
    EXPECT_EQ(encoded[0]["outputContract"]["lengthRange"], Json::array({20, 400}));
    EXPECT_EQ(sceneConfigsFromJSON(Json::parse(encoded.dump())), scenes);
}

TEST(SceneConfigCoding, AbsentContractFieldsAreLeftOut) {
    EXPECT_EQ(toJSON(OutputContract{}), Json::object());
    OutputContract casual;
    casual.tone = "casual";
    const Json partial = toJSON(casual);
    EXPECT_EQ(partial, (Json{{"tone", "casual"}}));
}

TEST(SceneConfigCoding, UnreadableContractMembersReadAsAbsent) {
    const std::vector<Json> badRanges = {Json::array({5, 1}), Json::array({1}), Json::array({1, "9"}), "1...9",
                                         Json::array({1.5, 9})};
    for (const Json& range : badRanges) {
        EXPECT_FALSE(outputContractFromJSON({{"lengthRange", range}}).lengthRange) << range.dump();
    }
    const OutputContract contract = outputContractFromJSON({{"tone", 3}, {"requiredFields", {"a", 1, "b"}}});
    EXPECT_FALSE(contract.tone);
    EXPECT_EQ(contract.requiredFields, (std::vector<std::string>{"a", "b"}));
}

TEST(SceneConfigCoding, MissingMembersTakeDefaultsButTheIdIsRequired) {
    const std::optional<SceneConfig> scene = sceneConfigFromJSON({{"id", kSceneId}, {"priority", "high"}});
    ASSERT_TRUE(scene);
    EXPECT_EQ(*scene, sceneWithId(kSceneId));
    EXPECT_FALSE(sceneConfigFromJSON({{"name", "no id"}}));
    EXPECT_FALSE(sceneConfigFromJSON({{"id", "scene-1"}}));
}

TEST(SceneConfigCoding, AFileWithAnUnreadableSceneIsRefusedAsAWhole) {
    EXPECT_FALSE(sceneConfigsFromJSON(Json::array({toJSON(emailScene()), {{"name", "broken"}}})));
    EXPECT_FALSE(sceneConfigsFromJSON(Json::object()));
    EXPECT_EQ(sceneConfigsFromJSON(Json::array()), std::vector<SceneConfig>{});
}

}  // namespace
}  // namespace corvanta
