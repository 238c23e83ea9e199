#include <gtest/gtest.h>

#include "Input/RequestTriggerWords.h"
#include "Storage/TriggerWords.h"

namespace corvanta {
namespace {

using Words = std::vector<std::string>;

TEST(RequestTriggerWords, ChoosesTheListByTrigger) {
    AppSettings settings;
    settings.textInputImageTriggers = {"draw me", "user:画"};
    settings.voiceInputImageTriggers = {"sketch this"};
    settings.textInputEditTriggers = {"tweak it"};
    EXPECT_EQ(imageTriggers(InputTrigger::text, settings), (Words{"draw me", "画"}));
    EXPECT_EQ(imageTriggers(InputTrigger::floatingInput, settings), (Words{"draw me", "画"}));
    EXPECT_EQ(imageTriggers(InputTrigger::voice, settings), Words{"sketch this"});
    EXPECT_EQ(editTriggers(InputTrigger::text, settings), Words{"tweak it"});
    for (const auto trigger : {std::optional<InputTrigger>{}, std::optional{InputTrigger::autoReply},
                               std::optional{InputTrigger::voiceDictation}, std::optional{InputTrigger::video}}) {
        EXPECT_EQ(imageTriggers(trigger, settings), std::nullopt);
        EXPECT_EQ(editTriggers(trigger, settings), std::nullopt);
    }
}

TEST(RequestTriggerWords, EmptyStoredListFallsBackToTheBuiltInLongWords) {
    AppSettings settings;
    settings.textInputImageTriggers.clear();
    EXPECT_EQ(imageTriggers(InputTrigger::text, settings), droppingShortWords(builtInImageTriggers()));
    // The defaults themselves: built-in words pass through the same short-word filter.
    EXPECT_EQ(editTriggers(InputTrigger::voice, AppSettings{}),
              normalizedWords(droppingShortWords(normalizedWords(builtInEditTriggers()))));
}

}  // namespace
}  // namespace corvanta
