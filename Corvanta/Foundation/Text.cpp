#include "Foundation/Text.h"

#include "Foundation/IcuText.h"
#include "Foundation/Log.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace corvanta::text {

// ---- ICU conversions ------------------------------------------------------------------------

namespace detail {

std::int32_t icuLength(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("text is too long for ICU (more than 2^31 - 1 units)");
    }
    return static_cast<std::int32_t>(size);
}

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), icuLength(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string toUtf8(const icu::UnicodeString& text, std::int32_t start, std::int32_t length) {
    std::string out;
    text.tempSubString(start, length).toUTF8String(out);
    return out;
}

}  // namespace detail

using detail::icuLength;
using detail::toUnicode;
using detail::toUtf8;

namespace {

// ---- UTF-8 decoding -------------------------------------------------------------------------

// One step of decoding: the code point at a byte offset and the offset after it. An ill-formed
// sequence is reported as a negative code point spanning its maximal subpart.
struct CodePointStep {
    std::size_t next;
    UChar32 codePoint;

    bool wellFormed() const { return codePoint >= 0; }
    std::size_t utf16Units() const { return wellFormed() ? U16_LENGTH(codePoint) : 1; }
};

CodePointStep decodeAt(std::string_view text, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size();
    UChar32 codePoint = 0;
    U8_NEXT(bytes, offset, length, codePoint);
    return {offset, codePoint};
}

// The well-formed code point that ends at byte offset `end` (> 0) and the offset where it starts;
// nothing when the bytes before `end` are ill-formed. A code point is at most 4 bytes long.
struct CodePointBefore {
    std::size_t start;
    UChar32 codePoint;
};

std::optional<CodePointBefore> decodeBefore(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && U8_IS_TRAIL(static_cast<std::uint8_t>(text[start]))) {
        --start;
    }
    const CodePointStep step = decodeAt(text, start);
    if (!step.wellFormed() || step.next != end) {
        return std::nullopt;
    }
    return CodePointBefore{start, step.codePoint};
}

std::size_t saturatingAdd(std::size_t a, std::size_t b) {
    return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max()
                                                           : a + b;
}

// ---- Shared ICU services --------------------------------------------------------------------

// ICU break iterators and transliterators keep per-use state and must not be shared between
// threads. Building one is slow, so a prototype is built once and every thread works on its own
// clone. The prototype lives for the whole process so that clones never outlive it. Returns null
// when the prototype could not be built.
template <class T, std::unique_ptr<T> (*makePrototype)()>
T* perThreadInstance() {
    static T* const prototype = makePrototype().release();
    static std::mutex cloneMutex;
    thread_local const std::unique_ptr<T> instance = []() -> std::unique_ptr<T> {
        if (prototype == nullptr) {
            return nullptr;
        }
        std::lock_guard lock(cloneMutex);
        return std::unique_ptr<T>(prototype->clone());
    }();
    return instance.get();
}

std::unique_ptr<icu::BreakIterator> makeCharacterBreakIterator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        log("Text", std::string("cannot create the character break iterator: ") + u_errorName(status));
        return nullptr;
    }
    return iterator;
}

std::unique_ptr<icu::Transliterator> makeTraditionalTransform() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transform(icu::Transliterator::createInstance(
        "Simplified-Traditional", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        log("Text", std::string("the Simplified-Traditional transform is not available: ") +
                        u_errorName(status));
        return nullptr;
    }
    return transform;
}

const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        throw std::runtime_error(std::string("ICU NFC data is missing: ") + u_errorName(status));
    }
    return *normalizer;
}

// The thread's character break iterator set on a UTF-8 text; positions are byte offsets.
class GraphemeCursor {
public:
    explicit GraphemeCursor(std::string_view text) {
        iterator_ = perThreadInstance<icu::BreakIterator, makeCharacterBreakIterator>();
        if (iterator_ == nullptr) {
            throw std::runtime_error("ICU character break iterator is not available");
        }
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&utext_, text.data(), icuLength(text.size()), &status);
        iterator_->setText(&utext_, status);
        if (U_FAILURE(status)) {
            utext_close(&utext_);
            throw std::runtime_error(std::string("cannot iterate text: ") + u_errorName(status));
        }
    }
    ~GraphemeCursor() { utext_close(&utext_); }
    GraphemeCursor(const GraphemeCursor&) = delete;
    GraphemeCursor& operator=(const GraphemeCursor&) = delete;

    icu::BreakIterator* operator->() const { return iterator_; }

private:
    icu::BreakIterator* iterator_ = nullptr;
    UText utext_ = UTEXT_INITIALIZER;
};

}  // namespace

// ---- White space ----------------------------------------------------------------------------

std::string trimmed(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const CodePointStep step = decodeAt(text, start);
        if (!step.wellFormed() || !u_isUWhiteSpace(step.codePoint)) {
            break;
        }
        start = step.next;
    }
    std::size_t end = text.size();
    while (end > start) {
        const std::optional<CodePointBefore> step = decodeBefore(text, end);
        if (!step || !u_isUWhiteSpace(step->codePoint)) {
            break;
        }
        end = step->start;
    }
    return std::string(text.substr(start, end - start));
}

// ---- Case -----------------------------------------------------------------------------------

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toUpper(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string caseFolded(std::string_view text) {
    icu::UnicodeString folded = toUnicode(text);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString composed = nfc().normalize(folded, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot normalize text: ") + u_errorName(status));
    }
    return toUtf8(composed);
}

// The keys are well-formed UTF-8, whose byte order is code point order, and a well-formed needle
// can only be found at code point boundaries of a well-formed haystack.
int compareIgnoringCase(std::string_view a, std::string_view b) {
    return caseFolded(a).compare(caseFolded(b));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return caseFolded(a) == caseFolded(b);
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) {
        return false;
    }
    return caseFolded(haystack).find(caseFolded(needle)) != std::string::npos;
}

// ---- Characters (grapheme clusters) ---------------------------------------------------------


void forEachCodePoint(std::string_view text,
                      const std::function<void(std::int32_t codePoint, std::size_t start, std::size_t end)>& visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        visit(c, static_cast<std::size_t>(start), static_cast<std::size_t>(offset));
    }
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    GraphemeCursor cursor(text);
    std::size_t count = 0;
    cursor->first();
    while (cursor->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    if (text.empty() || count == 0) {
        return {};
    }
    GraphemeCursor cursor(text);
    cursor->first();
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        const std::int32_t boundary = cursor->next();
        if (boundary == icu::BreakIterator::DONE) {
            break;
        }
        end = static_cast<std::size_t>(boundary);
    }
    return std::string(text.substr(0, end));
}

std::string graphemeSuffix(std::string_view text, std::size_t count) {
    if (text.empty() || count == 0) {
        return {};
    }
    GraphemeCursor cursor(text);
    cursor->last();
    std::size_t start = text.size();
    for (std::size_t taken = 0; taken < count; ++taken) {
        const std::int32_t boundary = cursor->previous();
        if (boundary == icu::BreakIterator::DONE) {
            break;
        }
        start = static_cast<std::size_t>(boundary);
    }
    return std::string(text.substr(start));
}

// ---- UTF-16 offsets -------------------------------------------------------------------------

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const CodePointStep step = decodeAt(text, offset);
        units += step.utf16Units();
        offset = step.next;
    }
    return units;
}

std::size_t utf16Offset(std::string_view text, std::size_t byteOffset, Rounding rounding) {
    byteOffset = std::min(byteOffset, text.size());
    std::size_t units = 0;
    for (std::size_t offset = 0; offset < byteOffset;) {
        const CodePointStep step = decodeAt(text, offset);
        if (step.next > byteOffset && rounding == Rounding::down) {
            break;
        }
        units += step.utf16Units();
        offset = step.next;
    }
    return units;
}

std::size_t byteOffset(std::string_view text, std::size_t utf16Offset, Rounding rounding) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (units < utf16Offset && offset < text.size()) {
        const CodePointStep step = decodeAt(text, offset);
        units += step.utf16Units();
        if (units > utf16Offset) {
            return rounding == Rounding::up ? step.next : offset;
        }
        offset = step.next;
    }
    return offset;
}

std::string substringUtf16(std::string_view text, Utf16Range range) {
    if (range.length == 0) {
        return {};
    }
    const std::size_t start = byteOffset(text, range.location, Rounding::down);
    const std::size_t end = byteOffset(text, saturatingAdd(range.location, range.length), Rounding::up);
    return std::string(text.substr(start, end - start));
}

// ---- UTF-8 validity -------------------------------------------------------------------------

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t offset = 0; offset < bytes.size();) {
        const CodePointStep step = decodeAt(bytes, offset);
        if (!step.wellFormed()) {
            return false;
        }
        offset = step.next;
    }
    return true;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t validFrom = 0;  // start of the well-formed run not yet copied
    for (std::size_t offset = 0; offset < bytes.size();) {
        const CodePointStep step = decodeAt(bytes, offset);
        if (!step.wellFormed()) {
            out.append(bytes.substr(validFrom, offset - validFrom));
            out.append(replacement);
            validFrom = step.next;
        }
        offset = step.next;
    }
    out.append(bytes.substr(validFrom));
    return out;
}

// ---- Chinese script ---------------------------------------------------------------------------

std::string toTraditionalChinese(std::string_view simplified) {
    icu::Transliterator* transform =
        perThreadInstance<icu::Transliterator, makeTraditionalTransform>();
    if (transform == nullptr || simplified.empty()) {
        return std::string(simplified);
    }
    icu::UnicodeString text = toUnicode(simplified);
    transform->transliterate(text);
    return toUtf8(text);
}

}  // namespace corvanta::text
