#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Storage/AppLanguage.h"

// The image-generation and image-edit trigger words: the built-in lists and the operations on the
// stored lists of the settings. A stored entry is a plain word, or "user:" followed by a word the
// user added although it equals a built-in one. Words are compared by their lower-cased text.
namespace corvanta {

// The built-in image-generation phrases (65) and image-edit phrases (107, of which "erase",
// "retouch" and "recolor" occur twice), in English, Chinese, Japanese, Korean and Spanish.
const std::vector<std::string>& builtInImageTriggers();
const std::vector<std::string>& builtInEditTriggers();

// The same two lists under the names the settings pages use.
inline const std::vector<std::string>& defaultImageTriggers() { return builtInImageTriggers(); }
inline const std::vector<std::string>& defaultEditTriggers() { return builtInEditTriggers(); }

// Each word trimmed, empty ones dropped, a word whose lower-cased text repeats an earlier one
// dropped; the first spelling and the order stay.
std::vector<std::string> normalizedWords(const std::vector<std::string>& words);

struct SplitTriggerWords {
    std::vector<std::string> systemWords;
    std::vector<std::string> userWords;
};

// Splits a stored list against a built-in list: an entry with the "user:" prefix (any case, after
// trimming) is a user word, the prefix removed and the rest trimmed; an entry equal (lower-cased)
// to a built-in word is a system word; every other entry is a user word. Both lists are passed
// through normalizedWords().
SplitTriggerWords splitTriggerWords(const std::vector<std::string>& stored,
                                    const std::vector<std::string>& systemDefaults);

// The words whose script fits the language, words empty after trimming dropped: en and es take
// words with a Latin letter (A–Z, a–z, U+00C0–U+00FF) and no Han, kana or Hangul; zh and zhHant
// words with a Han character and no kana or Hangul; ja words with a kana character; ko words with
// a Hangul syllable. Kept words are unchanged.
std::vector<std::string> wordsMatching(const std::vector<std::string>& words, AppLanguage language);

// The words of wordsMatching() that count at least three units: whitespace-separated tokens for
// en and es, Han characters for zh and zhHant, Han plus kana characters for ja, Hangul syllables
// for ko.
std::vector<std::string> droppingShortWords(const std::vector<std::string>& words, AppLanguage language);

// The words that count at least three units in their own script: any kana makes a word Japanese
// (Han plus kana counted), else any Hangul syllable Korean, else any Han character Chinese, else any
// Latin letter Latin (whitespace-separated tokens counted). Words with none of these scripts are
// dropped; kept words are unchanged.
std::vector<std::string> droppingShortWords(const std::vector<std::string>& words);

// The word trimmed, without a leading "user:" (any case), trimmed again.
std::string strippingUserPrefix(std::string_view word);

// The form in which an edited word is stored: the trimmed word, or "user:" followed by it when it
// is a built-in word that droppingShortWords(_, language) would hide, so that it stays shown.
std::string storedTriggerWord(std::string_view word, const std::vector<std::string>& systemWords,
                              AppLanguage language);

}  // namespace corvanta
