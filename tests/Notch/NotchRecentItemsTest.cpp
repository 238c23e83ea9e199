#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Notch/NotchRecentItems.h"
#include "Notch/NotchThumbnails.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

HistoryEntry entry(std::string input, std::string output = {}) {
    HistoryEntry result;
    result.inputText = std::move(input);
    result.outputText = std::move(output);
    return result;
}

std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A wide picture: red left quarter, green middle half, blue right quarter.
QImage bandedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 4, height, Qt::red);
    painter.fillRect(width / 4, 0, width / 2, height, Qt::green);
    painter.fillRect(3 * width / 4, 0, width - 3 * width / 4, height, Qt::blue);
    return image;
}

TEST(NotchRecentItems, RowsTakeTheFirstEntriesAndTheirTextsAreCutAndCopied) {
    std::vector<HistoryEntry> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(entry("entry " + std::to_string(i)));
    const std::vector<HistoryEntry> rows = firstEntries(seven, kNotchHistoryRowLimit);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.front().inputText, "entry 0");
    EXPECT_EQ(rows.back().inputText, "entry 4");
    EXPECT_EQ(firstEntries(firstEntries(seven, 2), kNotchHistoryRowLimit).size(), 2u);

    struct Case {
        std::string input;
        std::string shown;
    };
    const std::string fifty(50, 'a');
    const Case cases[] = {
        {fifty + "bcd", fifty},
        {"short", "short"},
        // Characters, not bytes: 49 letters and a family emoji (one grapheme of many bytes) fit.
        {std::string(49, 'x') + "👨‍👩‍👧" + "tail", std::string(49, 'x') + "👨‍👩‍👧"},
        {"first line\nsecond\r\nthird", "first line second third"},
    };
    for (const Case& c : cases) EXPECT_EQ(instructionPreview(c.input), c.shown) << c.input;

    EXPECT_EQ(copiedHistoryText(entry("the instruction", "the answer")), "the answer");
    EXPECT_EQ(copiedHistoryText(entry("the instruction", "")), "the instruction");
}

TEST(NotchRecentItems, RelativeTimesFollowTheInterfaceLanguageAndTheirNextChange) {
    const TimePoint now = std::chrono::system_clock::from_time_t(1'800'000'000);
    struct Case {
        std::chrono::seconds ago;
        AppLanguage language;
        std::string text;
    };
    const Case cases[] = {
        {5min, AppLanguage::en, "5 minutes ago"},
        {5min, AppLanguage::zh, "5分钟前"},
        {5min, AppLanguage::zhHant, "5 分鐘前"},
        {2h, AppLanguage::ja, "2 時間前"},
        {1min, AppLanguage::ko, "1분 전"},
        {3 * 24h, AppLanguage::es, "hace 3 días"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(historyTimeText(now - c.ago, now, c.language), c.text) << relativeTimeLocale(c.language);

    struct Next {
        std::chrono::seconds elapsed;
        std::chrono::seconds until;
    };
    const Next nexts[] = {
        {0s, 1s}, {59s, 1s}, {60s, 60s}, {90s, 30s}, {3599s, 1s}, {3600s, 3600s},
        {23h + 30min, 30min},            // then "1 day ago"
        {6 * 24h + 1h, 23h},             // then "1 week ago"
        {4 * 7 * 24h, 2 * 24h},          // four weeks, then "1 month ago" at thirty days
        {-10s, 1s},                      // a clock set back reads "now" until it catches up
    };
    for (const Next& n : nexts) EXPECT_EQ(untilRelativeTextChanges(n.elapsed), n.until) << n.elapsed.count();
}

TEST(NotchRecentItems, GalleryCardsFaceTheViewerAtTheReferenceAndTurnAndShrinkAway) {
    struct Case {
        double left;
        double degrees;
        double scale;
    };
    const Case cases[] = {{200, 0, 1}, {360, -20, 0.84}, {40, 20, 0.84}, {520, -40, 0.68}, {100, 12.5, 0.9}};
    for (const Case& c : cases) {
        const GalleryCardTurn turn = galleryCardTurn(c.left);
        EXPECT_NEAR(turn.degrees, c.degrees, 1e-9) << c.left;
        EXPECT_NEAR(turn.scale, c.scale, 1e-9) << c.left;
    }

    const QRectF card(10, 10, 140, 140);
    EXPECT_TRUE(galleryCardTransform(card, galleryCardTurn(200)).isIdentity());
    // The height the transform gives the card's left and right edges, and where its centre goes.
    const auto edges = [&](double left) {
        const QTransform t = galleryCardTransform(card, galleryCardTurn(left));
        const double leftHeight = t.map(card.bottomLeft()).y() - t.map(card.topLeft()).y();
        const double rightHeight = t.map(card.bottomRight()).y() - t.map(card.topRight()).y();
        return std::tuple{leftHeight, rightHeight, t.map(card.center())};
    };
    const auto [rightCardLeft, rightCardRight, rightCentre] = edges(360);
    EXPECT_LT(rightCardRight, rightCardLeft) << "a card right of the reference turns its right edge away";
    EXPECT_LT(rightCardLeft, 140);
    EXPECT_NEAR(rightCentre.x(), card.center().x(), 1e-9);
    EXPECT_NEAR(rightCentre.y(), card.center().y(), 1e-9);
    const auto [leftCardLeft, leftCardRight, leftCentre] = edges(40);
    EXPECT_NEAR(leftCardLeft, rightCardRight, 1e-9) << "the two sides mirror each other";
    EXPECT_NEAR(leftCardRight, rightCardLeft, 1e-9);
    // Turned, a card is narrower than it is tall at its centre line.
    const QTransform turned = galleryCardTransform(card, galleryCardTurn(360));
    const double width = turned.map(card.topRight()).x() - turned.map(card.topLeft()).x();
    EXPECT_LT(width, 140 * 0.84);
}

TEST(NotchThumbnails, SquaresAreCentredCropsAndUnreadableBytesGiveNone) {
    const QImage square = squareThumbnail(pngBytes(bandedPicture(800, 200)), 72);
    ASSERT_EQ(square.size(), QSize(72, 72));
    // The middle of a 4:1 picture fills the square: only the green half remains.
    for (const QPoint point : {QPoint(1, 36), QPoint(36, 36), QPoint(70, 36)})
        EXPECT_EQ(QColor(square.pixel(point)), QColor(Qt::green)) << point.x();
    EXPECT_TRUE(squareThumbnail("not a picture", 72).isNull());
    EXPECT_TRUE(squareThumbnail("", 72).isNull());
}

// The thumbnail jobs of image files, run by a picture loader as the island's tabs run them.
class NotchThumbnailJobTest : public ::testing::Test {
protected:
    NotchThumbnailJobTest() {
        loader.setReadyHandler([this](const std::string& key, const QImage& picture) { arrived[key] = picture; });
    }
    ~NotchThumbnailJobTest() override { pool.waitForDone(); }
    // The thumbnail of the file as the tabs get it: from the cache, or made and awaited.
    QImage thumbnail(const fs::path& file, int side, double radius = 0) {
        std::optional<NotchThumbnailJob> job = notchThumbnailJob(file, side, radius);
        if (!job) return {};
        if (auto cached = loader.cached(job->key)) return *cached;
        const std::string key = job->key;
        loader.start(key, std::move(job->make));
        loop.runUntil([&] { return !loader.isLoading(key); }, 5s);
        return arrived[key];
    }
    void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

    testing::TempDir folder;
    ManualMainLoop loop;
    PictureCache cache;
    QThreadPool pool;
    PictureLoader loader{loop, &cache, &pool};
    std::map<std::string, QImage> arrived;
};

TEST_F(NotchThumbnailJobTest, DecodesOncePerFileVersionAndNeverForAMissingFile) {
    const fs::path file = folder.path() / "picture.png";
    write(file, pngBytes(bandedPicture(40, 40)));
    EXPECT_EQ(thumbnail(file, 20).size(), QSize(20, 20));
    EXPECT_EQ(thumbnail(file, 20).size(), QSize(20, 20));
    EXPECT_EQ(loader.decodeCount(), 1u);

    // A file replaced by one of another size is decoded anew; a second size is its own thumbnail,
    // and so is a rounded one.
    write(file, pngBytes(bandedPicture(60, 60)));
    EXPECT_FALSE(thumbnail(file, 20).isNull());
    EXPECT_EQ(thumbnail(file, 30).size(), QSize(30, 30));
    const QImage rounded = thumbnail(file, 30, 8);
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0) << "the corner is cut away";
    EXPECT_EQ(qAlpha(rounded.pixel(15, 15)), 255);
    EXPECT_EQ(loader.decodeCount(), 4u);

    // A missing file has no job at all; a file that is no picture gives none after its decode.
    EXPECT_FALSE(notchThumbnailJob(folder.path() / "gone.png", 20));
    EXPECT_FALSE(notchThumbnailJob(folder.path(), 20)) << "a folder";
    write(folder.path() / "text.png", "plain text");
    EXPECT_TRUE(thumbnail(folder.path() / "text.png", 20).isNull());
    EXPECT_EQ(loader.decodeCount(), 5u);
}

}  // namespace
}  // namespace corvanta
