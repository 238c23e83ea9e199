// What assistive tools read of a field holding any text: the items of every boundary type before,
// at and after an offset (with the words of ICU's dictionaries in scripts written without spaces),
// a multi-line field's lines as a layout wraps them, and a password field's mask. Every item is a
// piece of the text that holds its offset (the item at it) or lies before or after it, and splits
// no surrogate pair; a mask item holds one mask character per character of the secret and nothing
// else; ICU's words lie in order inside the text.
#include <QTextDocument>

#include <algorithm>
#include <string_view>
#include <vector>

#include "Foundation/Text.h"
#include "FuzzSupport.h"
#include "Platform/Linux/AtspiTextItems.h"

using namespace corvanta;

namespace {

// Each item reads its whole text, so the items are asked of the input's first part only, at a few
// offsets: the time an input takes stays linear in its length. ICU's words are read over all of it.
constexpr qsizetype kItemTextLength = 2048;
constexpr std::size_t kOffsets = 8;

// Whether `item` is a piece of `text` placed as `place` asks around `offset`, splitting no pair.
bool placedRightly(const QString& text, int offset, atspi::ItemPlace place, const atspi::TextItem& item) {
    const int length = static_cast<int>(text.size());
    if (item.start < 0 || item.start > item.end || item.end > length) return false;
    if (atspi::splitsPair(text, item.start) || atspi::splitsPair(text, item.end)) return false;
    const int at = std::clamp(offset, 0, length);
    const int held = atspi::splitsPair(text, at) ? at - 1 : at;
    switch (place) {
        case atspi::ItemPlace::at:
            return item.start <= held && held <= item.end;
        case atspi::ItemPlace::before:
            return item.end <= held;
        case atspi::ItemPlace::after:
            return item.start >= held;
    }
    return false;
}

// The number of characters (code points) of `text` that start in [start, end).
int charactersIn(const QString& text, int start, int end) {
    int count = 0;
    for (int at = start; at < end; ++at) {
        if (!(text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())) ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The lines come from a laid out document.
    fuzz::startGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::textOf(data, size);
    const QString whole = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    std::size_t previousEnd = 0;
    for (const text::Utf16Word& word :
         text::wordsOf(std::u16string_view(QStringView(whole).utf16(), static_cast<std::size_t>(whole.size())))) {
        FUZZ_CHECK(previousEnd <= word.start && word.start < word.end &&
                   word.end <= static_cast<std::size_t>(whole.size()));
        FUZZ_CHECK(!whole.at(static_cast<qsizetype>(word.start)).isLowSurrogate());
        previousEnd = word.end;
    }

    const QString text = whole.left(kItemTextLength);
    const int length = static_cast<int>(text.size());
    // A layout at a width the input picks, from a few characters a line to many.
    QTextDocument document;
    document.setPlainText(text);
    document.setTextWidth(20 + (size > 0 ? data[size - 1] : 0) * 4);
    const atspi::MaskedText masked(text);
    const QChar mask(atspi::kMaskCharacter);
    FUZZ_CHECK(masked.text(0, -1) == QString(charactersIn(text, 0, length), mask));

    // Each offset comes with a boundary type and a place, from the input's bytes two at a time.
    for (std::size_t i = 0; i < kOffsets && 2 * i + 1 < size; ++i) {
        const int offset = (data[2 * i] * 256 + data[2 * i + 1]) % (length + 3) - 1;
        const auto boundary = static_cast<atspi::TextBoundary>(data[2 * i] % 7);
        const auto place = static_cast<atspi::ItemPlace>(data[2 * i + 1] % 3);
        const atspi::TextItem item = atspi::textItem(text, offset, boundary, place);
        FUZZ_CHECK(placedRightly(text, offset, place, item));
        FUZZ_CHECK(item.text == text.mid(item.start, item.end - item.start));
        if (boundary == atspi::TextBoundary::lineStart || boundary == atspi::TextBoundary::lineEnd) {
            // A field's text as its document holds it (a CR or a paragraph separator is a paragraph
            // break there).
            const QString shown = document.toPlainText();
            const atspi::TextItem line =
                atspi::textItem(shown, offset, boundary, place, atspi::shownLines(document, offset));
            FUZZ_CHECK(placedRightly(shown, offset, place, line));
            FUZZ_CHECK(line.text == shown.mid(line.start, line.end - line.start));
        }
        const atspi::TextItem hidden = masked.item(offset, boundary, place);
        FUZZ_CHECK(hidden.start >= 0 && hidden.start <= hidden.end && hidden.end <= length);
        FUZZ_CHECK(hidden.text == QString(charactersIn(text, hidden.start, hidden.end), mask));
        const char32_t shown = offset >= 0 && offset < length ? char32_t{atspi::kMaskCharacter} : char32_t{0};
        FUZZ_CHECK(masked.characterAt(offset) == shown);
    }
    return 0;
}
