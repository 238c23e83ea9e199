#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Foundation/Task.h"

namespace corvanta {

class MainLoop;
class PollinationsService;

// The cloud model list of one Ollama section: loaded lazily (the first time the model menu opens,
// and again on each refresh), one load at a time, off the main loop. A failure keeps the previous
// list and holds the error's description until the next load starts.
//
// The object owns its load: destroying it stops the transfer and drops the result. The worker
// keeps the gateway alive while it runs. Main loop only.
class OllamaCloudModels {
public:
    struct State {
        std::vector<std::string> models;
        bool loading = false;
        std::optional<std::string> error;
        bool requested = false;
    };

    OllamaCloudModels(MainLoop& loop, std::shared_ptr<PollinationsService> gateway);
    ~OllamaCloudModels();
    OllamaCloudModels(const OllamaCloudModels&) = delete;
    OllamaCloudModels& operator=(const OllamaCloudModels&) = delete;

    const State& state() const { return state_; }

    // Starts a load unless one runs or (without `force`) one was already started. Returns whether
    // it started one.
    bool load(bool force);

    // Called on the loop after every change of the state; `listChanged` tells whether the names
    // differ from before.
    std::function<void(bool listChanged)> onChanged;

private:
    void finished(Outcome<std::vector<std::string>> outcome);
    void changed(bool listChanged);

    MainLoop& loop_;
    std::shared_ptr<PollinationsService> gateway_;
    State state_;
    TaskHandle task_;
    std::shared_ptr<OllamaCloudModels*> self_;
};

}  // namespace corvanta
