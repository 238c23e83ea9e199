#include "Platform/Linux/AtspiTextItems.h"

#include <QAbstractTextDocumentLayout>
#include <QStringView>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <string_view>
#include <vector>

#include "Foundation/Text.h"

namespace corvanta::atspi {

namespace {

// What each position of a text is (0 to its length, in UTF-16 units), as GTK reads a text's
// positions from Pango: a place the cursor stops at, the first unit of a word or a sentence, the
// first unit after one.
struct Position {
    bool cursor = false;
    bool wordStart = false;
    bool wordEnd = false;
    bool sentenceStart = false;
    bool sentenceEnd = false;
};

// Next to a word of a script written without spaces, the words of ICU's dictionaries in place of
// QTextBoundaryFinder's: it finds no word in a run of Han characters or kana, and splits Thai only
// where a library it loads is installed. A position is next to such a word when the word holds the
// character before it or the one after it; its word starts and ends there are ICU's (of every
// script, so that "abc" of "abc中文" still ends where "中文" starts).
void takeDictionaryWords(const QString& text, std::vector<Position>& positions) {
    const std::vector<text::Utf16Word> words =
        text::wordsOf(std::u16string_view(QStringView(text).utf16(), static_cast<std::size_t>(text.size())));
    std::vector<bool> nearDictionaryWord(positions.size(), false);
    bool any = false;
    for (const text::Utf16Word& word : words) {
        if (!word.unspaced) continue;
        any = true;
        std::fill(nearDictionaryWord.begin() + static_cast<std::ptrdiff_t>(word.start),
                  nearDictionaryWord.begin() + static_cast<std::ptrdiff_t>(word.end) + 1, true);
    }
    if (!any) return;
    for (std::size_t at = 0; at < positions.size(); ++at) {
        if (!nearDictionaryWord[at]) continue;
        positions[at].wordStart = false;
        positions[at].wordEnd = false;
    }
    for (const text::Utf16Word& word : words) {
        if (nearDictionaryWord[word.start]) positions[word.start].wordStart = true;
        if (nearDictionaryWord[word.end]) positions[word.end].wordEnd = true;
    }
}

// The positions of `text`, from QTextBoundaryFinder's boundaries and, next to the words of scripts
// written without spaces, ICU's.
std::vector<Position> positionsOf(const QString& text) {
    const int length = static_cast<int>(text.size());
    std::vector<Position> positions(static_cast<std::size_t>(length) + 1);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, text);
    std::vector<int> sentenceBreaks;
    for (int at = 0; at <= length; ++at) {
        Position& position = positions[static_cast<std::size_t>(at)];
        graphemes.setPosition(at);
        position.cursor = graphemes.isAtBoundary();
        words.setPosition(at);
        position.wordStart = (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) != 0;
        position.wordEnd = (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem) != 0;
        sentences.setPosition(at);
        if (sentences.isAtBoundary()) sentenceBreaks.push_back(at);
    }
    takeDictionaryWords(text, positions);
    // A sentence as QTextBoundaryFinder finds it runs to the next sentence's start, its trailing
    // spaces included; GTK's sentence ends before them and starts at its first other character.
    for (std::size_t i = 0; i + 1 < sentenceBreaks.size(); ++i) {
        int first = sentenceBreaks[i];
        int last = sentenceBreaks[i + 1];
        while (first < last && text.at(first).isSpace()) ++first;
        while (last > first && text.at(last - 1).isSpace()) --last;
        if (first == last) continue;
        positions[static_cast<std::size_t>(first)].sentenceStart = true;
        positions[static_cast<std::size_t>(last)].sentenceEnd = true;
    }
    return positions;
}

// Walks a text's positions as GTK does (gtk/gtkpango.c), over words or sentences.
class Walker {
public:
    Walker(const std::vector<Position>& positions, bool words)
        : positions_(positions), last_(static_cast<int>(positions.size()) - 1), words_(words) {}

    int last() const { return last_; }
    bool isStart(int at) const { return words_ ? position(at).wordStart : position(at).sentenceStart; }
    bool isEnd(int at) const { return words_ ? position(at).wordEnd : position(at).sentenceEnd; }

    // `count` cursor positions on from `at`.
    int moveChars(int at, int count) const {
        for (; count > 0 && at < last_; --count) {
            do ++at;
            while (at < last_ && !position(at).cursor);
        }
        for (; count < 0 && at > 0; ++count) {
            do --at;
            while (at > 0 && !position(at).cursor);
        }
        return at;
    }
    // `count` items on from `at`: to an item's end going forward, to its start going back.
    int moveItems(int at, int count) const {
        for (; count > 0 && at < last_; --count) {
            do ++at;
            while (at < last_ && !isEnd(at));
        }
        for (; count < 0 && at > 0; ++count) {
            do --at;
            while (at > 0 && !isStart(at));
        }
        return at;
    }
    // Whether `at` lies inside an item: the nearest start or end at or before it is a start.
    bool inside(int at) const {
        while (at >= 0 && !isStart(at) && !isEnd(at)) --at;
        return at >= 0 && isStart(at);
    }
    // The cursor position at or before `at` that ends an item, or 0.
    int backToEnd(int at) const {
        while (!isEnd(at) && at > 0) at = moveChars(at, -1);
        return at;
    }
    // The cursor position at or after `at` that starts an item, or the text's end.
    int onToStart(int at) const {
        while (!isStart(at) && at < last_) at = moveChars(at, 1);
        return at;
    }

private:
    const Position& position(int at) const { return positions_[static_cast<std::size_t>(at)]; }

    const std::vector<Position>& positions_;
    const int last_;
    const bool words_;
};

// The start or end of items of `walker` around `offset`, as GTK finds them.
std::pair<int, int> itemRange(const Walker& walker, int offset, bool starts, ItemPlace place) {
    int start = offset;
    int end = offset;
    switch (place) {
        case ItemPlace::at:
            if (starts) {
                if (!walker.isStart(start)) start = walker.moveItems(start, -1);
                if (walker.inside(end)) end = walker.moveItems(end, 1);
                end = walker.onToStart(end);
            } else {
                if (walker.inside(start) && !walker.isStart(start)) start = walker.moveItems(start, -1);
                start = walker.backToEnd(start);
                end = walker.moveItems(end, 1);
            }
            break;
        case ItemPlace::before:
            if (starts) {
                if (!walker.isStart(start)) start = walker.moveItems(start, -1);
                end = start;
                start = walker.moveItems(start, -1);
            } else {
                if (walker.inside(start) && !walker.isStart(start)) start = walker.moveItems(start, -1);
                start = walker.backToEnd(start);
                end = start;
                start = walker.backToEnd(walker.moveItems(start, -1));
            }
            break;
        case ItemPlace::after:
            if (starts) {
                if (walker.inside(end)) end = walker.moveItems(end, 1);
                end = walker.onToStart(end);
                start = end;
                if (end < walker.last()) end = walker.onToStart(walker.moveItems(end, 1));
            } else {
                end = walker.moveItems(end, 1);
                start = end;
                if (end < walker.last()) end = walker.moveItems(end, 1);
            }
            break;
    }
    return {start, end};
}

bool isLineBreak(QChar unit) {
    return unit == u'\n' || unit == u'\r' || unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator;
}

// The lines of a text between its line breaks.
std::vector<TextLine> linesOf(const QString& text) {
    std::vector<TextLine> lines;
    const int length = static_cast<int>(text.size());
    int start = 0;
    for (int at = 0; at < length; ++at) {
        if (!isLineBreak(text.at(at))) continue;
        lines.push_back({start, at});
        if (text.at(at) == u'\r' && at + 1 < length && text.at(at + 1) == u'\n') ++at;
        start = at + 1;
    }
    // A text that ends in a line break ends in an empty line.
    lines.push_back({start, length});
    return lines;
}

// The index among `lines` (in order) of the offset's line: the last one that starts at or before
// it. The line a line break ends holds the offset before the break, and a wrapped line's end is
// where the next one starts.
std::size_t lineHolding(const std::vector<TextLine>& lines, int offset) {
    const auto after = std::upper_bound(lines.begin(), lines.end(), offset,
                                        [](int at, const TextLine& line) { return at < line.start; });
    return after == lines.begin() ? 0 : static_cast<std::size_t>(after - lines.begin()) - 1;
}

// The line before, at or after `offset` among `lines` (in order, the offset's line with two
// before and after it where the text has them), as GTK finds it among a layout's lines.
std::pair<int, int> lineRange(const std::vector<TextLine>& lines, int offset, bool starts, ItemPlace place) {
    const std::size_t index = lineHolding(lines, offset);
    const TextLine& line = lines[index];
    const bool hasPrevious = index > 0;
    const bool hasNext = index + 1 < lines.size();
    switch (place) {
        case ItemPlace::at:
            if (starts) return {line.start, hasNext ? lines[index + 1].start : line.end};
            return {hasPrevious ? lines[index - 1].end : line.start, line.end};
        case ItemPlace::before:
            if (!hasPrevious) return {line.start, line.start};
            if (starts) return {lines[index - 1].start, line.start};
            return {index >= 2 ? lines[index - 2].end : lines[index - 1].start, lines[index - 1].end};
        case ItemPlace::after:
            if (!hasNext) return {line.end, line.end};
            if (starts)
                return {lines[index + 1].start,
                        index + 2 < lines.size() ? lines[index + 2].start : lines[index + 1].end};
            return {line.end, lines[index + 1].end};
    }
    return {offset, offset};
}

// The lines of `block` as the document's layout wrapped them, laid out first where it has not.
std::vector<TextLine> blockLines(const QTextDocument& document, const QTextBlock& block) {
    QTextLayout* layout = block.layout();
    if (layout != nullptr && layout->lineCount() == 0 && document.documentLayout() != nullptr)
        document.documentLayout()->blockBoundingRect(block);
    const int start = block.position();
    // The block's text ends before the break that separates it from the next.
    const int end = start + std::max(block.length() - 1, 0);
    std::vector<TextLine> lines;
    for (int i = 0; layout != nullptr && i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int from = std::clamp(start + line.textStart(), start, end);
        lines.push_back({from, std::clamp(from + line.textLength(), from, end)});
    }
    if (lines.empty()) lines.push_back({start, end});
    lines.front().start = start;
    lines.back().end = end;
    return lines;
}

}  // namespace

std::vector<TextLine> shownLines(const QTextDocument& document, int offset) {
    QTextBlock block = document.findBlock(std::max(offset, 0));
    if (!block.isValid()) block = document.lastBlock();
    if (!block.isValid()) return {};
    std::vector<TextLine> lines = blockLines(document, block);
    for (QTextBlock before = block.previous(); before.isValid() && lineHolding(lines, offset) < 2;
         before = before.previous()) {
        const std::vector<TextLine> more = blockLines(document, before);
        lines.insert(lines.begin(), more.begin(), more.end());
    }
    for (QTextBlock next = block.next(); next.isValid() && lines.size() < lineHolding(lines, offset) + 3; next = next.next()) {
        const std::vector<TextLine> more = blockLines(document, next);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

bool splitsPair(const QString& text, int offset) {
    if (offset <= 0 || offset >= text.size()) return false;
    const QChar before = text.at(offset - 1);
    const QChar after = text.at(offset);
    return (before.isHighSurrogate() && after.isLowSurrogate()) || (before == u'\r' && after == u'\n');
}

TextItem textItem(const QString& text, int offset, TextBoundary boundary, ItemPlace place,
                  const std::vector<TextLine>& shownLines) {
    if (text.isEmpty()) return {};
    const int length = static_cast<int>(text.size());
    offset = std::clamp(offset, 0, length);
    // The second half of a surrogate pair, or of a CR LF line break, stands for the pair.
    if (splitsPair(text, offset)) --offset;
    std::pair<int, int> range{offset, offset};
    switch (boundary) {
        case TextBoundary::lineStart:
        case TextBoundary::lineEnd: {
            // Shown lines that do not hold the offset (a layout behind its text) give way to the
            // text's own.
            const bool shownHold =
                !shownLines.empty() && shownLines.front().start <= offset && offset <= shownLines.back().end;
            range =
                lineRange(shownHold ? shownLines : linesOf(text), offset, boundary == TextBoundary::lineStart, place);
            break;
        }
        case TextBoundary::character: {
            const std::vector<Position> positions = positionsOf(text);
            const Walker walker(positions, true);
            if (place == ItemPlace::at) range = {offset, walker.moveChars(offset, 1)};
            if (place == ItemPlace::before) range = {walker.moveChars(offset, -1), offset};
            if (place == ItemPlace::after) {
                const int start = walker.moveChars(offset, 1);
                range = {start, walker.moveChars(start, 1)};
            }
            break;
        }
        case TextBoundary::wordStart:
        case TextBoundary::wordEnd:
        case TextBoundary::sentenceStart:
        case TextBoundary::sentenceEnd: {
            const std::vector<Position> positions = positionsOf(text);
            const bool words = boundary == TextBoundary::wordStart || boundary == TextBoundary::wordEnd;
            const bool starts = boundary == TextBoundary::wordStart || boundary == TextBoundary::sentenceStart;
            range = itemRange(Walker(positions, words), offset, starts, place);
            break;
        }
    }
    // Shown lines come from a layout, which may part a pair its text keeps (a CR and an LF laid out
    // as two paragraphs): such an edge widens to take in the whole pair.
    range.first = std::clamp(range.first, 0, length);
    range.second = std::clamp(range.second, range.first, length);
    if (splitsPair(text, range.first)) --range.first;
    if (splitsPair(text, range.second)) ++range.second;
    return {text.mid(range.first, range.second - range.first), range.first, range.second};
}

char32_t characterAt(const QString& text, int offset) {
    if (offset < 0 || offset >= text.size()) return 0;
    const QChar unit = text.at(offset);
    if (unit.isHighSurrogate() && offset + 1 < text.size() && text.at(offset + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(offset + 1));
    if (unit.isLowSurrogate() && offset > 0 && text.at(offset - 1).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(offset - 1), unit);
    return unit.unicode();
}

QString insertedPart(const QString& text, qint64 length) {
    if (length < 0) return text;
    qint64 bytes = 0;
    qsizetype units = 0;
    while (units < text.size()) {
        const QChar unit = text.at(units);
        const bool pair = unit.isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        // A code point's UTF-8 size (a lone surrogate is written as U+FFFD, three bytes).
        const char16_t value = unit.unicode();
        const int size = pair ? 4 : value < 0x80 ? 1 : value < 0x800 ? 2 : 3;
        if (bytes + size > length) break;
        bytes += size;
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

MaskedText::MaskedText(const QString& secret) : length_(static_cast<int>(secret.size())) {
    for (int at = 0; at < length_; ++at) {
        starts_.push_back(at);
        if (secret.at(at).isHighSurrogate() && at + 1 < length_ && secret.at(at + 1).isLowSurrogate()) ++at;
    }
    starts_.push_back(length_);
}

QString MaskedText::text(int start, int end) const {
    if (end < 0) end = length_;
    const auto first = std::lower_bound(starts_.begin(), starts_.end() - 1, start);
    const auto last = std::lower_bound(starts_.begin(), starts_.end() - 1, end);
    return last > first ? QString(last - first, QChar(kMaskCharacter)) : QString();
}

TextItem MaskedText::item(int offset, TextBoundary boundary, ItemPlace place) const {
    const int characters = static_cast<int>(starts_.size()) - 1;
    const QString mask(characters, QChar(kMaskCharacter));
    // The character that holds the offset, or the end.
    offset = std::clamp(offset, 0, length_);
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const int character = offset >= length_ ? characters : static_cast<int>(after - starts_.begin()) - 1;
    const TextItem item = textItem(mask, character, boundary, place);
    return {item.text, starts_[static_cast<std::size_t>(item.start)], starts_[static_cast<std::size_t>(item.end)]};
}

char32_t MaskedText::characterAt(int offset) const { return offset >= 0 && offset < length_ ? kMaskCharacter : 0; }

}  // namespace corvanta::atspi
