#pragma once

// What a tool call may use beyond its arguments and the workspace: the outside services (model
// gateway, metasearch client), the agent's model lists, the run's language and its stop token.
// Tools that need a service that is absent answer with an "Error: " text instead of failing.

#include "Cowork/CoworkShared.h"
#include "Cowork/ModelFallback.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>

namespace corvanta {
class PollinationsService;
class SearxngService;
}  // namespace corvanta

namespace corvanta::cowork {

// The services the composition root hands to the tools; each must outlive the tools.
struct ToolServices {
    const PollinationsService* gateway = nullptr;
    const SearxngService* searxng = nullptr;
    CoworkModels models;
    // The agent's HTTP session limits for page fetches and image downloads: a transfer is
    // abandoned when nothing moved for the idle time, and in any case after the deadline.
    std::chrono::milliseconds httpIdleTimeout{std::chrono::seconds(kHttpRequestTimeoutSeconds)};
    std::chrono::milliseconds httpDeadline{std::chrono::seconds(kHttpResourceTimeoutSeconds)};
    // The application-support folder (where the terminal tools keep their files); empty when unset.
    std::filesystem::path applicationSupportFolder;
    // Corvanta's configuration folder, which terminal commands leave alone where a workspace holds
    // it; empty when unset.
    std::filesystem::path configurationFolder;
};

struct ToolContext {
    ToolServices services;
    bool isEnglish = true;
    std::stop_token stop;
    // The backup the run made before its first tool call; none outside a run.
    std::shared_ptr<const HeldBackup> runBackup;
};

}  // namespace corvanta::cowork
