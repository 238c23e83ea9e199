#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/PictureLoader.h"
#include "Localization/UIText.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchHistoryTabs.h"
#include "Notch/Views/NotchTabParts.h"
#include "NotchViews/NotchViewFixture.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Storage/HistoryManager.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::NotchViewFixture;

const TimePoint kStart = std::chrono::system_clock::from_time_t(1'800'000'000);

QImage gradientPicture(QColor from, QColor to) {
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 400, 300);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    return image;
}

class HistoryTabs : public NotchViewFixture {
protected:
    HistoryTabs() {
        uitext::setCurrentLanguage(AppLanguage::en);
        NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
        EXPECT_TRUE(loop.runUntil([&] { return history->isLoaded(); }, 5s));
    }
    ~HistoryTabs() override {
        uitext::setCurrentLanguage(AppLanguage::en);
        NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
    }

    // The virtual clock's time as the wall clock the rows are measured against.
    TimePoint now() const { return kStart + loop.now(); }

    // Adds an entry recorded `ago` before now; newest entries go first.
    HistoryEntry add(std::string input, std::string output, std::chrono::seconds ago,
                      std::optional<QImage> picture = std::nullopt) {
        HistoryEntry entry;
        entry.id = makeUuid();
        entry.timestamp = now() - ago;
        entry.inputText = std::move(input);
        entry.outputText = std::move(output);
        if (picture) entry.outputImagePath = history->saveHistoryImage(testing::pngBytes(*picture), entry.id);
        history->addEntry(entry);
        return entry;
    }

    std::unique_ptr<NotchHistoryTab> makeHistory(bool english = true) {
        auto tab = std::make_unique<NotchHistoryTab>(history, pasteboard, loop, english, [this] { return now(); });
        tab->resize(540, 264);
        tab->show();
        QCoreApplication::processEvents();
        return tab;
    }

    // A window as wide as the island holding the gallery at the shell's place, its left edge at 0.
    std::unique_ptr<QWidget> galleryWindow(bool english = true) {
        auto window = std::make_unique<QWidget>();
        window->resize(540, 264);
        QPalette palette;
        palette.setColor(QPalette::Window, NotchTheme::currentPalette().background);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        gallery = new NotchGalleryTab(history, loop, english, window.get());
        layout->addWidget(gallery);
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>(folder.path() / "history", 50, loop);
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    NotchGalleryTab* gallery = nullptr;
};

TEST_F(HistoryTabs, RowsShowTheFirstFiveWithCutInstructionsAndCopyWithTheFallback) {
    auto tab = makeHistory();
    EXPECT_TRUE(tab->emptyLabel()->isVisible());
    EXPECT_EQ(tab->emptyLabel()->text(), "No recent items.");

    for (int i = 6; i >= 0; --i) add("instruction " + std::to_string(i), "answer " + std::to_string(i), i * 60s);
    add(std::string(60, 'w') + "\nsecond line", "", 5s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->emptyLabel()->isVisible());
    ASSERT_EQ(tab->rows().size(), 5u);
    EXPECT_EQ(tab->rows()[0]->instructionText(), QString(50, 'w'));
    EXPECT_EQ(tab->rows()[1]->instructionText(), "instruction 0");
    EXPECT_EQ(tab->rows()[4]->instructionText(), "instruction 3");
    EXPECT_EQ(tab->rows()[2]->timeText(), "1 minute ago");

    // The answer is copied; an entry without one gives its instruction. Old contents go first.
    pasteboard->simulateCopy("older");
    tab->rows()[1]->copyButton()->click();
    EXPECT_EQ(pasteboard->readString(), "answer 0");
    tab->rows()[0]->copyButton()->click();
    EXPECT_EQ(pasteboard->readString(), std::string(60, 'w') + "\nsecond line");
    EXPECT_EQ(pasteboard->saveItems().size(), 1u);
}

TEST_F(HistoryTabs, ThumbnailsLoadAndAMissingFileOrNoPictureShowsThePlaceholder) {
    add("text only", "plain", 3min);
    const HistoryEntry deleted = add("deleted picture", "", 2min, gradientPicture(Qt::red, Qt::yellow));
    add("a picture", "", 1min, gradientPicture(Qt::blue, Qt::cyan));
    fs::remove(*history->imageURL(deleted.outputImagePath));

    auto tab = makeHistory();
    ASSERT_EQ(tab->rows().size(), 3u);
    ASSERT_TRUE(settle([&] { return tab->rows()[0]->hasThumbnail(); }));
    EXPECT_FALSE(tab->rows()[1]->hasThumbnail());
    EXPECT_FALSE(tab->rows()[2]->hasThumbnail());
    EXPECT_EQ(tab->thumbnails().decodeCount(), 1u) << "nothing is decoded for a missing file";
    testing::saveScreenshot(*tab, "notch_history_rows");
}

TEST_F(HistoryTabs, EachRowAsksForItsPictureOnceAndADecodeReachesOnlyItsOwnRow) {
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::magenta, Qt::cyan};
    for (int i = 0; i < 5; ++i) add("picture " + std::to_string(i), "", (i + 1) * 60s, gradientPicture(colours[i], Qt::black));
    auto tab = makeHistory();
    ASSERT_EQ(tab->rows().size(), 5u);
    // Each picture as it first reaches its row: later decodes must leave it as it is.
    std::map<NotchHistoryRow*, qint64> first;
    ASSERT_TRUE(settle([&] {
        for (NotchHistoryRow* row : tab->rows()) {
            if (row->hasThumbnail()) first.emplace(row, row->thumbnail().cacheKey());
        }
        return first.size() == 5;
    }));
    EXPECT_EQ(tab->thumbnails().decodeCount(), 5u) << "one decode per row, no request after each decode";
    for (NotchHistoryRow* row : tab->rows()) {
        EXPECT_EQ(row->thumbnail().cacheKey(), first.at(row)) << "not replaced after other rows' decodes";
        // Drawn as made on the worker: rounded, at twice the size, neither copied nor rounded again.
        const std::optional<QImage> cached = PictureCache::shared().find(row->thumbnailKey());
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->cacheKey(), row->thumbnail().cacheKey());
        EXPECT_EQ(row->thumbnail().devicePixelRatio(), 2.0);
        EXPECT_EQ(qAlpha(row->thumbnail().pixel(0, 0)), 0) << "rounded corner";
    }
    // Entries shown again find their pictures made: nothing is decoded anew.
    auto again = makeHistory();
    for (NotchHistoryRow* row : again->rows()) EXPECT_TRUE(row->hasThumbnail());
    EXPECT_EQ(again->thumbnails().decodeCount(), 0u);
}

TEST_F(HistoryTabs, RelativeTimesFollowTheLanguageAndOneTimerRunsOnlyWhileVisible) {
    add("older", "", 2h);
    add("newer", "", 90s);
    uitext::setCurrentLanguage(AppLanguage::zh);
    auto tab = makeHistory(false);
    EXPECT_EQ(tab->rows()[0]->timeText(), QString::fromUtf8("1分钟前"));
    EXPECT_EQ(tab->rows()[1]->timeText(), QString::fromUtf8("2小时前"));
    EXPECT_TRUE(tab->isTimerRunning());

    // The next change comes at two minutes: the timer wakes then and rewrites the text.
    loop.advance(29s);
    EXPECT_EQ(tab->rows()[0]->timeText(), QString::fromUtf8("1分钟前"));
    loop.advance(1s);
    EXPECT_EQ(tab->rows()[0]->timeText(), QString::fromUtf8("2分钟前"));
    EXPECT_TRUE(tab->isTimerRunning());

    tab->hide();
    EXPECT_FALSE(tab->isTimerRunning());
    loop.advance(10min);
    EXPECT_EQ(tab->rows()[0]->timeText(), QString::fromUtf8("2分钟前"));
    uitext::setCurrentLanguage(AppLanguage::es);
    tab->show();
    EXPECT_EQ(tab->rows()[0]->timeText(), QString::fromUtf8("hace 12 minutos"));
    EXPECT_TRUE(tab->isTimerRunning());
}

TEST_F(HistoryTabs, EmptyTabsSayItInTheirLanguage) {
    struct Case {
        bool english;
        const char* history;
        const char* gallery;
    };
    for (const Case c : {Case{true, "No recent items.", "No images yet"}, Case{false, "暂无记录。", "暂无图片"}}) {
        auto tab = makeHistory(c.english);
        EXPECT_EQ(tab->emptyLabel()->text(), QString::fromUtf8(c.history));
        auto window = galleryWindow(c.english);
        EXPECT_TRUE(gallery->emptyLabel()->isVisible());
        EXPECT_FALSE(gallery->scrollArea()->isVisible());
        EXPECT_EQ(gallery->emptyLabel()->text(), QString::fromUtf8(c.gallery));
    }
}

TEST_F(HistoryTabs, GalleryCardsTurnByWhereTheirSlotStandsAndFollowScrolling) {
    // Newest first: slot 0 is the entry without a picture, slot 1 cyan … slot 5 red.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::magenta, Qt::cyan};
    for (const QColor& colour : colours) add("picture", "", 1min, gradientPicture(colour, colour.darker()));
    add("no picture", "text", 30s);
    auto window = galleryWindow();
    NotchGalleryStrip& strip = *gallery->strip();
    ASSERT_EQ(strip.slotCount(), 6u);
    ASSERT_TRUE(settle([&] {
        for (std::size_t slot = 1; slot < 6; ++slot)
            if (!strip.hasCard(slot)) return false;
        return true;
    }));
    EXPECT_FALSE(strip.hasCard(0)) << "an entry without a picture keeps an empty slot";

    // The tab sits at the shell's inset of 24, the strip's first slot 100 further: slot 0 at 124.
    EXPECT_DOUBLE_EQ(strip.slotLeftInWindow(0), 124);
    EXPECT_DOUBLE_EQ(strip.cardTurn(1).degrees, galleryCardTurn(284).degrees);
    testing::saveScreenshot(*window, "notch_gallery_start");

    // Scrolled so slot 2 stands at the facing point, its card faces the viewer at full size.
    QScrollBar* bar = gallery->scrollArea()->horizontalScrollBar();
    bar->setValue(static_cast<int>(strip.slotLeftInWindow(2) - kGalleryFacingX));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(strip.slotLeftInWindow(2), kGalleryFacingX);
    EXPECT_DOUBLE_EQ(strip.cardTurn(2).degrees, 0);
    EXPECT_DOUBLE_EQ(strip.cardTurn(2).scale, 1);
    EXPECT_DOUBLE_EQ(strip.cardTurn(3).degrees, -20);
    EXPECT_DOUBLE_EQ(strip.cardTurn(1).degrees, 20);
    // The facing card is drawn untouched at its centre; its neighbours are narrower.
    const QImage shot = testing::saveScreenshot(*window, "notch_gallery_scrolled");
    const QPoint centre = strip.mapTo(window.get(), QPoint(static_cast<int>(kGalleryStripInset + 2 * kGallerySlotSide + 80), 80));
    const QColor middle(shot.pixel(centre));
    EXPECT_GT(std::min(middle.red(), middle.blue()), 100) << "the middle of the magenta picture";
    EXPECT_LT(middle.green(), 30);

    // The vertical wheel scrolls the strip sideways.
    const int before = bar->value();
    QWheelEvent wheel(QPointF(100, 80), QPointF(100, 80), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(gallery->scrollArea()->viewport(), &wheel);
    EXPECT_GT(bar->value(), before);
}

TEST_F(HistoryTabs, AChipWithoutAnActionPaintsLikeAnyOtherAndIgnoresTaps) {
    int taps = 0;
    NotchChip active(QStringLiteral("Desktop"), "display", [&taps] { ++taps; });
    NotchChip inert(QStringLiteral("Desktop"), "display", {});
    for (NotchChip* chip : {&active, &inert}) {
        chip->resize(chip->sizeHint());
        chip->show();
    }
    QCoreApplication::processEvents();
    QTest::mouseClick(&active, Qt::LeftButton);
    QTest::mouseClick(&inert, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(inert.isEnabled());
    EXPECT_EQ(testing::renderTransparent(inert), testing::renderTransparent(active));
}

TEST_F(HistoryTabs, Screenshots) {
    add("Summarise the meeting notes from Monday", "Here is the summary", 3h);
    const HistoryEntry gone = add("Draw a lighthouse at dusk", "", 2h, gradientPicture(Qt::darkBlue, Qt::yellow));
    fs::remove(*history->imageURL(gone.outputImagePath));
    add("Make a poster with <b>bold</b> colours", "", 40min, gradientPicture(QColor(240, 90, 60), QColor(250, 200, 80)));
    add("Translate: good morning", "Guten Morgen", 5min);
    add("A sunset over the sea", "", 20s, gradientPicture(QColor(255, 120, 40), QColor(40, 60, 160)));
    for (const testing::IslandLook look : testing::kLightAndDarkLooks) {
        NotchTheme::setCurrentStyle(look.style);
        testing::IslandGround backdrop(QSize(540, 264));
        auto* tab = backdrop.hold(new NotchHistoryTab(history, pasteboard, loop, true, [this] { return now(); }, &backdrop));
        backdrop.show();
        ASSERT_TRUE(settle([&] { return tab->rows().size() == 5 && tab->rows()[0]->hasThumbnail(); }));
        testing::saveScreenshot(backdrop, std::string("notch_history_") + look.name);

        auto window = galleryWindow();
        ASSERT_TRUE(settle([&] { return gallery->strip()->hasCard(0); }));
        gallery->scrollArea()->horizontalScrollBar()->setValue(60);
        QCoreApplication::processEvents();
        testing::saveScreenshot(*window, std::string("notch_gallery_") + look.name);
    }
}

}  // namespace
}  // namespace corvanta
