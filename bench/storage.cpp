// Loading and saving the two largest stores: a history of 1,000 entries and a full settings record.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "Foundation/Identifiers.h"
#include "Foundation/ManualMainLoop.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

constexpr int kHistorySize = 1000;

HistoryEntry sampleEntry(int index) {
    HistoryEntry entry;
    entry.id = makeUuid();
    entry.timestamp = std::chrono::system_clock::now() - std::chrono::minutes(index);
    entry.sceneID = makeUuid();
    entry.sceneName = "邮件回复";
    entry.intent = "text";
    entry.appBundleID = "org.mozilla.thunderbird";
    entry.appName = "Thunderbird";
    entry.windowTitle = "Re: quarterly planning";
    entry.inputText = "Please reply politely and confirm the meeting on Thursday " + std::to_string(index);
    entry.outputText = std::string(600, 'x');
    entry.outputImagePath = "history-images/" + entry.id + ".jpg";
    entry.retryCount = index % 3;
    return entry;
}

// A record with every list filled, as after some months of use.
AppSettings fullSettings() {
    AppSettings settings = AppSettings::defaultSettings();
    for (int i = 0; i < 8; ++i) {
        settings.cloneRoles.push_back({makeUuid(), "Role " + std::to_string(i), std::string(400, 'p'), std::string(200, 's'),
                                       std::chrono::system_clock::now()});
        settings.textSelectionCustomTools.push_back(
            {makeUuid(), "Tool " + std::to_string(i), "✨", std::string(300, 't'), {"a", "b"}, true});
        settings.notchQuickFilePaths.push_back("/home/user/Documents/file-" + std::to_string(i) + ".pdf");
    }
    settings.activeCloneRoleId = settings.cloneRoles.front().id;
    settings.adaptiveSystemPrompt = std::string(600, 'a');
    settings.userAvatarData = std::string(64 * 1024, '\x7f');
    return settings;
}

void loadHistory(ManualMainLoop& loop, HistoryManager& history) {
    if (!loop.runUntil([&] { return history.isLoaded(); }, 30s)) throw std::runtime_error("history did not load");
}

void BM_HistoryLoad(benchmark::State& state) {
    testing::TempDir dir;
    ManualMainLoop loop;
    {
        HistoryManager seed(dir.path(), kHistorySize, loop);
        loadHistory(loop, seed);
        for (int i = kHistorySize - 1; i >= 0; --i) seed.addEntry(sampleEntry(i));
        seed.flushEntries();
    }
    for (auto _ : state) {
        HistoryManager history(dir.path(), kHistorySize, loop);
        loadHistory(loop, history);
        benchmark::DoNotOptimize(history.entries().size());
    }
}
BENCHMARK(BM_HistoryLoad)->Unit(benchmark::kMillisecond);

void BM_HistorySave(benchmark::State& state) {
    testing::TempDir dir;
    ManualMainLoop loop;
    HistoryManager history(dir.path(), kHistorySize, loop);
    loadHistory(loop, history);
    for (int i = kHistorySize - 1; i >= 0; --i) history.addEntry(sampleEntry(i));
    for (auto _ : state) history.flushEntries();
}
BENCHMARK(BM_HistorySave)->Unit(benchmark::kMillisecond);

StoragePaths pathsIn(const testing::TempDir& dir) { return StoragePaths::underBases(dir / "config", dir / "data"); }

void BM_SettingsLoad(benchmark::State& state) {
    testing::TempDir dir;
    ManualMainLoop loop;
    {
        StorageManager seed({pathsIn(dir), loop, nullptr, {}});
        seed.setSettings(fullSettings());
        seed.flushSettings();
    }
    for (auto _ : state) {
        StorageManager storage({pathsIn(dir), loop, nullptr, {}});
        benchmark::DoNotOptimize(storage.settings().cloneRoles.size());
    }
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);

void BM_SettingsSave(benchmark::State& state) {
    testing::TempDir dir;
    ManualMainLoop loop;
    StorageManager storage({pathsIn(dir), loop, nullptr, {}});
    storage.setSettings(fullSettings());
    for (auto _ : state) storage.flushSettings();
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvanta
