#include "Notch/NoteHtmlBounds.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace corvanta {

namespace {

// The tags that shape tables and lists; every other tag is copied as it is.
enum class Name : std::uint8_t { Other, Table, TablePart, Row, Cell, Ul, Ol, Item };

Name nameOf(const QString& word) {
    if (word == u"table") return Name::Table;
    if (word == u"tr") return Name::Row;
    if (word == u"td" || word == u"th") return Name::Cell;
    if (word == u"thead" || word == u"tbody" || word == u"tfoot" || word == u"caption" || word == u"colgroup" || word == u"col") {
        return Name::TablePart;
    }
    if (word == u"ul") return Name::Ul;
    if (word == u"ol") return Name::Ol;
    if (word == u"li") return Name::Item;
    return Name::Other;
}

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

struct Tag {
    Span source;  // from '<' to just past '>'
    Name name = Name::Other;
    bool isClose = false;
    bool isSelfClosed = false;
    bool isHeader = false;  // th
    bool isVoid = false;    // an element that never holds anything (br, img, ...)
    // Cells only: the spans as the document reads them, and the source of every other attribute.
    int colSpan = 1;
    int rowSpan = 1;
    std::vector<Span> otherAttributes;
};

// Finds the tags as QTextDocument's markup reader does: every '<' opens a tag, names and
// attribute values are words (quoted or not, character references resolved), a tag ends at the
// next '>' after its attributes, "<!--" opens a comment up to "-->" and "<!" any other declaration
// up to '>'. Reading the tags the same way is what keeps the bounds true of the document.
class TagScanner {
public:
    explicit TagScanner(const QString& text) : text_(text) {}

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
            if (readTag(tag)) {
                tag.source.end = pos_;
                return true;
            }
        }
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    bool at(char16_t c, qsizetype ahead = 0) const {
        return pos_ + ahead < text_.size() && text_[pos_ + ahead] == c;
    }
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
            tag.name = nameOf(word().toLower().trimmed());
            skipPast(u'>');
            return true;
        }
        const QString name = word().toLower();
        tag.name = nameOf(name);
        tag.isHeader = name == u"th";
        static const QStringList kVoid = {"br", "img", "hr", "meta", "link", "input", "area", "base", "wbr", "source", "embed", "param", "track"};
        tag.isVoid = kVoid.contains(name);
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
            if (value.isEmpty() || tag.name != Name::Cell) continue;
            if (key == u"colspan" || key == u"rowspan") {
                bool ok = false;
                const int number = value.toInt(&ok);
                if (ok) (key == u"colspan" ? tag.colSpan : tag.rowSpan) = number;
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

    // A character reference after its '&': a numeric one ends with ';' within nine characters.
    // Named references stand for no letter or digit, so they are kept as written: no tag name or
    // number they could be part of is one this reader looks for.
    QString reference() {
        const qsizetype start = pos_;
        qsizetype end = start;
        while (end < text_.size() && end - start <= 8 && text_[end] != u';') {
            if (text_[end].isSpace()) return QStringLiteral("&");
            ++end;
        }
        if (end >= text_.size() || end - start > 8 || end - start < 2 || text_[start] != u'#') return QStringLiteral("&");
        QStringView digits = QStringView(text_).mid(start + 1, end - start - 1);
        int base = 10;
        if (digits.front().toLower() == u'x') {
            digits = digits.mid(1);
            base = 16;
        }
        bool ok = false;
        const uint code = digits.toUInt(&ok, base);
        if (!ok) return QStringLiteral("&");
        pos_ = end + 1;
        const char32_t point = code;
        return QString::fromUcs4(&point, 1);
    }

    const QString& text_;
    qsizetype pos_ = 0;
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
    };

    // The nearest open table, or list; nullptr when there is none.
    const Open* nearestTable() const { return tables_.empty() ? nullptr : &entries_[tables_.back()]; }
    const Open* nearestList() const { return lists_.empty() ? nullptr : &entries_[lists_.back()]; }
    Open* nearestTable() { return tables_.empty() ? nullptr : &entries_[tables_.back()]; }
    int keptTables() const { return keptTables_; }
    int keptLists() const { return keptLists_; }

    void push(const Open& open) {
        (open.name == Name::Table ? tables_ : lists_).push_back(entries_.size());
        if (open.isKept) ++(open.name == Name::Table ? keptTables_ : keptLists_);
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
            if (last.isKept) --(last.name == Name::Table ? keptTables_ : keptLists_);
            --openOf(last.name);
            if (last.name == name) return last;
        }
    }

private:
    int& openOf(Name name) { return name == Name::Table ? openTables_ : name == Name::Ul ? openUl_ : openOl_; }

    std::vector<Open> entries_;
    std::vector<std::size_t> tables_, lists_;  // indices into entries_
    int keptTables_ = 0, keptLists_ = 0;
    int openTables_ = 0, openUl_ = 0, openOl_ = 0;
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
    written += QStringLiteral(" colspan=\"%1\" rowspan=\"%2\"").arg(boundedSpan(tag.colSpan)).arg(boundedSpan(tag.rowSpan));
    written += tag.isSelfClosed ? QStringLiteral(" />") : QStringLiteral(">");
    return written;
}

}  // namespace

QString boundedNoteHtml(const QString& html) {
    const std::vector<bool> tooLarge = tooLargeContainers(html);
    QString bounded;
    bool changed = false;
    qsizetype copied = 0;  // the markup before this is in `bounded`
    const auto replace = [&](const Tag& tag, const QString& with) {
        if (!changed) bounded.reserve(html.size());
        changed = true;
        bounded += QStringView(html).mid(copied, tag.source.begin - copied);
        bounded += with;
        copied = tag.source.end;
    };

    OpenStack open;
    std::size_t ordinal = 0;
    TagScanner scanner(html);
    Tag tag;
    while (scanner.next(tag)) {
        bool kept = true;
        if (isContainer(tag.name)) {
            if (tag.isClose) {
                const auto closed = open.close(tag.name);
                kept = !closed || closed->isKept;
            } else {
                const int depth = tag.name == Name::Table ? open.keptTables() : open.keptLists();
                const int bound = tag.name == Name::Table ? kMaxNoteTableDepth : kMaxNoteListDepth;
                kept = !tooLarge[ordinal] && depth < bound;
                open.push({tag.name, ordinal++, kept});
            }
            if (!kept) replace(tag, {});
            continue;
        }
        if (tag.name == Name::Other) {
            // Other elements open outside a cell of a kept table: a row or cell inside one would
            // make a table of its own.
            if (OpenStack::Open* table = open.nearestTable(); table && !table->isInCell && !tag.isVoid && !tag.isSelfClosed) {
                table->outsideCells = std::max(0, table->outsideCells + (tag.isClose ? -1 : 1));
            }
            continue;
        }
        // A row or cell outside any table, or inside another element outside a table's cells,
        // would make a table of its own (as large as the run of them, and nested in the table it
        // stands in): it is laid out as text like the rows and cells of a table that is not kept.
        OpenStack::Open* table = open.nearestTable();
        if (table != nullptr && (tag.name == Name::Row || tag.name == Name::Cell || tag.name == Name::TablePart)) {
            if (table->isKept && !table->isInCell && table->outsideCells > 0) {
                replace(tag, tag.isClose ? QString() : tag.name == Name::Row ? QStringLiteral("<br>") : tag.name == Name::Cell ? QStringLiteral(" ") : QString());
                continue;
            }
            if (tag.name == Name::Cell) table->isInCell = !tag.isClose;
            if (tag.name == Name::Row) table->isInCell = false;
        }
        const OpenStack::Open* container = tag.name == Name::Item ? open.nearestList() : table;
        if (container == nullptr ? tag.name != Name::Item : !container->isKept) {
            // The structure goes; rows and items start a line, cells stand apart.
            QString with;
            if (!tag.isClose) {
                if (tag.name == Name::Row || tag.name == Name::Item) with = QStringLiteral("<br>");
                if (tag.name == Name::Cell) with = QStringLiteral(" ");
            }
            replace(tag, with);
        } else if (tag.name == Name::Cell && !tag.isClose && (boundedSpan(tag.colSpan) != tag.colSpan || boundedSpan(tag.rowSpan) != tag.rowSpan)) {
            replace(tag, boundedCellTag(html, tag));
        }
    }
    if (!changed) return html;
    bounded += QStringView(html).mid(copied);
    return bounded;
}

}  // namespace corvanta
