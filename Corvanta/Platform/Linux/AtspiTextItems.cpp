#include "Platform/Linux/AtspiTextItems.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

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

// The positions of `text`, from QTextBoundaryFinder's boundaries.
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

// The lines of a text: where each starts and where it ends before its line break.
struct Line {
    int start = 0;
    int end = 0;
};

bool isLineBreak(QChar unit) {
    return unit == u'\n' || unit == u'\r' || unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator;
}

std::vector<Line> linesOf(const QString& text) {
    std::vector<Line> lines;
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

// The line before, at or after `offset`, as GTK finds it among a layout's lines.
std::pair<int, int> lineRange(const QString& text, int offset, bool starts, ItemPlace place) {
    const std::vector<Line> lines = linesOf(text);
    // The first line that holds the offset, its end included.
    std::size_t index = 0;
    while (index + 1 < lines.size() && offset > lines[index].end) ++index;
    const Line& line = lines[index];
    const bool hasPrevious = index > 0;
    const bool hasNext = index + 1 < lines.size();
    switch (place) {
        case ItemPlace::at:
            if (starts) return {line.start, hasNext ? lines[index + 1].start : line.end};
            return {hasPrevious ? lines[index - 1].end : line.start, line.end};
        case ItemPlace::before:
            if (!hasPrevious) return {0, 0};
            if (starts) return {lines[index - 1].start, line.start};
            return {index >= 2 ? lines[index - 2].end : 0, lines[index - 1].end};
        case ItemPlace::after:
            if (!hasNext) return {line.end, line.end};
            if (starts)
                return {lines[index + 1].start,
                        index + 2 < lines.size() ? lines[index + 2].start : lines[index + 1].end};
            return {line.end, lines[index + 1].end};
    }
    return {offset, offset};
}

}  // namespace

bool splitsPair(const QString& text, int offset) {
    if (offset <= 0 || offset >= text.size()) return false;
    const QChar before = text.at(offset - 1);
    const QChar after = text.at(offset);
    return (before.isHighSurrogate() && after.isLowSurrogate()) || (before == u'\r' && after == u'\n');
}

TextItem textItem(const QString& text, int offset, TextBoundary boundary, ItemPlace place) {
    if (text.isEmpty()) return {};
    const int length = static_cast<int>(text.size());
    offset = std::clamp(offset, 0, length);
    // The second half of a surrogate pair, or of a CR LF line break, stands for the pair.
    if (splitsPair(text, offset)) --offset;
    std::pair<int, int> range{offset, offset};
    switch (boundary) {
        case TextBoundary::lineStart:
        case TextBoundary::lineEnd:
            range = lineRange(text, offset, boundary == TextBoundary::lineStart, place);
            break;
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

}  // namespace corvanta::atspi
