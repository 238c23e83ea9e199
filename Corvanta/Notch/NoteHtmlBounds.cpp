#include "Notch/NoteHtmlBounds.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <md4c-html.h>

namespace corvanta {

namespace {

// The tags that shape tables and lists; every other tag is copied as it is.
enum class Name : std::uint8_t { Other, Table, TablePart, Row, Cell, Ul, Ol, Item };

Name nameOf(const QString& word) {
    static const QHash<QString, Name> kNames = {
        {"table", Name::Table},
        {"tr", Name::Row},
        {"td", Name::Cell},
        {"th", Name::Cell},
        {"thead", Name::TablePart},
        {"tbody", Name::TablePart},
        {"tfoot", Name::TablePart},
        {"caption", Name::TablePart},
        {"colgroup", Name::TablePart},
        {"col", Name::TablePart},
        {"ul", Name::Ul},
        {"ol", Name::Ol},
        {"li", Name::Item},
    };
    return kNames.value(word, Name::Other);
}

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

struct Tag {
    Span source;  // from '<' to just past '>'
    Name name = Name::Other;
    QString word;  // the name as the document reads it (lower case; empty for a nameless tag)
    bool isClose = false;
    bool isSelfClosed = false;
    bool isDeclaration = false;  // a comment or declaration ("<!...>"), reported only when asked for
    bool isHeader = false;       // th
    bool isVoid = false;         // an element that never holds anything (br, img, ...)
    bool stylesDisplay = false;  // a style attribute that may set how the element is displayed
    // Cells only: the spans as the document reads them, and the source of every other attribute.
    int colSpan = 1;
    int rowSpan = 1;
    std::vector<Span> otherAttributes;
};

// Whether style text may name the "display" property, which changes whether Qt takes an element
// for a block: the word looked for case-blind, with the style sheet's backslash escapes and the
// markup's numeric character references undone.
bool mentionsDisplay(QStringView text) {
    static constexpr char16_t kWord[] = u"display";
    constexpr qsizetype kLength = std::size(kWord) - 1;
    qsizetype matched = 0;  // of the word's letters, up to here (no letter of it repeats its start)
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\') continue;
        if (c == u'&' && i + 2 < text.size() && text[i + 1] == u'#') {
            const qsizetype end = text.indexOf(u';', i + 2);
            if (end > i + 2 && end - i <= 10) {
                QStringView digits = text.mid(i + 2, end - i - 2);
                const bool hex = digits.front().toLower() == u'x';
                bool ok = false;
                const uint code = (hex ? digits.mid(1) : digits).toUInt(&ok, hex ? 16 : 10);
                if (ok && code < 0x10000) {
                    c = QChar(char16_t(code));
                    i = end;
                }
            }
        }
        c = c.toLower();
        matched = c == kWord[matched] ? matched + 1 : c == kWord[0] ? 1 : 0;
        if (matched == kLength) return true;
    }
    return false;
}

struct Reference {
    char32_t code;
    qsizetype end;  // just past its ';'
};

// The numeric character reference whose '#' is at `at` (just after the '&'), as the document reads
// one: it ends with ';' within nine characters. Named references stand for no letter or digit, so
// they are kept as written: no tag name or number they could be part of is one this reader looks
// for, and none stands for a blank.
std::optional<Reference> numericReference(QStringView text, qsizetype at) {
    qsizetype end = at;
    while (end < text.size() && end - at <= 8 && text[end] != u';') {
        if (text[end].isSpace()) return std::nullopt;
        ++end;
    }
    if (end >= text.size() || end - at > 8 || end - at < 2 || text[at] != u'#') return std::nullopt;
    QStringView digits = text.mid(at + 1, end - at - 1);
    int base = 10;
    if (digits.front().toLower() == u'x') {
        digits = digits.mid(1);
        base = 16;
    }
    bool ok = false;
    const uint code = digits.toUInt(&ok, base);
    if (!ok) return std::nullopt;
    return Reference{char32_t(code), end + 1};
}

// Finds the tags as QTextDocument's markup reader does: every '<' opens a tag, names and
// attribute values are words (quoted or not, character references resolved), a tag ends at the
// next '>' after its attributes, "<!--" opens a comment up to "-->" and "<!" any other declaration
// up to '>'. Reading the tags the same way is what keeps the bounds true of the document.
class TagScanner {
public:
    // Reads from `from` on; with `reportDeclarations`, comments and declarations come out as tags
    // too (marked as such), so that the text between two tags holds none of them.
    explicit TagScanner(const QString& text, qsizetype from = 0, bool reportDeclarations = false)
        : text_(text), pos_(from), reportDeclarations_(reportDeclarations) {}

    // The next tag; false at the end of the text.
    bool next(Tag& tag) {
        for (;;) {
            const qsizetype open = text_.indexOf(u'<', pos_);
            if (open < 0) {
                pos_ = text_.size();
                return false;
            }
            pos_ = open + 1;
            tag = Tag{};
            tag.source.begin = open;
            if (readTag(tag) || (reportDeclarations_ && tag.isDeclaration)) {
                tag.source.end = pos_;
                return true;
            }
        }
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    bool at(char16_t c, qsizetype ahead = 0) const { return pos_ + ahead < text_.size() && text_[pos_ + ahead] == c; }
    void skipSpace() {
        while (!atEnd() && text_[pos_].isSpace()) ++pos_;
    }
    void skipPast(char16_t c) {
        const qsizetype found = text_.indexOf(c, pos_);
        pos_ = found < 0 ? text_.size() : found + 1;
    }

    // Reads one tag after its '<'; false for a comment or declaration.
    bool readTag(Tag& tag) {
        skipSpace();
        if (at(u'!')) {
            ++pos_;
            tag.isDeclaration = true;
            if (at(u'-') && at(u'-', 1)) {
                const qsizetype end = text_.indexOf(u"-->", pos_ + 2);
                pos_ = end < 0 ? text_.size() : end + 3;
            } else {
                skipPast(u'>');
            }
            return false;
        }
        if (at(u'/')) {
            ++pos_;
            tag.isClose = true;
            tag.word = word().toLower().trimmed();
            tag.name = nameOf(tag.word);
            skipPast(u'>');
            return true;
        }
        tag.word = word().toLower();
        tag.name = nameOf(tag.word);
        tag.isHeader = tag.word == QLatin1String("th");
        static const QSet<QString> kVoid = {"br",   "img", "hr",     "meta",  "link",  "input", "area",
                                            "base", "wbr", "source", "embed", "param", "track"};
        tag.isVoid = kVoid.contains(tag.word);
        readAttributes(tag);
        while (!atEnd() && text_[pos_] != u'>') {
            if (text_[pos_] == u'/') tag.isSelfClosed = true;
            ++pos_;
        }
        if (!atEnd()) ++pos_;
        return true;
    }

    void readAttributes(Tag& tag) {
        while (!atEnd()) {
            skipSpace();
            if (at(u'>') || at(u'/')) return;
            const qsizetype begin = pos_;
            const QString key = word().toLower();
            if (key.isEmpty()) return;
            skipSpace();
            QString value = QStringLiteral("1");
            if (at(u'=')) {
                ++pos_;
                skipSpace();
                value = word();
            }
            if (key == QLatin1String("style") && mentionsDisplay(value)) tag.stylesDisplay = true;
            if (value.isEmpty() || tag.name != Name::Cell) continue;
            if (key == QLatin1String("colspan") || key == QLatin1String("rowspan")) {
                bool ok = false;
                const int number = value.toInt(&ok);
                if (ok) (key == QLatin1String("colspan") ? tag.colSpan : tag.rowSpan) = number;
            } else {
                tag.otherAttributes.push_back({begin, pos_});
            }
        }
    }

    QString word() {
        QString word;
        if (at(u'"')) {
            ++pos_;
            while (!atEnd()) {
                const QChar c = text_[pos_++];
                if (c == u'"') break;
                if (c == u'&') {
                    word += reference();
                } else {
                    word += c;
                }
            }
        } else if (at(u'\'')) {
            ++pos_;
            while (!atEnd()) {
                const QChar c = text_[pos_++];
                if (c == u'\'' && (word.isEmpty() || word.back() != u'\\')) break;
                word += c;
            }
        } else {
            while (!atEnd()) {
                const QChar c = text_[pos_];
                if (c == u'>' || (c == u'/' && at(u'>', 1)) || c == u'<' || c == u'=' || c.isSpace()) break;
                ++pos_;
                if (c == u'&') {
                    word += reference();
                } else {
                    word += c;
                }
            }
        }
        return word;
    }

    // A character reference after its '&' (see numericReference()).
    QString reference() {
        const std::optional<Reference> found = numericReference(text_, pos_);
        if (!found) return QStringLiteral("&");
        pos_ = found->end;
        const char32_t point = found->code;
        return QString::fromUcs4(&point, 1);
    }

    const QString& text_;
    qsizetype pos_ = 0;
    bool reportDeclarations_ = false;
};

// How a table fills its grid: each row's cells take the next columns that no cell above still
// spans, as the document places them. The grid is measured only up to the bound.
struct TableGrid {
    std::vector<int> spannedUntil;  // by column: the first row no longer covered from above
    int rows = 0;
    int columns = 0;
    int column = 0;  // the next column of the current row
    bool isTooLarge = false;

    std::int64_t cells() const { return std::int64_t(std::max(rows, 1)) * columns; }

    void startRow() {
        ++rows;
        column = 0;
    }
    void addCell(int colSpan, int rowSpan) {
        if (isTooLarge) return;
        if (rows == 0) startRow();
        const int row = rows - 1;
        while (column < int(spannedUntil.size()) && spannedUntil[std::size_t(column)] > row) ++column;
        const int end = column + colSpan;
        if (int(spannedUntil.size()) < end) spannedUntil.resize(std::size_t(end), 0);
        for (int c = column; c < end; ++c) spannedUntil[std::size_t(c)] = row + rowSpan;
        column = end;
        columns = std::max(columns, end);
        isTooLarge = cells() > kMaxNoteTableCells;
    }
};

int boundedSpan(int span) { return std::clamp(span, 1, kMaxNoteCellSpan); }

// The open tables and lists as the reader goes. A closing tag closes the nearest open one of its
// name with everything opened inside it, and is ignored when none is open, as in the document.
class OpenStack {
public:
    struct Open {
        Name name;
        std::size_t ordinal;  // the how-manieth table or list of the markup
        bool isKept;
        // Tables only: whether a cell is open, and how many other elements are open outside any
        // cell. A cell or row inside such an element makes a table of its own in the document.
        bool isInCell = false;
        int outsideCells = 0;
        // Tables only: whether a row of it is open. A cell where none is makes a table of its own
        // inside this one, which the next "</table>" closes instead of this one.
        bool isInRow = false;
    };

    // The nearest open table, or list; nullptr when there is none.
    const Open* nearestTable() const { return tables_.empty() ? nullptr : &entries_[tables_.back()]; }
    const Open* nearestList() const { return lists_.empty() ? nullptr : &entries_[lists_.back()]; }
    Open* nearestTable() { return tables_.empty() ? nullptr : &entries_[tables_.back()]; }
    int keptTables() const { return int(keptTableEntries_.size()); }
    // Whether the nearest kept table (the one the document sees) is open outside its cells.
    bool isOutsideCellsOfKeptTable() const {
        return !keptTableEntries_.empty() && !entries_[keptTableEntries_.back()].isInCell;
    }
    int keptLists() const { return keptLists_; }

    void push(const Open& open) {
        (open.name == Name::Table ? tables_ : lists_).push_back(entries_.size());
        if (open.isKept && open.name == Name::Table) keptTableEntries_.push_back(entries_.size());
        if (open.isKept && open.name != Name::Table) ++keptLists_;
        ++openOf(open.name);
        entries_.push_back(open);
    }

    // Closes the nearest open entry of that name and all opened inside it; returns it, or nullopt
    // when none of that name is open.
    std::optional<Open> close(Name name) {
        if (openOf(name) == 0) return std::nullopt;
        for (;;) {
            const Open last = entries_.back();
            entries_.pop_back();
            (last.name == Name::Table ? tables_ : lists_).pop_back();
            if (last.isKept && last.name == Name::Table) keptTableEntries_.pop_back();
            if (last.isKept && last.name != Name::Table) --keptLists_;
            --openOf(last.name);
            if (last.name == name) return last;
        }
    }

private:
    int& openOf(Name name) { return name == Name::Table ? openTables_ : name == Name::Ul ? openUl_ : openOl_; }

    std::vector<Open> entries_;
    std::vector<std::size_t> tables_, lists_;  // indices into entries_
    std::vector<std::size_t> keptTableEntries_;  // indices into entries_
    int keptLists_ = 0;
    int openTables_ = 0, openUl_ = 0, openOl_ = 0;
};

// What Qt's markup reader knows of an element when deciding where the next one goes.
enum class Kind : std::uint8_t { Other, P, Li, Td, Th, Tr, TableSection, Caption, Table, Dd, Dt, Dl, Body, Head, Leaf };

struct ElementInfo {
    Kind kind = Kind::Other;
    bool isBlock = false;  // ends a walk of <p> up to the paragraph it closes
};

ElementInfo elementInfo(const QString& word) {
    static const QHash<QString, ElementInfo> kKnown = {
        {"p", {Kind::P, true}},
        {"li", {Kind::Li, true}},
        {"td", {Kind::Td, true}},
        {"th", {Kind::Th, true}},
        {"tr", {Kind::Tr}},
        {"thead", {Kind::TableSection}},
        {"tbody", {Kind::TableSection}},
        {"tfoot", {Kind::TableSection}},
        {"caption", {Kind::Caption, true}},
        {"table", {Kind::Table}},
        {"dd", {Kind::Dd, true}},
        {"dt", {Kind::Dt, true}},
        {"dl", {Kind::Dl, true}},
        {"body", {Kind::Body, true}},
        {"qt", {Kind::Body, true}},
        {"head", {Kind::Head}},
        {"img", {Kind::Leaf}},
        {"br", {Kind::Leaf}},
        {"hr", {Kind::Leaf, true}},
        {"meta", {Kind::Leaf}},
        {"blockquote", {Kind::Other, true}},
        {"center", {Kind::Other, true}},
        {"div", {Kind::Other, true}},
        {"h1", {Kind::Other, true}},
        {"h2", {Kind::Other, true}},
        {"h3", {Kind::Other, true}},
        {"h4", {Kind::Other, true}},
        {"h5", {Kind::Other, true}},
        {"h6", {Kind::Other, true}},
        {"ol", {Kind::Other, true}},
        {"ul", {Kind::Other, true}},
        {"pre", {Kind::Other, true}},
    };
    return kKnown.value(word);
}

// Whether Qt places an element of `kind` directly inside one of `parent`.
bool isAllowedIn(Kind kind, Kind parent) {
    switch (kind) {
        case Kind::Td:
        case Kind::Th:
            return parent == Kind::Tr;
        case Kind::Tr:
            return parent == Kind::Table || parent == Kind::TableSection;
        case Kind::TableSection:
        case Kind::Caption:
            return parent == Kind::Table;
        case Kind::Dd:
            return parent == Kind::Dt || parent == Kind::Dl;
        case Kind::Dt:
            return parent == Kind::Dl;
        case Kind::Body:
            return parent != Kind::Head;
        default:
            return true;
    }
}

// The elements Qt's markup reader holds open, followed tag by tag as it reads the markup that
// boundedNoteHtml() writes, so that no element is opened deeper than kMaxNoteElementDepth. An end tag closes
// the nearest open element of its name with all opened inside it (or nothing, when none is open); a
// start tag may first close elements the way Qt does: <p> the paragraph it stands in (with the
// inline elements in between) and a <p> or <li> directly around it; a cell, row or table part
// everything up to its row or table (with a table and row of its own where there is none), a list
// term up to its list. Whether <p> closes a paragraph depends on which elements are blocks, which
// a style may change; from the first such doubt on, start tags close only what they certainly do,
// so the depth followed is never less than Qt's.
//
// A start tag that would go deeper is left out: it stays here as a dropped element, so that its end
// tag is left out too, and the elements that follow it up to that end tag are left out the same
// way unless they close the element it stands in. Text is never left out.
class OpenElements {
public:
    struct Placement {
        int parent = -1;      // the open element the new one goes into; -1: none (the top level)
        int tableAndRow = 0;  // elements Qt adds around it first: 1 a table, 2 a table and a row
        bool isKept = false;
    };

    // Where the start tag would go and whether it fits (with `reserve` levels to spare inside it).
    Placement place(const Tag& tag, const ElementInfo& info, int reserve = 0) {
        Placement placement;
        int top = int(open_.size()) - 1;
        int parent = top;
        if (!followsQt_) {
            // Only what surely happens: a <p> or <li> closes one of its kind directly around it;
            // cells and rows get a table and row of their own.
            if ((info.kind == Kind::P || info.kind == Kind::Li) && top >= 0 && open_[top].kind == info.kind) --parent;
            if (info.kind == Kind::Td) placement.tableAndRow = 2;
            if (info.kind == Kind::Tr) placement.tableAndRow = 1;
        } else {
            static const QString kRow = QStringLiteral("tr"), kTable = QStringLiteral("table");
            if (info.kind == Kind::Td && openCount_.value(kRow) == 0) placement.tableAndRow = 2;
            if (info.kind == Kind::Tr && openCount_.value(kTable) == 0) placement.tableAndRow = 1;
            if (info.kind == Kind::P && !placeParagraph(parent)) return place(tag, info, reserve);
            if (placement.tableAndRow == 0) {
                if ((info.kind == Kind::P || info.kind == Kind::Li) && parent >= 0 && open_[parent].kind == info.kind)
                    --parent;
                while (parent >= 0 && !isAllowedIn(info.kind, open_[parent].kind)) --parent;
            }
        }
        placement.parent = parent;
        const bool opens = info.kind != Kind::Leaf && !tag.isSelfClosed && !tag.word.isEmpty();
        const int depth = parent + 1 + placement.tableAndRow + (opens ? 1 : 0) + reserve;
        // Among dropped elements only what closes the element they stand in, or opens nothing,
        // goes back in.
        placement.isKept = depth <= kMaxNoteElementDepth &&
                           (dropped_.empty() || parent < top || (!opens && placement.tableAndRow == 0));
        return placement;
    }

    void open(const Tag& tag, const ElementInfo& info, const Placement& placement) {
        closeAbove(placement.parent);
        if (placement.tableAndRow >= 1) push(QStringLiteral("table"), Kind::Table, false, false);
        if (placement.tableAndRow == 2) push(QStringLiteral("tr"), Kind::Tr, false, false);
        if (info.kind == Kind::Leaf || tag.isSelfClosed || tag.word.isEmpty()) return;
        push(tag.word, info.kind, info.isBlock, tag.stylesDisplay || sheetStylesDisplay_);
    }

    void drop(const Tag& tag, const ElementInfo& info) {
        if (info.kind == Kind::Leaf || tag.isSelfClosed || tag.word.isEmpty()) return;
        dropped_.push_back(tag.word);
        ++droppedCount_[tag.word];
    }

    // Reads an end tag; false when it closes a dropped element (and is to be left out too).
    bool close(const QString& word) {
        if (droppedCount_.value(word) > 0) {
            for (;;) {
                const QString last = dropped_.back();
                dropped_.pop_back();
                --droppedCount_[last];
                if (last == word) return false;
            }
        }
        if (openCount_.value(word) > 0) {
            int found = int(open_.size()) - 1;
            while (open_[found].word != word) --found;
            closeAbove(found - 1);
        }
        return true;
    }

    // From here on a style sheet may make any element a block or not.
    void sheetMayStyleDisplay() { sheetStylesDisplay_ = true; }

    // The name of the innermost open element; nullptr when none is open.
    const QString* innermost() const { return open_.empty() ? nullptr : &open_.back().word; }

private:
    struct Open {
        QString word;
        Kind kind;
        bool isBlock;
        int nearestBlock;   // the nearest block at or below this one; -1: none
        int nearestUnsure;  // the nearest element at or below whose display a style may change
    };

    // Qt closes the paragraph a <p> stands in, with the inline elements in between. False (and no
    // longer following Qt closely) when a style may have changed whether one of them is a block.
    bool placeParagraph(int& parent) {
        if (open_.empty()) return true;
        const Open& top = open_.back();
        if (top.nearestUnsure >= 0 && top.nearestUnsure >= top.nearestBlock) {
            followsQt_ = false;
            return false;
        }
        if (top.nearestBlock >= 0 && open_[std::size_t(top.nearestBlock)].kind == Kind::P) parent = top.nearestBlock;
        return true;
    }

    void push(const QString& word, Kind kind, bool isBlock, bool isUnsure) {
        const int index = int(open_.size());
        const int below = index - 1;
        Open entry{word, kind, isBlock, below >= 0 ? open_.back().nearestBlock : -1,
                   below >= 0 ? open_.back().nearestUnsure : -1};
        if (isBlock) entry.nearestBlock = index;
        if (isUnsure) entry.nearestUnsure = index;
        open_.push_back(std::move(entry));
        ++openCount_[word];
    }

    // Closes every open element above `parent`, and with them the dropped ones.
    void closeAbove(int parent) {
        if (int(open_.size()) - 1 > parent) {
            dropped_.clear();
            droppedCount_.clear();
        }
        while (int(open_.size()) - 1 > parent) {
            --openCount_[open_.back().word];
            open_.pop_back();
        }
    }

    std::vector<Open> open_;
    std::vector<QString> dropped_;  // their names, above open_.back()
    QHash<QString, int> openCount_, droppedCount_;
    bool followsQt_ = true;
    bool sheetStylesDisplay_ = false;
};

bool isContainer(Name name) { return name == Name::Table || name == Name::Ul || name == Name::Ol; }

// Which tables and lists, by ordinal, are larger than their bound.
std::vector<bool> tooLargeContainers(const QString& html) {
    std::vector<bool> tooLarge;
    std::vector<TableGrid> grids;  // of the open tables, by ordinal (emptied when closed)
    std::vector<int> items;        // by ordinal
    OpenStack open;
    TagScanner scanner(html);
    Tag tag;
    while (scanner.next(tag)) {
        if (tag.name == Name::Other) continue;
        if (isContainer(tag.name)) {
            if (tag.isClose) {
                if (const auto closed = open.close(tag.name); closed && closed->name == Name::Table) {
                    grids[closed->ordinal] = TableGrid{};
                }
            } else {
                const std::size_t ordinal = tooLarge.size();
                tooLarge.push_back(false);
                grids.emplace_back();
                items.push_back(0);
                open.push({tag.name, ordinal, true});
            }
            continue;
        }
        if (tag.isClose) continue;
        if (tag.name == Name::Row || tag.name == Name::Cell) {
            const OpenStack::Open* table = open.nearestTable();
            if (table == nullptr) continue;
            TableGrid& grid = grids[table->ordinal];
            if (tag.name == Name::Row) {
                grid.startRow();
            } else {
                grid.addCell(boundedSpan(tag.colSpan), boundedSpan(tag.rowSpan));
            }
            if (grid.isTooLarge) tooLarge[table->ordinal] = true;
        } else if (tag.name == Name::Item) {
            if (const OpenStack::Open* list = open.nearestList(); list && ++items[list->ordinal] > kMaxNoteListItems) {
                tooLarge[list->ordinal] = true;
            }
        }
    }
    return tooLarge;
}

// A kept cell's tag with its spans within the bound; the other attributes as written.
QString boundedCellTag(const QString& html, const Tag& tag) {
    QString written = tag.isHeader ? QStringLiteral("<th") : QStringLiteral("<td");
    for (const Span& attribute : tag.otherAttributes) {
        written += u' ';
        written += QStringView(html).mid(attribute.begin, attribute.end - attribute.begin);
    }
    written +=
        QStringLiteral(" colspan=\"%1\" rowspan=\"%2\"").arg(boundedSpan(tag.colSpan)).arg(boundedSpan(tag.rowSpan));
    written += tag.isSelfClosed ? QStringLiteral(" />") : QStringLiteral(">");
    return written;
}

// The markup with its tables, lists and depth bounded (see boundedNoteHtml()).
QString withBoundedStructure(const QString& html) {
    const std::vector<bool> tooLarge = tooLargeContainers(html);
    QString bounded;
    bool changed = false;
    qsizetype copied = 0;  // the markup before this is in `bounded`
    const auto replace = [&](Span span, const QString& with) {
        if (!changed) bounded.reserve(html.size());
        changed = true;
        bounded += QStringView(html).mid(copied, span.begin - copied);
        bounded += with;
        copied = span.end;
    };

    OpenStack open;
    OpenElements elements;
    // Whether text was written since the last line break: a block element left out still parts
    // the text before it from the text after it.
    bool hasText = false;
    const auto lineBreak = [&] {
        const bool parts = hasText;
        hasText = false;
        return parts ? QStringLiteral("<br>") : QString();
    };
    // Writes a start or end tag that is kept so far if the depth allows; else writes `instead`, or
    // for a block element a line break after text. True when the tag is written.
    const auto writeWithin = [&](const Tag& tag, const ElementInfo& info, const QString& instead = {}) {
        const auto leaveOut = [&] {
            if (instead == u"<br>") hasText = false;
            replace(tag.source, instead.isEmpty() && info.isBlock ? lineBreak() : instead);
        };
        const bool isBreak = info.isBlock || tag.word == QLatin1String("br");
        if (tag.isClose) {
            if (!elements.close(tag.word)) {
                leaveOut();
                return false;
            }
        } else if (const OpenElements::Placement placement = elements.place(tag, info); placement.isKept) {
            elements.open(tag, info, placement);
        } else {
            leaveOut();
            elements.drop(tag, info);
            return false;
        }
        if (isBreak) hasText = false;
        return true;
    };

    std::size_t ordinal = 0;
    int pictures = 0;
    TagScanner scanner(html);
    Tag tag;
    Span text;  // the text before the tag
    const auto readText = [&](qsizetype end) {
        text.end = end;
        if (!QStringView(html).mid(text.begin, text.end - text.begin).trimmed().isEmpty()) hasText = true;
    };
    while (scanner.next(tag)) {
        readText(tag.source.begin);
        const Span before = text;
        text.begin = tag.source.end;
        const ElementInfo info = elementInfo(tag.word);
        if (isContainer(tag.name)) {
            bool kept = true;
            if (tag.isClose) {
                const auto closed = open.close(tag.name);
                kept = !closed || closed->isKept;
            } else {
                const int depth = tag.name == Name::Table ? open.keptTables() : open.keptLists();
                const int bound = tag.name == Name::Table ? kMaxNoteTableDepth : kMaxNoteListDepth;
                kept = !tooLarge[ordinal] && depth < bound;
                // A table that starts in a kept table outside its cells goes into that table's last
                // cell, and every such table after it into the one before: a run of them nests as
                // deep as it is long. It keeps only its text.
                if (tag.name == Name::Table && open.isOutsideCellsOfKeptTable()) kept = false;
                // A table keeps room for its parts, rows and cells, a list for its items.
                if (const auto placement = elements.place(tag, info, tag.name == Name::Table ? 3 : 1);
                    kept && placement.isKept) {
                    elements.open(tag, info, placement);
                } else {
                    kept = false;
                }
                open.push({tag.name, ordinal++, kept});
            }
            if (!kept) {
                replace(tag.source, {});
            } else if (tag.isClose) {
                writeWithin(tag, info);
            }
            continue;
        }
        if (tag.name == Name::Other && !tag.isClose && tag.word == QLatin1String("img") &&
            ++pictures > kMaxNotePictures) {
            replace(tag.source, {});
            continue;
        }
        if (tag.name == Name::Other) {
            // Other elements open outside a cell of a kept table: a row or cell inside one would
            // make a table of its own.
            if (OpenStack::Open* table = open.nearestTable();
                table && !table->isInCell && !tag.isVoid && !tag.isSelfClosed) {
                table->outsideCells = std::max(0, table->outsideCells + (tag.isClose ? -1 : 1));
            }
            // A style sheet read at its end tag applies to the elements after it.
            if (tag.isClose && tag.word == QLatin1String("style") &&
                mentionsDisplay(QStringView(html).mid(before.begin, before.end - before.begin))) {
                elements.sheetMayStyleDisplay();
            }
            writeWithin(tag, info);
            continue;
        }
        // Rows, items and cells laid out as text: rows and items start a line, cells stand apart.
        const QString asText = tag.isClose                                       ? QString()
                               : tag.name == Name::Row || tag.name == Name::Item ? QStringLiteral("<br>")
                               : tag.name == Name::Cell                          ? QStringLiteral(" ")
                                                                                 : QString();
        // A row or cell outside any table, or inside another element outside a table's cells, and
        // a cell of a table with no row open, would make a table of its own (as large as the run of
        // them, and nested in the table it stands in): it is laid out as text like the rows and
        // cells of a table that is not kept.
        OpenStack::Open* table = open.nearestTable();
        if (table != nullptr && (tag.name == Name::Row || tag.name == Name::Cell || tag.name == Name::TablePart)) {
            const bool isCellWithoutRow = tag.name == Name::Cell && !tag.isClose && !table->isInRow;
            if (table->isKept && !table->isInCell && (table->outsideCells > 0 || isCellWithoutRow)) {
                replace(tag.source, asText);
                continue;
            }
            if (tag.name == Name::Cell) table->isInCell = !tag.isClose;
            if (tag.name == Name::Row) table->isInCell = false;
            // A row's end, and the start or end of a table's head, body, foot or caption, close the
            // row open.
            const bool closesRow = tag.name == Name::Row ? tag.isClose
                                                         : tag.name == Name::TablePart && info.kind != Kind::Other;
            if (closesRow) table->isInRow = false;
        }
        const OpenStack::Open* container = tag.name == Name::Item ? open.nearestList() : table;
        if (container == nullptr ? tag.name != Name::Item : !container->isKept) {
            replace(tag.source, asText);
            if (asText == u"<br>") hasText = false;
            continue;
        }
        const bool isLargeCell = tag.name == Name::Cell && !tag.isClose &&
                                 (boundedSpan(tag.colSpan) != tag.colSpan || boundedSpan(tag.rowSpan) != tag.rowSpan);
        const bool written = writeWithin(tag, info, asText);
        if (written && isLargeCell) replace(tag.source, boundedCellTag(html, tag));
        if (tag.name == Name::Row && !tag.isClose && written) table->isInRow = true;
    }
    readText(html.size());
    if (!changed) return html;
    bounded += QStringView(html).mid(copied);
    return bounded;
}

// What a start tag costs of the budget, in parts of an element: an element kElementCost of them, a
// table its frame besides, a list item one part more for every item before it in its list.
constexpr std::int64_t kElementCost = kNoteListItemsPerElement;

// Whether an element's name reads back the same when written in an end tag.
bool isPlainName(const QString& word) {
    return !word.isEmpty() &&
           std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'-'; });
}

// Elements whose text is code the document does not show.
bool isHidden(const QString& word) { return word == QLatin1String("style") || word == QLatin1String("script"); }

// Whether the document starts a new line at this tag: blocks (cells among them), line breaks and
// the other parts of tables.
bool breaksLine(const Tag& tag, const ElementInfo& info) {
    return info.isBlock || tag.word == QLatin1String("br") || info.kind == Kind::Tr ||
           info.kind == Kind::TableSection || info.kind == Kind::Table;
}

// The text of the markup from `from` on, without its tags but with its pictures: each place where a
// block, line break or table part parted the text one line separator, which the element written
// before it keeps as a line break (with `lineBreaks`; else a space); each other run of blanks one
// space, or with `keepBlanks` (markup whose text keeps its blanks, as Qt's own does) the spaces
// and tabs as they are. The text of style sheets and scripts stays hidden; character references
// are kept as written, but those that stand for a blank or a line or paragraph end are read as
// such.
QString plainTail(const QString& html, qsizetype from, bool lineBreaks, bool keepBlanks, int pictures) {
    QString out;
    out.reserve(html.size() - from);
    // Whether text was written before: the markup cut off may have text just before it, which a
    // first line break or blank parts from the text here.
    bool hasText = true;
    bool pendingBlank = false;
    bool pendingBreak = false;
    const auto part = [&](bool isBreak) { (isBreak ? pendingBreak : pendingBlank) = true; };
    const auto write = [&](QStringView piece) {
        if (hasText && pendingBreak) {
            out += lineBreaks ? QChar(QChar::LineSeparator) : QChar(u' ');
        } else if (hasText && pendingBlank) {
            out += u' ';
        }
        pendingBlank = pendingBreak = false;
        out += piece;
        hasText = true;
    };
    const auto writeText = [&](QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
                part(true);
            } else if (c.isSpace() && c != QChar::Nbsp && !(keepBlanks && (c == u' ' || c == u'\t'))) {
                part(false);
            } else if (const auto reference = c == u'&' ? numericReference(text, i + 1) : std::nullopt;
                       reference &&
                       (reference->code == QChar::LineSeparator || reference->code == QChar::ParagraphSeparator ||
                        (reference->code < 0x80 && QChar(char16_t(reference->code)).isSpace()))) {
                part(reference->code >= 0x80);
                i = reference->end - 1;
            } else {
                // The run of characters up to the next blank or reference, written at once.
                qsizetype end = i + 1;
                while (end < text.size() && !text[end].isSpace() && text[end] != u'&') ++end;
                write(text.mid(i, end - i));
                i = end - 1;
            }
        }
    };
    TagScanner scanner(html, from, true);
    Tag tag;
    qsizetype textBegin = from;
    QString hiddenUntil;  // the end tag that shows text again
    for (;;) {
        const bool more = scanner.next(tag);
        if (hiddenUntil.isEmpty())
            writeText(QStringView(html).mid(textBegin, (more ? tag.source.begin : html.size()) - textBegin));
        if (!more) break;
        textBegin = tag.source.end;
        if (tag.isDeclaration) continue;
        if (!hiddenUntil.isEmpty()) {
            if (tag.isClose && tag.word == hiddenUntil) hiddenUntil.clear();
            continue;
        }
        if (!tag.isClose && !tag.isSelfClosed && isHidden(tag.word)) {
            hiddenUntil = tag.word;
            continue;
        }
        if (breaksLine(tag, elementInfo(tag.word))) part(true);
        if (!tag.isClose && tag.word == QLatin1String("img") && pictures-- > 0)
            write(QStringView(html).mid(tag.source.begin, tag.source.end - tag.source.begin));
    }
    return out;
}

// Qt writes a note back with elements of its own: the page's frame (html, head, two meta, a style
// sheet, body) and a paragraph opening every cell. These cost nothing, so that the markup Qt
// writes of a note within the budget costs no more than the note did, and reads back the same; a
// cell costs one element more instead, for the block it holds. Only the first few frame elements
// are free: more of them are elements like any other.
constexpr int kFreeFrameElements = 8;

bool isFrame(const QString& word) {
    static const QSet<QString> kFrame = {"html", "head", "meta", "title", "style", "body"};
    return kFrame.contains(word);
}

// The markup within `budget` (in parts of an element), cut where it would exceed it when `mayCut`;
// else nullopt when it does not fit.
std::optional<QString> withinBudget(const QString& html, QStringView rest, bool keepBlanks, std::int64_t budget,
                                    bool mayCut) {
    std::int64_t spent = 0;
    OpenElements elements;  // to know whether the run of text still fits in depth
    struct OpenList {
        QString word;
        std::int64_t items = 0;
    };
    std::vector<OpenList> lists;
    std::int64_t itemsOutsideLists = 0;
    int pictures = 0;
    // The run of text goes at `at`, after end tags of the innermost elements where it would go too
    // deep.
    const auto plainFrom = [&](qsizetype at) {
        QString run = html.left(at);
        Tag span;
        span.word = QStringLiteral("span");
        const ElementInfo spanInfo = elementInfo(span.word);
        bool fits = elements.place(span, spanInfo).isKept;
        for (const QString* innermost = elements.innermost(); !fits && innermost && isPlainName(*innermost);
             innermost = elements.innermost()) {
            const QString name = *innermost;
            run += QStringLiteral("</%1>").arg(name);
            elements.close(name);
            fits = elements.place(span, spanInfo).isKept;
        }
        if (fits) run += QStringLiteral("<span style=\"white-space:pre-wrap\">");
        QString source = html.mid(at);
        source += rest;
        return run + plainTail(source, 0, fits, keepBlanks, kMaxNotePictures - pictures);
    };
    int freeFrame = kFreeFrameElements;
    bool cellOpened = false;  // whether the tag before was a cell's start tag
    TagScanner scanner(html);
    Tag tag;
    qsizetype textBegin = 0;
    while (scanner.next(tag)) {
        const Span before{textBegin, tag.source.begin};
        textBegin = tag.source.end;
        const ElementInfo info = elementInfo(tag.word);
        const bool opensCell = std::exchange(cellOpened, false) &&
                               QStringView(html).mid(before.begin, before.end - before.begin).trimmed().isEmpty();
        if (tag.isClose) {
            if (tag.word == QLatin1String("ul") || tag.word == QLatin1String("ol")) {
                const auto open = std::find_if(lists.rbegin(), lists.rend(),
                                               [&](const OpenList& list) { return list.word == tag.word; });
                if (open != lists.rend()) lists.erase(std::prev(open.base()), lists.end());
            }
            if (tag.word == QLatin1String("style") &&
                mentionsDisplay(QStringView(html).mid(before.begin, before.end - before.begin))) {
                elements.sheetMayStyleDisplay();
            }
            elements.close(tag.word);
            continue;
        }
        // Pictures are bounded apart (kMaxNotePictures) and kept past the budget too.
        const bool isFreeFrame = freeFrame > 0 && isFrame(tag.word);
        const bool isFreeBlock = opensCell && info.kind == Kind::P;
        std::int64_t cost = tag.word == QLatin1String("img") || isFreeFrame || isFreeBlock ? 0 : kElementCost;
        if (info.kind == Kind::Table) cost += std::int64_t(kNoteTableCost) * kElementCost;
        if (info.kind == Kind::Td || info.kind == Kind::Th) {
            cost += kElementCost;
            cellOpened = !tag.isSelfClosed;
        }
        if (info.kind == Kind::Li) cost += lists.empty() ? itemsOutsideLists++ : lists.back().items++;
        if (spent + cost > budget) {
            if (!mayCut) return std::nullopt;
            return plainFrom(tag.source.begin);
        }
        spent += cost;
        if (isFreeFrame) --freeFrame;
        if (tag.word == QLatin1String("img")) ++pictures;
        if (tag.word == QLatin1String("ul") || tag.word == QLatin1String("ol")) lists.push_back({tag.word});
        if (const OpenElements::Placement placement = elements.place(tag, info); placement.isKept) {
            elements.open(tag, info, placement);
        } else {
            elements.drop(tag, info);
        }
    }
    return rest.isEmpty() ? html : plainFrom(html.size());
}

// Room the run of text past the budget takes when Qt writes the note back: the paragraph it
// stands in, and an item more where it stands in a list.
constexpr std::int64_t kRunCost = 4 * kElementCost;

// The markup (bounded in structure) within the budget: the start tags up to the one that would
// exceed it are kept as they are; from that one on, the markup is its plain text (plainTail()) in a
// run of text that keeps line separators, inside the element open there. Markup cut there keeps
// kRunCost of the budget for the run, so that Qt's markup of the note fits the budget and reads
// back the same. `rest`, markup cut off after `html`, is such text whatever the budget.
QString withinElementBudget(const QString& html, QStringView rest, bool keepBlanks) {
    constexpr std::int64_t kBudget = std::int64_t(kMaxNoteElements) * kElementCost;
    if (rest.isEmpty()) {
        if (std::optional<QString> whole = withinBudget(html, rest, keepBlanks, kBudget, false))
            return *std::move(whole);
    }
    return *withinBudget(html, rest, keepBlanks, kBudget - kRunCost, true);
}

// Where the markup holds more start tags than any markup within the budget can (each is one
// element at least, beyond the budget itself by as many as the structure's bounds may leave out,
// and the few of the page's frame that cost nothing):
// the start of the first such tag; -1 when there is none. The markup from there on is read only
// for its text.
qsizetype farPastTheBudget(const QString& html) {
    constexpr int kStartTags = 4 * kMaxNoteElements + kMaxNotePictures;
    TagScanner scanner(html);
    Tag tag;
    int count = 0;
    while (scanner.next(tag)) {
        if (!tag.isClose && ++count > kStartTags) return tag.source.begin;
    }
    return -1;
}

}  // namespace

QString boundedNoteHtml(const QString& html) {
    // Qt's own markup keeps the blanks of its paragraphs and list items.
    const bool keepBlanks = html.contains(QStringLiteral("<meta name=\"qrichtext\" content=\"1\""));
    const qsizetype far = farPastTheBudget(html);
    if (far < 0) return withinElementBudget(withBoundedStructure(html), {}, keepBlanks);
    return withinElementBudget(withBoundedStructure(html.left(far)), QStringView(html).mid(far), keepBlanks);
}

namespace {

bool isMarkdownLineEnd(const QString& text, qsizetype at) {
    return at >= text.size() || text[at] == u'\n' || text[at] == u'\r';
}

// The end of the block quote mark or list item marker at `at` ('>', '-', '+' or '*', or up to nine
// digits and '.' or ')', a marker followed by a blank or the line's end); -1 when there is none.
qsizetype markdownMarkerEnd(const QString& text, qsizetype at) {
    if (text[at] == u'>') return at + 1;
    qsizetype end = at;
    if (text[at] == u'-' || text[at] == u'+' || text[at] == u'*') {
        end = at + 1;
    } else {
        while (end < text.size() && end - at < 9 && text[end].isDigit() && text[end].unicode() < 0x80) ++end;
        if (end == at || end >= text.size() || (text[end] != u'.' && text[end] != u')')) return -1;
        ++end;
    }
    return isMarkdownLineEnd(text, end) || text[end] == u' ' || text[end] == u'\t' ? end : -1;
}

// The Markdown with every line's leading quote marks and list markers past the bound left out.
// Each quote or list item a line stands in takes a mark, a marker or (for a list item continued)
// at least two columns of indentation before the line's last mark, so counting those bounds them.
QString withBoundedNesting(const QString& markdown) {
    QString bounded;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < markdown.size()) {
        int nesting = 0;
        int column = 0;
        int blankColumns = 0;  // of the blanks since the last mark
        while (!isMarkdownLineEnd(markdown, at)) {
            if (markdown[at] == u' ' || markdown[at] == u'\t') {
                const int width = markdown[at] == u'\t' ? 4 - column % 4 : 1;
                column += width;
                blankColumns += width;
                ++at;
                continue;
            }
            const qsizetype end = markdownMarkerEnd(markdown, at);
            if (end < 0) break;
            nesting += blankColumns / 2 + 1;
            blankColumns = 0;
            if (nesting > kMaxNoteMarkdownNesting) {
                // Leaves out this mark and the marks and blanks after it.
                qsizetype rest = at;
                for (;;) {
                    while (!isMarkdownLineEnd(markdown, rest) && (markdown[rest] == u' ' || markdown[rest] == u'\t'))
                        ++rest;
                    if (isMarkdownLineEnd(markdown, rest)) break;
                    const qsizetype next = markdownMarkerEnd(markdown, rest);
                    if (next < 0) break;
                    rest = next;
                }
                if (bounded.isEmpty()) bounded.reserve(markdown.size());
                bounded += QStringView(markdown).mid(copied, at - copied);
                copied = rest;
                at = rest;
                break;
            }
            column += int(end - at);
            at = end;
        }
        while (!isMarkdownLineEnd(markdown, at)) ++at;
        if (at < markdown.size() && markdown[at] == u'\r' && at + 1 < markdown.size() && markdown[at + 1] == u'\n')
            ++at;
        ++at;
    }
    if (copied == 0) return markdown;
    bounded += QStringView(markdown).mid(copied);
    return bounded;
}

}  // namespace

QString boundedNoteHtmlFromMarkdown(const QString& markdown) {
    const QByteArray text = withBoundedNesting(markdown).toUtf8();
    // Qt's own reading of Markdown: GitHub's tables, strikethrough, task lists and bare links, and
    // underline for '_'.
    constexpr unsigned kGitHub = MD_DIALECT_GITHUB | MD_FLAG_UNDERLINE;
    QByteArray html;
    const int failed = md_html(
        text.constData(), MD_SIZE(text.size()),
        [](const MD_CHAR* piece, MD_SIZE size, void* into) {
            static_cast<QByteArray*>(into)->append(piece, qsizetype(size));
        },
        &html, kGitHub, 0);
    if (failed != 0) return boundedNoteHtml(Qt::convertFromPlainText(markdown));
    // Task list items as Qt's markup writes them, and strikethrough as Qt reads it.
    html.replace(
        R"(<li class="task-list-item"><input type="checkbox" class="task-list-item-checkbox" disabled checked>)",
        R"(<li class="checked">)");
    html.replace(R"(<li class="task-list-item"><input type="checkbox" class="task-list-item-checkbox" disabled>)",
                 R"(<li class="unchecked">)");
    html.replace("<del>", "<s>");
    html.replace("</del>", "</s>");
    return boundedNoteHtml(QString::fromUtf8(html));
}

}  // namespace corvanta
