#include "Providers/ImageRequestDetection.h"

#include "Foundation/Text.h"
#include "Providers/PromptText.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace corvanta {

namespace {

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

bool containsAny(std::string_view text, const std::vector<std::string>& needles) {
    return std::any_of(needles.begin(), needles.end(), [&](const std::string& n) { return contains(text, n); });
}

bool someWordStartsWith(const std::vector<std::string>& words, const std::vector<std::string>& prefixes) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&](const std::string& prefix) { return word.starts_with(prefix); });
    });
}

bool builtInImageRequest(std::string_view text) {
    const std::string lower = text::lowercased(text);
    const std::vector<std::string> words = wordTokens(lower);
    if (contains(text, "画") || contains(text, "绘")) return true;
    if (contains(lower, "draw") || contains(lower, "sketch")) return true;
    if (someWordStartsWith(words, {"hua"})) return true;

    const bool pinyinVerb = someWordStartsWith(words, imageActionKeywordsPinyin());
    if (!pinyinVerb) {
        const bool noun = containsAny(text, imageKeywordsZh()) || containsAny(lower, imageKeywordsEn());
        const bool verb = containsAny(text, imageActionKeywordsZh()) || containsAny(lower, imageActionKeywordsEn());
        return noun && verb;
    }
    return someWordStartsWith(words, imageKeywordsPinyin()) || words.size() >= 2;
}

}  // namespace

const std::vector<std::string>& imageKeywordsZh() {
    static const std::vector<std::string> table{"图片", "图像", "照片", "摄影", "画",   "画图", "绘画", "绘图",
                                                "作画", "作图", "出图", "插画", "插图", "素描", "海报", "壁纸",
                                                "封面", "渲染", "图标", "头像", "logo", "张图", "一张图"};
    return table;
}

const std::vector<std::string>& imageKeywordsEn() {
    static const std::vector<std::string> table{
        "image",  "picture", "photo",     "draw",        "drawing",      "illustration",  "sketch", "paint",
        "painting", "render", "rendering", "poster",     "logo",         "cover",         "wallpaper", "art",
        "concept art", "banner", "create image", "generate image", "make an image", "icon", "avatar"};
    return table;
}

const std::vector<std::string>& imageActionKeywordsZh() {
    static const std::vector<std::string> table{"生成", "创建", "制作", "做", "设计",
                                                "来一张", "整一张", "画一张", "画个", "画一幅"};
    return table;
}

const std::vector<std::string>& imageActionKeywordsEn() {
    static const std::vector<std::string> table{"generate", "create", "make", "design", "illustrate", "render"};
    return table;
}

const std::vector<std::string>& imageActionKeywordsPinyin() {
    static const std::vector<std::string> table{"hua",   "huatu",      "huahua",     "huayi",  "zuotu",
                                                "shengcheng", "chuangjian", "sheji", "zhizuo", "zuo"};
    return table;
}

const std::vector<std::string>& imageKeywordsPinyin() {
    static const std::vector<std::string> table{"tupian", "tuxiang", "tubiao", "touxiang",
                                                "haibao", "chahua",  "logotu", "logo"};
    return table;
}

bool isImageGenerationRequest(std::string_view text, const std::optional<std::vector<std::string>>& customKeywords) {
    if (customKeywords) return matchesCustomImageKeywords(text, *customKeywords);
    return builtInImageRequest(text);
}

bool matchesCustomImageKeywords(std::string_view text, const std::vector<std::string>& keywords) {
    const std::string trimmedText = text::trimmed(text);
    if (trimmedText.empty()) return false;
    const std::string lowerText = text::lowercased(trimmedText);
    return std::any_of(keywords.begin(), keywords.end(), [&](const std::string& keyword) {
        const std::string trimmedKeyword = text::trimmed(keyword);
        if (trimmedKeyword.empty()) return false;
        if (containsCJKIdeograph(trimmedKeyword)) return contains(trimmedText, trimmedKeyword);
        return contains(lowerText, text::lowercased(trimmedKeyword));
    });
}

std::optional<std::string> detectPromptLanguage(std::string_view prompt) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(prompt.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(prompt.size(), INT32_MAX));
    long ideographs = 0;
    long letters = 0;
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) continue;
        if (isCJKIdeograph(static_cast<char32_t>(c))) ++ideographs;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
    }
    if (ideographs == 0 && letters == 0) return std::nullopt;
    if (ideographs > 2 * letters) return "zh";
    if (2 * ideographs < letters) return "en";
    return "mixed";
}

std::string safeImagePrompt(std::string_view prompt) {
    std::string trimmedPrompt = text::trimmed(prompt);
    if (trimmedPrompt.empty()) return std::string(prompt);
    const std::string lower = text::lowercased(trimmedPrompt);
    if (contains(lower, "nsfw") || contains(lower, "nudity") || contains(lower, "sexual")) return trimmedPrompt;
    return trimmedPrompt + ", safe, no nudity, no sexual content";
}

void appendMultipartField(std::string_view name, std::string_view value, std::string_view boundary,
                          std::string& body) {
    std::string safeName;
    for (char c : name) {
        if (c == '"') safeName += "%22";
        else if (c == '\r') safeName += "%0D";
        else if (c == '\n') safeName += "%0A";
        else safeName += c;
    }
    body.append("--").append(boundary).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"").append(safeName).append("\"\r\n\r\n");
    body.append(value).append("\r\n");
}

std::optional<std::string> mapImageQuality(std::string_view quality) {
    const std::string word = text::lowercased(text::trimmed(quality));
    if (word == "high" || word == "hd") return "high";
    if (word == "standard" || word == "medium" || word == "low") return "standard";
    return std::nullopt;
}

}  // namespace corvanta
