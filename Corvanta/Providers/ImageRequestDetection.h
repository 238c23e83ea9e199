#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small pure helpers of the gateway's image features: telling whether an instruction asks for a
// picture, the prompt's script, the safety suffix, one multipart text field and the quality word
// the OpenRouter and OpenAI image clients send. None performs I/O or fails.
namespace corvanta {

// The built-in keyword tables, in their order of trial.
const std::vector<std::string>& imageKeywordsZh();
const std::vector<std::string>& imageKeywordsEn();
const std::vector<std::string>& imageActionKeywordsZh();
const std::vector<std::string>& imageActionKeywordsEn();
const std::vector<std::string>& imageActionKeywordsPinyin();
const std::vector<std::string>& imageKeywordsPinyin();

// With `customKeywords` present (even empty) only the user's trigger words decide; otherwise
// the built-in Chinese, English and pinyin tables do.
bool isImageGenerationRequest(std::string_view text, const std::optional<std::vector<std::string>>& customKeywords);

// True when the trimmed text contains one of the trimmed, non-blank keywords: as typed for a
// keyword with CJK ideographs, ignoring case otherwise.
bool matchesCustomImageKeywords(std::string_view text, const std::vector<std::string>& keywords);

// "zh", "en" or "mixed" by counting CJK ideographs against ASCII letters; nothing for a prompt
// with neither.
std::optional<std::string> detectPromptLanguage(std::string_view prompt);

// The trimmed prompt with ", safe, no nudity, no sexual content" appended, unless it already
// names such content. A blank prompt comes back unchanged. Applying it twice changes nothing.
std::string safeImagePrompt(std::string_view prompt);

// Appends one multipart/form-data text field: the boundary line, the Content-Disposition line
// and the value, each ended by CRLF. A quotation mark, CR or LF in the name is percent-encoded so
// the name cannot break out of its header.
void appendMultipartField(std::string_view name, std::string_view value, std::string_view boundary,
                          std::string& body);

// "high" for high/hd, "standard" for standard/medium/low (trimmed, any case); nothing otherwise.
std::optional<std::string> mapImageQuality(std::string_view quality);

}  // namespace corvanta
