#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/Task.h"
#include "History/HistoryConversation.h"
#include "Input/InputServices.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta::testing {

using namespace std::chrono_literals;

inline TimePoint atSecond(std::int64_t seconds) { return TimePoint(std::chrono::seconds(1'700'000'000 + seconds)); }

// An entry of an application at a given second.
inline HistoryEntry historyEntry(std::string input, std::int64_t second, std::optional<std::string> bundle = std::nullopt,
                                 std::optional<std::string> name = std::nullopt, std::string output = "answer") {
    HistoryEntry entry;
    entry.id = makeUuid();
    entry.timestamp = atSecond(second);
    entry.appBundleID = std::move(bundle);
    entry.appName = std::move(name);
    entry.inputText = std::move(input);
    entry.outputText = std::move(output);
    return entry;
}

// Answers requests on the loop after `delay`, by `respond` (which may throw).
class ScriptedGenerator : public RequestGenerator {
public:
    std::function<GenerationResult(const GenerationRequest&)> respond = [](const GenerationRequest&) {
        return GenerationResult{"The answer", std::nullopt, std::nullopt};
    };
    std::chrono::milliseconds delay{100};
    std::vector<GenerationRequest> requests;

    Task<GenerationResult> generate(GenerationRequest request) override {
        requests.push_back(request);
        co_await sleepFor(delay);
        co_return respond(requests.back());
    }
    Task<std::string> polishDictation(DictationPolishRequest request) override { co_return request.text; }
};

// A history store, the settings and the conversation service over a manual loop.
struct HistoryFixture : ::testing::Test {
    HistoryFixture() {
        storage->updateSettings([](AppSettings& settings) {
            settings.followSystemLanguage = false;
            settings.appLanguage = "en";
        });
        loop.runUntil([&] { return history->isLoaded(); }, 5s);
    }

    // Adds entries oldest first (each lands in front, as the store keeps newest first).
    void seed(const std::vector<HistoryEntry>& entries) {
        for (const HistoryEntry& entry : entries) history->addEntry(entry);
    }
    const HistoryEntry* find(const std::string& id) const {
        for (const HistoryEntry& entry : history->entries())
            if (entry.id == id) return &entry;
        return nullptr;
    }

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder.path() / "config", folder.path() / "data"), loop, nullptr, nullptr});
    std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>(folder.path() / "data", 100, loop);
    std::shared_ptr<ScriptedGenerator> generator = std::make_shared<ScriptedGenerator>();
    std::shared_ptr<HistoryConversationService> service =
        std::make_shared<HistoryConversationService>(loop, history, storage, generator);
};

}  // namespace corvanta::testing
