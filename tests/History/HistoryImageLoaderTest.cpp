#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>
#include <QTransform>

#include <filesystem>

#include "Foundation/ImageKit.h"
#include "History/HistoryImageLoader.h"
#include "History/AttachmentIntake.h"
#include "History/HistoryFixture.h"

namespace corvanta::testing {
namespace {

std::string jpegOf(const QImage& image) { return encodeJpeg(image, 0.9).value(); }

QImage solid(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A JPEG stored sideways (landscape pixels) with an orientation tag that turns it upright: the
// top half red, bottom half blue once turned 90° clockwise.
std::string sidewaysJpeg() {
    QImage upright(60, 100, QImage::Format_RGB32);
    upright.fill(Qt::red);
    for (int y = 50; y < 100; ++y)
        for (int x = 0; x < 60; ++x) upright.setPixel(x, y, qRgb(0, 0, 255));
    const QImage stored = upright.transformed(QTransform().rotate(-90));  // 100 × 60
    std::string jpeg = jpegOf(stored);
    // APP1 Exif segment with one IFD entry: Orientation (0x0112) = 6 (rotate 90° clockwise).
    const std::string tiff = std::string("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = payload.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += payload;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

struct HistoryImageLoaderTest : ::testing::Test {
    HistoryImageLoaderTest() { pool.setMaxThreadCount(2); }
    ~HistoryImageLoaderTest() override { pool.waitForDone(); }

    bool settle(HistoryImageLoader& loader) {
        return loop.runUntil([&] { return !loader.isLoading(); }, std::chrono::seconds(10));
    }

    TempDir folder;
    ManualMainLoop loop;
    HistoryImageCache cache;
    QThreadPool pool;
};

TEST_F(HistoryImageLoaderTest, RepeatedFileDecodesOnceAndLaterLoadersHitTheCache) {
    const auto file = folder.write("a.jpg", jpegOf(solid(100, 80, Qt::green)));
    HistoryImageLoader loader(loop, cache, &pool);
    int changes = 0;
    loader.setChangeHandler([&] { ++changes; });
    const std::size_t before = HistoryImageLoader::decodeCount();
    loader.load(file);
    loader.load(file);
    EXPECT_TRUE(loader.image().isNull()) << "nothing until the decode ends";
    ASSERT_TRUE(settle(loader));
    EXPECT_EQ(HistoryImageLoader::decodeCount() - before, 1u);
    EXPECT_EQ(loader.image().size(), QSize(100, 80));
    EXPECT_EQ(changes, 1);

    // Another turn shows the same file at once; a deleted file still shows from the cache.
    std::filesystem::remove(file);
    HistoryImageLoader other(loop, cache, &pool);
    other.load(file);
    EXPECT_FALSE(other.isLoading());
    EXPECT_EQ(other.image().size(), QSize(100, 80));
    EXPECT_EQ(HistoryImageLoader::decodeCount() - before, 1u);

    other.load(std::nullopt);
    EXPECT_TRUE(other.image().isNull());
}

TEST_F(HistoryImageLoaderTest, ALaterFileWinsAndTheEarlierIsCached) {
    const auto a = folder.write("a.jpg", jpegOf(solid(90, 90, Qt::red)));
    const auto b = folder.write("b.jpg", jpegOf(solid(40, 20, Qt::blue)));
    HistoryImageLoader loader(loop, cache, &pool);
    loader.load(a);
    loader.load(b);
    ASSERT_TRUE(settle(loader));
    pool.waitForDone();
    loop.runUntilIdle();
    EXPECT_EQ(loader.currentFile(), b);
    EXPECT_EQ(loader.image().size(), QSize(40, 20));
    EXPECT_TRUE(cache.contains(a));
}

TEST_F(HistoryImageLoaderTest, BoundedUprightThumbnails) {
    const auto large = folder.write("large.jpg", jpegOf(solid(4000, 3000, Qt::gray)));
    const auto rotated = folder.write("rotated.jpg", sidewaysJpeg());
    EXPECT_EQ(HistoryImageLoader::decodeFile(large).size(), QSize(720, 540));
    const QImage upright = HistoryImageLoader::decodeFile(rotated);
    ASSERT_EQ(upright.size(), QSize(60, 100));
    EXPECT_GT(qRed(upright.pixel(30, 10)), 200);
    EXPECT_GT(qBlue(upright.pixel(30, 90)), 200);
}

TEST_F(HistoryImageLoaderTest, FailuresAreNotCachedAndLoadersGoneDropTheirResults) {
    const auto broken = folder.write("broken.jpg", "not an image");
    HistoryImageLoader loader(loop, cache, &pool);
    loader.load(broken);
    ASSERT_TRUE(settle(loader));
    EXPECT_TRUE(loader.image().isNull());
    EXPECT_FALSE(cache.contains(broken));

    // The file is repaired: asking again decodes again.
    folder.write("broken.jpg", jpegOf(solid(10, 10, Qt::white)));
    HistoryImageLoader again(loop, cache, &pool);
    again.load(broken);
    ASSERT_TRUE(settle(again));
    EXPECT_EQ(again.image().size(), QSize(10, 10));

    // Past the intake's image cap a file is not decoded.
    const auto huge = folder.write("huge.jpg", "");
    std::filesystem::resize_file(huge, kAttachmentImageMaxFileBytes + 1);
    EXPECT_TRUE(HistoryImageLoader::decodeFile(huge).isNull());

    auto gone = std::make_unique<HistoryImageLoader>(loop, cache, &pool);
    gone->load(folder.write("late.jpg", jpegOf(solid(12, 12, Qt::black))));
    gone.reset();
    pool.waitForDone();
    loop.runUntilIdle();
    EXPECT_TRUE(cache.contains(folder / "late.jpg"));
}

}  // namespace
}  // namespace corvanta::testing
