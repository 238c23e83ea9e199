#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Settings/TriggerWordEditorModel.h"
#include "Storage/TriggerWords.h"

namespace corvanta {
namespace {

using Words = std::vector<std::string>;

bool contains(const Words& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// An editor over a list held by the test, counting its writes.
struct Editor {
    Editor(Words initial, const Words& systemDefaults, AppLanguage language)
        : stored(std::move(initial)),
          model([this] { return stored; },
                [this](const Words& words) {
                    stored = words;
                    ++writes;
                },
                systemDefaults, language) {}
    Words stored;
    int writes = 0;
    TriggerWordEditorModel model;
};

TEST(TriggerWordEditorModelTest, ShownListsPerLanguageOnTheBuiltInLists) {
    const Words image = normalizedWords(defaultImageTriggers());
    const Words edit = normalizedWords(defaultEditTriggers());

    const Words english = shownTriggerWords(image, defaultImageTriggers(), AppLanguage::en);
    EXPECT_EQ(english.size(), 23u);
    EXPECT_EQ(english.front(), "make an image");
    EXPECT_EQ(english.back(), "crear un fondo de pantalla");
    for (const char* hidden : {"generate image", "draw", "生成图片"}) EXPECT_FALSE(contains(english, hidden)) << hidden;

    const Words chinese = shownTriggerWords(edit, defaultEditTriggers(), AppLanguage::zh);
    EXPECT_TRUE(contains(chinese, "修改图片"));
    EXPECT_TRUE(contains(chinese, "去背景"));
    EXPECT_FALSE(contains(chinese, "改图"));
    EXPECT_FALSE(contains(chinese, "p图"));

    // Nothing shown for the language: the fallback, not written back.
    Editor editor({"그림 그려", "draw"}, defaultImageTriggers(), AppLanguage::en);
    EXPECT_EQ(editor.model.displayTriggers(), droppingShortWords(defaultImageTriggers(), AppLanguage::en));
    EXPECT_EQ(shownTriggerWords({}, defaultImageTriggers(), AppLanguage::en),
              droppingShortWords(defaultImageTriggers(), AppLanguage::en));
    EXPECT_EQ(editor.writes, 0);
}

TEST(TriggerWordEditorModelTest, PreviewCutsAfterTenWithACountChip) {
    struct Case {
        std::size_t words;
        std::size_t chips;
        std::optional<std::string> overflow;
    };
    for (const Case& c : {Case{23, 10, "+13"}, Case{10, 10, std::nullopt}, Case{11, 10, "+1"}, Case{0, 0, std::nullopt}}) {
        Words words;
        for (std::size_t i = 0; i < c.words; ++i) words.push_back("word " + std::to_string(i));
        const TriggerPreview preview = triggerPreview(words, 10);
        EXPECT_EQ(preview.chips.size(), c.chips) << c.words;
        EXPECT_EQ(preview.overflow, c.overflow) << c.words;
        if (!preview.chips.empty()) {
            EXPECT_EQ(preview.chips.front(), "word 0");
        }
    }
}

TEST(TriggerWordEditorModelTest, AddOrRefuseByKey) {
    struct Case {
        const char* typed;
        bool accepted;
        const char* storedAs;  // the new last entry
    };
    const Case cases[] = {
        {"draw", true, "user:draw"},              // a built-in word the filter hides
        {"DRAW", true, "user:DRAW"},              // in any case
        {"  paint my dog  ", true, "paint my dog"},  // not built in: plain, trimmed
        {"make an image", false, nullptr},        // already shown
        {"Make An IMAGE", false, nullptr},
        {"user:MAKE an image", false, nullptr},
        {"", false, nullptr},
        {"   ", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Editor editor(normalizedWords(defaultImageTriggers()), defaultImageTriggers(), AppLanguage::en);
        EXPECT_EQ(editor.model.canAddTrigger(c.typed), c.accepted);
        EXPECT_EQ(editor.model.addTrigger(c.typed), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(editor.writes, 0);
            continue;
        }
        EXPECT_EQ(editor.writes, 1);
        EXPECT_EQ(editor.stored.back(), c.storedAs);
        // User words come first among the shown words.
        EXPECT_EQ(triggerWordKey(editor.model.displayTriggers().front()), triggerWordKey(c.storedAs));
        EXPECT_FALSE(editor.model.canAddTrigger(c.typed));
    }
}

TEST(TriggerWordEditorModelTest, RemoveInEveryForm) {
    const Words systemDefaults = defaultImageTriggers();
    struct Case {
        Words stored;
        const char* removed;
        Words after;
    };
    const Case cases[] = {
        // Plain and prefixed entries of one word both go.
        {{"paint it", "user:Paint It", "make an image", "draw"}, "PAINT IT", {"draw", "make an image"}},
        {{"make an image", "user:draw", "draw"}, "user:draw", {"make an image"}},
        // Hidden words keep their place ahead of the shown ones, in stored form.
        {{"그림 그려", "make an image", "生成图片", "create a picture"}, "make an image",
         {"그림 그려", "生成图片", "create a picture"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        Editor editor(c.stored, systemDefaults, AppLanguage::en);
        editor.model.removeTrigger(c.removed);
        EXPECT_EQ(editor.stored, c.after);
    }
}

TEST(TriggerWordEditorModelTest, RemovingFromTheFallbackStoresTheRestAfterHiddenWords) {
    Editor editor({"그림 그려"}, defaultImageTriggers(), AppLanguage::en);
    Words fallback = droppingShortWords(defaultImageTriggers(), AppLanguage::en);
    editor.model.removeTrigger("make an image");
    Words expected = {"그림 그려"};
    for (const std::string& word : fallback) {
        if (word != "make an image") expected.push_back(word);
    }
    EXPECT_EQ(editor.stored, expected);
    EXPECT_EQ(editor.writes, 1);
}

TEST(TriggerWordEditorModelTest, CommitKeepsHiddenWordsInStoredOrder) {
    Editor editor({"生成图片", "draw", "make an image", "이미지 생성", "user:Sketch"}, defaultImageTriggers(),
                  AppLanguage::en);
    editor.model.commitTriggers({"create a picture", "sketch", "make an image"});
    EXPECT_EQ(editor.stored, (Words{"生成图片", "draw", "이미지 생성", "create a picture", "user:sketch", "make an image"}));
}

}  // namespace
}  // namespace corvanta
