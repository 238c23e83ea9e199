#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

#include <functional>
#include <string>
#include <utility>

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

// A megabyte of one word, set as the editor's whole text or inserted at its caret as a paste is,
// shows on many lines of the editor's width, laid out in the mode that fits it; prose in an editor
// without a long run keeps its lines ending between words.
TEST(TextWrappingViewTest, ALongRunShowsOnLinesOfTheEditorsWidthAndProseWrapsBetweenWords) {
    const QString prose = QStringLiteral("The weather today is fine, and tomorrow it rains. ").repeated(20);
    const QString word(1 << 20, u'x');
    const std::pair<const char*, std::function<void(QPlainTextEdit&)>> ways[] = {
        {"set as the whole text", [&](QPlainTextEdit& editor) { editor.setPlainText(word); }},
        {"inserted at the caret",
         [&](QPlainTextEdit& editor) {
             editor.clear();
             QApplication::processEvents();
             editor.insertPlainText(word);
         }},
    };
    for (const auto& [way, put] : ways) {
        SCOPED_TRACE(way);
        Editors editors;
        QPlainTextEdit& editor = editors.plain;
        editor.setAttribute(Qt::WA_DontShowOnScreen);
        editor.resize(400, 200);
        editor.show();
        editor.setPlainText(prose);
        QApplication::processEvents();
        QTextLayout* shown = editor.document()->firstBlock().layout();
        ASSERT_GT(shown->lineCount(), 3);
        const QString text = editor.document()->firstBlock().text();
        for (int line = 0; line + 1 < shown->lineCount(); ++line) {
            const QTextLine at = shown->lineAt(line);
            EXPECT_EQ(text.at(at.textStart() + at.textLength() - 1), u' ') << "line " << line;
        }

        put(editor);
        QApplication::processEvents();
        QTextLayout* lines = editor.document()->firstBlock().layout();
        EXPECT_GT(lines->lineCount(), 1000);
        for (int line = 0; line < lines->lineCount(); line += 97)
            EXPECT_LE(lines->lineAt(line).naturalTextWidth(), editor.viewport()->width()) << "line " << line;
    }
}

}  // namespace
}  // namespace corvanta
