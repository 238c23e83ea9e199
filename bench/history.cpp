// The History page's costs: deriving the groups (filter, group, order) over a full store and over
// a long one, building a reply's transcript, a 720-pixel thumbnail of a large photo against a full
// decode of it, and a picture already in the shared cache.
#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <memory>
#include <string>

#include "Foundation/Identifiers.h"
#include "Foundation/ImageKit.h"
#include "Foundation/ManualMainLoop.h"
#include "History/HistoryBrowser.h"
#include "History/HistoryImageLoader.h"
#include "History/HistoryReply.h"
#include "Storage/HistoryManager.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

HistoryEntry sampleEntry(int index) {
    static const char* const apps[] = {"org.mozilla.thunderbird", "org.gnome.TextEditor", "com.slack.Slack",
                                       "org.mozilla.firefox", "org.libreoffice.Writer"};
    HistoryEntry entry;
    entry.id = makeUuid();
    entry.timestamp = std::chrono::system_clock::now() - std::chrono::minutes(index);
    entry.sceneName = "邮件回复";
    entry.intent = index % 2 == 0 ? "reply" : "polish";
    entry.appBundleID = apps[index % 5];
    entry.appName = apps[index % 5];
    entry.windowTitle = "Re: quarterly planning " + std::to_string(index);
    entry.inputText = "Please reply politely and confirm the meeting on Thursday, café " + std::to_string(index);
    entry.outputText = std::string(600, 'x') + " Grüße";
    return entry;
}

std::vector<HistoryEntry> sampleHistory(int count) {
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < count; ++i) entries.push_back(sampleEntry(i));
    return entries;
}

// One change of the page's state: the groups derived again.
void BM_PageGroups(benchmark::State& state) {
    const std::vector<HistoryEntry> entries = sampleHistory(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(appHistoryGroups(entries, "", ""));
        benchmark::DoNotOptimize(appHistoryGroups(entries, "CAFÉ 1", "reply"));
    }
}
BENCHMARK(BM_PageGroups)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The page model following a store change (new entry published, groups and selection derived).
void BM_PageModelOnStoreChange(benchmark::State& state) {
    testing::TempDir dir;
    ManualMainLoop loop;
    const int size = static_cast<int>(state.range(0));
    auto history = std::make_shared<HistoryManager>(dir.path(), size, loop);
    loop.runUntil([&] { return history->isLoaded(); }, 30s);
    for (const HistoryEntry& entry : sampleHistory(size)) history->addEntry(entry);
    HistoryBrowserModel model(history);
    int index = 0;
    for (auto _ : state) history->addEntry(sampleEntry(index++));
    benchmark::DoNotOptimize(model.groups());
}
BENCHMARK(BM_PageModelOnStoreChange)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Transcript(benchmark::State& state) {
    const std::vector<HistoryEntry> entries = sampleHistory(20);
    for (auto _ : state) benchmark::DoNotOptimize(buildConversationContext(entries, "make it shorter", true));
}
BENCHMARK(BM_Transcript)->Unit(benchmark::kMicrosecond);

// A 4000 × 3000 photo: the loader's 720-pixel thumbnail against decoding every pixel.
const std::string& largePhoto() {
    static const std::string jpeg = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
        }
        return encodeJpeg(image, 0.85).value();
    }();
    return jpeg;
}

void BM_ThumbnailDecode(benchmark::State& state) {
    const std::string& photo = largePhoto();
    for (auto _ : state) benchmark::DoNotOptimize(decodeThumbnail(photo, ImageBound::maxSide(720)));
}
BENCHMARK(BM_ThumbnailDecode)->Unit(benchmark::kMillisecond);

void BM_FullDecode(benchmark::State& state) {
    const std::string& photo = largePhoto();
    for (auto _ : state) benchmark::DoNotOptimize(decodeImage(photo));
}
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond);

// A turn pointed at a picture another turn already decoded: shown from the cache at once.
void BM_CacheHit(benchmark::State& state) {
    ManualMainLoop loop;
    HistoryImageCache cache;
    cache.insert("/history-images/a.jpg", QImage(720, 540, QImage::Format_RGB32));
    for (auto _ : state) {
        HistoryImageLoader loader(loop, cache);
        loader.load(std::filesystem::path("/history-images/a.jpg"));
        benchmark::DoNotOptimize(loader.image());
    }
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvanta
