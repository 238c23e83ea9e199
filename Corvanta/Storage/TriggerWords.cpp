#include "Storage/TriggerWords.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "Foundation/Text.h"

namespace corvanta {

namespace {

constexpr std::string_view kUserPrefix = "user:";

bool isLatinLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xFF); }
bool isHan(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }
bool isKana(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF); }
bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7AF; }

// What the trigger-word rules count in one word.
struct ScriptCounts {
    bool hasLatin = false;
    std::size_t han = 0;
    std::size_t kana = 0;
    std::size_t hangul = 0;
    std::size_t tokens = 0;  // whitespace-separated tokens
    bool empty = true;       // nothing left after trimming
};

ScriptCounts countScripts(std::string_view word) {
    ScriptCounts counts;
    const std::string trimmedWord = text::trimmed(word);
    counts.empty = trimmedWord.empty();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(trimmedWord.data());
    const auto length = static_cast<std::int32_t>(trimmedWord.size());
    bool inToken = false;
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 codePoint = 0;
        U8_NEXT(bytes, offset, length, codePoint);
        const char32_t c = codePoint < 0 ? U'\uFFFD' : static_cast<char32_t>(codePoint);
        counts.hasLatin = counts.hasLatin || isLatinLetter(c);
        counts.han += isHan(c) ? 1 : 0;
        counts.kana += isKana(c) ? 1 : 0;
        counts.hangul += isHangulSyllable(c) ? 1 : 0;
        const bool space = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
        if (!space && !inToken) ++counts.tokens;
        inToken = !space;
    }
    return counts;
}

bool fitsLanguage(const ScriptCounts& counts, AppLanguage language) {
    switch (language) {
        case AppLanguage::en:
        case AppLanguage::es:
            return counts.hasLatin && counts.han == 0 && counts.kana == 0 && counts.hangul == 0;
        case AppLanguage::zh:
        case AppLanguage::zhHant:
            return counts.han > 0 && counts.kana == 0 && counts.hangul == 0;
        case AppLanguage::ja:
            return counts.kana > 0;
        case AppLanguage::ko:
            return counts.hangul > 0;
    }
    return false;
}

std::size_t unitsForLanguage(const ScriptCounts& counts, AppLanguage language) {
    switch (language) {
        case AppLanguage::en:
        case AppLanguage::es:
            return counts.tokens;
        case AppLanguage::zh:
        case AppLanguage::zhHant:
            return counts.han;
        case AppLanguage::ja:
            return counts.han + counts.kana;
        case AppLanguage::ko:
            return counts.hangul;
    }
    return 0;
}

// The units of a word in the first script found in it, by the precedence kana, Hangul, Han, Latin;
// 0 when it has none of them.
std::size_t unitsInOwnScript(const ScriptCounts& counts) {
    if (counts.kana > 0) return counts.han + counts.kana;
    if (counts.hangul > 0) return counts.hangul;
    if (counts.han > 0) return counts.han;
    if (counts.hasLatin) return counts.tokens;
    return 0;
}

constexpr std::size_t kMinimumUnits = 3;

template <class Keep>
std::vector<std::string> filtered(const std::vector<std::string>& words, Keep keep) {
    std::vector<std::string> kept;
    for (const std::string& word : words) {
        const ScriptCounts counts = countScripts(word);
        if (!counts.empty && keep(counts)) kept.push_back(word);
    }
    return kept;
}

// The word without its "user:" prefix when it has one (ASCII letters in any case).
std::optional<std::string_view> afterUserPrefix(std::string_view word) {
    if (word.size() < kUserPrefix.size()) return std::nullopt;
    for (std::size_t i = 0; i < kUserPrefix.size(); ++i) {
        const char c = word[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kUserPrefix[i]) return std::nullopt;
    }
    return word.substr(kUserPrefix.size());
}

std::unordered_set<std::string> lowercasedSet(const std::vector<std::string>& words) {
    std::unordered_set<std::string> keys;
    for (const std::string& word : words) keys.insert(text::lowercased(word));
    return keys;
}

}  // namespace

const std::vector<std::string>& builtInImageTriggers() {
    static const std::vector<std::string> words = {
    "generate image", "create image", "make an image", "generate a picture", "create a picture",
    "make a picture", "draw", "sketch", "illustrate", "render", "design a poster", "create a logo",
    "generate a logo", "create an icon", "generate an icon", "create an avatar",
    "generate an avatar", "create a wallpaper", "generate a wallpaper", "生成图片",
    "生成图像", "生成一张", "画一张", "画张", "画个", "画一幅", "画图",
    "作图", "出图", "做一张", "做张", "做个", "设计一张", "画像を生成",
    "画像を作成", "画像を作って", "絵を描いて", "イラストを描いて",
    "写真を生成", "ポスターをデザイン", "ロゴを作成", "アイコンを作成",
    "壁紙を生成", "이미지 생성", "이미지 만들어", "그림 그려",
    "일러스트 그려", "사진 생성", "포스터 디자인", "로고 만들기",
    "아이콘 만들기", "배경화면 생성", "genera una imagen", "crear una imagen",
    "haz una imagen", "genera una foto", "crear una foto", "dibujar", "ilustrar", "renderizar",
    "diseñar un póster", "crear un logo", "crear un icono", "crear un avatar",
    "crear un fondo de pantalla",    };
    return words;
}

const std::vector<std::string>& builtInEditTriggers() {
    static const std::vector<std::string> words = {
    "edit image", "edit the image", "edit this image", "edit photo", "edit the photo",
    "edit this photo", "edit picture", "edit the picture", "edit this picture", "modify image",
    "modify the image", "modify photo", "modify picture", "change image", "change the image",
    "change photo", "change picture", "remove background", "remove the background",
    "change background", "replace background", "swap background", "inpaint", "outpaint", "erase",
    "retouch", "recolor", "修改图片", "编辑图片", "修改照片", "编辑照片",
    "修改图", "编辑图", "修改这张图", "编辑这张图", "改图", "修图", "p图",
    "抠图", "去背", "去背景", "换背景", "改背景", "替换背景", "移除背景",
    "去掉", "删除", "消除", "擦除", "修复", "重绘", "换成", "改成", "变成",
    "画像を編集", "写真を編集", "画像を修正", "画像を加工", "背景を削除",
    "背景を変更", "背景を置き換え", "背景を消して", "消して", "修復",
    "色を変える", "이미지 편집", "사진 편집", "이미지 수정", "사진 수정",
    "배경 제거", "배경 변경", "배경 교체", "지워줘", "복원", "색상 변경",
    "editar imagen", "editar la imagen", "editar foto", "editar la foto", "modificar imagen",
    "cambiar imagen", "quitar fondo", "eliminar fondo", "cambiar fondo", "reemplazar fondo",
    "retocar", "recolorar", "edit", "modify", "change", "replace", "remove", "erase", "retouch",
    "adjust", "recolor", "background", "修改", "编辑", "更改", "替换", "移除", "合成",
    "调色", "换", "改", "变",    };
    return words;
}

std::vector<std::string> normalizedWords(const std::vector<std::string>& words) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const std::string& word : words) {
        std::string trimmedWord = text::trimmed(word);
        if (trimmedWord.empty()) continue;
        if (seen.insert(text::lowercased(trimmedWord)).second) result.push_back(std::move(trimmedWord));
    }
    return result;
}

SplitTriggerWords splitTriggerWords(const std::vector<std::string>& stored,
                                    const std::vector<std::string>& systemDefaults) {
    const std::unordered_set<std::string> defaults = lowercasedSet(systemDefaults);
    SplitTriggerWords split;
    for (const std::string& entry : stored) {
        const std::string trimmedEntry = text::trimmed(entry);
        if (const std::optional<std::string_view> word = afterUserPrefix(trimmedEntry)) {
            split.userWords.push_back(text::trimmed(*word));
        } else if (defaults.contains(text::lowercased(trimmedEntry))) {
            split.systemWords.push_back(trimmedEntry);
        } else {
            split.userWords.push_back(trimmedEntry);
        }
    }
    split.systemWords = normalizedWords(split.systemWords);
    split.userWords = normalizedWords(split.userWords);
    return split;
}

std::vector<std::string> wordsMatching(const std::vector<std::string>& words, AppLanguage language) {
    return filtered(words, [&](const ScriptCounts& counts) { return fitsLanguage(counts, language); });
}

std::vector<std::string> droppingShortWords(const std::vector<std::string>& words, AppLanguage language) {
    return filtered(words, [&](const ScriptCounts& counts) {
        return fitsLanguage(counts, language) && unitsForLanguage(counts, language) >= kMinimumUnits;
    });
}

std::vector<std::string> droppingShortWords(const std::vector<std::string>& words) {
    return filtered(words, [](const ScriptCounts& counts) { return unitsInOwnScript(counts) >= kMinimumUnits; });
}

std::string strippingUserPrefix(std::string_view word) {
    const std::string trimmedWord = text::trimmed(word);
    const std::optional<std::string_view> rest = afterUserPrefix(trimmedWord);
    return rest ? text::trimmed(*rest) : trimmedWord;
}

std::string storedTriggerWord(std::string_view word, const std::vector<std::string>& systemWords,
                              AppLanguage language) {
    std::string trimmedWord = text::trimmed(word);
    if (trimmedWord.empty()) return trimmedWord;
    if (!lowercasedSet(systemWords).contains(text::lowercased(trimmedWord))) return trimmedWord;
    if (!droppingShortWords({trimmedWord}, language).empty()) return trimmedWord;
    return std::string(kUserPrefix) + trimmedWord;
}

}  // namespace corvanta
