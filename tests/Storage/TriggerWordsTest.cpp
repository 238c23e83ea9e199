#include <gtest/gtest.h>

#include <algorithm>

#include "Storage/TriggerWords.h"

namespace corvanta {
namespace {

using Words = std::vector<std::string>;

bool contains(const Words& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(BuiltInTriggers, ListsHaveTheirLengthsAndOrder) {
    EXPECT_EQ(builtInImageTriggers().size(), 65u);
    EXPECT_EQ(builtInImageTriggers().front(), "generate image");
    EXPECT_EQ(builtInImageTriggers().back(), "crear un fondo de pantalla");
    EXPECT_EQ(builtInEditTriggers().size(), 107u);
    EXPECT_EQ(builtInEditTriggers().front(), "edit image");
    EXPECT_EQ(builtInEditTriggers().back(), "变");
    // "erase", "retouch" and "recolor" occur twice.
    EXPECT_EQ(normalizedWords(builtInEditTriggers()).size(), 104u);
    EXPECT_EQ(&defaultImageTriggers(), &builtInImageTriggers());
}

TEST(NormalizedWords, TrimsDropsEmptiesAndCaseInsensitiveRepeats) {
    EXPECT_EQ(normalizedWords({"  Draw ", "", " \n", "draw", "DRAW", "Sketch", "ÉDIT", "édit"}),
              (Words{"Draw", "Sketch", "ÉDIT"}));
    EXPECT_EQ(normalizedWords({}), Words{});
}

TEST(SplitTriggerWords, ClassifiesByPrefixAndBuiltInList) {
    const SplitTriggerWords split = splitTriggerWords(
        {"DRAW", " user: Draw ", "USER:sketch", "paint me", "user:", "make an image", "draw"}, builtInImageTriggers());
    EXPECT_EQ(split.systemWords, (Words{"DRAW", "make an image"}));
    EXPECT_EQ(split.userWords, (Words{"Draw", "sketch", "paint me"}));

    const SplitTriggerWords empty = splitTriggerWords({}, builtInImageTriggers());
    EXPECT_TRUE(empty.systemWords.empty());
    EXPECT_TRUE(empty.userWords.empty());
}

TEST(DroppingShortWords, EnglishInterfaceShowsTheLongLatinImagePhrases) {
    const Words shown = droppingShortWords(builtInImageTriggers(), AppLanguage::en);
    ASSERT_EQ(shown.size(), 23u);
    EXPECT_EQ(shown.front(), "make an image");
    EXPECT_EQ(shown.back(), "crear un fondo de pantalla");
    EXPECT_FALSE(contains(shown, "generate image"));
    EXPECT_FALSE(contains(shown, "draw"));
    EXPECT_FALSE(contains(shown, "生成图片"));
    EXPECT_TRUE(contains(shown, "diseñar un póster"));
}

TEST(DroppingShortWords, ChineseInterfaceCountsHanCharacters) {
    const Words shown = droppingShortWords(builtInEditTriggers(), AppLanguage::zh);
    EXPECT_TRUE(contains(shown, "修改图片"));
    EXPECT_TRUE(contains(shown, "去背景"));
    EXPECT_FALSE(contains(shown, "改图"));
    EXPECT_FALSE(contains(shown, "p图"));
    EXPECT_FALSE(contains(shown, "画像を編集"));  // kana: Japanese, not Chinese
}

TEST(DroppingShortWords, EachLanguageCountsItsOwnUnits) {
    struct Case {
        AppLanguage language;
        const char* word;
        bool kept;
    };
    const std::vector<Case> cases = {
        {AppLanguage::ja, "画像を生成", true},   // Han plus kana: 5
        {AppLanguage::ja, "消して", true},       // 3
        {AppLanguage::ja, "修復", false},        // Han only: not Japanese
        {AppLanguage::ko, "이미지 생성", true},  // 5 syllables
        {AppLanguage::ko, "복원", false},        // 2 syllables
        {AppLanguage::es, "quitar fondo", false},
        {AppLanguage::es, "crear un logo", true},
        {AppLanguage::en, "a b c", true},
        {AppLanguage::en, "   ", false},
        {AppLanguage::zhHant, "換背景圖", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!droppingShortWords({c.word}, c.language).empty(), c.kept) << c.word;
    }
}

TEST(DroppingShortWords, WithoutALanguageTheFirstScriptFoundDecides) {
    const Words kept = droppingShortWords({"generate image", "make an image", "画像を生成", "이미지 생성", "지워줘",
                                           "복원", "p图", "修改图片", "...", "", "  draw it now  "});
    EXPECT_EQ(kept, (Words{"make an image", "画像を生成", "이미지 생성", "지워줘", "修改图片", "  draw it now  "}));
}

TEST(WordsMatching, KeepsWordsWhoseScriptFitsAndLeavesThemUnchanged) {
    const Words words = {"draw", " señal ", "生成图片", "画像を生成", "배경 제거", "p图", "  "};
    EXPECT_EQ(wordsMatching(words, AppLanguage::en), (Words{"draw", " señal "}));
    EXPECT_EQ(wordsMatching(words, AppLanguage::zh), (Words{"生成图片", "p图"}));
    EXPECT_EQ(wordsMatching(words, AppLanguage::ja), Words{"画像を生成"});
    EXPECT_EQ(wordsMatching(words, AppLanguage::ko), Words{"배경 제거"});
}

TEST(StrippingUserPrefix, RemovesThePrefixInAnyCase) {
    EXPECT_EQ(strippingUserPrefix("  USER:  Draw "), "Draw");
    EXPECT_EQ(strippingUserPrefix("user:"), "");
    EXPECT_EQ(strippingUserPrefix(" users: x"), "users: x");
    EXPECT_EQ(strippingUserPrefix("draw"), "draw");
}

TEST(StoredTriggerWord, HiddenBuiltInWordsAreStoredAsUserWords) {
    const Words& builtIn = builtInImageTriggers();
    EXPECT_EQ(storedTriggerWord("draw", builtIn, AppLanguage::en), "user:draw");
    EXPECT_EQ(storedTriggerWord(" DRAW ", builtIn, AppLanguage::en), "user:DRAW");
    EXPECT_EQ(storedTriggerWord("make an image", builtIn, AppLanguage::en), "make an image");
    EXPECT_EQ(storedTriggerWord("paint me", builtIn, AppLanguage::en), "paint me");
    EXPECT_EQ(storedTriggerWord("画张", builtIn, AppLanguage::zh), "user:画张");
    EXPECT_EQ(storedTriggerWord("  ", builtIn, AppLanguage::en), "");
}

}  // namespace
}  // namespace corvanta
