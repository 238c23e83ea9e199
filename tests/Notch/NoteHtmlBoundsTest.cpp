#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QRegularExpression>
#include <QTextDocumentFragment>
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

// A shape of markup built around numbered words ("w0", "w1", …), which must all be kept.
struct WordShape {
    const char* name;
    std::function<QString(QStringList&)> build;
};

// Appends the next numbered word to the list and returns it.
QString nextWord(QStringList& words) {
    words << QStringLiteral("w%1").arg(words.size());
    return words.back();
}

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
    using Case = WordShape;
    const auto word = nextWord;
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
        // Tables after the outer table's row, outside its cells (in another element or not): each
        // goes into the last cell of the one before.
        {"<table><tr><td>y</td></tr></table>", ""},
        {"<zz><table><tr><td>y</td><td>z</td></tr></table>", ""},
        // A cell with no row open makes a table of its own, which "</table>" then closes instead.
        {"<td>y</td></table><table><tr><td>z</td></tr>", ""},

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

// How far the deepest text of a document stands in from the left: every block quote Qt opens
// around it moves it in by the same margin.
qreal deepestIndent(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    qreal indent = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) indent = std::max(indent, block.blockFormat().leftMargin());
    return indent;
}

// How many start tags of that name the markup holds.
qsizetype startTags(const QString& html, const QString& name) { return html.count("<" + name + ">") + html.count("<" + name + " "); }

TEST_F(NoteHtmlBoundsTest, ElementsNestedTensOfThousandsDeepKeepTheirWordsWithinTheDepthBound) {
    // Words at every level; past the bound the elements go and their words stay, and what is kept
    // is markup within the bounds (it comes back unchanged when bounded again).
    struct Case {
        const char* name;
        QString open;     // %1: the level's word
        QString close;
        QString counted;  // the element whose start tags are counted
        int kept;         // how many of them Qt opens
    };
    constexpr int kDepth = 20000;
    const Case cases[] = {
        {"divs", "<div>%1 ", "</div>", "div", kMaxNoteElementDepth},
        {"spans with a style, never closed", "<span style=\"color:#123456\">%1 ", "", "span style=\"color:#123456\"", kMaxNoteElementDepth},
        {"inline elements", "<b><i><u><s><font color=red><em><strong><a href=\"#x\">%1 ", "</a></strong></em></font></s></u></i></b>", "em",
         kMaxNoteElementDepth / 8},
        {"quotes, divisions and paragraphs", "<blockquote><div><p>%1 ", "", "blockquote", (kMaxNoteElementDepth - 1) / 3 + 1},
        {"list items with a paragraph, without a list", "<li><p>%1 ", "", "li", kMaxNoteElementDepth / 2},
        {"elements Qt does not know", "<x-box>%1 ", "</x-box>", "x-box", kMaxNoteElementDepth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList words;
        QString html;
        for (int level = 0; level < kDepth; ++level) {
            words << QStringLiteral("w%1").arg(level);
            html += c.open.arg(words.back());
        }
        html += repeated(c.close, kDepth);
        const QString bounded = boundedNoteHtml(html);
        EXPECT_EQ(startTags(bounded, c.counted), c.kept);
        EXPECT_EQ(boundedNoteHtml(bounded), bounded);
        const std::optional<NoteDocument> read = noteDocumentFromRichData(storedNote(html));
        ASSERT_TRUE(read);
        EXPECT_EQ(wordsOf(read->plainText), wordsOf(words.join(u' ')));
        if (c.counted == u"blockquote") {
            EXPECT_EQ(deepestIndent(bounded), c.kept * deepestIndent("<blockquote>x"));
        }
    }
    // A block element left out still parts the words on either side of it.
    const QString blocks = repeated("<div>", kMaxNoteElementDepth) + "<div>a</div><div>b</div>";
    EXPECT_EQ(QTextDocumentFragment::fromHtml(boundedNoteHtml(blocks)).toPlainText().split(u'\n', Qt::SkipEmptyParts), QStringList({"a", "b"}));
}

TEST_F(NoteHtmlBoundsTest, ElementsQtClosesByItselfAreCountedClosed) {
    // Long runs of elements Qt closes by itself (or by an end tag of an element around them) stay
    // shallow in Qt's reading and come back unchanged.
    const QString cases[] = {
        // Each run is far longer than the depth bound, and within the note's element budget.
        repeated("<p>a line", 4000),                                  // a paragraph closes the one before it
        repeated("<p><b>bold<i>and italic", 1500),                    // ... with the inline elements inside it
        repeated("<li>an item", 500),                                 // an item closes the one before it
        "<ul>" + repeated("<li><span>in a span</span>", 300) + "</ul>",
        repeated("<div><span><b>x</div>", 1500),                      // an end tag closes what is open inside its element
        "<table>" + repeated("<tr><td>a<td>b<th>c", 600) + "</table>",  // cells close cells, rows close rows
        "<table><tbody>" + repeated("<tr><td><b>a</td></tr>", 1000) + "</tbody></table>",
        "<dl>" + repeated("<dt>term<dd>definition<dt><b>term", 1000) + "</dl>",  // a term goes back to its list
        repeated("<b>x</b></nothing></b>", 4000),                     // end tags of nothing open close nothing
        repeated("<i>a<br>b<img src=\"none\">c<hr>d<x/></i>", 800),     // elements that hold nothing
    };
    for (const QString& html : cases) EXPECT_EQ(boundedNoteHtml(html), html) << html.left(80).toStdString();
}

TEST_F(NoteHtmlBoundsTest, WhereAStyleMayMakeABlockThePlacesQtMightChooseAreAllBounded) {
    // Whether <p> closes the paragraph it stands in depends on which elements in between are
    // blocks, which a style can change, in the element or in a style sheet: the depth is then
    // followed as if <p> closed nothing, and stays bounded either way.
    const QString cases[] = {
        repeated("<p><span style=\"display:block\">w ", 20000),
        repeated("<p><span style=\"DIS\\PLAY:&#98;lock\">w ", 20000),
        "<style>span { display: block }</style>" + repeated("<p><span>w ", 20000),
    };
    for (const QString& html : cases) {
        const QString bounded = boundedNoteHtml(html);
        EXPECT_EQ(boundedNoteHtml(bounded), bounded);
        EXPECT_LE(startTags(bounded, "p") + startTags(bounded, "span"), kMaxNoteElementDepth + 1);
        const std::optional<NoteDocument> read = noteDocumentFromRichData(storedNote(html));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->plainText.count(u'w'), 20000);
    }
    // Qt's own style sheet names no display: its notes are followed as Qt reads them.
    NoteTextDocument document;
    QTextCursor(&document).insertText("note");
    const QString paragraphs = document.toHtml().replace("</body>", repeated("<p><b>x", 1500) + "</body>");
    EXPECT_EQ(boundedNoteHtml(paragraphs), paragraphs);
}

TEST_F(NoteHtmlBoundsTest, MarkdownReadsAsQtReadsItAndDeepNestingIsBounded) {
    // Ordinary Markdown gives the text and marks Qt's own Markdown reader gives.
    const QString markdown =
        "# Title\n\nSome *emphasis*, **strong**, ~~struck~~ and `code`.\n\n"
        "> a quote\n> > within a quote\n\n- one\n  - two\n    - three\n\n1. first\n2. second\n\n"
        "- [x] done\n- [ ] to do\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\nfenced code\n```\n\n<b>raw</b> markup\n";
    QTextDocument qt;
    qt.setMarkdown(markdown);
    QTextDocument ours;
    ours.setHtml(boundedNoteHtmlFromMarkdown(markdown));
    EXPECT_EQ(wordsOf(ours.toPlainText()), wordsOf(qt.toPlainText()));
    const auto markerOf = [](const QTextDocument& document, const QString& text) {
        return document.find(text).block().blockFormat().marker();
    };
    EXPECT_EQ(markerOf(ours, "done"), QTextBlockFormat::MarkerType::Checked);
    EXPECT_EQ(markerOf(ours, "to do"), QTextBlockFormat::MarkerType::Unchecked);
    EXPECT_TRUE(ours.find("struck").charFormat().fontStrikeOut());
    EXPECT_EQ(ours.find("raw").charFormat().fontWeight(), QFont::Bold);
    EXPECT_GT(deepestIndent(boundedNoteHtmlFromMarkdown("> > x")), deepestIndent(boundedNoteHtmlFromMarkdown("> x")));

    // Quotes and lists nested tens of thousands deep on one line, or a line deeper each time:
    // the words stay, the nesting is bounded.
    using Case = WordShape;
    const auto word = nextWord;
    const Case cases[] = {
        {"quote marks", [&](QStringList& w) { return repeated("> ", 50000) + word(w); }},
        {"quote marks without blanks", [&](QStringList& w) { return repeated(">", 50000) + word(w); }},
        {"list markers", [&](QStringList& w) { return repeated("- ", 50000) + word(w) + "\n" + repeated("\n", 20000) + word(w); }},
        {"numbered list markers in quotes", [&](QStringList& w) { return repeated("1. > ", 20000) + word(w); }},
        {"a line deeper each time",
         [&](QStringList& w) {
             QString text;
             for (int i = 0; i < 400; ++i) text += repeated("  ", i) + "- " + word(w) + "\n";
             return text;
         }},
        {"raw markup nested deep", [&](QStringList& w) { return repeated("<div>", 20000) + word(w) + repeated("</div>", 20000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList words;
        const QString html = boundedNoteHtmlFromMarkdown(c.build(words));
        EXPECT_EQ(boundedNoteHtml(html), html);
        EXPECT_LE(startTags(html, "blockquote"), kMaxNoteMarkdownNesting);
        QTextDocument document;
        document.setHtml(html);
        EXPECT_EQ(wordsOf(document.toPlainText()), wordsOf(words.join(u' ')));
        EXPECT_LE(shapeOf(html).listDepth, kMaxNoteListDepth);
    }
}

// The lines of a document's text that hold anything.
QStringList linesOf(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

// How many start tags the markup holds.
qsizetype startTagsOf(const QString& html) {
    static const QRegularExpression kStartTag(QStringLiteral("<[A-Za-z]"));
    return html.count(kStartTag);
}

TEST_F(NoteHtmlBoundsTest, ANoteHoldsNoMoreElementsThanItsBudgetAndKeepsEveryWordPastIt) {
    // Each shape repeats a part around a numbered word, `within` times and `past` times. Within the
    // budget the markup comes back unchanged. Past it every word is kept (on a line of its own where
    // the shape gives it one, also when the note is stored and read back), the markup holds no more
    // start tags than the budget allows, and bounding it again changes nothing. Stored and read back
    // twice, it reads the same the second time as the first.
    struct Case {
        const char* name;
        QString part;  // each "%w" a word of its own
        QString before, after;
        int within, past;
        bool isMarkdown = false;
        bool wordsOnLines = true;
    };
    constexpr int kBudget = kMaxNoteElements;
    const Case cases[] = {
        {"paragraphs", "<p>%w</p>", "", "", kBudget, kBudget + 1},
        {"emphasised words", "<i>%w</i> ", "", "", kBudget, kBudget + 1, false, false},
        {"quotes", "<blockquote>%w</blockquote>", "", "", kBudget, kBudget + 1},
        {"one-item lists", "<ul><li>%w</li></ul>", "", "", kBudget / 2, kBudget / 2 + 1},
        // A table costs its frame, its row and each cell with the block it holds.
        {"small tables", "<table><tr><td>%w</td><td>%w</td></tr></table>", "", "", kBudget / (6 + kNoteTableCost),
         kBudget / (6 + kNoteTableCost) + 1},
        // Qt writes a paragraph in every cell: a note of tables past the budget reads back the same.
        {"small tables far past the budget, cells holding a paragraph", "<table><tr><td><p>%w</p></td><td>%w</td></tr></table>",
         "", "", kBudget / (6 + kNoteTableCost), 2000},
        // Qt takes time in a list's length at every item: a list within the bound of its items
        // still runs past the budget.
        {"one list of many items", "<li>%w</li>", "<ul>", "</ul>", kMaxNoteListItems / 2, kMaxNoteListItems},
        {"list items with a paragraph, without a list", "<li><p>%w", "", "", kMaxNoteElementDepth / 2 - 1, 8000},
        {"line breaks", "%w<br>", "", "", kBudget, kBudget + 1},
        {"short Markdown lines each opening nested lists and quotes", "> - 1. > - 1. > - 1. > - 1. %w\n", "", "", 40, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto build = [&](int times, QStringList& words) {
            QString text = c.before;
            const QStringList pieces = c.part.split("%w");
            for (int i = 0; i < times; ++i) {
                text += pieces.front();
                for (qsizetype p = 1; p < pieces.size(); ++p) text += nextWord(words) + pieces[p];
            }
            return text + c.after;
        };
        const auto bounded = [&](const QString& text) { return c.isMarkdown ? boundedNoteHtmlFromMarkdown(text) : boundedNoteHtml(text); };

        QStringList words;
        const QString within = bounded(build(c.within, words));
        EXPECT_EQ(boundedNoteHtml(within), within);
        EXPECT_FALSE(within.contains("white-space:pre-wrap")) << "kept whole";
        if (!c.isMarkdown) {
            QStringList again;
            EXPECT_EQ(within, build(c.within, again));
        }

        words.clear();
        const QString past = bounded(build(c.past, words));
        EXPECT_EQ(boundedNoteHtml(past), past);
        EXPECT_LE(startTagsOf(past), qsizetype(kBudget) + 1);
        const std::optional<NoteDocument> read = noteDocumentFromRichData(storedNote(past));
        ASSERT_TRUE(read);
        EXPECT_EQ(wordsOf(read->plainText), wordsOf(words.join(u' ')));
        if (c.wordsOnLines) {
            QStringList lines = linesOf(read->plainText);
            for (QString& line : lines) line = line.simplified();
            lines.removeAll(QString());
            EXPECT_EQ(lines, words);
        }
        const std::optional<NoteDocument> again = noteDocumentFromRichData(*noteRichData(*read));
        ASSERT_TRUE(again);
        EXPECT_EQ(linesOf(again->plainText), linesOf(read->plainText));
        const std::optional<NoteDocument> third = noteDocumentFromRichData(*noteRichData(*again));
        ASSERT_TRUE(third);
        EXPECT_EQ(third->plainText, again->plainText);
    }

    // Pictures past the budget stay with the text; past their own bound they are left out.
    const QString picture = "<img src=\"note-image-1.png\">";
    const QString pictures = boundedNoteHtml(repeated("<p>x</p>", kBudget) + repeated("<p>y " + picture, kMaxNotePictures + 1));
    EXPECT_EQ(pictures.count(picture), kMaxNotePictures);
    EXPECT_EQ(boundedNoteHtml(pictures), pictures);
}

}  // namespace
}  // namespace corvanta
