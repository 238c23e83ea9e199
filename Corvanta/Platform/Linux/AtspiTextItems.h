#pragma once

#include <QString>

namespace corvanta::atspi {

// AT-SPI's text boundary types, by their numbers on the bus.
enum class TextBoundary : int {
    character = 0,
    wordStart = 1,
    wordEnd = 2,
    sentenceStart = 3,
    sentenceEnd = 4,
    lineStart = 5,
    lineEnd = 6,
};

// Which item a text call asks for: the one before the offset, the one at it or the one after it
// (Text.GetTextBeforeOffset, GetTextAtOffset, GetTextAfterOffset).
enum class ItemPlace { before, at, after };

// A piece of a text and where it lies, in UTF-16 units.
struct TextItem {
    QString text;
    int start = 0;
    int end = 0;

    friend bool operator==(const TextItem&, const TextItem&) = default;
};

// The item of `boundary` before, at or after `offset` (a UTF-16 offset, clamped to the text), with
// the meaning GTK gives each boundary type: a start type's item runs from one start to the next
// (the word "day " of "Good day here"), an end type's from one end to the next (" day"); lines are
// separated by line breaks (a line start type's line holds the break at its end, a line end type's
// the break before it). Characters are grapheme clusters, words and sentences those of
// QTextBoundaryFinder; a sentence's spaces after it belong to no sentence, as GTK's do not. An
// offset inside a surrogate pair or a CR LF stands for the pair. Every answer is found in a bounded
// number of steps over the text, whatever it holds.
TextItem textItem(const QString& text, int offset, TextBoundary boundary, ItemPlace place);

// Whether `offset` lies between the halves of a surrogate pair or of a CR LF line break.
bool splitsPair(const QString& text, int offset);

// The character at `offset` (a UTF-16 offset): the whole code point at either half of a surrogate
// pair, 0 outside the text.
char32_t characterAt(const QString& text, int offset);

// What Text.InsertText inserts of `text` for `length`, which libatspi documents as a count of UTF-8
// bytes: the whole text for a negative length or one at least its UTF-8 size, else the longest
// prefix of whole code points within that many bytes.
QString insertedPart(const QString& text, qint64 length);

}  // namespace corvanta::atspi
