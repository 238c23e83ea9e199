#include <gtest/gtest.h>

#include <QAccessible>
#include <QBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/SettingCards.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

// The application installs the kit's accessibility at start; each test does so as it begins (ctest
// runs every test in a process of its own).
class KitAccessibility : public testing::SurfaceViewTest {
protected:
    KitAccessibility() { installKitAccessibility(); }
};

QAccessibleInterface& accessible(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(face, nullptr);
    if (face == nullptr) throw std::runtime_error("no accessible interface");
    return *face;
}

QString nameOf(QWidget* widget) { return accessible(widget).text(QAccessible::Name); }
QString descriptionOf(QWidget* widget) { return accessible(widget).text(QAccessible::Description); }

QStringList actionsOf(QWidget* widget) {
    QAccessibleActionInterface* actions = accessible(widget).actionInterface();
    return actions == nullptr ? QStringList() : actions->actionNames();
}

void runFirstAction(QWidget* widget) {
    QAccessibleActionInterface* actions = accessible(widget).actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    actions->doAction(actions->actionNames().front());
}

CardTexts texts(const QString& title, const QString& subtitle) {
    CardTexts result;
    result.title = title;
    result.subtitle = subtitle;
    return result;
}

TEST_F(KitAccessibility, PaintedTextsAreStaticTextOrHeadingsNamedByTheirText) {
    SettingCardToggle card(false, texts("Auto show actions after selection", "Show the toolbox when text is selected"),
                           "cursorarrow", QColor(90, 160, 250));
    std::unique_ptr<QWidget> heading(sectionHeading("Text Selection", "Actions on selected text"));
    auto* headingText = heading->findChild<ShrinkingLabel*>();
    auto* headingSubtitle = heading->findChild<WrappedLabel*>();
    ASSERT_NE(headingText, nullptr);
    ASSERT_NE(headingSubtitle, nullptr);

    struct Case {
        QWidget* widget;
        QAccessible::Role role;
        QString name;
    };
    const Case cases[] = {
        {card.titleLabel(), QAccessible::StaticText, "Auto show actions after selection"},
        {card.subtitleLabel(), QAccessible::StaticText, "Show the toolbox when text is selected"},
        {headingText, QAccessible::Heading, "Text Selection"},
        {headingSubtitle, QAccessible::StaticText, "Actions on selected text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(accessible(c.widget).role(), c.role) << c.name.toStdString();
        EXPECT_EQ(nameOf(c.widget), c.name);
    }
    // A text painted outside the kit is read from its source each time.
    QWidget painted;
    QString shown = "Step 1 of 5";
    exposeAsText(painted, [&shown] { return shown; });
    EXPECT_EQ(accessible(&painted).role(), QAccessible::StaticText);
    shown = "Step 2 of 5";
    EXPECT_EQ(nameOf(&painted), "Step 2 of 5");

    // A text changed in place (a language switch, a settings publish) is read anew.
    card.titleLabel()->setText("Automatisch");
    EXPECT_EQ(nameOf(card.titleLabel()), "Automatisch");
    // The card's texts are its children, so a walk from the card reaches them.
    QAccessibleInterface& cardFace = accessible(&card);
    QStringList childNames;
    for (int i = 0; i < cardFace.childCount(); ++i) childNames << cardFace.child(i)->text(QAccessible::Name);
    EXPECT_TRUE(childNames.contains("Automatisch")) << childNames.join(", ").toStdString();
}

TEST_F(KitAccessibility, TheSwitchOfACardIsACheckBoxNamedByTheCard) {
    SettingCardToggle card(false, texts("Launch at login", "Start the assistant when you sign in"), "power",
                           QColor(90, 160, 250));
    QSignalSpy toggled(&card, &SettingCardToggle::toggled);
    DashboardSwitch* control = card.control();
    QAccessibleInterface& face = accessible(control);
    EXPECT_EQ(face.role(), QAccessible::CheckBox);
    EXPECT_EQ(nameOf(control), "Launch at login");
    EXPECT_EQ(descriptionOf(control), "Start the assistant when you sign in");
    EXPECT_TRUE(face.state().checkable);
    EXPECT_FALSE(face.state().checked);
    EXPECT_EQ(actionsOf(control).value(0), QAccessibleActionInterface::toggleAction());

    runFirstAction(control);
    EXPECT_TRUE(face.state().checked);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    // A settings publish shows in the state without an edit.
    card.setOn(false);
    EXPECT_FALSE(face.state().checked);
    EXPECT_EQ(toggled.count(), 1);
}

TEST_F(KitAccessibility, PaintedButtonsAreNamedAndPressable) {
    PillButton pill("Save", PillButton::Look{});
    SymbolButton closeSymbol("xmark.circle.fill", 16, QFont::Normal);
    closeSymbol.setToolTip("Close");
    IconPillButton upload("photo", "Change Avatar", 6);
    PillButton described("Test", PillButton::Look{});
    described.setToolTip("Sends one request with this key");

    struct Case {
        QAbstractButton* button;
        QString name;
        QString description;
    };
    const Case cases[] = {
        {&pill, "Save", ""},
        {&closeSymbol, "Close", ""},  // a symbol alone is named by its tooltip
        {&upload, "Change Avatar", ""},
        {&described, "Test", "Sends one request with this key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(accessible(c.button).role(), QAccessible::Button);
        EXPECT_FALSE(accessible(c.button).state().checkable);
        EXPECT_EQ(nameOf(c.button), c.name);
        EXPECT_EQ(descriptionOf(c.button), c.description);
        EXPECT_EQ(actionsOf(c.button).value(0), QAccessibleActionInterface::pressAction());
        QSignalSpy clicked(c.button, &QAbstractButton::clicked);
        runFirstAction(c.button);
        EXPECT_EQ(clicked.count(), 1);
    }
    // A disabled button offers nothing to press.
    pill.setEnabled(false);
    EXPECT_TRUE(actionsOf(&pill).isEmpty());
}

TEST_F(KitAccessibility, SlidersAndFieldsAreNamedByTheirCardOrCaption) {
    SettingCardSlider slider(texts("Toolbox opacity", "Adjust the toolbox's transparency"), "circle.lefthalf.filled",
                             QColor(120, 120, 240), 0.8, 0.2, 1.0, [](double v) { return QString::number(v); });
    SettingCardNumberField delay(texts("Auto close delay", "Seconds before the toolbox closes"), "timer",
                                 QColor(240, 160, 80), "5", 5, NumberFormatter::decimal(1), QString("s"), 60);
    LabeledField key("API Key", "sk-…", "");

    EXPECT_EQ(accessible(slider.slider()).role(), QAccessible::Slider);
    EXPECT_EQ(nameOf(slider.slider()), "Toolbox opacity");
    EXPECT_EQ(descriptionOf(slider.slider()), "Adjust the toolbox's transparency");
    ASSERT_NE(accessible(slider.slider()).valueInterface(), nullptr);
    EXPECT_EQ(accessible(slider.slider()).valueInterface()->currentValue(), QVariant(slider.slider()->value()));

    EXPECT_EQ(accessible(delay.editor()).role(), QAccessible::EditableText);
    EXPECT_EQ(nameOf(delay.editor()), "Auto close delay");
    EXPECT_EQ(nameOf(key.editor()), "API Key");
}

TEST_F(KitAccessibility, SegmentsAreRadioButtonsPickedThroughTheirAction) {
    SegmentedControl picker({"Speed", "Quality"});
    picker.resize(picker.sizeHint());
    QSignalSpy changed(&picker, &SegmentedControl::selectionChanged);
    QAccessibleInterface& face = accessible(&picker);
    ASSERT_EQ(face.childCount(), 2);
    QAccessibleInterface* speed = face.child(0);
    QAccessibleInterface* quality = face.child(1);
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(face.indexOfChild(quality), 1);
    EXPECT_EQ(quality->parent(), &face);
    EXPECT_EQ(quality->role(), QAccessible::RadioButton);
    EXPECT_EQ(speed->text(QAccessible::Name), "Speed");
    EXPECT_EQ(quality->text(QAccessible::Name), "Quality");
    EXPECT_TRUE(speed->state().checked);
    EXPECT_FALSE(quality->state().checked);

    ASSERT_NE(quality->actionInterface(), nullptr);
    quality->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picker.currentIndex(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(quality->state().checked);
    EXPECT_FALSE(speed->state().checked);
    // The same interface answers again (assistive tools keep the object they were handed).
    EXPECT_EQ(face.child(1), quality);
}

TEST_F(KitAccessibility, ALookSwatchIsARadioButtonPickedByActionOrKey) {
    ThemeSwatchCard swatch("Lumen", DashboardThemePalette::palette(DashboardThemeStyle::mist), false);
    QSignalSpy clicked(&swatch, &ThemeSwatchCard::clicked);
    QAccessibleInterface& face = accessible(&swatch);
    EXPECT_EQ(face.role(), QAccessible::RadioButton);
    EXPECT_EQ(nameOf(&swatch), "Lumen");
    EXPECT_TRUE(face.state().checkable);
    EXPECT_FALSE(face.state().checked);
    swatch.setSelected(true);
    EXPECT_TRUE(face.state().checked);

    runFirstAction(&swatch);
    QTest::keyClick(&swatch, Qt::Key_Space);
    QTest::keyClick(&swatch, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_NE(swatch.focusPolicy() & Qt::TabFocus, 0);
}

TEST_F(KitAccessibility, ASheetIsADialogOpenedOnItsFirstControlAndClosedByEscape) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(new ShrinkingLabel("Rename", dashboardCardTitleFont(), 1.0));
    auto* name = new LabeledField("Name", "", "Draft");
    column->addWidget(name);
    auto* sheet = new SheetOverlay(&window, 300, content);
    QSignalSpy dismissed(sheet, &SheetOverlay::dismissed);

    EXPECT_EQ(accessible(sheet).role(), QAccessible::Dialog);
    EXPECT_TRUE(name->editor()->hasFocus());
    QTest::keyClick(name->editor(), Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(KitAccessibility, TabWalksTheControlsAndSpaceOrReturnOperatesThem) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new SettingCardToggle(false, texts("First", "One"), "power", QColor(90, 160, 250));
    auto* second = new SettingCardToggle(false, texts("Second", "Two"), "power", QColor(90, 160, 250));
    auto* save = new PillButton("Save", PillButton::Look{});
    column->addWidget(first);
    column->addWidget(second);
    column->addWidget(save);
    window.resize(460, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    first->control()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->control()->hasFocus());
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(second->control()->hasFocus());
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(save->hasFocus());

    struct Case {
        Qt::Key key;
        const char* name;
    };
    const Case keys[] = {{Qt::Key_Space, "Space"}, {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}};
    for (const Case& c : keys) {
        SCOPED_TRACE(c.name);
        QSignalSpy toggled(second, &SettingCardToggle::toggled);
        QSignalSpy clicked(save, &QAbstractButton::clicked);
        QTest::keyClick(second->control(), c.key);
        QTest::keyClick(save, c.key);
        EXPECT_EQ(toggled.count(), 1);
        EXPECT_EQ(clicked.count(), 1);
    }
}

}  // namespace
}  // namespace corvanta
