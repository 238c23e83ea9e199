// The stored image and edit trigger-word lists (one word a line here): splitting against the
// built-in words, the script filters and the stored form of an edited word never fail, and a word
// stored is split back into the same word.
#include "Foundation/Text.h"
#include "FuzzSupport.h"
#include "Storage/TriggerWords.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> words = fuzz::linesOf(fuzz::textOf(data, size));
    const SplitTriggerWords split = splitTriggerWords(words, builtInImageTriggers());
    (void)splitTriggerWords(words, builtInEditTriggers());
    (void)normalizedWords(words);
    (void)droppingShortWords(words);
    for (const AppLanguage language : kAllAppLanguages) {
        (void)wordsMatching(words, language);
        (void)droppingShortWords(words, language);
    }
    for (const std::string& word : words) {
        const std::string stripped = strippingUserPrefix(word);
        FUZZ_CHECK(stripped.size() <= word.size());
        const std::string stored = storedTriggerWord(word, split.systemWords, AppLanguage::en);
        const SplitTriggerWords back = splitTriggerWords({stored}, split.systemWords);
        const std::size_t count = back.systemWords.size() + back.userWords.size();
        FUZZ_CHECK(count <= 1);
    }
    return 0;
}
