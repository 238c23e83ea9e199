#include <glib.h>

#include "Platform/Linux/QuietDefaultContext.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace corvanta::atspi {

namespace {

constexpr std::chrono::seconds kLongestWait{2};

// Shared by the caller and the source that holds the dispatching thread.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool done = false;
};

gboolean holdDispatcher(gpointer data) {
    Hold& hold = **static_cast<std::shared_ptr<Hold>*>(data);
    std::unique_lock lock(hold.mutex);
    if (!hold.done) {
        hold.held = true;
        hold.changed.notify_all();
        hold.changed.wait(lock, [&hold] { return hold.done; });
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void runWhileDefaultContextIsQuiet(const std::function<void()>& work, const std::function<bool()>& dispatcherWaits) {
    GMainContext* context = g_main_context_default();
    if (g_main_context_is_owner(context)) {
        work();  // the caller is the dispatching thread, inside one of its sources
        return;
    }
    auto hold = std::make_shared<Hold>();
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, &holdDispatcher, new std::shared_ptr<Hold>(hold),
                          [](gpointer data) { delete static_cast<std::shared_ptr<Hold>*>(data); });
    g_source_attach(source, context);

    bool owned = false;
    {
        // Whichever comes first: the dispatching thread is held in our source; it waits on us
        // (then it never reaches the source until we are done); nobody owns the context (Qt's
        // GUI thread owns it from its start on, so this is a process without one). A GUI thread
        // that stays away from its loop for longer, waiting on something else, dispatches nothing
        // either: the work goes ahead rather than wait for it without end.
        const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
        std::unique_lock lock(hold->mutex);
        while (!hold->held && std::chrono::steady_clock::now() < deadline) {
            if (dispatcherWaits && dispatcherWaits()) break;
            if (g_main_context_acquire(context)) {
                owned = true;
                break;
            }
            hold->changed.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
    work();
    if (owned) g_main_context_release(context);
    {
        std::lock_guard lock(hold->mutex);
        hold->done = true;
        hold->changed.notify_all();
    }
    g_source_destroy(source);
    g_source_unref(source);
}

}  // namespace corvanta::atspi
