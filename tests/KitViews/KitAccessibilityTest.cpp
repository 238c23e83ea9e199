#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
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

// A tab of a set, painted on QAbstractButton as the dashboard's sidebar items and the island's tabs
// are.
class PaintedTab : public QAbstractButton {
public:
    explicit PaintedTab(const QString& title) {
        setText(title);
        makeKeyboardButton(*this);
        makePageTab(*this);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// A clickable painted widget outside the kit: a filled pill that counts its presses.
class PaintedPill : public QWidget {
public:
    PaintedPill() {
        setFixedSize(120, 32);
        exposeAsButton(*this, [] { return QStringLiteral("Open Settings"); }, [this] { ++presses; });
    }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(40, 40, 60)); }
};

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
    card.show();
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
    for (QWidget* shown : std::initializer_list<QWidget*>{&pill, &closeSymbol, &upload, &described}) shown->show();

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

    EXPECT_EQ(accessible(delay.editor()).role(), QAccessible::EditableText);
    EXPECT_EQ(nameOf(delay.editor()), "Auto close delay");
    EXPECT_EQ(nameOf(key.editor()), "API Key");
}

// A slider reads as its label does: the value text is the label's text, and the current value, the
// bounds and the step are in the label's units; an arrow key moves it by one such unit, and a value
// an assistive tool sets in those units moves the slider and reaches the page as an edit.
TEST_F(KitAccessibility, ASliderReadsItsValueInTheUnitsOfItsLabel) {
    const auto percent = [](double value) { return QString::number(std::lround(value * 100)) + "%"; };
    const auto seconds = [](double value) { return QString::number(std::lround(value)) + " s"; };
    const auto tenths = [](double value) { return QString::number(value, 'f', 1) + "x"; };
    struct Case {
        const char* name;
        double value, minimum, maximum;
        std::function<QString(double)> format;
        double shown, lowest, highest, step;
        QString label;
        QString stepped;  // the label after one press of the right arrow
        double set;       // a value set in the label's units
        double setTo;     // the value the slider then stands for
        QString setLabel;
    };
    const Case cases[] = {
        {"opacity", 0.6, 0.2, 1.0, percent, 60, 20, 100, 1, "60%", "61%", 35, 0.35, "35%"},
        {"delay", 3, 1, 20, seconds, 3, 1, 20, 1, "3 s", "4 s", 12, 12, "12 s"},
        {"scale", 1.26, 0.5, 2.0, tenths, 1.3, 0.5, 2.0, 0.1, "1.3x", "1.4x", 0.7, 0.7, "0.7x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingCardSlider card(texts(c.name, {}), "slider.horizontal.3", QColor(120, 120, 240), c.value, c.minimum,
                               c.maximum, c.format);
        card.show();
        QSignalSpy edited(&card, &SettingCardSlider::valueEdited);
        QAccessibleInterface& face = accessible(card.slider());
        QAccessibleValueInterface* value = face.valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(card.valueText(), c.label);
        EXPECT_EQ(face.text(QAccessible::Value), card.valueText());
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.shown);
        EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), c.lowest);
        EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), c.highest);
        EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), c.step);

        QTest::keyClick(card.slider(), Qt::Key_Right);
        EXPECT_EQ(card.valueText(), c.stepped);
        edited.clear();
        value->setCurrentValue(c.set);
        EXPECT_NEAR(card.value(), c.setTo, 1e-9);
        EXPECT_EQ(card.valueText(), c.setLabel);
        EXPECT_EQ(face.text(QAccessible::Value), c.setLabel);
        ASSERT_EQ(edited.count(), 1);
        EXPECT_NEAR(edited.at(0).at(0).toDouble(), c.setTo, 1e-9);
        // Beyond the bounds it stops at the bound.
        value->setCurrentValue(c.highest * 10);
        EXPECT_DOUBLE_EQ(card.value(), c.maximum);
        // What is not a finite number moves nothing and reaches the page as no edit.
        edited.clear();
        for (const QVariant& wrong : {QVariant(std::nan("")), QVariant(HUGE_VAL), QVariant(-HUGE_VAL),
                                      QVariant(QStringLiteral("loud"))}) {
            value->setCurrentValue(wrong);
            EXPECT_DOUBLE_EQ(card.value(), c.maximum) << wrong.toString().toStdString();
        }
        EXPECT_EQ(edited.count(), 0);
    }
}

// A push button drawn as a toggle chip reads as a check box with its state, and toggles through its
// action.
TEST_F(KitAccessibility, AToggleButtonIsACheckBoxWithItsState) {
    QPushButton chip("Web");
    makeToggleButton(chip);
    chip.show();
    QAccessibleInterface& face = accessible(&chip);
    EXPECT_EQ(face.role(), QAccessible::CheckBox);
    EXPECT_EQ(nameOf(&chip), "Web");
    EXPECT_TRUE(face.state().checkable);
    EXPECT_FALSE(face.state().checked);
    EXPECT_EQ(actionsOf(&chip).value(0), QAccessibleActionInterface::toggleAction());
    runFirstAction(&chip);
    EXPECT_TRUE(chip.isChecked());
    EXPECT_TRUE(face.state().checked);
    chip.setChecked(false);  // the owner shows a change made elsewhere
    EXPECT_FALSE(face.state().checked);
}

TEST_F(KitAccessibility, SegmentsAreRadioButtonsPickedThroughTheirAction) {
    SegmentedControl picker({"Speed", "Quality"});
    picker.resize(picker.sizeHint());
    picker.show();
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
    // The control's name carries the choice, so that the focus reaching it reads what is chosen.
    EXPECT_EQ(face.text(QAccessible::Name), "Quality");
    picker.setAccessibleName("Model Preference");
    EXPECT_EQ(face.text(QAccessible::Name), "Model Preference: Quality");
    QTest::keyClick(&picker, Qt::Key_Left);
    EXPECT_EQ(face.text(QAccessible::Name), "Model Preference: Speed");
    EXPECT_TRUE(speed->state().checked);
}

TEST_F(KitAccessibility, ALookSwatchIsARadioButtonPickedByActionOrKey) {
    ThemeSwatchCard swatch("Lumen", DashboardThemePalette::palette(DashboardThemeStyle::mist), false);
    swatch.show();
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

// Assistive tools act only on what the user is shown: a control hidden itself, inside a part of a
// shown window that is hidden (a step of a guide not shown), or in a window that is not shown takes
// no action and offers none. Shown again, it acts.
TEST_F(KitAccessibility, AControlThatIsNotShownTakesNoAction) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* part = new QWidget(&window);
    column->addWidget(part);
    auto* rows = new QVBoxLayout(part);
    auto* button = new PillButton("Next", PillButton::Look{}, part);
    auto* pill = new PaintedPill;
    auto* swatch = new ThemeSwatchCard("Lumen", DashboardThemePalette::palette(DashboardThemeStyle::mist), false, part);
    auto* picker = new SegmentedControl({"Speed", "Quality"}, part);
    auto* slider = new SettingCardSlider(texts("Opacity", {}), "circle.lefthalf.filled", QColor(120, 120, 240), 0.6, 0.2,
                                         1.0, [](double v) { return QString::number(std::lround(v * 100)) + "%"; }, part);
    const std::initializer_list<QWidget*> controls{button, pill, swatch, picker, slider};
    for (QWidget* control : controls) rows->addWidget(control);
    QSignalSpy buttonClicks(button, &QAbstractButton::clicked);
    QSignalSpy swatchClicks(swatch, &ThemeSwatchCard::clicked);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Runs every control's action as a tool would; whether each offered one.
    const auto actOnAll = [&] {
        std::vector<bool> offered;
        for (QWidget* control : std::initializer_list<QWidget*>{button, pill, swatch}) {
            QAccessibleActionInterface* actions = accessible(control).actionInterface();
            offered.push_back(actions != nullptr && !actions->actionNames().isEmpty());
            if (actions != nullptr) actions->doAction(QAccessibleActionInterface::pressAction());
        }
        QAccessibleInterface* quality = accessible(picker).child(1);
        offered.push_back(quality != nullptr && !quality->actionInterface()->actionNames().isEmpty());
        if (quality != nullptr) quality->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        accessible(slider->slider()).valueInterface()->setCurrentValue(35);
        return offered;
    };
    struct Case {
        const char* what;
        std::function<void(bool hidden)> hide;
    };
    const Case cases[] = {
        {"each control hidden",
         [&](bool hidden) {
             for (QWidget* control : controls) control->setHidden(hidden);
         }},
        {"their part hidden", [&](bool hidden) { part->setHidden(hidden); }},
        {"their window hidden", [&](bool hidden) { window.setHidden(hidden); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.hide(true);
        EXPECT_EQ(actOnAll(), std::vector<bool>(4, false)) << "a control offers an action";
        EXPECT_EQ(buttonClicks.count(), 0);
        EXPECT_EQ(pill->presses, 0);
        EXPECT_EQ(swatchClicks.count(), 0);
        EXPECT_EQ(picker->currentIndex(), 0);
        EXPECT_EQ(slider->valueText(), "60%");
        c.hide(false);
    }
    EXPECT_EQ(actOnAll(), std::vector<bool>(4, true));
    EXPECT_EQ(buttonClicks.count(), 1);
    EXPECT_EQ(pill->presses, 1);
    EXPECT_EQ(swatchClicks.count(), 1);
    EXPECT_EQ(picker->currentIndex(), 1);
    EXPECT_EQ(slider->valueText(), "35%");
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

// A tab of a set is a page tab, selected while it is the current one, pressed through its action.
TEST_F(KitAccessibility, APageTabIsSelectedWhileCurrentAndPressedThroughItsAction) {
    PaintedTab tab("Hotkeys");
    tab.show();
    QSignalSpy clicked(&tab, &QAbstractButton::clicked);
    QAccessibleInterface& face = accessible(&tab);
    for (const bool selected : {false, true, false}) {
        SCOPED_TRACE(selected);
        setTabSelected(tab, selected);
        EXPECT_EQ(face.role(), QAccessible::PageTab);
        EXPECT_EQ(nameOf(&tab), "Hotkeys");
        EXPECT_TRUE(face.state().selectable);
        EXPECT_EQ(face.state().selected, selected);
        EXPECT_FALSE(face.state().checkable);
    }
    EXPECT_EQ(actionsOf(&tab).value(0), QAccessibleActionInterface::pressAction());
    runFirstAction(&tab);
    EXPECT_EQ(clicked.count(), 1);
}

// A painted widget outside the kit that acts on a click is a push button with its name and press,
// reached with Tab and pressed by Space, Return and Enter.
TEST_F(KitAccessibility, AClickableWidgetOutsideTheKitIsAPushButton) {
    PaintedPill pill;
    pill.show();
    EXPECT_EQ(accessible(&pill).role(), QAccessible::Button);
    EXPECT_EQ(nameOf(&pill), "Open Settings");
    EXPECT_NE(pill.focusPolicy() & Qt::TabFocus, 0);
    runFirstAction(&pill);
    EXPECT_EQ(pill.presses, 1);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(&pill, key);
    EXPECT_EQ(pill.presses, 4);
    // Other keys pass on.
    QTest::keyClick(&pill, Qt::Key_A);
    EXPECT_EQ(pill.presses, 4);
}

// Each painted control shows a focus ring while the keyboard gave it the focus, and looks as before
// when it has none or a click gave it.
TEST_F(KitAccessibility, TheFocusRingShowsOnlyWithTheKeyboardsFocus) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* elsewhere = new QLineEdit;
    auto* pill = new PillButton("Save", PillButton::Look{});
    auto* card = new SettingCardToggle(false, texts("Launch at login", "Start"), "power", QColor(90, 160, 250));
    auto* picker = new SegmentedControl({"Speed", "Quality"});
    auto* swatch = new ThemeSwatchCard("Lumen", DashboardThemePalette::palette(DashboardThemeStyle::mist), false);
    auto* outside = new PaintedPill;
    auto* tab = new PaintedTab("Hotkeys");
    tab->setFixedSize(140, 36);
    for (QWidget* widget : std::initializer_list<QWidget*>{elsewhere, pill, card, picker, swatch, outside, tab})
        column->addWidget(widget);
    window.resize(460, 520);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char* name;
        QWidget* widget;
        bool kitRing;  // the kit's ring drawn over the widget's edge (the switch and the picker draw their own)
    };
    const Case cases[] = {
        {"pill button", pill, true},       {"switch", card->control(), false}, {"segmented control", picker, false},
        {"look swatch", swatch, true},     {"clickable outside", outside, true}, {"page tab", tab, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        elsewhere->setFocus(Qt::TabFocusReason);
        const QImage plain = c.widget->grab().toImage();
        c.widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.widget->hasFocus());
        EXPECT_TRUE(hasKeyboardFocus(*c.widget));
        const QImage ringed = c.widget->grab().toImage();
        EXPECT_NE(ringed, plain) << "no ring with the keyboard's focus";
        if (c.kitRing) {
            // Along the top edge, in a light look: a black band outside, a white one inside it.
            const int middle = ringed.width() / 2;
            EXPECT_TRUE(testing::closeTo(ringed.pixelColor(middle, 1), Qt::black)) << ringed.pixelColor(middle, 1).name().toStdString();
            EXPECT_TRUE(testing::closeTo(ringed.pixelColor(middle, 3), Qt::white)) << ringed.pixelColor(middle, 3).name().toStdString();
        }
        elsewhere->setFocus(Qt::TabFocusReason);
        c.widget->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(c.widget->hasFocus());
        EXPECT_FALSE(hasKeyboardFocus(*c.widget));
        EXPECT_EQ(c.widget->grab().toImage(), plain) << "a click's focus changed the look";
    }
}

// Focus that enters a scroll area from outside it (Tab from a control above, Shift+Tab from one
// below, in a window where the area is scrolled the other way) brings the control it lands on into
// view, as Tab inside the area does; in the kit's page scroll and in a plain scroll area alike. A
// click that focuses a control scrolls nothing.
TEST_F(KitAccessibility, FocusEnteringAScrollAreaFromOutsideBringsTheControlIntoView) {
    enum class Area { page, plain };
    struct Case {
        const char* name;
        Area area;
        bool backwards;
    };
    const Case cases[] = {{"page, Tab from above", Area::page, false},
                          {"page, Shift+Tab from below", Area::page, true},
                          {"plain, Tab from above", Area::plain, false},
                          {"plain, Shift+Tab from below", Area::plain, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* above = new QPushButton("Above");
        column->addWidget(above);
        QScrollArea* area = nullptr;
        QVBoxLayout* content = nullptr;
        if (c.area == Area::page) {
            auto* page = new PageScroll(20, QMargins(24, 24, 24, 24));
            content = page->columnLayout();
            area = page;
        } else {
            area = new QScrollArea;
            area->setFocusPolicy(Qt::NoFocus);
            area->setWidgetResizable(true);
            auto* inner = new QWidget;
            content = new QVBoxLayout(inner);
            area->setWidget(inner);
        }
        std::vector<QPushButton*> controls;
        for (int i = 0; i < 30; ++i) {
            controls.push_back(new QPushButton(QString("Control %1").arg(i)));
            content->addWidget(controls.back());
        }
        column->addWidget(area, 1);
        auto* below = new QPushButton("Below");
        column->addWidget(below);
        window.resize(360, 320);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QApplication::processEvents();
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);

        // Scrolled away from where the focus will land; the focus is put outside by a click.
        bar->setValue(c.backwards ? 0 : bar->maximum());
        QPushButton* from = c.backwards ? below : above;
        QPushButton* lands = c.backwards ? controls.back() : controls.front();
        from->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(from, Qt::Key_Tab, c.backwards ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_TRUE(lands->hasFocus());
        const QRect shown(lands->mapTo(area->viewport(), QPoint(0, 0)), lands->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown))
            << "at " << shown.y() << " in a viewport " << area->viewport()->height() << " high";

        // A click that focuses a control off screen leaves the page where it is.
        bar->setValue(0);
        controls[20]->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(bar->value(), 0);
    }
}

}  // namespace
}  // namespace corvanta
