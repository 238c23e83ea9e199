#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Foundation/PictureLoader.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// A picture whose every pixel differs from its neighbours, so a shift of one pixel shows.
QImage gradientPicture(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    }
    return image;
}

// ---- The three ways the views used to cut pictures to their frames, kept here to hold the one
// helper to their pixels.

// The assistant's bubble and attachment: filled, centred by drawing, rounded by a clip.
QImage oldAssistantFill(const QImage& picture, QSize frame, qreal radius) {
    const QImage filled = picture.scaled(frame, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage cut(frame, QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::transparent);
    QPainter painter(&cut);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame)), radius, radius);
    painter.setClipPath(corners);
    painter.drawImage(QPointF((frame.width() - filled.width()) / 2.0, (frame.height() - filled.height()) / 2.0), filled);
    painter.end();
    return cut;
}

// The island's history and gallery squares: filled and cut by copying.
QImage oldSquareCrop(const QImage& decoded, int side) {
    const QImage filled = decoded.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The history row: a square at twice its size rounded by a clip in points.
QImage oldRoundedSquare(const QImage& square, double radius) {
    QImage result(square.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(square.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(QPointF(0, 0), QSizeF(square.size()) / square.devicePixelRatio());
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(area, square);
    return result;
}

bool samePixels(const QImage& a, const QImage& b) {
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_ARGB32_Premultiplied) == b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(RoundedFillTest, GivesThePixelsOfEachCutItReplaces) {
    struct Case {
        const char* name;
        QSize picture;
        QSize frame;
        double radius;
    };
    // Wide, tall, square and odd sizes, so the centring meets even and odd excess on both axes.
    const Case assistant[] = {
        {"wide into the bubble", {320, 180}, {160, 90}, 8},
        {"tall into the bubble", {180, 320}, {160, 90}, 8},
        {"odd excess", {333, 101}, {160, 90}, 8},
        {"bubble at twice the ratio", {320, 181}, {320, 180}, 16},
        {"attachment square", {72, 41}, {36, 36}, 8},
        {"smaller than the frame", {50, 30}, {160, 90}, 8},
    };
    for (const Case& c : assistant) {
        const QImage picture = gradientPicture(c.picture.width(), c.picture.height());
        EXPECT_TRUE(samePixels(roundedFill(picture, c.frame, c.radius), oldAssistantFill(picture, c.frame, c.radius)))
            << c.name;
    }
    const std::pair<QSize, int> squares[] = {{{800, 200}, 72}, {{201, 799}, 72}, {{150, 150}, 72}, {{563, 317}, 280}};
    for (const auto& [size, side] : squares) {
        const QImage picture = gradientPicture(size.width(), size.height());
        EXPECT_TRUE(samePixels(roundedFill(picture, QSize(side, side), 0), oldSquareCrop(picture, side)))
            << size.width() << "x" << size.height() << " to " << side;
    }
    // The row rounds its 72-pixel square (shown at twice the ratio) by 6 points.
    for (const QSize size : {QSize(800, 200), QSize(99, 301)}) {
        QImage square = oldSquareCrop(gradientPicture(size.width(), size.height()), 72);
        square.setDevicePixelRatio(2);
        const QImage old = oldRoundedSquare(square, 6);
        EXPECT_TRUE(samePixels(roundedFill(gradientPicture(size.width(), size.height()), QSize(72, 72), 12), old))
            << size.width() << "x" << size.height();
    }
    EXPECT_TRUE(roundedFill(QImage(), QSize(10, 10), 2).isNull());
    EXPECT_TRUE(roundedFill(gradientPicture(10, 10), QSize(0, 10), 2).isNull());
}

struct PictureLoaderTest : ::testing::Test {
    PictureLoaderTest() {
        pool.setMaxThreadCount(2);
        loader->setReadyHandler([this](const std::string& key, const QImage& picture) { arrived[key] = picture; });
    }
    ~PictureLoaderTest() override { pool.waitForDone(); }

    bool settle() {
        return loop.runUntil([&] { return !loader->isLoading(); }, 10s);
    }

    ManualMainLoop loop;
    PictureCache cache;
    QThreadPool pool;
    std::unique_ptr<PictureLoader> loader = std::make_unique<PictureLoader>(loop, &cache, &pool);
    std::map<std::string, QImage> arrived;
};

TEST_F(PictureLoaderTest, StartReturnsAtOnceAndTheWorkRunsOnAWorkerOnce) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::thread::id> ranOn;
    int makes = 0;
    // The work cannot end before the test lets it: start() returning proves it did not wait.
    ASSERT_TRUE(loader->start("a", [&, released] {
        ++makes;
        ranOn.set_value(std::this_thread::get_id());
        released.wait();
        return gradientPicture(8, 8);
    }));
    EXPECT_TRUE(loader->isLoading("a"));
    EXPECT_FALSE(loader->start("a", [] { return QImage(); })) << "already being made";
    EXPECT_FALSE(loader->cached("a"));
    EXPECT_TRUE(ranOn.get_future().get() != std::this_thread::get_id()) << "made on a worker";
    release.set_value();
    ASSERT_TRUE(settle());
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(loader->decodeCount(), 1u);
    ASSERT_TRUE(arrived.contains("a"));
    EXPECT_EQ(arrived["a"].size(), QSize(8, 8));
    ASSERT_TRUE(loader->cached("a"));
    EXPECT_EQ(loader->cached("a")->cacheKey(), arrived["a"].cacheKey()) << "handed over, not copied";
}

TEST_F(PictureLoaderTest, FailuresArriveAsNullAndAreTriedAgainAndResultsOfAGoneLoaderOnlyFillTheCache) {
    ASSERT_TRUE(loader->start("broken", [] { return QImage(); }));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(arrived.contains("broken"));
    EXPECT_TRUE(arrived["broken"].isNull());
    EXPECT_FALSE(cache.contains("broken"));
    EXPECT_TRUE(loader->start("broken", [] { return QImage(); })) << "a failure is not remembered";
    ASSERT_TRUE(settle());

    arrived.clear();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    loader->start("late", [released] {
        released.wait();
        return gradientPicture(4, 4);
    });
    loader.reset();
    release.set_value();
    pool.waitForDone();
    loop.runUntilIdle();
    EXPECT_TRUE(arrived.empty());
    EXPECT_TRUE(cache.contains("late"));

    // Without a cache the view keeps what it is handed.
    PictureLoader uncached(loop, nullptr, &pool);
    QImage handed;
    uncached.setReadyHandler([&](const std::string&, const QImage& picture) { handed = picture; });
    uncached.start("x", [] { return gradientPicture(3, 3); });
    ASSERT_TRUE(loop.runUntil([&] { return !uncached.isLoading(); }, 10s));
    EXPECT_FALSE(handed.isNull());
    EXPECT_FALSE(uncached.cached("x"));
}

TEST(PictureCacheTest, EvictsByCountAndByCost) {
    const QImage image(10, 10, QImage::Format_RGB32);  // 400 bytes
    PictureCache byCount(2, 1'000'000);
    byCount.insert("a", image);
    byCount.insert("b", image);
    ASSERT_TRUE(byCount.find("a"));  // a is now the most recently used
    byCount.insert("c", image);
    EXPECT_TRUE(byCount.contains("a"));
    EXPECT_FALSE(byCount.contains("b"));
    EXPECT_EQ(byCount.count(), 2u);

    PictureCache byCost(100, 1000);
    byCost.insert("a", image);
    byCost.insert("b", image);
    EXPECT_EQ(byCost.totalCost(), 800u);
    byCost.insert("c", image);
    EXPECT_FALSE(byCost.contains("a"));
    byCost.insert("big", QImage(20, 20, QImage::Format_RGB32));  // 1600 bytes: never kept
    EXPECT_FALSE(byCost.contains("big"));
    byCost.insert("b", QImage(5, 5, QImage::Format_RGB32));  // replacing re-counts the cost
    EXPECT_EQ(byCost.totalCost(), 500u);
}

}  // namespace
}  // namespace corvanta
