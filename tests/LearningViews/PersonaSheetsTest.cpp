#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QTest>

#include <fstream>

#include "Foundation/Completion.h"
#include "Foundation/Identifiers.h"
#include "Foundation/ManualMainLoop.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/ViewThatFits.h"
#include "Learning/Views/CloneRoleEditorSheet.h"
#include "Learning/Views/CloneRoleManagerSheet.h"
#include "Learning/Views/CreateRoleSheet.h"
#include "Localization/UIText.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

class ScriptedBuilder : public PersonaProfileBuilder {
public:
    Task<CloneProfile> buildProfile(std::string source, bool) override {
        sources.push_back(source);
        pending = Completion<CloneProfile>::create();
        const auto waiting = pending;
        co_return co_await waiting->wait();
    }
    std::vector<std::string> sources;
    std::shared_ptr<Completion<CloneProfile>> pending;
};

class PersonaSheetsTest : public ::testing::Test {
protected:
    PersonaSheetsTest() {
        ensureWidgetApplication();
        context.storage = storage;
        context.loop = &loop;
        context.personas = builder;
    }
    void addRoles(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            storage->upsertCloneRole(CloneRole{makeUuid(), name, std::string("Persona of ") + name, "plain", std::nullopt},
                                     false);
        }
    }
    std::unique_ptr<CloneRoleManagerSheet> manager(QSize size = {620, 620}) {
        auto sheet = std::make_unique<CloneRoleManagerSheet>(context);
        sheet->resize(size);
        sheet->show();
        QApplication::processEvents();
        return sheet;
    }
    static void flush() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const AppSettings& settings() const { return storage->settings(); }

    TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(
        StorageManager::Dependencies{StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, nullptr, {}});
    std::shared_ptr<ScriptedBuilder> builder = std::make_shared<ScriptedBuilder>();
    DashboardContext context;
};

TEST_F(PersonaSheetsTest, TheManagerEnsuresThePrimaryRoleWhenFirstShown) {
    storage->updateSettings([](AppSettings& s) { s.cloneSystemPrompt = "An older persona"; });
    auto sheet = manager();
    ASSERT_EQ(sheet->rows().size(), 1u);
    ASSERT_NE(sheet->rows()[0]->activeTag(), nullptr);
    EXPECT_FALSE(sheet->rows()[0]->activateButton()->isEnabled());
}

TEST_F(PersonaSheetsTest, ActivatingAndDeletingMoveTheActiveTag) {
    auto sheet = manager();
    EXPECT_NE(sheet->emptyLabel(), nullptr);
    addRoles({"Ada", "", "Cy"});
    storage->activateCloneRole(settings().cloneRoles[0].id);
    flush();
    ASSERT_EQ(sheet->rows().size(), 3u);
    EXPECT_EQ(sheet->rows()[1]->nameLabel()->text(), "Untitled Role");
    saveScreenshot(*sheet, "role_manager_wide");

    sheet->rows()[2]->activateButton()->click();
    flush();
    EXPECT_EQ(settings().activeCloneRoleId, settings().cloneRoles[2].id);
    EXPECT_EQ(sheet->rows()[0]->activeTag(), nullptr);
    ASSERT_NE(sheet->rows()[2]->activeTag(), nullptr);

    sheet->rows()[2]->deleteButton()->click();
    flush();
    ASSERT_EQ(sheet->rows().size(), 2u);
    EXPECT_EQ(settings().activeCloneRoleId, settings().cloneRoles[0].id);
    EXPECT_NE(sheet->rows()[0]->activeTag(), nullptr);
}

TEST_F(PersonaSheetsTest, TheEditorSavesTrimmedNamesThroughTheManager) {
    addRoles({"Ada"});
    auto sheet = manager();
    sheet->rows()[0]->editButton()->click();
    QPointer<QDialog> dialog = sheet->editorDialog();
    ASSERT_NE(dialog, nullptr);
    auto* editor = dialog->findChild<CloneRoleEditorSheet*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->size(), QSize(520, 520));
    EXPECT_EQ(editor->nameField()->text(), "Ada");
    flush();
    saveScreenshot(*editor, "role_editor");
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), "  Bea ");
    QTest::keyClick(editor->nameField(), Qt::Key_Return);  // Return saves nothing
    EXPECT_EQ(settings().cloneRoles[0].name, "Ada");
    editor->styleEditor()->setPlainText("  ");
    editor->personaEditor()->setPlainText("");
    editor->saveButton()->click();
    flush();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_EQ(settings().cloneRoles[0].name, "Bea");
    EXPECT_EQ(settings().cloneRoles[0].updatedAt, std::nullopt);
}

TEST_F(PersonaSheetsTest, NarrowSheetsUseTheCompactHeaderAndThePanelRule) {
    addRoles({"Ada"});
    auto wide = manager({620, 620});
    EXPECT_TRUE(wide->headerButtons()->showsWide());
    EXPECT_FALSE(wide->createButton()->text().isEmpty());
    auto narrow = manager({330, 500});
    EXPECT_FALSE(narrow->headerButtons()->showsWide());
    EXPECT_TRUE(narrow->createButton()->text().isEmpty());
    EXPECT_EQ(narrow->createButton()->toolTip(), "Create Role");
    saveScreenshot(*narrow, "role_manager_narrow");

    struct Case {
        QSize size;
        QRect surface;
    };
    for (const Case& c : {Case{{620, 620}, {48, 24, 548, 572}}, Case{{720, 400}, {48, 24, 648, 352}},
                          Case{{60, 30}, {48, 24, 0, 0}}}) {
        EXPECT_EQ(CloneRoleManagerSheet::panelSurface(c.size), c.surface);
    }
    EXPECT_EQ(wide->panel()->geometry().marginsRemoved(wide->panel()->contentsMargins()), QRect(48, 24, 548, 572));
}

TEST_F(PersonaSheetsTest, TheCreateSheetInBothModes) {
    auto model = CreateRoleModel::create({.loop = loop, .storage = storage, .builder = builder, .isEnglish = true});
    CreateRoleSheet sheet(model);
    sheet.resize(CreateRoleSheet::kIdealSize);
    sheet.show();
    flush();
    EXPECT_TRUE(sheet.linkField()->isVisible());
    sheet.linkButton()->click();
    EXPECT_EQ(sheet.errorLabel()->text().toStdString(), uitext::enterAValidLink());
    saveScreenshot(sheet, "create_role_clone");

    QTest::mouseClick(sheet.modePicker(), Qt::LeftButton, {}, sheet.modePicker()->segmentRect(1).center().toPoint());
    EXPECT_EQ(model->state().mode, CreateRoleMode::custom);
    EXPECT_FALSE(sheet.linkField()->isVisible());
    EXPECT_TRUE(sheet.nameField()->isVisible());
    EXPECT_TRUE(sheet.errorLabel()->isVisible());  // switching keeps the messages
    QTest::keyClicks(sheet.nameField()->editor(), "Muse");
    flush();
    saveScreenshot(sheet, "create_role_custom");
    bool closed = false;
    QObject::connect(&sheet, &CreateRoleSheet::closeRequested, [&] { closed = true; });
    sheet.addButton()->click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(settings().cloneRoles.back().name, "Muse");
}

TEST_F(PersonaSheetsTest, ClosingTheSheetMidCreationStillAddsAndActivates) {
    auto sheet = manager();
    sheet->createButton()->click();
    QPointer<QDialog> dialog = sheet->createDialog();
    ASSERT_NE(dialog, nullptr);
    auto* create = dialog->findChild<CreateRoleSheet*>();
    ASSERT_NE(create, nullptr);
    QTest::keyClicks(create->linkField()->editor(), "https://example.com/jane");
    create->linkButton()->click();
    EXPECT_FALSE(create->linkButton()->isEnabled());
    EXPECT_TRUE(create->linkButton()->spinner()->isVisibleTo(create->linkButton()));
    EXPECT_TRUE(create->showsSpinner());
    EXPECT_TRUE(create->addButton()->isHidden() || !create->addButton()->isEnabled());
    create->closeButton()->click();
    flush();
    EXPECT_TRUE(dialog.isNull());
    sheet.reset();  // the manager goes too
    flush();
    loop.runUntilIdle();
    ASSERT_EQ(builder->sources.size(), 1u);
    builder->pending->succeed(CloneProfile{"Be Jane.", "dry"});
    loop.runUntilIdle();
    ASSERT_EQ(settings().cloneRoles.size(), 1u);
    EXPECT_EQ(settings().cloneRoles[0].name, "example.com");
    EXPECT_EQ(settings().activeCloneRoleId, settings().cloneRoles[0].id);
}

TEST_F(PersonaSheetsTest, TheFilePickerHandsOverFilesAndRtfdBundles) {
    auto model = CreateRoleModel::create({.loop = loop, .storage = storage, .builder = builder, .isEnglish = true});
    CreateRoleSheet sheet(model);
    sheet.resize(CreateRoleSheet::kIdealSize);
    sheet.show();
    const std::string text(120, 'w');
    const std::filesystem::path file = dir.path() / "style.txt";
    std::ofstream(file) << text;
    const std::filesystem::path bundle = dir.path() / "Notes.rtfd";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "TXT.rtf") << "{\\rtf1\\ansi " << std::string(110, 'r') << "}";

    sheet.fileButton()->click();
    auto* picker = sheet.findChild<QFileDialog*>(QStringLiteral("roleFilePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    picker->setDirectory(QString::fromStdString(dir.path().string()));
    picker->selectFile(QString::fromStdString(file.string()));
    static_cast<QDialog*>(picker)->accept();  // the OK button
    ASSERT_TRUE(loop.runUntil([&] { return !builder->sources.empty(); }, 10s));
    EXPECT_EQ(builder->sources.back(), text);
    builder->pending->fail(std::make_exception_ptr(CloneServiceError::invalidResponse()));
    loop.runUntilIdle();
    EXPECT_EQ(sheet.errorLabel()->text().toStdString(), uitext::invalidResponseFromServer());

    // Opening a bundle in the picker chooses it.
    sheet.fileButton()->click();
    picker = sheet.findChild<QFileDialog*>(QStringLiteral("roleFilePicker"));
    ASSERT_NE(picker, nullptr);
    picker->selectFile(QString::fromStdString(bundle.string()));
    static_cast<QDialog*>(picker)->accept();  // OK on a bundle opens it
    ASSERT_TRUE(loop.runUntil(
        [&] {
            QApplication::processEvents();
            return builder->sources.size() == 2;
        },
        10s));
    EXPECT_EQ(builder->sources.back(), std::string(110, 'r'));
}

TEST_F(PersonaSheetsTest, TheEditorSpeaksChineseWhenAsked) {
    RoleManagerModel model(storage);
    CloneRoleEditorSheet editor(model, CloneRole{makeUuid(), "A", "p", "s", std::nullopt}, false);
    QStringList texts;
    for (const QLabel* label : editor.findChildren<QLabel*>()) texts << label->text();
    for (const char* expected : {"编辑角色", "角色名称", "人物画像", "语言风格"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_EQ(editor.nameField()->placeholderText(), QString::fromUtf8("角色名称"));
    EXPECT_EQ(editor.saveButton()->text(), QString::fromUtf8("保存"));
    EXPECT_EQ(editor.cancelButton()->text(), QString::fromUtf8("取消"));
}

}  // namespace
}  // namespace corvanta::testing
