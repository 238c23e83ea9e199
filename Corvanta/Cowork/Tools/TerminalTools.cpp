#include "Cowork/Tools/TerminalTools.h"

#include "Cowork/Tools/CommandRunner.h"

#include <algorithm>

namespace corvanta::cowork {

std::chrono::seconds terminalTimeout(const ToolArgs& arguments) {
    const nlohmann::json* value = firstPresent(arguments, {"timeout", "timeout_seconds", "timeoutSeconds"});
    const std::int64_t seconds = intArgument(value, kDefaultCommandTimeout.count());
    // No upper limit is set; the clamp only keeps deadline arithmetic from overflowing (about 30
    // years).
    constexpr std::int64_t kLongestRepresentable = 1'000'000'000;
    return std::chrono::seconds(std::clamp<std::int64_t>(seconds, kMinimumCommandTimeout.count(), kLongestRepresentable));
}

ToolResult terminalCommandTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                               const ToolContext& context) {
    const std::optional<std::string> command = firstStringArgument(arguments, {"command", "cmd", "script"});
    if (!command) return errorResult("Missing command.");
    CommandSetting setting;
    setting.folder = workspace;
    setting.timeout = terminalTimeout(arguments);
    setting.applicationSupportFolder = context.services.applicationSupportFolder;
    setting.confinement = terminalConfinement(workspace, setting.applicationSupportFolder);
    setting.runBackup = context.runBackup;
    if (!context.services.configurationFolder.empty()) {
        setting.configurationFolder = context.services.configurationFolder;
    }
    return runTerminalCommand(*command, setting, context.stop);
}

}  // namespace corvanta::cowork
