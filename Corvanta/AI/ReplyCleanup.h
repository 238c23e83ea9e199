#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turning loose model replies into what callers need: answers without Markdown or an appended
// image-prompt section, and image tool calls recognised as such. All functions are pure.
namespace corvanta {

// The whole match and the groups that took part in it, in order; nothing when the pattern does
// not compile or does not match.
std::optional<std::vector<std::string>> firstMatchGroups(std::string_view pattern, std::string_view text);

// Whether a line is only a label that introduces an image prompt ("Image prompt:", "2) 图片：").
bool isImagePromptLabelLine(std::string_view line);

// The answer before a trailing image-prompt section (a label line followed by the prompt).
std::optional<std::string> trimTrailingImagePromptSection(std::string_view text);

// The answer before the last inline "image prompt:"-style label, when what follows it is short
// or spans several lines.
std::optional<std::string> trimInlineImagePromptLabel(std::string_view text);

// Removes fences, inline code quotes, link syntax, emphasis, heading and quotation marks and
// asterisk bullets; hyphen bullets and numbered lists stay.
std::string stripMarkdownFormatting(std::string_view text);

// The text without the markers that start its lines, each taken with the white space (line breaks
// included) before it and the white space after it, of which there must be some: what the pattern
// "(?m)^\s*MARKER\s+" replaced by nothing removes. `markerLength` gives the length of the marker
// at the start of a text, 0 when none is there. One pass over well-formed UTF-8.
std::string withoutLineMarkers(const std::string& text, std::size_t (*markerLength)(std::string_view rest));

// The reply trimmed and freed of image-prompt sections and (unless the format asks for code)
// Markdown. A blank reply comes back exactly as received.
std::string cleanReply(std::string_view reply, const std::optional<std::string>& format);

// Whether an (already lower-cased) tool name names an image tool.
bool isImageToolName(std::string_view lowercasedName);

// The prompt of a reply that is a call of an image tool; nothing for any other reply.
std::optional<std::string> unwrapToolCallReply(std::string_view reply);

// Splits at every line break (LF, CR, CR LF, VT, FF, NEL, LS, PS), keeping empty lines.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace corvanta
