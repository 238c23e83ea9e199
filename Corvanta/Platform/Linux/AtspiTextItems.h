#pragma once

#include <QString>

#include <vector>

class QTextDocument;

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

// A line of a text: where it starts, and where its text ends: before the line break that ends it,
// or where the next line starts when a layout wrapped the text there.
struct TextLine {
    int start = 0;
    int end = 0;

    friend bool operator==(const TextLine&, const TextLine&) = default;
};

// The lines `document` shows around `offset`, as its layout wrapped them: the lines of the
// paragraph that holds the offset and of the paragraphs around it, so that two lines before and
// two after the offset's line are among them where the text has them. A paragraph the layout has
// not laid out yet is laid out first.
std::vector<TextLine> shownLines(const QTextDocument& document, int offset);

// The item of `boundary` before, at or after `offset` (a UTF-16 offset, clamped to the text), with
// the meaning GTK gives each boundary type: a start type's item runs from one start to the next
// (the word "day " of "Good day here"), an end type's from one end to the next (" day"); a line
// start type's line holds the break at its end, a line end type's the break before it.
// Characters are grapheme clusters, sentences those of QTextBoundaryFinder; a sentence's spaces
// after it belong to no sentence, as GTK's do not. Words are QTextBoundaryFinder's, except next to
// a word of a script written without spaces (Chinese, Japanese, Thai), where they are the words of
// ICU's dictionaries ("今天" and "天气" of "今天天气"). The lines are those of `shownLines` when given
// (a multi-line field's lines as its layout wraps them, around the offset), else the text's lines
// between line breaks. An offset inside a surrogate pair or a CR LF stands for the pair. Every
// answer is found in a bounded number of steps over the text, whatever it holds.
TextItem textItem(const QString& text, int offset, TextBoundary boundary, ItemPlace place,
                  const std::vector<TextLine>& shownLines = {});

// Whether `offset` lies between the halves of a surrogate pair or of a CR LF line break.
bool splitsPair(const QString& text, int offset);

// The character at `offset` (a UTF-16 offset): the whole code point at either half of a surrogate
// pair, 0 outside the text.
char32_t characterAt(const QString& text, int offset);

// What Text.InsertText inserts of `text` for `length`, which libatspi documents as a count of UTF-8
// bytes: the whole text for a negative length or one at least its UTF-8 size, else the longest
// prefix of whole code points within that many bytes.
QString insertedPart(const QString& text, qint64 length);

// The character a password field shows for each character of its secret, as GTK's entries do.
inline constexpr char16_t kMaskCharacter = u'\u25CF';

// What an assistive tool reads of a password field: one mask character for each character (code
// point) of the secret, never a character of it. Offsets stay the field's own (UTF-16 units of
// the secret, as its caret and character count give them), so a character of two units is one
// mask over two offsets; the items are those of the mask. Keeps where the secret's characters
// start, not the secret.
class MaskedText {
public:
    explicit MaskedText(const QString& secret);

    // Text.GetText: the mask of the characters that start in [start, end) (an end of -1 for the
    // text's end).
    QString text(int start, int end) const;
    // The item of `boundary` before, at or after `offset`, as textItem() finds it in the mask.
    TextItem item(int offset, TextBoundary boundary, ItemPlace place) const;
    // Text.GetCharacterAtOffset: the mask character inside the text, 0 outside it.
    char32_t characterAt(int offset) const;

private:
    int length_ = 0;
    // Where each character of the secret starts, and then the secret's length.
    std::vector<int> starts_;
};

}  // namespace corvanta::atspi
