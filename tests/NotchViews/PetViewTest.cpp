#include <gtest/gtest.h>

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "Localization/UIText.h"
#include "Notch/DesktopPetModel.h"
#include "Notch/NotchTheme.h"
#include "Notch/PetSprites.h"
#include "Notch/Views/DesktopPetView.h"
#include "Notch/Views/NotchPetTab.h"
#include "Notch/Views/NotchTabParts.h"
#include "NotchViews/NotchViewFixture.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::NotchViewFixture;

// A sheet with the frame number drawn as the red channel of each 4 × 4 cell, left half opaque and
// right half transparent, so a painted frame and its mirror can be told apart.
QImage numberedSheet() {
    QImage sheet(40, 40, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    for (int frame = 0; frame < 100; ++frame) {
        const int left = (frame % 10) * 4;
        const int top = 40 - (frame / 10 + 1) * 4;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x) sheet.setPixel(left + x, top + y, qRgba(frame, 200, 0, 255));
    }
    return sheet;
}

void hover(QWidget& widget, bool enter) {
    if (enter) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

class PetViews : public NotchViewFixture {
protected:
    PetViews() { uitext::setCurrentLanguage(AppLanguage::en); }
    ~PetViews() override { uitext::setCurrentLanguage(AppLanguage::en); }

    SpriteSheetCache numbered{[](std::string_view) { return numberedSheet(); }, {10, 10, 0}};
    SpriteSheetCache missing{[](std::string_view) { return QImage(); }};
};

TEST_F(PetViews, MissingSheetPaintsThePlaceholderWithoutATimerOrReports) {
    int reports = 0;
    SpriteSheetPlayerView player(loop, missing);
    player.onCycleComplete = [&](RabbitAction) { ++reports; };
    player.resize(120, 120);
    player.show();
    EXPECT_FALSE(player.hasFrames());
    EXPECT_FALSE(player.animator().isRunning());
    loop.advance(10s);
    EXPECT_EQ(reports, 0);
    const QImage shot = testing::saveScreenshot(player, "pet_placeholder");
    bool drawn = false;
    for (int y = 0; y < shot.height() && !drawn; ++y)
        for (int x = 0; x < shot.width() && !drawn; ++x) drawn = qAlpha(shot.pixel(x, y)) > 128;
    EXPECT_TRUE(drawn) << "the placeholder hare is painted";
}

TEST_F(PetViews, PlayerRestartsAtFrameZeroWhenShownAgainAndMirrorsInPlace) {
    SpriteSheetPlayerView player(loop, numbered);
    player.resize(40, 40);
    player.setAction(RabbitAction::run);  // 14 fps: 72 ms a frame
    player.show();
    ASSERT_TRUE(player.animator().isRunning());
    loop.advance(72ms * 5);
    EXPECT_EQ(player.animator().frameIndex(), 5);

    QImage shot = player.grab().toImage();
    // Frame 5 fills the left half of the widget (the cell's opaque left half, scaled).
    EXPECT_EQ(qRed(shot.pixel(5, 20)), 5);
    EXPECT_EQ(qAlpha(shot.pixel(35, 20)), 0);
    player.setFlipped(true);
    shot = player.grab().toImage();
    EXPECT_EQ(qAlpha(shot.pixel(5, 20)), 0);
    EXPECT_EQ(qRed(shot.pixel(35, 20)), 5);

    player.hide();
    EXPECT_FALSE(player.animator().isRunning());
    loop.advance(1s);
    EXPECT_EQ(player.animator().frameIndex(), 5);
    player.show();
    EXPECT_EQ(player.animator().frameIndex(), 0);
    EXPECT_TRUE(player.animator().isRunning());
}

TEST_F(PetViews, SameRateActionsKeepTheRunningIndexAndReportTheNewAction) {
    std::vector<RabbitAction> reports;
    SpriteSheetPlayerView player(loop, numbered);
    player.onCycleComplete = [&](RabbitAction action) { reports.push_back(action); };
    player.setAction(RabbitAction::sleep);  // 6 fps, like lie down
    player.show();
    loop.advance(167ms * 3);
    player.setAction(RabbitAction::liedown);
    EXPECT_EQ(player.animator().frameIndex(), 3);
    loop.advance(167ms * 97);
    EXPECT_EQ(reports, std::vector<RabbitAction>{RabbitAction::liedown});
}

TEST_F(PetViews, PetClickHoverMenuAndReturnToIdle) {
    DesktopPetModel model;
    std::vector<RabbitAction> requested;
    std::vector<bool> hovers;
    DesktopPetView pet(
        model, loop, numbered, [&](RabbitAction action) { requested.push_back(action); },
        [&](bool entered) { hovers.push_back(entered); });
    pet.resize(120, 120);
    pet.show();

    // A click on a transparent corner still counts: the whole rectangle is hit.
    QTest::mouseClick(&pet, Qt::LeftButton, {}, QPoint(118, 2));
    EXPECT_EQ(requested, std::vector<RabbitAction>{RabbitAction::surprise});

    hover(pet, true);
    hover(pet, false);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));

    // English titles in every language, in declaration order; choosing one asks for it.
    uitext::setCurrentLanguage(AppLanguage::zh);
    const auto menu = pet.makeContextMenu();
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(entries[0]->text(), "Idle");
    EXPECT_EQ(entries[5]->text(), "Lie Down");
    EXPECT_EQ(entries[11]->text(), "Work");
    entries[4]->trigger();
    EXPECT_EQ(requested.back(), RabbitAction::jump);

    // A one-shot action plays one cycle (100 frames at 12 fps) and returns to idle; a looping one stays.
    model.action.set(RabbitAction::jump);
    loop.advance(83ms * 99);
    EXPECT_EQ(model.action.value(), RabbitAction::jump);
    loop.advance(83ms);
    EXPECT_EQ(model.action.value(), RabbitAction::idle);
    model.action.set(RabbitAction::walk);
    loop.advance(30s);
    EXPECT_EQ(model.action.value(), RabbitAction::walk);
}

class PetTab : public PetViews {
protected:
    std::mt19937 random{7};
    DesktopPetModel model;
    std::unique_ptr<NotchPetTab> makeTab(int width = 460) {
        auto tab = std::make_unique<NotchPetTab>(model, loop, SpriteSheetCache::shared(),
                                                 [this](RabbitAction current) { return randomPetAction(current, random); });
        tab->resize(width, 300);
        tab->show();
        QCoreApplication::processEvents();
        return tab;
    }
};

TEST_F(PetTab, ButtonsChipsAndHoverDriveTheModel) {
    auto tab = makeTab();
    EXPECT_TRUE(tab->actionButton(RabbitAction::idle)->isSelected());
    EXPECT_FALSE(model.isFlipped.value());
    testing::saveScreenshot(*tab, "notch_pet_tab_idle");

    // Hovering an idle pet makes it wave; leaving does not stop the wave.
    hover(*tab->petView(), true);
    EXPECT_EQ(model.action.value(), RabbitAction::wave);
    hover(*tab->petView(), false);
    EXPECT_EQ(model.action.value(), RabbitAction::wave);
    // Hovering a running pet changes nothing.
    tab->actionButton(RabbitAction::run)->click();
    hover(*tab->petView(), true);
    EXPECT_EQ(model.action.value(), RabbitAction::run);
    EXPECT_TRUE(tab->actionButton(RabbitAction::run)->isSelected());
    EXPECT_FALSE(tab->actionButton(RabbitAction::idle)->isSelected());
    tab->actionButton(RabbitAction::run)->click();
    EXPECT_TRUE(tab->actionButton(RabbitAction::run)->isSelected());

    for (int i = 0; i < 50; ++i) {
        const RabbitAction before = model.action.value();
        tab->randomChip()->click();
        ASSERT_NE(model.action.value(), before);
    }
    tab->idleChip()->click();
    EXPECT_EQ(model.action.value(), RabbitAction::idle);

    tab->flipChip()->click();
    EXPECT_TRUE(model.isFlipped.value());
    testing::saveScreenshot(*tab, "notch_pet_tab_flipped");
    tab->flipChip()->click();
    EXPECT_FALSE(model.isFlipped.value());
    EXPECT_EQ(model.action.value(), RabbitAction::idle);

    // A tap on the pet plays the surprise once; the mark moves back to idle after its cycle.
    QTest::mouseClick(tab->petView(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(tab->actionButton(RabbitAction::surprise)->isSelected());
    loop.advance(84ms * 100);
    EXPECT_TRUE(tab->actionButton(RabbitAction::idle)->isSelected());
}

TEST_F(PetTab, GridFitsColumnsOfSeventyPointsAndTextsFollowTheLanguage) {
    auto wide = makeTab(560);
    auto narrow = makeTab(260);
    EXPECT_GT(wide->gridColumns(), narrow->gridColumns());
    for (NotchPetTab* tab : {wide.get(), narrow.get()}) {
        const int buttonWidth = tab->actionButton(RabbitAction::idle)->width();
        EXPECT_GE(buttonWidth, NotchPetTab::kMinimumColumnWidth);
        EXPECT_NEAR(tab->actionButton(RabbitAction::run)->width(), buttonWidth, 1);
    }
    testing::saveScreenshot(*narrow, "notch_pet_tab_narrow");

    struct Case {
        AppLanguage language;
        const char* idleButton;
        const char* flipChip;
    };
    const Case cases[] = {{AppLanguage::zh, "待机", "翻转"}, {AppLanguage::ja, "Idle", "Flip"}};
    for (const Case& c : cases) {
        uitext::setCurrentLanguage(c.language);
        auto tab = makeTab();
        EXPECT_EQ(tab->actionButton(RabbitAction::idle)->text(), QString::fromUtf8(c.idleButton));
        EXPECT_EQ(tab->flipChip()->text(), QString::fromUtf8(c.flipChip));
    }
    uitext::setCurrentLanguage(AppLanguage::zh);
    auto chinese = makeTab();
    testing::saveScreenshot(*chinese, "notch_pet_tab_chinese");
}

TEST_F(PetTab, ScreenshotsInTheLightAndDarkLooks) {
    model.action.set(RabbitAction::love);
    const DashboardThemeStyle before = NotchTheme::currentStyle();
    for (const testing::IslandLook look : testing::kLightAndDarkLooks) {
        NotchTheme::setCurrentStyle(look.style);
        testing::IslandGround backdrop(QSize(460, 300));
        auto* tab = backdrop.hold(new NotchPetTab(model, loop, SpriteSheetCache::shared(),
                                                  [this](RabbitAction current) { return randomPetAction(current, random); },
                                                  &backdrop));
        backdrop.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(tab->actionButton(RabbitAction::love)->isSelected());
        testing::saveScreenshot(backdrop, std::string("notch_pet_tab_") + look.name);
    }
    NotchTheme::setCurrentStyle(before);
}

}  // namespace
}  // namespace corvanta
