#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Json.h"
#include "Notch/NoteHtmlBounds.h"
#include "Notch/NoteRichText.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

// The shape of a document as Qt built it: how deep its tables and lists go and how large they are.
struct Shape {
    int tableDepth = 0;
    int listDepth = 0;
    int largestTable = 0;  // rows times columns
    int longestList = 0;
};

void measureFrames(QTextFrame* frame, int depth, Shape& shape) {
    for (QTextFrame* child : frame->childFrames()) {
        int inner = depth;
        if (const auto* table = qobject_cast<QTextTable*>(child)) {
            inner = depth + 1;
            shape.tableDepth = std::max(shape.tableDepth, inner);
            shape.largestTable = std::max(shape.largestTable, table->rows() * table->columns());
        }
        measureFrames(child, inner, shape);
    }
}

Shape shapeOf(const QString& html) {
    NoteTextDocument document;
    NoteDocument note;
    note.html = html;
    document.setNoteDocument(note);
    Shape shape;
    measureFrames(document.rootFrame(), 0, shape);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (const QTextList* list = block.textList()) {
            shape.listDepth = std::max(shape.listDepth, list->format().indent());
            shape.longestList = std::max(shape.longestList, list->count());
        }
    }
    return shape;
}

// The words of a text, sorted, whatever separates them.
QStringList wordsOf(QString text) {
    QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// A note's stored form holding that markup.
std::string storedNote(const QString& html) {
    OrderedJson object = OrderedJson::object();
    object["html"] = html.toStdString();
    object["images"] = OrderedJson::object();
    return std::string(kNoteRichDataMagic) + dumpCompact(object);
}

QString repeated(const QString& part, int times) { return part.repeated(times); }

class NoteHtmlBoundsTest : public ::testing::Test {
protected:
    NoteHtmlBoundsTest() { testing::ensureWidgetApplication(); }
};

TEST_F(NoteHtmlBoundsTest, MarkupWithinTheBoundsComesBackUnchanged) {
    // Qt's own form of a note with a table with spans, tables two deep and lists three deep.
    NoteTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("Before");
    QTextTable* table = cursor.insertTable(3, 3);
    table->mergeCells(0, 0, 2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText("spanned");
    QTextCursor inner = table->cellAt(2, 2).firstCursorPosition();
    inner.insertTable(2, 2)->cellAt(1, 1).firstCursorPosition().insertText("inner");
    cursor.movePosition(QTextCursor::End);
    for (int level = 1; level <= 3; ++level) {
        QTextListFormat list;
        list.setIndent(level);
        list.setStyle(level % 2 ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
        cursor.insertList(list);
        cursor.insertText(QStringLiteral("item %1").arg(level));
    }
    const QString qtForm = document.toHtml();
    const QString cases[] = {
        qtForm,
        "<table><tr><td colspan=\"100\" rowspan=\"100\">edge</td></tr></table>",
        "<ul><li>a<ul><li>b</li></ul></li></ul><ol><li>c</li></ol>",
        "<p>x &lt;table&gt; y</p><!-- <table><table><table><table><table> -->",
        "<TABLE border=1><TR><TH>h</TH></TR><TR><TD>d</TD></TR></TABLE>",
    };
    for (const QString& html : cases) EXPECT_EQ(boundedNoteHtml(html), html) << html.toStdString();

    const std::optional<NoteDocument> read = noteDocumentFromRichData(storedNote(qtForm));
    ASSERT_TRUE(read);
    EXPECT_EQ(noteDocumentFromRichData(*noteRichData(*read)), read);
}

TEST_F(NoteHtmlBoundsTest, DeepWideAndLongShapesLoadBoundedWithAllTheirText) {
    // Each shape is built around numbered words; the note must keep every one of them.
    struct Case {
        const char* name;
        std::function<QString(QStringList&)> build;
    };
    const auto word = [](QStringList& words) {
        words << QStringLiteral("w%1").arg(words.size());
        return words.back();
    };
    const Case cases[] = {
        {"tables nested 20 deep",
         [&](QStringList& w) {
             QString html;
             for (int i = 0; i < 20; ++i) html += "<table><tr><td>" + word(w) + "</td><td>";
             html += word(w);
             for (int i = 0; i < 20; ++i) html += "</td></tr><tr><td>" + word(w) + "</td></tr></table>";
             return html;
         }},
        {"3000 nested tables, never closed",
         [&](QStringList& w) {
             QString html;
             for (int i = 0; i < 3000; ++i) html += "<table><tr><td>" + word(w);
             return html;
         }},
        {"a huge colspan and rowspan",
         [&](QStringList& w) {
             return "<table><tr><td colspan=2000000000 rowspan=\"99999999\">" + word(w) + "</td><td colspan=&#57;&#57;&#57;&#57;>" +
                    word(w) + "</td></tr><tr><td>" + word(w) + "</td></tr></table>";
         }},
        {"a table of 200 by 200 cells",
         [&](QStringList& w) {
             QString html = "<table>";
             for (int r = 0; r < 200; ++r) {
                 html += "<tr>";
                 for (int c = 0; c < 200; ++c) html += "<td>" + word(w) + "</td>";
                 html += "</tr>";
             }
             return html + "</table>";
         }},
        {"5000 nested lists",
         [&](QStringList& w) {
             QString html;
             for (int i = 0; i < 5000; ++i) html += "<ul><li>" + word(w);
             for (int i = 0; i < 5000; ++i) html += "</li></ul>";
             return html;
         }},
        {"a list of 5000 items",
         [&](QStringList& w) {
             QString html = "<ol>";
             for (int i = 0; i < 5000; ++i) html += "<li>" + word(w) + "</li>";
             return html + "</ol>";
         }},
        {"20000 cells outside any table",
         [&](QStringList& w) {
             QString html;
             for (int i = 0; i < 20000; ++i) html += "<td>" + word(w);
             return html;
         }},
        {"lists nested in tables nested in lists",
         [&](QStringList& w) {
             QString html;
             for (int i = 0; i < 40; ++i) html += "<ul><li>" + word(w) + "<table><tr><td>" + word(w);
             return html;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList words;
        const QString html = c.build(words);
        const Shape shape = shapeOf(boundedNoteHtml(html));
        EXPECT_LE(shape.tableDepth, kMaxNoteTableDepth);
        EXPECT_LE(shape.listDepth, kMaxNoteListDepth);
        EXPECT_LE(shape.largestTable, kMaxNoteTableCells);
        EXPECT_LE(shape.longestList, kMaxNoteListItems);
        const std::optional<NoteDocument> read = noteDocumentFromRichData(storedNote(html));
        ASSERT_TRUE(read);
        EXPECT_EQ(wordsOf(read->plainText), wordsOf(words.join(u' ')));
    }
}

TEST_F(NoteHtmlBoundsTest, TagsAreFoundAsTheDocumentReadsThem) {
    // Qt reads a tag name after blanks, in quotes or with character references, ends a quoted
    // attribute only at its quote, and skips comments; a closing tag with a blank after "</" is
    // no closing tag. Each way of writing a table, nested ten deep, is bounded all the same.
    struct Case {
        const char* open;
        const char* close;
    };
    const Case cases[] = {
        {"< table><tr><td>", "</td></tr></table>"},
        {"<t&#97;ble><tr><td>", "</td></tr></table>"},
        {"<\"TABLE\"><tr><td>", "</td></tr></table>"},
        {"<table title=\"a>b\"><tr><td>", "</td></tr></table>"},
        {"<table><tr><td><!-- > </table> -->", "</td></tr></table>"},
        {"<table><tr><td></ table>", "</td></tr></table>"},
        {"<table><tr><td>", "</td></tr></t&#97;ble>"},
        {"<ul><li><!-- > </ul> -->", "</li></ul>"},
        {"<table><tr><td>x<tr><td>", "</td></tr></table>"},  // a row finds the nearest table
        {"<zz><td>y</td></tr>", ""},  // a cell in another element outside a cell: a table of its own

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        const QString html = "<table><tr><td>a</td></tr>" + repeated(c.open, 10) + "x" + repeated(c.close, 10) + "</table>";
        const Shape shape = shapeOf(boundedNoteHtml(html));
        EXPECT_LE(shape.tableDepth, kMaxNoteTableDepth);
        EXPECT_LE(shape.listDepth, kMaxNoteListDepth);
        EXPECT_GT(shape.tableDepth + shape.listDepth, 0) << "the outer levels are kept";
    }
    // A span Qt reads through a character reference or before "/>" is clamped as well.
    for (const QString cell : {"<td colspan=\"&#57;&#57;&#57;&#57;\">", "<td colspan=9999/>", "<td title='a>b' colspan=9999>"}) {
        SCOPED_TRACE(cell.toStdString());
        const QString html = "<table><tr>" + cell + "x</td><td>y</td></tr></table>";
        EXPECT_LE(shapeOf(boundedNoteHtml(html)).largestTable, kMaxNoteCellSpan + 1);
    }
}

}  // namespace
}  // namespace corvanta
