#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <array>

#include "Kit/Views/KitAccessibility.h"
#include "Settings/Views/PermissionCards.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

using testing::saveScreenshot;
using testing::showsFocusRingFromTab;

class PermissionCardsView : public testing::SurfaceViewTest {};

// A guide shown at its size on a clock the test moves.
struct ShownGuide {
    explicit ShownGuide(PermissionsGuideCard::Actions actions = {}) : guide(true, std::move(actions)) {
        guide.setClock([this] { return now; });
        guide.resize(guide.sizeHint());
        guide.show();
        QApplication::processEvents();
    }
    // Lets a step change's slide run to its end: its next frame finds the clock past the end.
    void settle() {
        now += 1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guide.transition()->isRunning(); }, 5000));
    }

    double now = 0;
    PermissionsGuideCard guide;
};

TEST_F(PermissionCardsView, GrantedCardShowsTheBadgeAndMissingOneCallsItsActionEachPress) {
    int presses = 0;
    PermissionCard missing("Accessibility", "Required to read and insert text", true, false, [&presses] { ++presses; });
    missing.resize(460, missing.sizeHint().height());
    missing.show();
    QApplication::processEvents();
    ASSERT_TRUE(missing.grantButton()->isVisible());
    EXPECT_FALSE(missing.grantedBadge()->isVisible());
    EXPECT_EQ(missing.grantButton()->text(), "Grant");
    saveScreenshot(missing, "permission_card_missing");
    const QPoint centre = missing.grantButton()->capsuleRect().center().toPoint();
    QTest::mouseClick(missing.grantButton(), Qt::LeftButton, {}, centre);
    QTest::mouseClick(missing.grantButton(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(missing.grantButton()->isEnabled());

    PermissionCard granted("Microphone", "Required for voice recording", true, true, [&presses] { ++presses; });
    granted.resize(460, granted.sizeHint().height());
    granted.show();
    QApplication::processEvents();
    EXPECT_FALSE(granted.grantButton()->isVisible());
    ASSERT_TRUE(granted.grantedBadge()->isVisible());
    EXPECT_EQ(granted.grantedBadge()->text(), "Granted");
    const QImage image = saveScreenshot(granted, "permission_card_granted");
    // Clicking anywhere on a granted card does nothing.
    for (const QPoint point : {granted.grantedBadge()->geometry().center(), granted.rect().center()}) {
        QTest::mouseClick(&granted, Qt::LeftButton, {}, point);
    }
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(testing::showsColour(image, granted.grantedBadge()->geometry(), currentPalette().success, 30));

    // A status read updates the card in place.
    missing.setGranted(true);
    EXPECT_FALSE(missing.grantButton()->isVisible());
    EXPECT_TRUE(missing.grantedBadge()->isVisible());
}

TEST_F(PermissionCardsView, GuideWalksItsThreeStepsInOrder) {
    std::array<int, 3> opened{};
    int dismissals = 0;
    ShownGuide shown({[&] { ++dismissals; }, [&] { ++opened[0]; }, [&] { ++opened[1]; }, [&] { ++opened[2]; }});
    PermissionsGuideCard& guide = shown.guide;

    struct Step {
        const char* counter;
        const char* title;
        const char* icon;
        bool back;
        bool next;
        bool finish;
    };
    const std::array<Step, 3> steps = {{
        {"Step 1/3", "Accessibility", "hand.raised.fill", false, true, false},
        {"Step 2/3", "Screen Recording", "rectangle.on.rectangle.angled", true, true, false},
        {"Step 3/3", "Microphone", "mic.fill", true, false, true},
    }};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        EXPECT_EQ(guide.stepIndex(), static_cast<int>(i));
        EXPECT_EQ(guide.counterText(), step.counter);
        EXPECT_EQ(guide.currentStep().title, step.title);
        EXPECT_EQ(guide.currentStep().icon, step.icon);
        EXPECT_EQ(guide.backButton()->isVisible(), step.back) << i;
        EXPECT_EQ(guide.nextButton()->isVisible(), step.next) << i;
        EXPECT_EQ(guide.finishButton()->isVisible(), step.finish) << i;
        saveScreenshot(guide, "permissions_guide_step_" + std::to_string(i + 1));

        // The step's button runs that step's action and stays on the step.
        QTest::mouseClick(guide.openSettingsButton(), Qt::LeftButton, {},
                          guide.openSettingsButton()->rect().center());
        EXPECT_EQ(opened[i], 1);
        EXPECT_EQ(guide.stepIndex(), static_cast<int>(i));
        if (step.next) QTest::mouseClick(guide.nextButton(), Qt::LeftButton, {}, guide.nextButton()->rect().center());
        shown.settle();
    }
    EXPECT_EQ(opened, (std::array<int, 3>{1, 1, 1}));

    // Finish calls onDismiss once per press and stays on the last step.
    QTest::mouseClick(guide.finishButton(), Qt::LeftButton, {}, guide.finishButton()->rect().center());
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(guide.stepIndex(), 2);
    QTest::mouseClick(guide.finishButton(), Qt::LeftButton, {}, guide.finishButton()->rect().center());
    EXPECT_EQ(dismissals, 2);

    QTest::mouseClick(guide.backButton(), Qt::LeftButton, {}, guide.backButton()->rect().center());
    EXPECT_EQ(guide.stepIndex(), 1);
    EXPECT_EQ(guide.counterText(), "Step 2/3");
}

// The buttons a step does not show take no action from assistive tools and offer none: Back at the
// first step and Next at the last move no step (the counter once read "Step 0/3" and "Step 4/3").
TEST_F(PermissionCardsView, TheButtonsAStepDoesNotShowTakeNoActionFromAssistiveTools) {
    ShownGuide shown;
    PermissionsGuideCard& guide = shown.guide;
    // Runs the button's press as an assistive tool does; whether the button offered it.
    const auto pressByTool = [](QAbstractButton* button) {
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
        const bool offered = actions != nullptr && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
        if (actions != nullptr) actions->doAction(QAccessibleActionInterface::pressAction());
        return offered;
    };

    EXPECT_FALSE(pressByTool(guide.backButton()));
    EXPECT_EQ(guide.stepIndex(), 0);
    EXPECT_EQ(guide.counterText(), "Step 1/3");
    for (const int step : {1, 2}) {
        EXPECT_TRUE(pressByTool(guide.nextButton()));
        EXPECT_EQ(guide.stepIndex(), step);
        shown.settle();
    }
    EXPECT_FALSE(guide.nextButton()->isVisible());
    EXPECT_FALSE(pressByTool(guide.nextButton()));
    EXPECT_EQ(guide.stepIndex(), 2);
    EXPECT_EQ(guide.counterText(), "Step 3/3");
    EXPECT_TRUE(pressByTool(guide.backButton()));
    EXPECT_EQ(guide.stepIndex(), 1);
}

// To assistive tools the step is a group named by its title and described by its text, holding the
// step's Open Settings, so the focus reaching that button reads the step; a step change by Next or
// Back announces the new step, and the group's name follows it.
TEST_F(PermissionCardsView, TheStepIsAGroupNamedByItsTitleAndAStepChangeIsAnnounced) {
    ShownGuide shown;
    PermissionsGuideCard& guide = shown.guide;
    // The texts of the guide's notifications now shown.
    const auto announced = [&] {
        QStringList names;
        for (QWidget* child : guide.findChildren<QWidget*>()) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child);
            if (face != nullptr && face->role() == QAccessible::Notification && child->isVisible())
                names << face->text(QAccessible::Name);
        }
        return names;
    };
    const auto expectGroup = [&](const char* title, const char* description) {
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(guide.stepBlock());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), title);
        EXPECT_EQ(group->text(QAccessible::Description), description);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(guide.openSettingsButton());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parent(), group) << "Open Settings is outside the step's group";
    };
    expectGroup("Accessibility", "Required to read and insert text");
    EXPECT_TRUE(announced().isEmpty()) << "the first step is announced before any change";

    struct Change {
        QAbstractButton* button;
        const char* title;
        const char* description;
        const char* announcement;
    };
    const Change changes[] = {
        {guide.nextButton(), "Screen Recording", "Required to capture screenshots",
         "Step 2/3, Screen Recording, Required to capture screenshots"},
        {guide.nextButton(), "Microphone", "Required for voice recording",
         "Step 3/3, Microphone, Required for voice recording"},
        {guide.backButton(), "Screen Recording", "Required to capture screenshots",
         "Step 2/3, Screen Recording, Required to capture screenshots"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.announcement);
        QTest::mouseClick(change.button, Qt::LeftButton, {}, change.button->rect().center());
        EXPECT_EQ(announced(), QStringList{change.announcement});
        shown.settle();
        expectGroup(change.title, change.description);
    }
}

// "Grant" and the guide's buttons are Tab stops that show the kit's focus ring round what they draw,
// in a light and a dark look, and Return presses them as Space does.
TEST_F(PermissionCardsView, EveryButtonShowsTheFocusRingFromTabAndReturnPressesIt) {
    struct Case {
        const char* name;
        int step;  // the guide's step the button shows on
        QAbstractButton* (*button)(PermissionCard&, PermissionsGuideCard&);
    };
    const Case cases[] = {
        {"Grant", 0,
         [](PermissionCard& card, PermissionsGuideCard&) -> QAbstractButton* { return card.grantButton(); }},
        {"Open Settings", 0, [](PermissionCard&, PermissionsGuideCard& guide) { return guide.openSettingsButton(); }},
        {"Next", 0, [](PermissionCard&, PermissionsGuideCard& guide) { return guide.nextButton(); }},
        {"Back", 1, [](PermissionCard&, PermissionsGuideCard& guide) { return guide.backButton(); }},
        {"Finish", 2, [](PermissionCard&, PermissionsGuideCard& guide) { return guide.finishButton(); }},
    };
    for (const auto& [style, look] :
         {std::pair{DashboardThemeStyle::mist, "light"}, std::pair{DashboardThemeStyle::noir, "dark"}}) {
        useLook(style);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + look);
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            auto* elsewhere = new QLineEdit;
            auto* card = new PermissionCard("Accessibility", "Required to read and insert text", true, false, [] {});
            auto* guide = new PermissionsGuideCard(true, {[] {}, [] {}, [] {}, [] {}}, c.step);
            for (QWidget* widget : std::initializer_list<QWidget*>{elsewhere, card, guide}) column->addWidget(widget);
            window.resize(480, window.sizeHint().height());
            window.show();
            QApplication::setActiveWindow(&window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            QAbstractButton* button = c.button(*card, *guide);
            ASSERT_TRUE(button->isVisible());
            EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);
            elsewhere->setFocus(Qt::TabFocusReason);
            const auto* capsule = qobject_cast<GradientCapsuleButton*>(button);
            const QRect outline = capsule != nullptr ? capsule->capsuleRect().toAlignedRect() : button->rect();
            EXPECT_TRUE(showsFocusRingFromTab(*button, outline));
            saveScreenshot(window, std::string("permission_focus_") + c.name + "_" + look);
            QSignalSpy presses(button, &QAbstractButton::clicked);
            QTest::keyClick(button, Qt::Key_Return);
            QTest::keyClick(button, Qt::Key_Enter);
            EXPECT_EQ(presses.count(), 2);
        }
    }
}

// A guide button that goes away under a keyboard press hands the focus to the one that leads on:
// Next into the last step to Finish, Back into the first step to Next; never to the Grant of the
// card before it, which the next Return would press.
TEST_F(PermissionCardsView, AButtonThatGoesUnderTheFocusHandsItToTheOneThatLeadsOn) {
    struct Case {
        const char* name;
        int step;
        QAbstractButton* (*pressed)(PermissionsGuideCard&);
        QAbstractButton* (*focused)(PermissionsGuideCard&);
    };
    const Case cases[] = {
        {"Next into the last step", 1, [](PermissionsGuideCard& guide) { return guide.nextButton(); },
         [](PermissionsGuideCard& guide) { return guide.finishButton(); }},
        {"Back into the first step", 1, [](PermissionsGuideCard& guide) { return guide.backButton(); },
         [](PermissionsGuideCard& guide) { return guide.nextButton(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* card = new PermissionCard("Microphone", "Voice input", true, false, [] {});
        auto* guide = new PermissionsGuideCard(true, {[] {}, [] {}, [] {}, [] {}}, c.step);
        column->addWidget(card);
        column->addWidget(guide);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QAbstractButton* pressed = c.pressed(*guide);
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, Qt::Key_Return);
        EXPECT_FALSE(pressed->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), c.focused(*guide));
        EXPECT_TRUE(keyboardGaveFocus(*c.focused(*guide))) << "the focus ring goes with it";
        QSignalSpy grants(card->grantButton(), &QAbstractButton::clicked);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(grants.count(), 0);
    }
}

TEST_F(PermissionCardsView, AStepChangeSlidesTheStepAcrossOverAFifthOfASecond) {
    int opened = 0;
    PermissionsGuideCard guide(true, {{}, {}, [&opened] { ++opened; }, {}});
    double now = 0;
    guide.setClock([&now] { return now; });
    guide.resize(guide.sizeHint());
    guide.show();
    QApplication::processEvents();
    const QImage before = guide.grab().toImage();

    QTest::mouseClick(guide.nextButton(), Qt::LeftButton, {}, guide.nextButton()->rect().center());
    EXPECT_TRUE(guide.transition()->isRunning());
    EXPECT_FALSE(guide.stepBlock()->isVisible());
    EXPECT_EQ(guide.transition()->geometry(), guide.stepBlock()->geometry());
    now = 0.1;
    const QImage halfway = saveScreenshot(guide, "permissions_guide_sliding");
    EXPECT_DOUBLE_EQ(guide.transition()->progress(), 0.5);
    EXPECT_FALSE(testing::differingArea(before, halfway).isEmpty());
    // The slide takes no clicks: they reach nothing until the new step is in place.
    now = 0.25;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guide.transition()->isRunning(); }, 5000));
    EXPECT_FALSE(guide.transition()->isVisible());
    EXPECT_TRUE(guide.stepBlock()->isVisible());
    QTest::mouseClick(guide.openSettingsButton(), Qt::LeftButton, {}, guide.openSettingsButton()->rect().center());
    EXPECT_EQ(opened, 1);

    // Hidden mid-slide, the timer stops and the new step is in place when the card comes back.
    QTest::mouseClick(guide.nextButton(), Qt::LeftButton, {}, guide.nextButton()->rect().center());
    EXPECT_TRUE(guide.transition()->isRunning());
    guide.hide();
    EXPECT_FALSE(guide.transition()->isRunning());
    guide.show();
    QApplication::processEvents();
    EXPECT_TRUE(guide.stepBlock()->isVisible());
    EXPECT_FALSE(guide.transition()->isVisible());
    EXPECT_EQ(guide.currentStep().icon, "mic.fill");
}

TEST_F(PermissionCardsView, StepIndexOutsideTheStepsIsClampedAndTextsFollowTheLanguage) {
    PermissionsGuideCard low(true, {}, -4);
    EXPECT_EQ(low.currentStep().icon, "hand.raised.fill");
    PermissionsGuideCard high(true, {}, 9);
    EXPECT_EQ(high.currentStep().icon, "mic.fill");

    // The flag says English, the interface says Chinese: the interface wins.
    uitext::setCurrentLanguage(AppLanguage::zh);
    PermissionsGuideCard chinese(true, {});
    EXPECT_EQ(chinese.counterText(), QString::fromUtf8("步骤 1/3"));
    EXPECT_EQ(chinese.currentStep().title, QString::fromUtf8("辅助功能"));
    chinese.resize(chinese.sizeHint());
    saveScreenshot(chinese, "permissions_guide_chinese");
    PermissionCard card(QString::fromUtf8("麦克风"), QString::fromUtf8("用于语音录制"), true, false, [] {});
    EXPECT_EQ(card.grantButton()->text(), QString::fromUtf8("授权"));
    uitext::setCurrentLanguage(AppLanguage::en);
}

TEST_F(PermissionCardsView, PulseBreathesWhileShownAndStopsWhenHidden) {
    double now = 0;
    PermissionsGuideCard guide(true, {});
    guide.pulse()->setClock([&now] { return now; });
    guide.resize(guide.sizeHint());
    EXPECT_FALSE(guide.pulse()->isPulsing());
    guide.show();
    QApplication::processEvents();
    EXPECT_TRUE(guide.pulse()->isPulsing());
    EXPECT_DOUBLE_EQ(guide.pulse()->pulseLevel(), 0);
    const QImage small = guide.pulse()->grab().toImage();
    now = 1.2;
    EXPECT_DOUBLE_EQ(guide.pulse()->pulseLevel(), 1);
    const QImage large = guide.pulse()->grab().toImage();
    EXPECT_NE(small, large);
    now = 2.4;
    EXPECT_NEAR(guide.pulse()->pulseLevel(), 0, 1e-9);
    now = 0.6;
    EXPECT_NEAR(guide.pulse()->pulseLevel(), 0.5, 1e-9);

    guide.hide();
    EXPECT_FALSE(guide.pulse()->isPulsing());
    guide.show();
    EXPECT_TRUE(guide.pulse()->isPulsing());
}

TEST_F(PermissionCardsView, PulseWakesOnlyWhenTheCircleVisiblyChanges) {
    // The edge travels 2.3 points over a 1.2 s swing: a quarter pixel of it takes about 280 ms from a
    // turn and about 70 ms mid-swing, where the ease is fastest; a 30 fps clock would wake at 33 ms.
    struct Case {
        double shownAt;
        int shortest;
        int longest;
    };
    for (const Case& c : {Case{0, 250, 310}, Case{0.6, 55, 85}, Case{1.2, 250, 310}}) {
        double now = 0;
        PermissionsGuideCard guide(true, {});
        guide.pulse()->setClock([&now] { return now; });
        guide.resize(guide.sizeHint());
        guide.show();
        guide.hide();
        now = c.shownAt;
        guide.show();
        EXPECT_GE(guide.pulse()->frameInterval(), c.shortest) << c.shownAt;
        EXPECT_LE(guide.pulse()->frameInterval(), c.longest) << c.shownAt;
    }
}

}  // namespace
}  // namespace corvanta
