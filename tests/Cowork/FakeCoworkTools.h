#pragma once

// A scripted CoworkTools for tests of the Vodiro run: a fixed workspace folder, switches and tool
// results chosen by the test, every tool call recorded. Path, file and backup operations act on
// the real folder in simple forms; nothing here reaches the network.

#include "Cowork/CoworkShared.h"
#include "Cowork/CoworkTools.h"
#include "Storage/AppSettings.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corvanta::cowork::testing {

struct RecordedToolCall {
    std::string action;
    nlohmann::json arguments;
};

class FakeCoworkTools : public CoworkTools {
public:
    explicit FakeCoworkTools(std::filesystem::path workspace) : workspace_(std::move(workspace)) {}

    // ---- What the test sets ----

    ToolSwitches switches;
    // Answers a tool call; the default answers "ok" and touches nothing.
    std::function<ToolResult(std::string_view action, const nlohmann::json& arguments)> onTool;
    // When set, resolveWorkspaceAccess / createWorkspaceBackup throw it.
    std::optional<std::string> workspaceError;
    std::optional<std::string> backupError;
    // The result of autoOrganizeImages.
    std::optional<OrganizedImages> organized;
    // Called on the run's thread as it resolves its workspace, before anything else reads settings.
    std::function<void()> onResolveWorkspace;

    // ---- What the test reads ----

    std::vector<RecordedToolCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The workspace paths of the settings the run handed to the tools, in order.
    std::vector<std::string> workspacePathsSeen() const {
        std::lock_guard lock(mutex_);
        return workspacePathsSeen_;
    }
    std::vector<std::string> actionsCalled() const {
        std::vector<std::string> actions;
        for (const auto& call : calls()) actions.push_back(call.action);
        return actions;
    }

    // ---- CoworkTools ----

    WorkspaceAccess resolveWorkspaceAccess(const std::filesystem::path&, const AppSettings& settings,
                                           StorageManager&) override {
        if (onResolveWorkspace) onResolveWorkspace();
        sawWorkspacePath(settings);
        if (workspaceError) throw CoworkError(CoworkError::Kind::invalidWorkspace);
        std::filesystem::create_directories(workspace_);
        return {workspace_, false};
    }

    ToolSwitches shadowToolSwitches(const AppSettings& settings, bool webSearchEnabled) const override {
        sawWorkspacePath(settings);
        ToolSwitches result = switches;
        result.webSearch = switches.webSearch && webSearchEnabled;
        return result;
    }

    std::vector<std::string> toolDescriptionLines(const ToolSwitches& s) const override {
        std::vector<std::string> lines;
        if (s.fileRead) lines.push_back(R"(- read_file: {"path":"notes.md"})");
        if (s.fileWrite) lines.push_back(R"(- write_file: {"path":"output.md","content":"..."})");
        if (s.fileOrganize) lines.push_back(R"(- move_file: {"source":"a","destination":"b"})");
        lines.push_back(R"(- talk_to_user: {"message":"..."})");
        return lines;
    }

    bool isActionAllowed(std::string_view action, const ToolSwitches& s) const override {
        static const std::map<std::string, bool ToolSwitches::*, std::less<>> groups = {
            {"read_file", &ToolSwitches::fileRead},          {"list_files", &ToolSwitches::fileRead},
            {"write_file", &ToolSwitches::fileWrite},        {"move_file", &ToolSwitches::fileOrganize},
            {"move_files", &ToolSwitches::fileOrganize},     {"analyze_image", &ToolSwitches::imageAnalysis},
            {"edit_image", &ToolSwitches::imageEdit},        {"web_search", &ToolSwitches::webSearch},
            {"run_terminal_cmd", &ToolSwitches::terminal},
        };
        const auto found = groups.find(action);
        return found == groups.end() || s.*(found->second);
    }

    ToolResult executeTool(std::string_view action, const nlohmann::json& arguments, const std::filesystem::path&,
                           bool, bool, std::stop_token, const std::shared_ptr<const HeldBackup>&) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({std::string(action), arguments});
        }
        if (onTool) return onTool(action, arguments);
        return {"ok", {}};
    }

    std::filesystem::path resolvePathArgument(std::string_view argument,
                                              const std::filesystem::path& workspace) const override {
        const std::string cleaned = cleanPathArgument(argument);
        if (cleaned.empty()) throw CoworkError(CoworkError::Kind::invalidPath);
        const std::filesystem::path path = cleaned.starts_with('/') ? std::filesystem::path(cleaned) : workspace / cleaned;
        const std::filesystem::path normal = path.lexically_normal();
        const std::string relative = normal.lexically_relative(workspace).string();
        if (relative.empty() || relative.starts_with("..")) throw CoworkError(CoworkError::Kind::pathOutsideWorkspace);
        return normal;
    }

    std::string workspaceRelativePath(const std::filesystem::path& file,
                                      const std::filesystem::path& workspace) const override {
        const std::string relative = file.lexically_normal().lexically_relative(workspace).string();
        if (relative.empty() || relative.starts_with("..")) return file.string();
        return relative;
    }

    std::string readTextFile(const std::filesystem::path& file) const override {
        if (!std::filesystem::exists(file)) return "Error: File not found at " + file.string();
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + file.string());
        std::ostringstream text;
        text << in.rdbuf();
        std::string content = text.str();
        if (content.size() > kMaxFileReadBytes) content = content.substr(0, kMaxFileReadBytes) + "\n... (truncated)";
        return content;
    }

    std::optional<std::filesystem::path> uniqueDestinationURL(const std::filesystem::path& file) const override {
        if (!std::filesystem::exists(file)) return file;
        for (int n = 1; n <= 1000; ++n) {
            const auto candidate =
                file.parent_path() / (file.stem().string() + "_" + std::to_string(n) + file.extension().string());
            if (!std::filesystem::exists(candidate)) return candidate;
        }
        return std::nullopt;
    }

    std::filesystem::path coworkDirectory(const std::filesystem::path& workspace, std::string_view name) const override {
        const auto folder = workspace / ".cowork" / std::string(name);
        std::filesystem::create_directories(folder);
        return folder;
    }

    WorkspaceBackupResult createWorkspaceBackup(const std::filesystem::path& workspace) override {
        if (backupError) throw std::runtime_error(*backupError);
        const auto folder = coworkDirectory(workspace, "backup") / "workspace_test";
        std::filesystem::create_directories(folder);
        return {folder, 0, 0, {}, nullptr};
    }

    std::string backupSummaryMessage(bool isEnglish, const WorkspaceBackupResult& result) const override {
        return (isEnglish ? "Workspace backup created at " : "已创建工作区备份：") + result.url.string();
    }

    std::string formatSearchResults(const std::vector<SearxngResult>& results) const override {
        if (results.empty()) return "No results.";
        std::string text;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i > 0) text += "\n\n";
            text += std::to_string(i + 1) + ". " + results[i].title + "\n" + results[i].url;
        }
        return text;
    }

    std::optional<ImageCategory> imageCategory(std::string_view analysis) const override {
        if (analysis.find("category: person") != std::string_view::npos) return ImageCategory::person;
        if (analysis.find("category: landscape") != std::string_view::npos) return ImageCategory::landscape;
        return std::nullopt;
    }

    std::optional<OrganizedImages> autoOrganizeImages(const std::map<std::string, ImageCategory>& categories,
                                                      const std::filesystem::path&, bool) override {
        organizeRequests.push_back(categories);
        return organized;
    }

    std::optional<FinalImage> loadFinalImage(const std::optional<std::string>& path,
                                             const std::filesystem::path& workspace) const override {
        if (!path || path->empty()) return std::nullopt;
        try {
            const auto file = resolvePathArgument(*path, workspace);
            if (!std::filesystem::is_regular_file(file)) return std::nullopt;
            std::ifstream in(file, std::ios::binary);
            std::ostringstream data;
            data << in.rdbuf();
            return FinalImage{data.str(), file};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    std::vector<std::map<std::string, ImageCategory>> organizeRequests;

private:
    // Records the workspace path of the settings a run handed over.
    void sawWorkspacePath(const AppSettings& settings) const {
        std::lock_guard lock(mutex_);
        workspacePathsSeen_.push_back(settings.coworkWorkspacePath);
    }

    std::filesystem::path workspace_;
    mutable std::mutex mutex_;
    std::vector<RecordedToolCall> calls_;
    mutable std::vector<std::string> workspacePathsSeen_;
};

}  // namespace corvanta::cowork::testing
