#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <ostream>
#include <vector>

#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettledLayouts.h"
#include "Kit/Views/TextWrapping.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

// What an editor shows and where, as assistive tools read it: its place on the screen, its viewport
// and scroll bar, where each of its lines starts and where each character lies.
struct Shown {
    QPoint place;
    QSize viewport;
    bool scrollBar = false;
    std::vector<int> lineStarts;
    std::vector<QRect> characters;

    friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "at " << shown.place.x() << "," << shown.place.y() << ", viewport " << shown.viewport.width() << "x"
         << shown.viewport.height() << (shown.scrollBar ? " with" : " without") << " a scroll bar, lines from";
    for (const int start : shown.lineStarts) *out << " " << start;
    *out << ", characters' tops";
    for (const QRect& character : shown.characters) *out << " " << character.top();
}

Shown shownBy(QAbstractScrollArea& editor, const QTextDocument& document) {
    Shown shown{editor.mapToGlobal(QPoint()), editor.viewport()->size(), editor.verticalScrollBar()->isVisible(), {}, {}};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (int line = 0; line < block.layout()->lineCount(); ++line)
            shown.lineStarts.push_back(block.position() + block.layout()->lineAt(line).textStart());
    }
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&editor)->textInterface();
    for (int offset = 0; offset < text->characterCount(); ++offset) shown.characters.push_back(text->characterRect(offset));
    return shown;
}

// A dashboard page, scrolled to its end, whose last card holds a plain editor over a warning that
// shows while the editor is blank, as the settings page's MCP card does.
struct PageWithAnEditor {
    PageWithAnEditor() {
        wrapLongRunsAnywhere(*editor);
        editor->setMinimumHeight(80);
        editor->setMaximumHeight(120);
        PageScroll* scroll = PageScroll::filling(page, 16, QMargins(24, 24, 24, 24));
        QVBoxLayout* column = scroll->columnLayout();
        for (int block = 0; block < 6; ++block) column->addWidget(new QLabel(QStringLiteral("A block above")));
        auto* card = new QWidget;
        auto* fields = new QVBoxLayout(card);
        fields->addWidget(new QLabel(QStringLiteral("Servers")));
        fields->addWidget(editor);
        fields->addWidget(warning);
        column->addWidget(card);
        column->addStretch(1);
        QObject::connect(editor, &QPlainTextEdit::textChanged, warning,
                         [this] { warning->setVisible(editor->toPlainText().isEmpty()); });
        page.resize(360, 240);
        page.show();
        QApplication::processEvents();
        pageBar = scroll->verticalScrollBar();
    }

    const bool started = (testing::ensureWidgetApplication(), true);
    QWidget page;
    QPlainTextEdit* editor = new QPlainTextEdit;
    QLabel* warning = new QLabel(QStringLiteral("At least one server is required"));
    QScrollBar* pageBar = nullptr;
};

// Once an editor's layouts are settled after a text change (set as an assistive tool sets it),
// nothing the change left for later turns of the event loop moves the editor on the screen, narrows
// or widens it or wraps its lines anew, whether a warning under it hides or shows (its card then
// laid out level by level up to the page) or its own scroll bar comes or goes.
TEST(SettledLayoutsViewTest, AnEditorsTextShowsWhereItStaysOnceSettled) {
    PageWithAnEditor fixture;
    QPlainTextEdit& editor = *fixture.editor;
    QAccessibleEditableTextInterface* editable = QAccessible::queryAccessibleInterface(&editor)->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    struct Step {
        const char* what;
        QString text;
        bool warned;
        bool scrollBar;
    };
    const Step steps[] = {
        {"a paragraph that fits the editor", QStringLiteral("weather forecast ").repeated(8), false, false},
        {"a paragraph taller than the editor", QStringLiteral("weather forecast ").repeated(60), false, true},
        {"a shorter paragraph", QStringLiteral("weather forecast ").repeated(4), false, false},
        {"no text", QString(), true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        fixture.pageBar->setValue(fixture.pageBar->maximum());
        QApplication::processEvents();
        editable->replaceText(0, static_cast<int>(editor.toPlainText().size()), step.text);
        settleLayouts(editor);
        const Shown settled = shownBy(editor, *editor.document());
        EXPECT_EQ(fixture.warning->isVisible(), step.warned);
        EXPECT_EQ(settled.scrollBar, step.scrollBar);
        // The turns the change left waiting: each lays it out one level further up, and ten are
        // more than this page has levels.
        for (int turn = 0; turn < 10; ++turn) QApplication::processEvents();
        EXPECT_EQ(shownBy(editor, *editor.document()), settled);
    }
}

}  // namespace
}  // namespace corvanta
