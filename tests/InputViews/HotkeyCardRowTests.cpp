#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Input/Views/HotkeyCardRow.h"
#include "Input/Views/HotkeyRecorderField.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Localization/UIText.h"
#include "Platform/Fake/FakeKeyboardState.h"
#include "support/PixelChecks.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
namespace m = hotkey_modifier;
using testing::colorDistance;
using testing::ensureWidgetApplication;
using testing::pixelsNear;
using testing::saveScreenshot;

class HotkeyCardRowTest : public ::testing::Test {
protected:
    HotkeyCardRowTest() {
        ensureWidgetApplication();
        uitext::setCurrentLanguage(AppLanguage::en);
        setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::graphite));
    }
    ~HotkeyCardRowTest() override { setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist)); }

    std::unique_ptr<HotkeyCardRow> makeRow(HotkeyCardRow::Content content, QWidget* trailing = nullptr) {
        auto row = std::make_unique<HotkeyCardRow>(std::move(content), loop, keyboard, nullptr, trailing);
        QPalette black = row->palette();
        black.setColor(QPalette::Window, Qt::black);
        row->setPalette(black);
        row->setAutoFillBackground(true);
        row->setKey({40, m::command | m::shift});
        row->onEnabledChanged = [this](bool on) { switches.push_back(on); };
        row->resize(640, row->sizeHint().height());
        row->show();
        QApplication::processEvents();
        return row;
    }

    static HotkeyCardRow::Content content() {
        return {QString::fromStdString(uitext::openDashboard()), QString::fromStdString(uitext::showTheMainDashboardWindow()),
                "keyboard", false, std::nullopt, false};
    }

    // The colour of the card's left edge, halfway down.
    static QColor leftEdge(const QImage& image, const HotkeyCardRow& row) {
        const QRectF card = row.cardRect();
        return image.pixelColor(static_cast<int>(card.left()), static_cast<int>(card.center().y()));
    }

    ManualMainLoop loop;
    FakeKeyboardState keyboard = FakeKeyboardState::usLayout();
    std::vector<bool> switches;
};

TEST_F(HotkeyCardRowTest, ADisabledRowKeepsItsChordAndItsRecorderIgnoresClicks) {
    auto row = makeRow(content(), new QLabel(QStringLiteral("extra")));
    saveScreenshot(*row, "hotkey_row_enabled");
    QTest::mouseClick(row->enabledSwitch(), Qt::LeftButton);
    EXPECT_EQ(switches, std::vector<bool>{false});
    EXPECT_FALSE(row->isHotkeyEnabled());
    EXPECT_EQ(row->key(), (HotkeyConfig{40, m::command | m::shift}));
    const QImage disabled = saveScreenshot(*row, "hotkey_row_disabled");

    QTest::mouseClick(row->recorderField(), Qt::LeftButton, {}, row->recorderField()->rect().center());
    EXPECT_FALSE(row->recorderField()->isRecording());

    // The recorder is greyed: no accent-coloured pixel is left anywhere on the card.
    const QColor accent = currentPalette().accent;
    EXPECT_EQ(pixelsNear(disabled, disabled.rect(), accent, 40), 0);

    row->setHotkeyEnabled(true);  // the page's binding, in place: no write back
    EXPECT_EQ(switches, std::vector<bool>{false});
    QTest::mouseClick(row->recorderField(), Qt::LeftButton, {}, row->recorderField()->rect().center());
    EXPECT_TRUE(row->recorderField()->isRecording());
    saveScreenshot(*row, "hotkey_row_recording");
}

TEST_F(HotkeyCardRowTest, TheHighlightDrawsAFrameAndABadgeOnlyWithItsText) {
    struct Case {
        const char* name;
        bool highlighted;
        std::optional<QString> text;
        bool frame;
        bool badge;
    };
    const Case cases[] = {
        {"hotkey_row_highlighted_badge", true, QStringLiteral("Current"), true, true},
        {"hotkey_row_highlighted", true, std::nullopt, true, false},
        {"hotkey_row_badge_text_only", false, QStringLiteral("Current"), false, false},
        {"hotkey_row_plain", false, std::nullopt, false, false},
    };
    const QColor success = currentPalette().success;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotkeyCardRow::Content rowContent = content();
        rowContent.isHighlighted = c.highlighted;
        rowContent.highlightText = c.text;
        auto row = makeRow(rowContent);
        const QImage image = saveScreenshot(*row, c.name);
        const QColor edge = leftEdge(image, *row);
        EXPECT_EQ(colorDistance(edge, success) < colorDistance(edge, QColor(Qt::black)), c.frame) << edge.name().toStdString();
        // The glow reaches outside the card only on a highlighted row.
        const QColor outside = image.pixelColor(static_cast<int>(row->cardRect().left()) - 2, image.height() / 2);
        EXPECT_EQ(outside != QColor(Qt::black), c.frame);
        EXPECT_EQ(row->badge()->isVisible(), c.badge);
    }
}

TEST_F(HotkeyCardRowTest, HoverFadesTheBorderOnTheLoopsClock) {
    auto row = makeRow(content());
    const QColor before = leftEdge(row->grab().toImage(), *row);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row.get(), &enter);
    EXPECT_TRUE(row->isHovering());
    EXPECT_EQ(leftEdge(row->grab().toImage(), *row), before);  // no time has passed
    loop.advance(100ms);
    const double halfway = row->hoverAmount();
    EXPECT_GT(halfway, 0.2);
    EXPECT_LT(halfway, 0.8);
    loop.advance(100ms);
    EXPECT_DOUBLE_EQ(row->hoverAmount(), 1.0);
    const QColor after = leftEdge(saveScreenshot(*row, "hotkey_row_hovered"), *row);
    EXPECT_GT(after.lightness(), before.lightness() + 8);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row.get(), &leave);
    loop.advance(50ms);
    EXPECT_GT(row->hoverAmount(), 0.5);  // fading back from where it was
    loop.advance(150ms);
    EXPECT_DOUBLE_EQ(row->hoverAmount(), 0.0);
}

TEST_F(HotkeyCardRowTest, ARowInEveryLook) {
    for (const DashboardThemeStyle style : kAllDashboardThemeStyles) {
        setCurrentPalette(DashboardThemePalette::palette(style));
        HotkeyCardRow::Content rowContent = content();
        rowContent.isHighlighted = true;
        rowContent.highlightText = QStringLiteral("Current");
        auto row = makeRow(rowContent);
        saveScreenshot(*row, "hotkey_row_" + std::string(rawValue(style)));
    }
}

}  // namespace
}  // namespace corvanta
