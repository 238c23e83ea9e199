#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <memory>
#include <optional>

#include "Foundation/GuiKit.h"
#include "TextSelection/Views/SelectionActionButton.h"
#include "ToolboxViewFixture.h"

namespace corvanta::testing {
namespace {

// The card inside a plain parent (as the panel holds it), with every callback recorded.
class ToolboxCardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureWidgetApplication(); }

    ToolboxCardTest() {
        host.setPalette(toolboxPalette(false));
        host.resize(400, 300);
        SelectionPanelHost::Callbacks callbacks;
        callbacks.action = [this](const TextSelectionAction& action) { tapped.push_back(action.id()); };
        callbacks.close = [this] { ++closes; };
        callbacks.sizeChanged = [this](QSizeF size) { sizes.push_back(size); };
        card = new TextSelectionView(model, std::move(callbacks), 96, 6, &host);
        card->setGeometry(0, 0, 320, 210);
        host.show();
        settle();
    }

    // Gives the card the size it measures, as the panel does while the card is compact.
    void fitToMeasure() {
        settle();
        card->resize(card->measuredSize());
        settle();
    }

    TextSelectionModel model;
    QWidget host;
    TextSelectionView* card = nullptr;
    std::vector<std::string> tapped;
    int closes = 0;
    std::vector<QSizeF> sizes;
};

TEST_F(ToolboxCardTest, CompactWidthAndGridFollowTheColumnRule) {
    struct Row {
        std::size_t actions;
        int columns;
        int gridWidth;
    };
    for (const Row row : {Row{1, 1, 96}, Row{2, 2, 198}, Row{3, 3, 300}, Row{4, 3, 300}, Row{7, 3, 300},
                          Row{9, 3, 300}}) {
        SCOPED_TRACE(row.actions);
        model.availableActions.set(presets(row.actions));
        fitToMeasure();
        const QSize measured = card->measuredSize();
        EXPECT_EQ(measured.width(), row.gridWidth + 20) << "grid plus 10 points on each side";
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back(), QSizeF(measured));
        EXPECT_EQ(card->actionGrid()->width(), row.gridWidth);

        const auto& buttons = card->actionButtons();
        ASSERT_EQ(buttons.size(), row.actions);
        const int rows = static_cast<int>((row.actions + row.columns - 1) / row.columns);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const QRect frame = buttons[i]->geometry();
            const int column = static_cast<int>(i) % row.columns;
            EXPECT_EQ(frame.x(), column * 102) << "button " << i;
            EXPECT_EQ(frame.width(), 96) << "button " << i;
            EXPECT_EQ(frame.y(), buttons[i - column]->y()) << "a row shares its top";
            EXPECT_EQ(buttons[i]->action(), model.availableActions.value()[i]) << "model order";
        }
        EXPECT_EQ(buttons.back()->y(), (rows - 1) * (buttons.front()->height() + 6));
        EXPECT_EQ(measured.height(), 16 + rows * buttons.front()->height() + (rows - 1) * 6 + 10);
    }

    // No actions: no grid, and the card is only its padding.
    model.availableActions.set({});
    fitToMeasure();
    EXPECT_TRUE(card->actionGrid()->isHidden());
    EXPECT_TRUE(card->actionButtons().empty());
    EXPECT_EQ(card->measuredSize(), QSize(20, 26));
    EXPECT_EQ(sizes.back(), QSizeF(20, 26));
}

TEST_F(ToolboxCardTest, TheStatusAreaShowsProgressOverErrorOverAnswer) {
    struct Row {
        const char* name;
        bool processing;
        std::string response;
        std::optional<std::string> error;
        std::optional<std::string> notice;
        bool progressShown, errorShown, answerShown, noticeShown, compact;
    };
    const Row rows[] = {
        {"actions only", false, "", std::nullopt, std::nullopt, false, false, false, false, true},
        {"processing hides an earlier answer", true, "old answer", std::nullopt, std::nullopt, true, false, false,
         false, false},
        {"processing hides an error", true, "", "Boom", std::nullopt, true, false, false, false, false},
        {"an error hides the answer", false, "old answer", "Boom", std::nullopt, false, true, false, false, false},
        {"the answer", false, "The answer.", std::nullopt, "Copied", false, false, true, true, false},
        {"an empty error is none", false, "The answer.", "", std::nullopt, false, false, true, false, false},
        {"an empty notice is none", false, "", std::nullopt, "", false, false, false, false, true},
        {"a whitespace answer keeps the card compact", false, " \n ", std::nullopt, std::nullopt, false, false, true,
         false, true},
    };
    model.availableActions.set(presets(3));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model.isProcessing.set(row.processing);
        model.responseText.set(row.response);
        model.errorText.set(row.error);
        model.clipboardNotice.set(row.notice);
        settle();
        EXPECT_EQ(card->progressRow()->isVisible(), row.progressShown);
        EXPECT_EQ(card->spinner()->isAnimating(), row.progressShown) << "the spinner turns only while processing";
        EXPECT_EQ(card->errorLabel()->isVisible(), row.errorShown);
        EXPECT_EQ(card->answerArea()->isVisible(), row.answerShown);
        EXPECT_EQ(card->noticeRow()->isVisible(), row.noticeShown);
        EXPECT_EQ(card->isCompact(), row.compact);
        for (const SelectionActionButton* button : card->actionButtons()) EXPECT_EQ(button->isEnabled(), !row.processing);
        if (row.errorShown) {
            EXPECT_EQ(card->errorLabel()->text().toStdString(), *row.error);
        }
        if (row.noticeShown) {
            EXPECT_EQ(card->noticeLabel()->text().toStdString(), *row.notice);
        }
    }
    // The label of the last action shows whenever it is set.
    model.lastActionLabel.set("Explain");
    settle();
    EXPECT_TRUE(card->actionLabel()->isVisible());
    EXPECT_EQ(card->actionLabel()->text(), "Explain");
    model.lastActionLabel.set(std::nullopt);
    settle();
    EXPECT_FALSE(card->actionLabel()->isVisible());
}

TEST_F(ToolboxCardTest, WhileProcessingButtonsAreDimmedAndDeafButCloseWorks) {
    model.availableActions.set(presets(3));
    fitToMeasure();
    SelectionActionButton* button = card->actionButtons().front();
    const auto darkest = [](QWidget* widget) {
        QImage image(widget->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int lightness = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) lightness = std::min(lightness, QColor(image.pixel(x, y)).lightness());
        return lightness;
    };
    const int enabledInk = darkest(button);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(tapped, std::vector<std::string>{"preset.explain"});

    model.isProcessing.set(true);
    settle();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_GT(darkest(button), enabledInk + 40) << "a disabled button is drawn at 0.6 opacity";
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(card->actionButtons()[2], Qt::LeftButton);
    EXPECT_EQ(tapped.size(), 1u) << "a disabled button ignores taps";
    EXPECT_TRUE(card->spinner()->isAnimating());

    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(card->closeButton()->geometry(), QRect(card->width() - 18, 0, 18, 18)) << "top-trailing corner";

    // A hidden panel stops the spinner; showing it again while processing restarts it.
    host.hide();
    EXPECT_FALSE(card->spinner()->isAnimating());
    host.show();
    EXPECT_TRUE(card->spinner()->isAnimating());
    model.isProcessing.set(false);
    EXPECT_FALSE(card->spinner()->isAnimating());
}

TEST_F(ToolboxCardTest, TextsFromTheModelAndToolsAreShownLiterally) {
    const std::string markup = "<b>x</b>";
    model.availableActions.set({TextSelectionAction::custom({"t1", "<i>Tool</i> & co", "", "Do {text}", {}, false})});
    model.responseText.set(markup);
    model.clipboardNotice.set("<img src=\"/etc/x.png\">");
    model.lastActionLabel.set("<a href=\"https://x\">label</a>");
    settle();
    EXPECT_EQ(card->answerLabel()->text().toStdString(), markup);
    EXPECT_EQ(card->noticeLabel()->text(), "<img src=\"/etc/x.png\">");
    EXPECT_EQ(card->actionLabel()->text(), "<a href=\"https://x\">label</a>");
    EXPECT_EQ(card->actionButtons().front()->title(), "<i>Tool</i> & co");
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    // Rendered as text: as wide as the tags themselves, not as one bold letter.
    const QFontMetrics metrics(card->answerLabel()->font());
    EXPECT_GE(card->answerLabel()->sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("<b>x</b>")));

    model.responseText.set("");
    model.errorText.set(markup);
    settle();
    EXPECT_EQ(card->errorLabel()->text().toStdString(), markup);
    EXPECT_EQ(card->errorLabel()->textFormat(), Qt::PlainText);

    // The answer is selectable with the mouse, yet a click takes the keyboard focus nowhere in the
    // card; only its buttons are reached with Tab.
    EXPECT_TRUE(card->answerLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    for (const QWidget* widget : card->findChildren<QWidget*>()) {
        const bool isButton = qobject_cast<const QAbstractButton*>(widget) != nullptr;
        EXPECT_EQ(widget->focusPolicy(), isButton ? Qt::TabFocus : Qt::NoFocus) << widget->metaObject()->className();
    }
}

TEST_F(ToolboxCardTest, TraditionalChineseConvertsEveryLabelButTheAnswer) {
    model.isEnglish.set(false);
    model.usesTraditionalChinese.set(true);
    model.availableActions.set({TextSelectionAction::preset(Preset::explain)});
    model.isProcessing.set(true);
    settle();
    EXPECT_EQ(card->progressLabel()->text(), QStringLiteral("處理中..."));
    EXPECT_EQ(card->actionButtons().front()->title(), QStringLiteral("解釋"));

    model.isProcessing.set(false);
    model.errorText.set("网络错误");
    model.lastActionLabel.set("解释");
    model.clipboardNotice.set("简体");
    settle();
    EXPECT_EQ(card->errorLabel()->text(), QStringLiteral("網絡錯誤"));
    EXPECT_EQ(card->actionLabel()->text(), QStringLiteral("解釋"));
    EXPECT_EQ(card->noticeLabel()->text(), QStringLiteral("簡體"));

    model.errorText.set(std::nullopt);
    model.responseText.set("简体答案");
    settle();
    EXPECT_EQ(card->answerLabel()->text(), QStringLiteral("简体答案")) << "the answer is shown as received";

    // Simplified Chinese and English leave the texts alone.
    model.usesTraditionalChinese.set(false);
    settle();
    EXPECT_EQ(card->actionLabel()->text(), QStringLiteral("解释"));
    model.isEnglish.set(true);
    model.isProcessing.set(true);
    settle();
    EXPECT_EQ(card->progressLabel()->text(), QStringLiteral("Working..."));
}

TEST_F(ToolboxCardTest, SizesWithASideOfZeroAreNeverReported) {
    model.availableActions.set(presets(2));
    model.isProcessing.set(true);  // a full card reports its own size
    settle();
    sizes.clear();
    for (const QSize size : {QSize(0, 120), QSize(200, 0), QSize(0, 0), QSize(200, 120), QSize(200, 0)}) {
        card->resize(size);
        settle();
    }
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.front(), QSizeF(200, 120));
    for (const QSizeF& size : sizes) EXPECT_TRUE(size.width() > 0 && size.height() > 0);

    // Leaving the full state is reported even when the size happens to stay.
    card->resize(card->layout()->sizeHint());
    settle();
    sizes.clear();
    model.isProcessing.set(false);
    settle();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.front(), QSizeF(card->measuredSize()));
}

TEST_F(ToolboxCardTest, HoverIsMirroredIntoTheModelByThePointersPosition) {
    const QPointF inside(20, 20);
    const QPoint outside = card->mapToGlobal(QPoint(card->width() + 50, card->height() + 50));
    const auto enter = [&] {
        QEnterEvent event(inside, inside, card->mapToGlobal(inside));
        QCoreApplication::sendEvent(card, &event);
    };
    const auto leave = [&] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(card, &event);
    };
    QCursor::setPos(card->mapToGlobal(inside.toPoint()));
    enter();
    EXPECT_TRUE(model.isPointerInside.value());
    QCursor::setPos(outside);
    leave();
    EXPECT_FALSE(model.isPointerInside.value());

    // A leave reported while the pointer still rests on the card changes nothing, and the real
    // leave that the toolkit then misses is noticed from the pointer's position.
    QCursor::setPos(card->mapToGlobal(inside.toPoint()));
    enter();
    leave();
    EXPECT_TRUE(model.isPointerInside.value());
    QCursor::setPos(outside);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isPointerInside.value(); }, 3000));

    // The answer's context menu counts as the card, even where it reaches past the card's edge:
    // the panel is not dismissed under the menu.
    model.responseText.set("An answer");
    settle();
    QLabel* answer = card->answerLabel();
    QCursor::setPos(card->mapToGlobal(inside.toPoint()));
    enter();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4), answer->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(answer, &menuEvent);
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    QCursor::setPos(outside);
    leave();
    EXPECT_TRUE(model.isPointerInside.value());
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isPointerInside.value(); }, 3000));
}

TEST(SelectionActionButtonTest, ShowsABadgeOnlyForACustomToolThatHasOne) {
    ensureWidgetApplication();
    struct Row {
        const char* name;
        TextSelectionAction action;
        QString mark;
        bool badge;
        QString title;
    };
    TextSelectionPresetOverride override_{"preset.explain", "My explain", "", true};
    const Row rows[] = {
        {"a badge is cut to two characters", TextSelectionAction::custom({"a", "Mood", "  🙂👍🎉 ", "p", {}, false}),
         QStringLiteral("🙂👍"), true, QStringLiteral("Mood")},
        {"a blank badge shows sparkles", TextSelectionAction::custom({"b", "Plain", "   ", "p", {}, false}),
         symbolGlyph("sparkles"), false, QStringLiteral("Plain")},
        {"a preset never shows a badge", TextSelectionAction::preset(Preset::explain, override_),
         symbolGlyph("lightbulb"), false, QStringLiteral("My explain")},
        {"translate", TextSelectionAction::preset(Preset::translate), symbolGlyph("character.book.closed"), false,
         QStringLiteral("Translate")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SelectionActionButton button(row.action, true, false, false, {});
        EXPECT_EQ(button.mark(), row.mark);
        EXPECT_EQ(button.markIsBadge(), row.badge);
        EXPECT_EQ(button.title(), row.title);
        EXPECT_NE(button.mark(), QStringLiteral("?")) << "every symbol has a glyph";
    }

    // A long title stays on one line: as tall as a short one, whatever the column's width.
    SelectionActionButton shortTitle(TextSelectionAction::preset(Preset::reply), true, false, false, {});
    SelectionActionButton longTitle(
        TextSelectionAction::custom({"c", "A very long title that cannot fit in a column", "", "p", {}, false}), true,
        false, false, {});
    EXPECT_EQ(longTitle.sizeHint().height(), shortTitle.sizeHint().height());
    EXPECT_EQ(longTitle.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored) << "the column decides the width";
}

}  // namespace
}  // namespace corvanta::testing
