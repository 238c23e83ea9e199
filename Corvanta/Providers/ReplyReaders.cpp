#include "Providers/ReplyReaders.h"

#include "Foundation/Text.h"

#include <array>
#include <vector>

namespace corvanta {

namespace {

// The text of one content part: the first of the given members that is a text.
template <std::size_t N>
const std::string* partText(const Json& part, const std::array<std::string_view, N>& members) {
    if (!part.is_object()) return nullptr;
    for (std::string_view member : members) {
        const Json* value = findMember(part, member);
        if (value && value->is_string()) return &value->get_ref<const std::string&>();
    }
    return nullptr;
}

// The texts of the parts joined in order, or nothing when no part has one. Sized once, so that
// thousands of parts cost one copy of their text.
template <std::size_t N>
std::optional<std::string> joinedPartTexts(const Json& parts, const std::array<std::string_view, N>& members) {
    std::vector<const std::string*> texts;
    std::size_t size = 0;
    for (const Json& part : parts) {
        if (const std::string* text = partText(part, members)) {
            texts.push_back(text);
            size += text->size();
        }
    }
    if (texts.empty()) return std::nullopt;
    std::string joined;
    joined.reserve(size);
    for (const std::string* text : texts) joined += *text;
    return joined;
}

template <std::size_t N>
std::optional<std::string> contentText(const Json* content, const std::array<std::string_view, N>& members) {
    if (!content) return std::nullopt;
    if (content->is_string()) return content->get<std::string>();
    if (!content->is_array()) return std::nullopt;
    return joinedPartTexts(*content, members);
}

constexpr std::array<std::string_view, 3> kMessagePartMembers{"text", "content", "value"};
constexpr std::array<std::string_view, 2> kGLMPartMembers{"text", "content"};
constexpr std::array<std::string_view, 1> kGeminiPartMembers{"text"};

// The member when it is an array whose elements are all objects.
const Json* arrayOfObjects(const Json& object, std::string_view key) {
    const Json* array = getArray(object, key);
    if (!array) return nullptr;
    for (const Json& element : *array) {
        if (!element.is_object()) return nullptr;
    }
    return array;
}

std::optional<std::string> geminiCandidateText(const Json& candidate) {
    if (const Json* content = getObject(candidate, "content")) {
        if (const Json* parts = arrayOfObjects(*content, "parts")) {
            if (auto joined = joinedPartTexts(*parts, kGeminiPartMembers)) return joined;
        }
        if (std::optional<std::string> text = getString(*content, "text")) return text;
    }
    return getString(candidate, "output");
}

constexpr std::array<std::string_view, 30> kNoImagePhrasesEnglish{
    "cannot analyze images",
    "can't analyze images",
    "cannot analyze image",
    "can't analyze image",
    "cannot analyze photos",
    "can't analyze photos",
    "cannot analyze the image",
    "can't analyze the image",
    "cannot analyze screenshots",
    "can't analyze screenshots",
    "cannot analyze the screenshot",
    "can't analyze the screenshot",
    "cannot see images",
    "can't see images",
    "cannot view images",
    "can't view images",
    "cannot view the image",
    "can't view the image",
    "cannot interpret images",
    "can't interpret images",
    "cannot access external pages",
    "can't access external pages",
    "text-based",
    "i can't view",
    "i cannot view",
    "i can't see",
    "i cannot see",
    "i don't have the ability to view images",
    "unable to view images",
    "unable to see images",
};

constexpr std::array<std::string_view, 16> kNoImagePhrasesChinese{
    "无法查看图片", "无法查看图像", "无法分析图片", "无法分析图像", "无法分析截图", "无法查看截图",
    "不能查看图片", "不能查看图像", "看不到图片",   "无法读取图片", "无法读取截图", "无法访问图片",
    "无法查看外部页面", "无法浏览网页", "无法查看网页", "无法访问网页",
};

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& phrases) {
    for (std::string_view phrase : phrases) {
        if (text.find(phrase) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> extractMessageContent(const Json* content) {
    return contentText(content, kMessagePartMembers);
}

std::optional<std::string> extractGLMContent(const Json* content) { return contentText(content, kGLMPartMembers); }

std::optional<std::string> extractGeminiText(const Json& reply) {
    if (const Json* candidates = arrayOfObjects(reply, "candidates")) {
        for (const Json& candidate : *candidates) {
            if (std::optional<std::string> text = geminiCandidateText(candidate)) return text;
        }
    }
    return getString(reply, "text");
}

bool indicatesNoImageUnderstanding(std::string_view reply) {
    const std::string trimmed = text::trimmed(reply);
    if (trimmed.empty()) return false;
    return containsAny(text::lowercased(trimmed), kNoImagePhrasesEnglish) ||
           containsAny(trimmed, kNoImagePhrasesChinese);
}

}  // namespace corvanta
