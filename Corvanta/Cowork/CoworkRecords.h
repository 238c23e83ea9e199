#pragma once

// The records of one Vodiro run: the executed steps, the tool calls read from model replies, and
// the result handed back to the chat.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace corvanta::cowork {

// One executed step of a run. `index` is the step's position from 1; `action` the normalised tool
// action or one of the run's own ("backup_workspace", "web_search", "office_template",
// "self_check", "auto_fix"); `arguments` the compact JSON of the call's arguments ("(none)" for
// none); `output` the tool's result or the run's message. Steps are appended, never changed.
struct ToolStep {
    int index = 0;
    std::string action;
    std::string arguments;
    std::string output;

    bool operator==(const ToolStep&) const = default;
};

// One tool call read from a model reply.
struct ToolCall {
    std::string action;
    nlohmann::json arguments = nlohmann::json::object();
    std::optional<std::string> final;
    std::optional<std::string> imagePath;
};

// One step as the chat views show and store it; its JSON form is an object with exactly the keys
// "index", "action", "arguments" and "output".
struct CoworkStepSummary {
    int index = 0;
    std::string action;
    std::string arguments;
    std::string output;

    int id() const { return index; }
    bool operator==(const CoworkStepSummary&) const = default;
};

// The JSON form: exactly the four keys, "index" a number and the others strings. Reading throws
// nlohmann::json::exception when a key is missing or has another type.
void to_json(nlohmann::json& json, const CoworkStepSummary& summary);
void from_json(const nlohmann::json& json, CoworkStepSummary& summary);

// The outcome of one run.
struct CoworkResult {
    std::string message;
    std::string summary;
    std::optional<std::string> outputDirectory;
    std::optional<std::string> workspaceDirectory;
    std::vector<std::string> recentFiles;
    std::vector<CoworkStepSummary> steps;
    std::optional<double> executionTime;
    std::optional<std::string> imageData;
    std::optional<std::string> imagePath;
};

}  // namespace corvanta::cowork
