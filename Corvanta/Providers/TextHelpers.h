#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text tests shared by the request pipeline, the dictation polish, the agentic run and the
// image-prompt code. All are pure and never fail.
namespace corvanta {

// True when the text holds an ASCII letter A–Z or a–z.
bool containsLatinLetter(std::string_view text);

// True when the text holds a CJK ideograph of U+3400–U+4DBF, U+4E00–U+9FFF or U+F900–U+FAFF.
bool containsCJK(std::string_view text);

// Which script dominates: 3 when the text has neither CJK ideographs nor Latin letters, 1 when
// Latin letters outnumber CJK, 2 when both counts are equal (and not 0), 0 when CJK outnumbers.
int dominantScript(std::string_view text);

// True when the trimmed text asks the user for more details (English or Chinese phrases); a long
// text (over 260 characters) counts only when it also holds a question mark.
bool isClarifyingQuestion(std::string_view text);

// The white-space separated pieces of the text joined by single spaces.
std::string collapseWhitespace(std::string_view text);

// True when the text contains one of the strings (case-sensitive substring test).
bool containsAny(std::string_view text, const std::vector<std::string_view>& needles);

// The text without any of the pieces at either end, removed repeatedly until neither end starts
// or ends with one (nothing else is trimmed).
std::string trimmedOfPieces(std::string_view text, const std::vector<std::string_view>& pieces);

// The preferred file-name extension (without the dot) of encoded image bytes; "jpg" when the
// bytes are no recognisable image.
std::string imageFileExtension(std::string_view imageBytes);

}  // namespace corvanta
