#pragma once

// A tool side whose only working operation is readTextFile, read from disk with the tools' rules
// (cut at the byte limit, an error text for a missing file); the routine, template and report
// code needs nothing else of it.

#include "Cowork/CoworkTools.h"

#include <stdexcept>

namespace corvanta::cowork::testing {

class FileReadingTools : public CoworkTools {
public:
    std::string readTextFile(const std::filesystem::path& file) const override;

    WorkspaceAccess resolveWorkspaceAccess(const std::filesystem::path&, const AppSettings&, StorageManager&) override {
        unused();
    }
    ToolSwitches shadowToolSwitches(const AppSettings&, bool) const override { unused(); }
    std::vector<std::string> toolDescriptionLines(const ToolSwitches&) const override { unused(); }
    bool isActionAllowed(std::string_view, const ToolSwitches&) const override { unused(); }
    ToolResult executeTool(std::string_view, const nlohmann::json&, const std::filesystem::path&, bool, bool,
                           std::stop_token, const std::shared_ptr<const HeldBackup>&) override {
        unused();
    }
    std::filesystem::path resolvePathArgument(std::string_view, const std::filesystem::path&) const override {
        unused();
    }
    std::string workspaceRelativePath(const std::filesystem::path&, const std::filesystem::path&) const override {
        unused();
    }
    std::optional<std::filesystem::path> uniqueDestinationURL(const std::filesystem::path&) const override {
        unused();
    }
    std::filesystem::path coworkDirectory(const std::filesystem::path&, std::string_view) const override { unused(); }
    WorkspaceBackupResult createWorkspaceBackup(const std::filesystem::path&) override { unused(); }
    std::string backupSummaryMessage(bool, const WorkspaceBackupResult&) const override { unused(); }
    std::string formatSearchResults(const std::vector<SearxngResult>&) const override { unused(); }
    std::optional<ImageCategory> imageCategory(std::string_view) const override { unused(); }
    std::optional<OrganizedImages> autoOrganizeImages(const std::map<std::string, ImageCategory>&,
                                                      const std::filesystem::path&, bool) override {
        unused();
    }
    std::optional<FinalImage> loadFinalImage(const std::optional<std::string>&,
                                             const std::filesystem::path&) const override {
        unused();
    }

private:
    [[noreturn]] static void unused() { throw std::logic_error("not used by these tests"); }
};

}  // namespace corvanta::cowork::testing
