#pragma once

#include <QApplication>
#include <QEvent>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Completion.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/Published.h"
#include "TextSelection/CustomToolEditor.h"

namespace corvanta::testing {

// A tool list held in memory, counting the reads and writes, with observers like the settings store's.
class MemoryToolList {
public:
    explicit MemoryToolList(std::vector<TextSelectionToolboxItem> tools = {}) : tools_(std::move(tools)) {}

    CustomToolList binding() {
        return CustomToolList{
            .read =
                [this] {
                    ++reads;
                    return tools_.value();
                },
            .write =
                [this](std::vector<TextSelectionToolboxItem> tools) {
                    ++writes;
                    tools_.set(std::move(tools));
                },
            .observe = [this](std::function<void()> changed) {
                return tools_.subscribe([changed = std::move(changed)](const auto&) { changed(); });
            },
        };
    }
    // A change made elsewhere (another window, a settings import).
    void replaceFromOutside(std::vector<TextSelectionToolboxItem> tools) { tools_.set(std::move(tools)); }
    const std::vector<TextSelectionToolboxItem>& tools() const { return tools_.value(); }

    int writes = 0;
    int reads = 0;

private:
    Published<std::vector<TextSelectionToolboxItem>> tools_;
};

inline TextSelectionToolboxItem tool(std::string id, std::string title, std::string prompt = {},
                                     std::string badge = {}) {
    TextSelectionToolboxItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.prompt = std::move(prompt);
    item.badgeSymbol = std::move(badge);
    item.useProfileStyle = true;
    return item;
}

inline Task<ToolPromptSuggestion> awaitSuggestion(std::shared_ptr<Completion<ToolPromptSuggestion>> answer) {
    co_return co_await answer->wait();
}

// A definition generator whose answers the test gives, one pending request at a time.
class FakeSuggester {
public:
    struct Call {
        std::string toolName;
        bool isEnglish = true;
    };

    ToolPromptGenerator generator() {
        return [this](std::string toolName, bool isEnglish) {
            calls.push_back({std::move(toolName), isEnglish});
            pending.push_back(Completion<ToolPromptSuggestion>::create());
            return awaitSuggestion(pending.back());
        };
    }
    void answer(ManualMainLoop& loop, ToolPromptSuggestion suggestion, std::size_t index = 0) {
        pending.at(index)->succeed(std::move(suggestion));
        settle(loop);
    }
    void fail(ManualMainLoop& loop, std::size_t index = 0) {
        pending.at(index)->fail(std::make_exception_ptr(std::runtime_error("model unreachable")));
        settle(loop);
    }
    // Runs the loop and the posted Qt events (deferred deletes included).
    static void settle(ManualMainLoop& loop) {
        loop.runUntilIdle();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        loop.runUntilIdle();
    }

    std::vector<Call> calls;
    std::vector<std::shared_ptr<Completion<ToolPromptSuggestion>>> pending;
};

}  // namespace corvanta::testing
