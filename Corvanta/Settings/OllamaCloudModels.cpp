#include "Settings/OllamaCloudModels.h"

#include "Providers/PollinationsError.h"
#include "Providers/PollinationsService.h"

namespace corvanta {

namespace {

// Takes the gateway by value: the task holds no pointer to the object that started it.
Task<std::vector<std::string>> fetchCloudModels(std::shared_ptr<PollinationsService> gateway) {
    auto request = [gateway](std::stop_token stop) { return gateway->fetchOllamaCloudModels(stop); };
    co_return co_await onWorker(std::move(request));
}

}  // namespace

OllamaCloudModels::OllamaCloudModels(MainLoop& loop, std::shared_ptr<PollinationsService> gateway)
    : loop_(loop), gateway_(std::move(gateway)), self_(std::make_shared<OllamaCloudModels*>(this)) {}

OllamaCloudModels::~OllamaCloudModels() {
    self_.reset();  // a completion still queued finds nobody
    task_.cancel();
}

bool OllamaCloudModels::load(bool force) {
    if (state_.loading) return false;
    if (state_.requested && !force) return false;
    state_.loading = true;
    state_.requested = true;
    state_.error.reset();
    task_ = spawn(loop_, fetchCloudModels(gateway_), [guard = std::weak_ptr<OllamaCloudModels*>(self_)](auto outcome) {
        if (const auto self = guard.lock()) (*self)->finished(std::move(outcome));
    });
    changed(false);
    return true;
}

void OllamaCloudModels::finished(Outcome<std::vector<std::string>> outcome) {
    if (outcome.cancelled()) return;
    state_.loading = false;
    bool listChanged = false;
    if (outcome.succeeded()) {
        listChanged = outcome.value() != state_.models;
        state_.models = std::move(outcome.value());
    } else {
        try {
            std::rethrow_exception(outcome.error());
        } catch (const std::exception& error) {
            state_.error = error.what();
        } catch (...) {
            state_.error = "Unknown error";
        }
    }
    changed(listChanged);
}

void OllamaCloudModels::changed(bool listChanged) {
    if (onChanged) onChanged(listChanged);
}

}  // namespace corvanta
