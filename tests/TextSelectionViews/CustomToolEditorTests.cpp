#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include "Foundation/Identifiers.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/PillButton.h"
#include "Localization/UIText.h"
#include "TextSelection/ToolManagerModel.h"
#include "TextSelection/Views/CustomToolCardView.h"
#include "TextSelection/Views/ToolboxEditorView.h"
#include "TextSelectionViews/ToolEditorTestSupport.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta::testing {
namespace {

class ToolEditorTest : public SurfaceViewTest {
protected:
    std::unique_ptr<TextSelectionToolboxEditor> editor(bool isEnglish = true, std::size_t maxTools = 9,
                                                       int width = 700) {
        auto view = std::make_unique<TextSelectionToolboxEditor>(list.binding(), isEnglish, suggester.generator(),
                                                                 loop, maxTools);
        view->resize(width, 640);
        view->show();
        settle();
        return view;
    }
    void settle() { FakeSuggester::settle(loop); }
    // The typing pauses: the edits made are written to the list.
    void pause() {
        loop.advance(TextSelectionToolboxEditorModel::kWritePause);
        settle();
    }
    static void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QApplication::processEvents();
    }
    static void clickPill(PillButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->pillRect().center().toPoint());
        QApplication::processEvents();
    }
    static std::vector<std::string> titles(const std::vector<TextSelectionToolboxItem>& tools) {
        std::vector<std::string> result;
        for (const auto& item : tools) result.push_back(item.title);
        return result;
    }

    ManualMainLoop loop;
    MemoryToolList list;
    FakeSuggester suggester;
};

// ---- The add field -----------------------------------------------------------------------------

TEST_F(ToolEditorTest, TheAddFieldTrimsAppendsSelectsAndStopsAtTheLimit) {
    auto view = editor(true, /*maxTools=*/2);
    QLineEdit* field = view->addField();
    EXPECT_EQ(view->countLabel()->text(), "0/2");
    ASSERT_NE(view->emptyListNotice(), nullptr);
    EXPECT_NE(view->emptyEditor(), nullptr);
    EXPECT_FALSE(view->model().selectedToolID());

    // Only white space: nothing can be added and the field keeps its text.
    QTest::keyClicks(field, "   ");
    EXPECT_FALSE(view->addButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(list.tools().empty());
    EXPECT_EQ(field->text(), "   ");

    // A name with spaces around it is stored trimmed, selected, and the field empties.
    field->selectAll();
    QTest::keyClicks(field, "  Summarize  ");
    EXPECT_TRUE(view->addButton()->isEnabled());
    EXPECT_TRUE(view->addButton()->toolTip().isEmpty());
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_EQ(list.tools().size(), 1u);
    const TextSelectionToolboxItem& added = list.tools()[0];
    EXPECT_EQ(added.title, "Summarize");
    EXPECT_TRUE(parseUuid(added.id));
    EXPECT_TRUE(added.badgeSymbol.empty());
    EXPECT_TRUE(added.prompt.empty());
    EXPECT_TRUE(added.tags.empty());
    EXPECT_TRUE(added.useProfileStyle);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(view->model().selectedToolID(), added.id);
    ASSERT_NE(view->card(), nullptr);
    EXPECT_EQ(view->card()->toolID(), added.id);

    // The button adds too, at the end of the list.
    QTest::keyClicks(field, "Reply");
    clickPill(view->addButton());
    settle();
    EXPECT_EQ(titles(list.tools()), (std::vector<std::string>{"Summarize", "Reply"}));
    EXPECT_EQ(view->model().selectedToolID(), list.tools()[1].id);
    EXPECT_EQ(view->countLabel()->text(), "2/2");

    // The list is full: the button is off, its tooltip names the limit, Return adds nothing.
    QTest::keyClicks(field, "Third");
    EXPECT_FALSE(view->addButton()->isEnabled());
    EXPECT_EQ(view->addButton()->toolTip(), "Up to 9 tools total.");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(list.tools().size(), 2u);
    EXPECT_EQ(field->text(), "Third");
}

TEST(ToolLimitHint, NamesNineToolsOnlyOnceTheListIsFull) {
    struct Case {
        std::size_t count, maxTools;
        bool isEnglish;
        std::string expected;
    };
    const Case cases[] = {
        {8, 9, true, ""},
        {9, 9, true, "Up to 9 tools total."},
        {9, 9, false, "最多 9 个工具。"},
        {3, 3, true, "Up to 9 tools total."},  // the text names 9 whatever the limit
        {0, 9, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolLimitHint(c.count, c.maxTools, c.isEnglish), c.expected) << c.count << "/" << c.maxTools;
    }
}

// ---- Selection ---------------------------------------------------------------------------------

TEST_F(ToolEditorTest, DeletingTheSelectedToolSelectsTheFirstAndTheLastLeavesTheEmptyEditor) {
    list.replaceFromOutside({tool("A", "Alpha", "p"), tool("B", "Beta", "p"), tool("C", "Gamma", "p")});
    auto view = editor();
    EXPECT_EQ(view->model().selectedToolID(), "A");  // the first tool on coming on screen

    click(view->rowViews()[2]);
    EXPECT_EQ(view->model().selectedToolID(), "C");
    EXPECT_EQ(view->card()->toolID(), "C");
    EXPECT_TRUE(view->rowViews()[2]->row().isSelected);
    EXPECT_FALSE(view->rowViews()[0]->row().isSelected);

    click(view->card()->deleteButton());
    settle();
    EXPECT_EQ(titles(list.tools()), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(view->model().selectedToolID(), "A");
    EXPECT_EQ(view->card()->toolID(), "A");

    click(view->card()->deleteButton());
    settle();
    click(view->card()->deleteButton());
    settle();
    EXPECT_TRUE(list.tools().empty());
    EXPECT_FALSE(view->model().selectedToolID());
    EXPECT_EQ(view->card(), nullptr);
    EXPECT_NE(view->emptyEditor(), nullptr);
    EXPECT_NE(view->emptyListNotice(), nullptr);
    EXPECT_EQ(view->countLabel()->text(), "0/9");
}

TEST_F(ToolEditorTest, AChangeOfTheListFromOutsideReselectsOnlyWhenTheSelectedToolIsGone) {
    list.replaceFromOutside({tool("A", "Alpha", "p"), tool("B", "Beta", "p")});
    auto view = editor();
    click(view->rowViews()[1]);
    ASSERT_EQ(view->model().selectedToolID(), "B");

    list.replaceFromOutside({tool("C", "Gamma", "p"), tool("B", "Beta renamed", "p")});
    settle();
    EXPECT_EQ(view->model().selectedToolID(), "B");
    EXPECT_EQ(view->card()->nameField()->text(), "Beta renamed");
    EXPECT_EQ(view->rowViews()[0]->row().title, "Gamma");

    list.replaceFromOutside({tool("C", "Gamma", "p"), tool("D", "Delta", "p")});
    settle();
    EXPECT_EQ(view->model().selectedToolID(), "C");
    EXPECT_EQ(view->card()->toolID(), "C");
    EXPECT_EQ(view->card()->nameField()->text(), "Gamma");
}

// ---- Rows --------------------------------------------------------------------------------------

TEST(ToolListRow, DerivesTitleSubtitleAndBadgeFromTheTool) {
    struct Case {
        const char* name;
        TextSelectionToolboxItem tool;
        bool isEnglish;
        TextSelectionToolListRow expected;
    };
    const std::string missing = "No definition yet";
    const Case cases[] = {
        {"blank title, no badge", tool("1", "  ", "Explain it"), true, {"New Tool", "Explain it", "?", false, false}},
        {"blank title in Chinese", tool("1", "\n", "x"), false, {"新工具", "x", "?", false, false}},
        {"badge cut to two", tool("1", "Emoji", "x", " 😀👍🎉 "), true, {"Emoji", "x", "😀👍", false, false}},
        {"title's first character", tool("1", "  Über  ", "x"), true, {"Über", "x", "Ü", false, false}},
        {"prompt on one line", tool("1", "T", "  one\ntwo\r\nthree  "), true, {"T", "one two three", "T", false, false}},
        {"white-space prompt is missing", tool("1", "T", " \n\t "), true, {"T", missing, "T", true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeToolListRow(c.tool, false, c.isEnglish), c.expected) << c.name;
    }
    EXPECT_TRUE(makeToolListRow(tool("1", "T"), true, true).isSelected);
}

TEST_F(ToolEditorTest, ARowWithoutDefinitionShowsItsSubtitleInTheAccentColour) {
    list.replaceFromOutside({tool("A", "Alpha", "Defined"), tool("B", "Beta", "")});
    auto view = editor();
    // The rows as the user sees them: the selected first row and the row missing its definition.
    const QImage image = view->rowViews()[1]->grab().toImage();
    const QRect subtitle(60, image.height() / 2, image.width() - 80, image.height() / 2 - 4);
    EXPECT_TRUE(showsColour(image, subtitle, currentPalette().accent, 40));
    const QImage defined = view->rowViews()[0]->grab().toImage();
    EXPECT_FALSE(showsColour(defined, subtitle, currentPalette().accent, 20));
}

// ---- The card's fields -------------------------------------------------------------------------

TEST_F(ToolEditorTest, TheBadgeFieldKeepsTwoTrimmedCharacters) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {{"abc", "ab"}, {" x ", "x"}, {"😀😀😀", "😀😀"}, {"👍🏽ok", "👍🏽o"}, {"  ", ""}};
    list.replaceFromOutside({tool("A", "Alpha", "p")});
    auto view = editor();
    QLineEdit* badge = view->card()->badgeField();
    for (const Case& c : cases) {
        badge->clear();
        // Typed as one key press carrying the whole text (as an input method or a paste delivers it).
        QTest::sendKeyEvent(QTest::Press, badge, Qt::Key_unknown, QString::fromUtf8(c.typed), Qt::NoModifier);
        pause();
        EXPECT_EQ(list.tools()[0].badgeSymbol, c.kept) << c.typed;
        EXPECT_EQ(badge->text(), QString::fromUtf8(c.kept)) << c.typed;
    }
}

TEST_F(ToolEditorTest, EditsOfTheNamePromptAndSwitchGoIntoTheTool) {
    list.replaceFromOutside({tool("A", "Alpha", "old")});
    auto view = editor();
    TextSelectionToolCard* card = view->card();
    card->nameField()->selectAll();
    QTest::keyClicks(card->nameField(), "Renamed");
    card->promptEditor()->selectAll();
    QTest::keyClicks(card->promptEditor(), "Fix {text}");
    click(card->personaSwitch());
    pause();
    EXPECT_EQ(list.tools()[0].title, "Renamed");
    EXPECT_EQ(list.tools()[0].prompt, "Fix {text}");
    EXPECT_FALSE(list.tools()[0].useProfileStyle);
    EXPECT_EQ(view->rowViews()[0]->row().title, "Renamed");

    // A blank name turns "Generate Definition" off.
    EXPECT_TRUE(card->generateButton()->isEnabled());
    card->nameField()->selectAll();
    QTest::keyClicks(card->nameField(), "  ");
    settle();
    EXPECT_FALSE(card->generateButton()->isEnabled());
}

// The editor reads the list once per change, not for each of its queries: keystrokes in the name
// show at once without touching the list, which gets them in one write once the typing pauses and
// is read once when that write comes back; a change made elsewhere is shown, and one made while an
// edit waits keeps the edit.
TEST_F(ToolEditorTest, TypingWritesTheListOnceAfterAPauseAndAnOutsideChangeIsShown) {
    std::vector<TextSelectionToolboxItem> tools;
    for (const char* id : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) tools.push_back(tool(id, std::string("Tool ") + id, "p"));
    list.replaceFromOutside(tools);
    auto view = editor();
    TextSelectionToolCard* card = view->card();
    ASSERT_NE(card, nullptr);
    card->nameField()->end(false);
    list.reads = 0;
    list.writes = 0;
    QTest::keyClicks(card->nameField(), "xyz");
    settle();
    EXPECT_EQ(view->model().selectedTool()->title, "Tool Axyz");
    EXPECT_EQ(view->rowViews()[0]->row().title, "Tool A") << "the row follows once the typing pauses";
    EXPECT_EQ(list.tools()[0].title, "Tool A");
    EXPECT_EQ(list.reads + list.writes, 0);
    pause();
    EXPECT_EQ(list.tools()[0].title, "Tool Axyz");
    EXPECT_EQ(view->rowViews()[0]->row().title, "Tool Axyz");
    EXPECT_EQ(list.writes, 1);
    EXPECT_LE(list.reads, 1);

    // Changed elsewhere while an edit of A waits: B's change shows, A keeps the edit and gets it.
    QTest::keyClicks(card->nameField(), "!");
    tools[0].title = "Tool Axyz";
    tools[1].title = "B from elsewhere";
    list.replaceFromOutside(tools);
    EXPECT_EQ(view->rowViews()[1]->row().title, "B from elsewhere");
    EXPECT_EQ(view->rowViews()[0]->row().title, "Tool Axyz!");
    EXPECT_EQ(card->nameField()->text(), "Tool Axyz!");
    pause();
    EXPECT_EQ(titles(list.tools())[0], "Tool Axyz!");
    EXPECT_EQ(titles(list.tools())[1], "B from elsewhere");
    tools = list.tools();

    tools[0].title = "Renamed elsewhere";
    list.replaceFromOutside(tools);
    EXPECT_EQ(card->nameField()->text(), "Renamed elsewhere");
    EXPECT_EQ(view->rowViews()[0]->row().title, "Renamed elsewhere");
    EXPECT_EQ(view->model().selectedTool()->title, "Renamed elsewhere");
}

TEST_F(ToolEditorTest, AnEditorThatGoesWritesTheEditStillWaitingAndAddingWritesItAtOnce) {
    list.replaceFromOutside({tool("A", "Alpha", "p")});
    auto view = editor();
    view->card()->nameField()->end(false);
    QTest::keyClicks(view->card()->nameField(), "bet");
    // Adding writes the whole list, the waiting edit with it.
    QTest::keyClicks(view->addField(), "Reply");
    clickPill(view->addButton());
    settle();
    EXPECT_EQ(titles(list.tools()), (std::vector<std::string>{"Alphabet", "Reply"}));

    QTest::keyClicks(view->card()->nameField(), " later");
    const int writes = list.writes;
    view.reset();
    EXPECT_EQ(titles(list.tools()), (std::vector<std::string>{"Alphabet", "Reply later"}));
    EXPECT_EQ(list.writes, writes + 1);
    pause();  // the pause's timer went with the editor
    EXPECT_EQ(list.writes, writes + 1);
}

// ---- "Generate Definition" ---------------------------------------------------------------------

TEST(ToolSuggestion, ReplacesOnlyABlankOrDefaultTitleAndAlwaysThePrompt) {
    struct Case {
        const char* name;
        std::string title;
        bool isEnglish;
        ToolPromptSuggestion suggestion;
        std::string expectedTitle;
    };
    const Case cases[] = {
        {"English default", "New Tool", true, {" Summarizer ", "P"}, "Summarizer"},
        {"blank", "  ", true, {"Summarizer", "P"}, "Summarizer"},
        {"user's name", "My Tool", true, {"Summarizer", "P"}, "My Tool"},
        {"case matters", "new tool", true, {"Summarizer", "P"}, "new tool"},
        {"Chinese default", "新工具", false, {"总结", "P"}, "总结"},
        {"English default in Chinese", "New Tool", false, {"总结", "P"}, "New Tool"},
        {"blank suggestion", "New Tool", true, {"  ", "P"}, "New Tool"},
    };
    for (const Case& c : cases) {
        const TextSelectionToolboxItem result = withSuggestion(tool("1", c.title, "before"), c.suggestion, c.isEnglish);
        EXPECT_EQ(result.title, c.expectedTitle) << c.name;
        EXPECT_EQ(result.prompt, "P") << c.name;
    }
    EXPECT_EQ(withSuggestion(tool("1", "T", "before"), {"T", ""}, true).prompt, "");
}

TEST_F(ToolEditorTest, TheSuggestionMeetsTheToolAsItIsWhenItArrives) {
    list.replaceFromOutside({tool("A", "New Tool", "")});
    auto view = editor();
    TextSelectionToolCard* card = view->card();
    ASSERT_EQ(suggester.calls.size(), 1u);  // the automatic request
    EXPECT_EQ(suggester.calls[0].toolName, "New Tool");
    EXPECT_TRUE(suggester.calls[0].isEnglish);
    EXPECT_FALSE(card->generateButton()->isEnabled());
    EXPECT_TRUE(card->generateButton()->isBusy());
    EXPECT_EQ(card->generateButton()->text(), "Generating...");

    // Typed while the request runs: the prompt is replaced, the default name is not kept.
    card->promptEditor()->setPlainText("typed meanwhile");
    suggester.answer(loop, {"Summarizer", "Summarize {text}"});
    EXPECT_EQ(list.tools()[0].title, "Summarizer");
    EXPECT_EQ(list.tools()[0].prompt, "Summarize {text}");
    EXPECT_EQ(card->nameField()->text(), "Summarizer");
    EXPECT_EQ(card->promptEditor()->toPlainText(), "Summarize {text}");
    EXPECT_FALSE(card->generateButton()->isBusy());
    EXPECT_EQ(card->generateButton()->text(), "Generate Definition");
    EXPECT_TRUE(card->generateButton()->isEnabled());
    EXPECT_TRUE(card->errorLine()->isHidden());

    // A name chosen by the user stays; only the prompt changes.
    card->nameField()->selectAll();
    QTest::keyClicks(card->nameField(), "Shorten");
    clickPill(card->generateButton());
    settle();
    ASSERT_EQ(suggester.calls.size(), 2u);
    EXPECT_EQ(suggester.calls[1].toolName, "Shorten");
    suggester.answer(loop, {"Summarizer", "Make it short"}, 1);
    EXPECT_EQ(list.tools()[0].title, "Shorten");
    EXPECT_EQ(list.tools()[0].prompt, "Make it short");
}

TEST_F(ToolEditorTest, AFailureShowsTheErrorLineUntilTheNextRequestAndLeavesTheToolAlone) {
    list.replaceFromOutside({tool("A", "Translate", "")});
    auto view = editor();
    TextSelectionToolCard* card = view->card();
    const int writesBefore = list.writes;
    suggester.fail(loop);
    EXPECT_FALSE(card->errorLine()->isHidden());
    EXPECT_EQ(card->errorLine()->text(), "Failed to generate definition.");
    EXPECT_EQ(card->errorLine()->textFormat(), Qt::PlainText);
    EXPECT_EQ(list.writes, writesBefore);
    EXPECT_EQ(list.tools()[0].prompt, "");
    EXPECT_TRUE(card->generateButton()->isEnabled());

    clickPill(card->generateButton());
    EXPECT_TRUE(card->errorLine()->isHidden());  // cleared as the retry starts
    EXPECT_TRUE(card->generateButton()->isBusy());
    ASSERT_EQ(suggester.calls.size(), 2u);
    suggester.answer(loop, {"Translate", "Translate {text}"}, 1);
    EXPECT_TRUE(card->errorLine()->isHidden());
    EXPECT_EQ(list.tools()[0].prompt, "Translate {text}");
}

TEST_F(ToolEditorTest, OneAutomaticRequestPerCardAndNoneForABlankNameOrAWrittenPrompt) {
    list.replaceFromOutside({tool("A", "Summarize", ""), tool("B", "  ", ""), tool("C", "Reply", "Written")});
    auto view = editor();
    EXPECT_EQ(suggester.calls.size(), 1u);

    // Shown again, or selected again after another tool: still the one request.
    view->hide();
    view->show();
    click(view->rowViews()[1]);
    click(view->rowViews()[2]);
    click(view->rowViews()[0]);
    settle();
    EXPECT_EQ(suggester.calls.size(), 1u);
    EXPECT_TRUE(view->card()->generateButton()->isBusy());  // the request A started still runs

    // A failed automatic request is not repeated by itself.
    suggester.fail(loop);
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(suggester.calls.size(), 1u);

    // Another editor is another card identity.
    auto second = editor();
    EXPECT_EQ(suggester.calls.size(), 2u);
}

TEST_F(ToolEditorTest, ALateSuggestionWritesNothingOnceItsToolIsGone) {
    list.replaceFromOutside({tool("A", "Summarize", ""), tool("B", "Other", "Kept")});
    auto view = editor();
    ASSERT_EQ(suggester.calls.size(), 1u);
    click(view->card()->deleteButton());
    settle();
    const int writes = list.writes;
    suggester.answer(loop, {"Summarizer", "Summarize {text}"});
    EXPECT_EQ(list.writes, writes);
    EXPECT_EQ(titles(list.tools()), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(list.tools()[0].prompt, "Kept");
}

TEST_F(ToolEditorTest, ALateSuggestionAfterItsCardIsGoneOnlyFillsItsTool) {
    list.replaceFromOutside({tool("A", "Summarize", ""), tool("B", "Other", "Kept")});
    auto view = editor();
    ASSERT_EQ(suggester.calls.size(), 1u);
    QPointer<TextSelectionToolCardState> state = view->card()->state();
    view.reset();
    settle();
    EXPECT_TRUE(state.isNull());
    suggester.answer(loop, {"Summarizer", "Summarize {text}"});
    EXPECT_EQ(list.tools()[0].title, "Summarize");
    EXPECT_EQ(list.tools()[0].prompt, "Summarize {text}");
    EXPECT_EQ(list.tools()[1].prompt, "Kept");
}

TEST_F(ToolEditorTest, TheWorkerGeneratorRunsTheRequestOffTheLoopThread) {
    std::atomic<bool> onLoopThread{true};
    std::stop_source applicationStop;
    std::atomic<bool> sawStop{false};
    const std::thread::id loopThread = std::this_thread::get_id();
    ToolPromptGenerator generate = toolPromptGeneratorOnWorker(
        [&](const std::string& name, bool isEnglish, std::stop_token stop) {
            onLoopThread = std::this_thread::get_id() == loopThread;
            sawStop = stop.stop_requested();
            return ToolPromptSuggestion{name + (isEnglish ? " en" : " zh"), "prompt"};
        },
        applicationStop.get_token());
    applicationStop.request_stop();
    std::optional<ToolPromptSuggestion> result;
    spawn(loop, generate("Tool", false), [&](Outcome<ToolPromptSuggestion> outcome) { result = outcome.value(); });
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(onLoopThread);
    EXPECT_TRUE(sawStop);  // the application's stop reaches the request
    EXPECT_EQ(result->title, "Tool zh");
}

// ---- Layout ------------------------------------------------------------------------------------

TEST_F(ToolEditorTest, TheListStandsBesideTheCardWhenItFitsAndAboveItOtherwise) {
    list.replaceFromOutside({tool("A", "Alpha", "p"), tool("B", "Beta", "p")});
    auto view = editor(true, 9, 700);
    ASSERT_TRUE(view->isSideBySide());
    const QRect listArea = view->listPane()->geometry();
    const QRect editorArea = view->editorPane()->geometry();
    EXPECT_GE(listArea.width(), TextSelectionToolboxEditor::kListMinimumWidth);
    EXPECT_LE(listArea.width(), TextSelectionToolboxEditor::kListMaximumWidth);
    EXPECT_LT(listArea.right(), editorArea.left());
    EXPECT_GE(editorArea.width(), TextSelectionToolboxEditor::kEditorMinimumWidth);
    EXPECT_EQ(listArea.top(), editorArea.top());

    // In a scroll area like the window's, which gives the editor the width of its view: a narrower
    // view stacks the panes instead of scrolling sideways.
    QScrollArea host;
    host.setWidgetResizable(true);
    host.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host.setFrameShape(QFrame::NoFrame);
    view.reset();
    auto* hosted =
        new TextSelectionToolboxEditor(list.binding(), true, suggester.generator(), loop, TextSelectionToolManagerModel::kMaxTools);
    host.setWidget(hosted);
    host.resize(500, 900);
    host.show();
    settle();
    EXPECT_EQ(hosted->width(), 500);
    EXPECT_FALSE(hosted->isSideBySide());
    EXPECT_LE(hosted->listPane()->geometry().bottom(), hosted->editorPane()->geometry().top());
    EXPECT_EQ(hosted->listPane()->width(), 500);
    saveScreenshot(host, "tool_editor_stacked");

    host.resize(TextSelectionToolboxEditor::kSideBySideWidth, 900);
    settle();
    EXPECT_TRUE(hosted->isSideBySide());
    host.resize(TextSelectionToolboxEditor::kSideBySideWidth - 1, 900);
    settle();
    EXPECT_FALSE(hosted->isSideBySide());
}

}  // namespace
}  // namespace corvanta::testing
