#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/TextWrapping.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

// One editor of each kind, watched.
struct Editors {
    Editors() {
        wrapLongRunsAnywhere(plain);
        wrapLongRunsAnywhere(rich);
    }
    // The widget application first.
    const bool started = (testing::ensureWidgetApplication(), true);
    QPlainTextEdit plain;
    QTextEdit rich;
};

// A multi-line editor, plain or rich, wraps at word boundaries while its text has no run longer than
// kLongestRunWrappedAtWords without a line break opportunity, breaks its lines anywhere while it
// holds one (set, added in another paragraph, joined by a removal), whatever is edited elsewhere,
// and wraps at word boundaries again once the run is broken up or gone.
TEST(TextWrappingViewTest, AnEditorBreaksAnywhereOnlyWhileItHoldsALongRun) {
    Editors editors;
    const QString longest = QString(kLongestRunWrappedAtWords - 1, u'x') + u' ';
    const QString prose = QStringLiteral("The weather today is fine, and tomorrow it rains. ").repeated(20);
    const int middle = kLongestRunWrappedAtWords / 2;
    struct Step {
        const char* what;
        std::function<void(QTextDocument&)> edit;
        bool anywhere;
    };
    const Step steps[] = {
        {"prose", [&](QTextDocument& text) { text.setPlainText(prose); }, false},
        {"a word and its space of the longest length wrapped at words",
         [&](QTextDocument& text) { QTextCursor(&text).insertText(longest); }, false},
        {"one more character to that word",
         [&](QTextDocument& text) { QTextCursor(&text).insertText(QStringLiteral("x")); }, true},
        {"typing in the prose after it",
         [&](QTextDocument& text) {
             QTextCursor cursor(&text);
             cursor.movePosition(QTextCursor::End);
             cursor.insertText(QStringLiteral("more words"));
         },
         true},
        {"a space in the run's middle",
         [&](QTextDocument& text) {
             QTextCursor cursor(&text);
             cursor.setPosition(middle);
             cursor.insertText(QStringLiteral(" "));
         },
         false},
        {"that space taken away",
         [&](QTextDocument& text) {
             QTextCursor cursor(&text);
             cursor.setPosition(middle);
             cursor.setPosition(middle + 1, QTextCursor::KeepAnchor);
             cursor.removeSelectedText();
         },
         true},
        {"a paragraph break before the run", [&](QTextDocument& text) { QTextCursor(&text).insertBlock(); }, true},
        {"the run's paragraph gone",
         [&](QTextDocument& text) {
             QTextCursor cursor(text.findBlockByNumber(1));
             cursor.select(QTextCursor::BlockUnderCursor);
             cursor.removeSelectedText();
         },
         false},
        {"a megabyte of one word", [&](QTextDocument& text) { text.setPlainText(QString(1 << 20, u'x')); }, true},
        {"prose again", [&](QTextDocument& text) { text.setPlainText(prose); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit(*editors.plain.document());
        step.edit(*editors.rich.document());
        const QTextOption::WrapMode expected =
            step.anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
        EXPECT_EQ(editors.plain.wordWrapMode(), expected) << editors.plain.toPlainText().size();
        EXPECT_EQ(editors.rich.wordWrapMode(), expected);
    }
}

// The multi-line fields a way below gives its text to, each watched, 400 px wide.
struct Fields {
    enum Kind { plain, rich, labeled };

    Fields() {
        wrapLongRunsAnywhere(plainEditor);
        wrapLongRunsAnywhere(richEditor);
        for (QWidget* window : {static_cast<QWidget*>(&plainEditor), static_cast<QWidget*>(&richEditor),
                                static_cast<QWidget*>(&labeledField)}) {
            window->setAttribute(Qt::WA_DontShowOnScreen);
            window->resize(400, 200);
        }
    }

    QWidget& window(Kind kind) {
        if (kind == plain) return plainEditor;
        if (kind == rich) return richEditor;
        return labeledField;
    }
    QAbstractScrollArea& editor(Kind kind) {
        if (kind == labeled) return *labeledField.editor();
        return static_cast<QAbstractScrollArea&>(window(kind));
    }
    QTextDocument& document(Kind kind) {
        return kind == rich ? *richEditor.document() : *static_cast<QPlainTextEdit&>(editor(kind)).document();
    }

    // The widget application first.
    const bool started = (testing::ensureWidgetApplication(), true);
    QPlainTextEdit plainEditor;
    QTextEdit richEditor;
    LabeledMultilineField labeledField{QStringLiteral("Prompt"), QString(), QString(), 96, 160};
    // Whether the plain editor was given a document of the test's.
    bool documentGiven = false;
};

// A way the program or an assistive tool gives a field its whole text.
struct Way {
    const char* name;
    Fields::Kind field;
    std::function<void(Fields&, const QString&)> give;
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

// As a paste at the caret of an emptied editor inserts it.
template <class Editor>
void pasteInto(Editor& editor, const QString& text) {
    editor.clear();
    editor.insertPlainText(text);
}

// As AT-SPI's SetTextContents does through the field's accessible.
void setAsAnAssistiveToolDoes(QWidget& editor, const QString& text) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&editor);
    accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(), text);
}

// A document of the editor's holding the text, for setDocument.
QTextDocument* documentHolding(QWidget& editor, const QString& text, bool plain) {
    auto* document = new QTextDocument(&editor);
    if (plain) document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setPlainText(text);
    return document;
}

const Way kWays[] = {
    {"PastedIntoAPlainEditor", Fields::plain,
     [](Fields& fields, const QString& text) { pasteInto(fields.plainEditor, text); }},
    {"PlainEditorsSetPlainText", Fields::plain,
     [](Fields& fields, const QString& text) { fields.plainEditor.setPlainText(text); }},
    {"PlainDocumentsSetPlainText", Fields::plain,
     [](Fields& fields, const QString& text) { fields.plainEditor.document()->setPlainText(text); }},
    {"PlainEditorsSetDocument", Fields::plain,
     [](Fields& fields, const QString& text) {
         fields.plainEditor.setDocument(documentHolding(fields.plainEditor, text, true));
     }},
    {"PlainEditorsSetPlainTextOnceGivenADocument", Fields::plain,
     [](Fields& fields, const QString& text) {
         if (!std::exchange(fields.documentGiven, true))
             fields.plainEditor.setDocument(documentHolding(fields.plainEditor, QString(), true));
         fields.plainEditor.setPlainText(text);
     }},
    {"SetInAPlainEditorByAnAssistiveTool", Fields::plain,
     [](Fields& fields, const QString& text) { setAsAnAssistiveToolDoes(fields.plainEditor, text); }},
    {"LabeledFieldsSetText", Fields::labeled,
     [](Fields& fields, const QString& text) { fields.labeledField.setText(text); }},
    {"SetInALabeledFieldByAnAssistiveTool", Fields::labeled,
     [](Fields& fields, const QString& text) { setAsAnAssistiveToolDoes(*fields.labeledField.editor(), text); }},
    {"PastedIntoARichEditor", Fields::rich,
     [](Fields& fields, const QString& text) { pasteInto(fields.richEditor, text); }},
    {"RichEditorsSetPlainText", Fields::rich,
     [](Fields& fields, const QString& text) { fields.richEditor.setPlainText(text); }},
    {"RichEditorsSetText", Fields::rich, [](Fields& fields, const QString& text) { fields.richEditor.setText(text); }},
    {"RichEditorsSetHtml", Fields::rich,
     [](Fields& fields, const QString& text) { fields.richEditor.setHtml(QStringLiteral("<p>%1</p>").arg(text)); }},
    {"RichDocumentsSetHtml", Fields::rich,
     [](Fields& fields, const QString& text) {
         fields.richEditor.document()->setHtml(QStringLiteral("<p>%1</p>").arg(text));
     }},
    {"RichEditorsSetDocument", Fields::rich,
     [](Fields& fields, const QString& text) {
         fields.richEditor.setDocument(documentHolding(fields.richEditor, text, false));
     }},
    {"SetInARichEditorByAnAssistiveTool", Fields::rich,
     [](Fields& fields, const QString& text) { setAsAnAssistiveToolDoes(fields.richEditor, text); }},
};

class TextWrappingWaysViewTest : public ::testing::TestWithParam<Way> {};

// A megabyte of one word, given to a field shown or not yet shown, shows on many lines of the
// field's width: the field laid it out in the mode that fits it, whichever way it was given. Prose
// given the same way before and after it keeps its lines ending between words.
TEST_P(TextWrappingWaysViewTest, ALongRunShowsOnLinesOfTheEditorsWidthAndProseWrapsBetweenWords) {
    const Way& way = GetParam();
    const QString prose = QStringLiteral("The weather today is fine, and tomorrow it rains. ").repeated(20);
    const QString word(1 << 20, u'x');
    for (const bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst ? "shown" : "not yet shown");
        Fields fields;
        QAbstractScrollArea& editor = fields.editor(way.field);
        const auto expectProseWrapsBetweenWords = [&] {
            QTextLayout* lines = fields.document(way.field).firstBlock().layout();
            ASSERT_GT(lines->lineCount(), 3);
            const QString text = fields.document(way.field).firstBlock().text();
            for (int line = 0; line + 1 < lines->lineCount(); ++line) {
                const QTextLine at = lines->lineAt(line);
                EXPECT_EQ(text.at(at.textStart() + at.textLength() - 1), u' ') << "line " << line;
            }
        };
        if (shownFirst) {
            fields.window(way.field).show();
            way.give(fields, prose);
            QApplication::processEvents();
            expectProseWrapsBetweenWords();
        }

        way.give(fields, word);
        fields.window(way.field).show();
        QApplication::processEvents();
        QTextLayout* lines = fields.document(way.field).firstBlock().layout();
        EXPECT_GT(lines->lineCount(), 1000);
        for (int line = 0; line < lines->lineCount(); line += 97)
            EXPECT_LE(lines->lineAt(line).naturalTextWidth(), editor.viewport()->width()) << "line " << line;

        way.give(fields, prose);
        QApplication::processEvents();
        expectProseWrapsBetweenWords();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, TextWrappingWaysViewTest, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvanta
