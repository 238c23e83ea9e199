#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <memory>

#include "Kit/Views/PillButton.h"
#include "Kit/Views/StarfieldBackground.h"
#include "Storage/TextSelectionConfig.h"
#include "TextSelection/Views/CustomToolCardView.h"
#include "TextSelection/Views/ToolManagerWindow.h"
#include "TextSelection/Views/ToolboxEditorView.h"
#include "TextSelectionViews/ToolEditorTestSupport.h"
#include "support/DashboardFixture.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta::testing {
namespace {

class ToolManagerWindowTest : public SurfaceViewTest, public DashboardFixture {
protected:
    ToolManagerWindowTest() {
        publications_ = storage->subscribeSettings([this](const AppSettings&) { ++publications; });
        publications = 0;
    }

    TextSelectionToolManagerContext context() {
        return {.storage = storage, .loop = &loop, .generatePrompt = suggester.generator()};
    }
    void settle() { FakeSuggester::settle(loop); }
    void storeTools(std::vector<TextSelectionToolboxItem> tools) {
        applyCustomTools(*storage, tools);
        loop.advance(StorageManager::kSaveDelay);
        publications = 0;
    }

    FakeSuggester suggester;
    int publications = 0;

private:
    Subscription publications_;
};

TEST_F(ToolManagerWindowTest, OneWindowOpensAtItsSizeCentredAndComesBackAsTheUserLeftIt) {
    TextSelectionToolManagerWindowController controller(context());
    EXPECT_EQ(controller.window(), nullptr);  // nothing before the first show

    controller.show();
    settle();
    TextSelectionToolManagerView* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), "Manage Tools");
    EXPECT_EQ(window->size(), QSize(760, 520));
    EXPECT_EQ(window->minimumSize(), QSize(640, 420));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred up to the frame the platform draws around it.
    const int frame = window->frameGeometry().width() - window->width() + window->frameGeometry().height() - window->height();
    EXPECT_LE((window->geometry().center() - area.center()).manhattanLength(), frame + 2);
    EXPECT_EQ(window->countLabel()->text(), "0/9");

    window->resize(300, 200);  // the minimum holds
    EXPECT_EQ(window->size(), QSize(640, 420));
    settle();
    saveScreenshot(*window, "tool_manager_window_minimum");

    window->resize(820, 600);
    window->move(area.topLeft() + QPoint(30, 40));
    const QRect left = window->geometry();
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(window->geometry(), left);

    // Closing keeps the window; the next show brings the same one back where it was.
    window->close();
    settle();
    EXPECT_FALSE(window->isVisible());
    controller.show();
    settle();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), left);
}

TEST_F(ToolManagerWindowTest, OpeningWithConfigurationsInStepWritesNothingAndOutOfStepSavesThemOnce) {
    storeTools({tool("A", "Alpha", "p")});
    TextSelectionToolManagerWindowController controller(context());
    controller.show();
    settle();
    EXPECT_EQ(publications, 0);

    // A tool the scenarios do not know yet is brought in when the window appears again.
    change([](AppSettings& settings) {
        settings.textSelectionCustomToolConfigs = {};
    });
    publications = 0;
    controller.window()->hide();
    controller.show();
    settle();
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(settings().textSelectionCustomToolConfigs.size(), kAllTextSelectionScenarios.size());
}

TEST_F(ToolManagerWindowTest, ToolsEditedInTheWindowAreStoredWithTheirScenarios) {
    TextSelectionToolManagerWindowController controller(context());
    controller.show();
    settle();
    TextSelectionToolboxEditor* editor = controller.window()->editor();
    QTest::keyClicks(editor->addField(), "Summarize");
    QTest::keyClick(editor->addField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(settings().textSelectionCustomTools.size(), 1u);
    const std::string id = settings().textSelectionCustomTools[0].id;
    for (const TextSelectionCustomToolConfig& config : settings().textSelectionCustomToolConfigs) {
        EXPECT_EQ(config.enabledToolIDs, std::vector<std::string>{id}) << rawValue(config.scenario);
    }
    EXPECT_EQ(controller.window()->countLabel()->text(), "1/9");
    EXPECT_TRUE(savedAs("textSelectionCustomTools", nlohmann::json::array({toJSON(settings().textSelectionCustomTools[0])})));
    // The new tool's card asked for its definition by itself, in the interface language.
    ASSERT_EQ(suggester.calls.size(), 1u);
    EXPECT_EQ(suggester.calls[0].toolName, "Summarize");
    EXPECT_TRUE(suggester.calls[0].isEnglish);
}

// Typing in a tool's card reaches the settings (and the list's row) in one write: once the typing
// pauses, or at once when the window closes or the application quits.
TEST_F(ToolManagerWindowTest, TypedEditsAreStoredOnceAfterAPauseOrAtOnceOnCloseAndQuit) {
    enum class Then { pause, close, quit };
    for (const Then then : {Then::pause, Then::close, Then::quit}) {
        SCOPED_TRACE(static_cast<int>(then));
        storeTools({tool("A", "Alpha", "p"), tool("B", "Beta", "q")});
        TextSelectionToolManagerWindowController controller(context());
        controller.show();
        settle();
        TextSelectionToolboxEditor* editor = controller.window()->editor();
        QLineEdit* name = editor->card()->nameField();
        name->end(false);
        publications = 0;
        QTest::keyClicks(name, "bet");
        settle();
        EXPECT_EQ(editor->model().selectedTool()->title, "Alphabet");
        EXPECT_EQ(settings().textSelectionCustomTools[0].title, "Alpha") << "not written while typing";
        EXPECT_EQ(publications, 0);

        switch (then) {
            case Then::pause:
                loop.advance(TextSelectionToolboxEditorModel::kWritePause - std::chrono::milliseconds(1));
                EXPECT_EQ(settings().textSelectionCustomTools[0].title, "Alpha");
                loop.advance(std::chrono::milliseconds(1));
                break;
            case Then::close: controller.window()->close(); break;
            case Then::quit: controller.writePendingEdits(); break;
        }
        EXPECT_EQ(settings().textSelectionCustomTools[0].title, "Alphabet");
        EXPECT_EQ(settings().textSelectionCustomTools[1].title, "Beta");
        const int written = publications;
        EXPECT_GT(written, 0);
        loop.advance(TextSelectionToolboxEditorModel::kWritePause);
        EXPECT_EQ(publications, written) << "written once";
        EXPECT_TRUE(savedAs("textSelectionCustomTools", nlohmann::json::array({toJSON(settings().textSelectionCustomTools[0]),
                                                                               toJSON(settings().textSelectionCustomTools[1])})));
        EXPECT_EQ(editor->rowViews()[0]->row().title, "Alphabet");
    }
}

TEST_F(ToolManagerWindowTest, ALookChangeRecoloursTheOpenWindowAtOnce) {
    storeTools({tool("A", "Alpha", "Explain {text}", "✨"), tool("B", "Beta", "")});
    TextSelectionToolManagerWindowController controller(context());
    controller.show();
    settle();
    TextSelectionToolManagerView* window = controller.window();
    EXPECT_EQ(window->model().themeRevision(), 0);
    const QColor lightWindow = window->palette().color(QPalette::Window);
    const QImage light = saveScreenshot(*window, "tool_manager_window_light");

    change([](AppSettings& settings) { settings.dashboardThemeStyle = "noir"; });
    settle();
    EXPECT_EQ(window->model().themeRevision(), 1);
    EXPECT_EQ(currentPalette(), DashboardThemePalette::palette(DashboardThemeStyle::noir));
    EXPECT_NE(window->palette().color(QPalette::Window), lightWindow);
    EXPECT_TRUE(window->background()->isVisible());
    const QImage dark = saveScreenshot(*window, "tool_manager_window_dark");
    // The background of the window (a corner outside the panel) follows the look.
    EXPECT_GT(distance(light.pixelColor(5, 5), dark.pixelColor(5, 5)), 40);

    // Another setting does not raise the revision; the next look change does, by one.
    change([](AppSettings& settings) { settings.textSelectionPanelOpacity = 0.5; });
    change([](AppSettings& settings) { settings.dashboardThemeStyle = "ocean"; });
    settle();
    EXPECT_EQ(window->model().themeRevision(), 2);
}

TEST_F(ToolManagerWindowTest, AChineseInterfaceUsesTheChineseDefaultNameAndTexts) {
    change([](AppSettings& settings) { settings.appLanguage = "zh"; });
    storeTools({tool("A", "新工具", "")});
    TextSelectionToolManagerWindowController controller(context());
    controller.show();
    settle();
    EXPECT_EQ(controller.window()->windowTitle(), "管理工具");
    ASSERT_EQ(suggester.calls.size(), 1u);
    EXPECT_FALSE(suggester.calls[0].isEnglish);
    suggester.answer(loop, {"总结", "总结 {text}"});
    EXPECT_EQ(settings().textSelectionCustomTools[0].title, "总结");
    saveScreenshot(*controller.window(), "tool_manager_window_chinese");
}

TEST_F(ToolManagerWindowTest, ALookChangeKeepsTheSelectionAndTheRunningRequest) {
    storeTools({tool("A", "Alpha", "p"), tool("B", "Summarize", "")});
    TextSelectionToolManagerWindowController controller(context());
    controller.show();
    settle();
    TextSelectionToolboxEditor* editor = controller.window()->editor();
    QTest::mouseClick(editor->rowViews()[1], Qt::LeftButton);
    settle();
    ASSERT_EQ(suggester.calls.size(), 1u);  // B's automatic request
    QTest::keyClicks(editor->addField(), "Half typed");

    change([](AppSettings& settings) { settings.dashboardThemeStyle = "graphite"; });
    settle();  // the content is rebuilt in the new colours
    editor = controller.window()->editor();
    EXPECT_EQ(editor->model().selectedToolID(), "B");
    EXPECT_EQ(editor->addField()->text(), "Half typed");
    EXPECT_TRUE(editor->card()->generateButton()->isBusy());
    EXPECT_EQ(suggester.calls.size(), 1u);  // no second request for the same tool

    suggester.answer(loop, {"Summarizer", "Summarize {text}"});
    EXPECT_EQ(settings().textSelectionCustomTools[1].prompt, "Summarize {text}");
    EXPECT_EQ(editor->card()->promptEditor()->toPlainText(), "Summarize {text}");
    EXPECT_FALSE(editor->card()->generateButton()->isBusy());
}

TEST_F(ToolManagerWindowTest, ALanguageChangeRebuildsTheEditorInTheNewLanguage) {
    TextSelectionToolManagerWindowController controller(context());
    controller.show();
    settle();
    EXPECT_EQ(controller.window()->editor()->addButton()->text(), "Add Tool");
    change([](AppSettings& settings) { settings.appLanguage = "zh"; });
    settle();
    EXPECT_EQ(controller.window()->editor()->addButton()->text(), "添加工具");
    EXPECT_FALSE(controller.window()->editor()->model().isEnglish());
    EXPECT_EQ(controller.window()->windowTitle(), "管理工具");
}

}  // namespace
}  // namespace corvanta::testing
