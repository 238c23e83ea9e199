#include "Storage/WritingStyle.h"

#include "Foundation/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace corvanta {
namespace {

enum class Script { chinese, japanese, korean, latin, other };

std::string_view scriptName(Script script) {
    switch (script) {
        case Script::chinese: return "Chinese";
        case Script::japanese: return "Japanese";
        case Script::korean: return "Korean";
        case Script::latin: return "English";
        case Script::other: break;
    }
    return "other";
}

bool isHan(UChar32 c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF);
}
bool isKana(UChar32 c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF); }
bool isHangul(UChar32 c) { return c >= 0xAC00 && c <= 0xD7AF; }
bool isLatinLetter(UChar32 c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7);
}
bool isEmoji(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION) ||
           (c >= 0x1F000 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC));
}

struct SampleTraits {
    Script script = Script::other;
    bool hasEmoji = false;
};

SampleTraits traitsOf(std::string_view sample) {
    std::size_t han = 0, kana = 0, hangul = 0, latin = 0;
    SampleTraits traits;
    text::forEachCodePoint(sample, [&](std::int32_t c, std::size_t, std::size_t) {
        if (c < 0) return;
        if (isHan(c)) ++han;
        else if (isKana(c)) ++kana;
        else if (isHangul(c)) ++hangul;
        else if (isLatinLetter(c)) ++latin;
        else if (isEmoji(c)) traits.hasEmoji = true;
    });
    if (kana > 0) traits.script = Script::japanese;
    // A Han character carries about as much as a word, so it weighs as two Latin letters.
    else if (han > 0 && han >= hangul && han * 2 >= latin) traits.script = Script::chinese;
    else if (hangul > 0 && hangul * 2 >= latin) traits.script = Script::korean;
    else if (latin > 0) traits.script = Script::latin;
    return traits;
}

std::string languageLine(const std::vector<SampleTraits>& traits) {
    std::map<Script, std::size_t> counts;
    for (const SampleTraits& sample : traits) ++counts[sample.script];
    std::vector<std::pair<Script, std::size_t>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const auto& [top, topCount] = ranked.front();
    if (ranked.size() == 1 || topCount * 5 >= traits.size() * 4)
        return "Language: " + std::string(scriptName(top));
    return "Language: mostly " + std::string(scriptName(top)) + ", also " + std::string(scriptName(ranked[1].first));
}

std::size_t countOccurrences(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

std::string toneLine(std::span<const std::string_view> samples) {
    // English markers are matched against the lower-cased text, Chinese ones as written.
    static constexpr std::array<std::string_view, 14> formalMarkers = {
        "please", "could you", "would you", "kindly", "thank you", "regards", "dear ", "sincerely",
        "请", "您", "麻烦", "谢谢", "此致", "敬请"};
    static constexpr std::array<std::string_view, 15> casualMarkers = {
        "haha", "lol", "hey", "yeah", "gonna", "wanna", "btw", "!!", "哈哈", "啦", "呀", "嘛", "哦", "嘿", "吧"};
    std::size_t formal = 0;
    std::size_t casual = 0;
    for (std::string_view sample : samples) {
        const std::string lower = text::lowercased(sample);
        for (std::string_view marker : formalMarkers) formal += countOccurrences(lower, marker);
        for (std::string_view marker : casualMarkers) casual += countOccurrences(lower, marker);
    }
    if (formal > casual) return "Tone: formal";
    if (casual > formal) return "Tone: casual";
    return "Tone: neutral";
}

std::string lengthLine(std::span<const std::string_view> samples) {
    std::vector<std::size_t> lengths;
    lengths.reserve(samples.size());
    for (std::string_view sample : samples) lengths.push_back(text::graphemeCount(text::trimmed(sample)));
    std::sort(lengths.begin(), lengths.end());
    const std::size_t median = lengths[lengths.size() / 2];
    const char* size = median <= 30 ? "short" : median <= 120 ? "medium" : "long";
    return "Typical length: " + std::string(size) + " (about " + std::to_string(median) + " characters)";
}

std::string emojiLine(const std::vector<SampleTraits>& traits) {
    const auto withEmoji = static_cast<std::size_t>(
        std::count_if(traits.begin(), traits.end(), [](const SampleTraits& sample) { return sample.hasEmoji; }));
    if (withEmoji == 0) return "Emoji: none";
    return withEmoji * 2 < traits.size() ? "Emoji: occasional" : "Emoji: frequent";
}

bool isListLine(std::string_view line) {
    const std::string body = text::trimmed(line);
    std::string_view view = body;
    for (std::string_view bullet : {"- ", "* ", "• ", "· "})
        if (view.starts_with(bullet)) return true;
    std::size_t digits = 0;
    while (digits < view.size() && view[digits] >= '0' && view[digits] <= '9') ++digits;
    return digits > 0 && digits + 1 < view.size() && (view[digits] == '.' || view[digits] == ')') && view[digits + 1] == ' ';
}

bool usesLists(std::string_view sample) {
    std::size_t start = 0;
    while (start <= sample.size()) {
        const std::size_t end = std::min(sample.find('\n', start), sample.size());
        if (isListLine(sample.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<std::string> describeWritingStyle(std::span<const std::string_view> samples) {
    if (samples.empty()) return std::nullopt;
    std::vector<SampleTraits> traits;
    traits.reserve(samples.size());
    for (std::string_view sample : samples) traits.push_back(traitsOf(sample));

    std::string summary = languageLine(traits);
    summary += "\n" + toneLine(samples);
    summary += "\n" + lengthLine(samples);
    summary += "\n" + emojiLine(traits);
    if (std::any_of(samples.begin(), samples.end(), usesLists)) summary += "\nFormatting: uses bullets for lists.";
    return summary;
}

}  // namespace corvanta
