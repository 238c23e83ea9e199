#include "Foundation/Text.h"

#include "Foundation/IcuText.h"
#include "Foundation/Log.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/ubrk.h>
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
#include <vector>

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
// when the prototype could not be built. A thread that needs two instances at once (to walk two
// texts side by side) asks for a second `slot`; every slot clones the same prototype.
template <class T, std::unique_ptr<T> (*makePrototype)()>
std::unique_ptr<T> cloneOfPrototype() {
    static T* const prototype = makePrototype().release();
    static std::mutex cloneMutex;
    if (prototype == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(cloneMutex);
    return std::unique_ptr<T>(prototype->clone());
}

template <class T, std::unique_ptr<T> (*makePrototype)(), int slot = 0>
T* perThreadInstance() {
    thread_local const std::unique_ptr<T> instance = cloneOfPrototype<T, makePrototype>();
    return instance.get();
}

// A break iterator of the root locale made by `create` (one of BreakIterator's factories), or null,
// said in the log with the iterator's `kind`.
std::unique_ptr<icu::BreakIterator> makeBreakIterator(icu::BreakIterator* (*create)(const icu::Locale&, UErrorCode&),
                                                      const char* kind) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(create(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        log("Text", std::string("cannot create the ") + kind + " break iterator: " + u_errorName(status));
        return nullptr;
    }
    return iterator;
}

std::unique_ptr<icu::BreakIterator> makeCharacterBreakIterator() {
    return makeBreakIterator(&icu::BreakIterator::createCharacterInstance, "character");
}

std::unique_ptr<icu::BreakIterator> makeWordBreakIterator() {
    return makeBreakIterator(&icu::BreakIterator::createWordInstance, "word");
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

// The thread's character break iterator set on a UTF-8 text; positions are byte offsets. The
// second slot lets a thread keep cursors on two texts at once.
class GraphemeCursor {
public:
    enum class Slot { first, second };

    explicit GraphemeCursor(std::string_view text, Slot slot = Slot::first) {
        iterator_ = slot == Slot::first ? perThreadInstance<icu::BreakIterator, makeCharacterBreakIterator, 0>()
                                        : perThreadInstance<icu::BreakIterator, makeCharacterBreakIterator, 1>();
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
        size_ = text.size();
    }
    ~GraphemeCursor() { utext_close(&utext_); }
    GraphemeCursor(const GraphemeCursor&) = delete;
    GraphemeCursor& operator=(const GraphemeCursor&) = delete;

    icu::BreakIterator* operator->() const { return iterator_; }

    // The last character boundary at or before `offset` (at most the text's length).
    std::size_t boundaryAtOrBefore(std::size_t offset) {
        if (offset == 0 || offset >= size_) {
            return std::min(offset, size_);
        }
        // The iterator looks for boundaries before the start of the code point that holds the
        // offset, so an offset inside a code point moves to its start first.
        const std::int32_t start = codePointStart(offset);
        if (iterator_->isBoundary(start)) {
            return static_cast<std::size_t>(start);
        }
        return static_cast<std::size_t>(iterator_->preceding(start));
    }

    // The first character boundary at or after `offset` (at most the text's length).
    std::size_t boundaryAtOrAfter(std::size_t offset) {
        if (offset == 0 || offset >= size_) {
            return std::min(offset, size_);
        }
        const std::int32_t start = codePointStart(offset);
        if (static_cast<std::size_t>(start) == offset && iterator_->isBoundary(start)) {
            return offset;
        }
        return static_cast<std::size_t>(iterator_->following(start));
    }

    // The number of characters between two boundaries.
    std::size_t countBetween(std::size_t from, std::size_t to) {
        std::size_t count = 0;
        for (std::int32_t at = iterator_->following(static_cast<std::int32_t>(from));
             at != icu::BreakIterator::DONE && static_cast<std::size_t>(at) <= to; at = iterator_->next()) {
            ++count;
        }
        return count;
    }

private:
    // The start of the code point holding a byte offset, as the iterator decodes the text.
    std::int32_t codePointStart(std::size_t offset) {
        utext_setNativeIndex(&utext_, static_cast<std::int64_t>(offset));
        return static_cast<std::int32_t>(utext_getNativeIndex(&utext_));
    }

    icu::BreakIterator* iterator_ = nullptr;
    UText utext_ = UTEXT_INITIALIZER;
    std::size_t size_ = 0;
};

}  // namespace

// ---- White space ----------------------------------------------------------------------------

// Builds the result in one pass over the text, so that many matches cost no more than one.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::size_t at = text.find(from);
    if (at == std::string::npos) return text;
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (; at != std::string::npos; at = text.find(from, copied)) {
        result.append(text, copied, at - copied);
        result.append(to);
        copied = at + from.size();
    }
    result.append(text, copied);
    return result;
}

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

std::string canonicallyComposed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString composed = nfc().normalize(toUnicode(text), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot normalize text: ") + u_errorName(status));
    }
    return toUtf8(composed);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    return a == b || canonicallyComposed(a) == canonicallyComposed(b);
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

std::optional<TextMatch> findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty() || from > text.size()) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* wanted = reinterpret_cast<const std::uint8_t*>(needle.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    const auto wantedLength = static_cast<std::int32_t>(std::min<std::size_t>(needle.size(), INT32_MAX));
    auto start = static_cast<std::int32_t>(from);
    // Start on a code point boundary even when `from` points inside a sequence.
    while (start < length && U8_IS_TRAIL(bytes[start])) {
        ++start;
    }
    while (start < length) {
        std::int32_t at = start;
        std::int32_t need = 0;
        bool matched = true;
        while (need < wantedLength) {
            if (at >= length) {
                matched = false;
                break;
            }
            UChar32 a = 0;
            UChar32 b = 0;
            U8_NEXT(bytes, at, length, a);
            U8_NEXT(wanted, need, wantedLength, b);
            if (a < 0 || b < 0 || u_foldCase(a, U_FOLD_CASE_DEFAULT) != u_foldCase(b, U_FOLD_CASE_DEFAULT)) {
                matched = false;
                break;
            }
        }
        if (matched) {
            return TextMatch{static_cast<std::size_t>(start), static_cast<std::size_t>(at)};
        }
        U8_FWD_1(bytes, start, length);
    }
    return std::nullopt;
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

bool hasMoreGraphemesThan(std::string_view text, std::size_t count) {
    // A character takes at least one byte and at least one code point (an ill-formed sequence is
    // one code point here, as it is for the break iterator).
    if (text.size() <= count) {
        return false;
    }
    std::size_t codePoints = 0;
    for (std::size_t offset = 0; offset < text.size() && codePoints <= count; ++codePoints) {
        offset = decodeAt(text, offset).next;
    }
    if (codePoints <= count) {
        return false;
    }
    // Between two neighbouring ASCII bytes there is always a character boundary, except inside
    // CR LF: no character rule joins an ASCII code point to an ASCII code point before it.
    // Counting those boundaries settles long ASCII texts without the break iterator.
    std::size_t sureBoundaries = 1;  // the end of the text
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto previous = static_cast<unsigned char>(text[i - 1]);
        const auto current = static_cast<unsigned char>(text[i]);
        sureBoundaries += previous < 0x80 && current < 0x80 && !(previous == '\r' && current == '\n');
    }
    if (sureBoundaries > count) {
        return true;
    }
    GraphemeCursor cursor(text);
    cursor->first();
    std::size_t characters = 0;
    while (cursor->next() != icu::BreakIterator::DONE) {
        if (++characters > count) {
            return true;
        }
    }
    return false;
}

// Whether a character boundary falls at a byte offset depends only on the text before it and on
// the code point that starts there. So where two texts share their first bytes, any offset that is
// a boundary of both has the same boundaries before it in both, and the characters before it are
// equal; the characters after a boundary likewise depend only on the text after it. The common
// runs therefore end at the last boundary the texts share within their common bytes, found by
// asking the break iterator only near the ends of the differing bytes.
ChangedCharacters changedCharacters(std::string_view before, std::string_view after) {
    GraphemeCursor old(before, GraphemeCursor::Slot::first);
    GraphemeCursor now(after, GraphemeCursor::Slot::second);

    const std::size_t shorter = std::min(before.size(), after.size());
    const std::size_t sameBytes =
        static_cast<std::size_t>(std::mismatch(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(shorter),
                                               after.begin())
                                     .first -
                                 before.begin());
    // Each step moves to the earlier of the two texts' boundaries; the start of the text is a
    // boundary of both, so this ends.
    std::size_t start = sameBytes;
    for (;;) {
        const std::size_t inOld = old.boundaryAtOrBefore(start);
        const std::size_t inNew = now.boundaryAtOrBefore(start);
        if (inOld == inNew) {
            start = inOld;
            break;
        }
        start = std::min(inOld, inNew);
    }

    // The common trailing bytes, not reaching into the leading run in either text.
    std::size_t tail = 0;
    while (tail < shorter - start && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    // The same walk from the other end: the end of a text is a boundary of both.
    for (;;) {
        const std::size_t inOld = before.size() - old.boundaryAtOrAfter(before.size() - tail);
        const std::size_t inNew = after.size() - now.boundaryAtOrAfter(after.size() - tail);
        if (inOld == inNew) {
            tail = inOld;
            break;
        }
        tail = std::min(inOld, inNew);
    }

    const std::size_t beforeEnd = before.size() - tail;
    return {start, beforeEnd, after.size() - tail, old.countBetween(start, beforeEnd)};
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

// ---- Words ----------------------------------------------------------------------------------

std::vector<Utf16Word> wordsOf(std::u16string_view text) {
    std::vector<Utf16Word> words;
    icu::BreakIterator* iterator = perThreadInstance<icu::BreakIterator, makeWordBreakIterator>();
    if (iterator == nullptr || text.empty()) {
        return words;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUChars(&utext, text.data(), icuLength(text.size()), &status);
    iterator->setText(&utext, status);
    if (U_FAILURE(status)) {
        utext_close(&utext);
        return words;
    }
    std::int32_t start = iterator->first();
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        const std::int32_t kind = iterator->getRuleStatus();
        if (kind < UBRK_WORD_NUMBER || kind >= UBRK_WORD_IDEO_LIMIT) {
            continue;
        }
        // Kana and ideographs have rule statuses of their own; the letters of the scripts that
        // break lines by dictionary (Thai, Lao, Khmer, Burmese) are those of line break class SA.
        UChar32 first = 0;
        U16_GET(text.data(), 0, start, static_cast<std::int32_t>(text.size()), first);
        const bool unspaced =
            kind >= UBRK_WORD_KANA ||
            (kind >= UBRK_WORD_LETTER && u_getIntPropertyValue(first, UCHAR_LINE_BREAK) == U_LB_COMPLEX_CONTEXT);
        words.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end), unspaced});
    }
    utext_close(&utext);
    return words;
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
