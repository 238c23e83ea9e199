#include "Cowork/RunLog.h"

#include "Cowork/AgentText.h"
#include "Cowork/CoworkShared.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Log.h"

#include <system_error>

namespace corvanta::cowork {

std::string runLogEntry(const ToolStep& step) {
    return stepsText({step}, kMaxToolOutputChars);
}

void writeRunLog(const std::vector<ToolStep>& steps, const std::filesystem::path& logsDirectory) {
    if (steps.empty()) return;
    std::error_code error;
    if (!std::filesystem::is_directory(logsDirectory, error)) {
        log("Cowork", "run log not written: no logs folder at " + logsDirectory.string());
        return;
    }
    const auto written = writeFileAtomically(logsDirectory / "cowork.log", stepsText(steps, kMaxToolOutputChars));
    if (!written) log("Cowork", "run log not written: " + written.error().message);
}

}  // namespace corvanta::cowork
