#pragma once

// The HTML run report, cowork_report.html in the run folder: one self-contained page (embedded
// style sheet, no scripts, no network) with the answer, the main deliverable and its preview, the
// self-check, a review, the roadmap and timeline of the tool steps, the files, the folders and an
// image the answer referred to. Every text from the run, the model, the tools or the file system is
// HTML-escaped; Markdown previews go through CommonMark in safe mode.

#include "Cowork/CoworkRecords.h"
#include "Foundation/Dates.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

class CoworkTools;

// What one report shows.
struct RunReportInput {
    // The run's summary text: the final message with its "\n\nSteps:\n", "\n\nFiles:\n" and
    // "\n\nWorkspace: " sections.
    std::string summary;
    // The run's final message.
    std::string message;
    std::filesystem::path runDirectory;
    std::optional<std::filesystem::path> workspace;
    // Files the run created or changed, in the run's order.
    std::vector<std::string> recentFiles;
    std::vector<ToolStep> steps;
    // Run time in seconds.
    std::optional<double> duration;
    // The image the final answer referred to.
    std::optional<std::string> imagePath;
    bool isEnglish = true;
    // The moment shown as "Generated"; the time of building when absent.
    std::optional<TimePoint> generatedAt;
};

// The page. `tools` reads the deliverable for its preview.
std::string runReportHTML(const RunReportInput& input, const CoworkTools& tools);

// Writes the page to cowork_report.html in the run folder, replacing an earlier one. Never throws;
// a failed write (or a missing run folder) is only logged as a diagnostic.
void writeRunReport(const RunReportInput& input, const CoworkTools& tools);

// The trimmed summary cut before the earliest of its "\n\nSteps:\n", "\n\nFiles:\n" and
// "\n\nWorkspace:" sections, trimmed again.
std::string reportSummaryText(std::string_view summary);

// "yyyy-MM-dd HH:mm:ss" in the local time zone.
std::string reportTimestamp(TimePoint moment);

// The Deliverable card body for the preferred output among the recent files; nullopt when there
// is none or it does not exist.
std::optional<std::string> deliverableSectionHTML(const std::vector<std::string>& recentFiles, bool isEnglish,
                                                  const CoworkTools& tools);

// The Checks card body: the output of the last self_check step and an auto-fix note; nullopt
// without a self_check step.
std::optional<std::string> selfCheckSectionHTML(const std::vector<ToolStep>& steps, bool isEnglish);

// The Review card body: primary output, self-check status and the last tool error.
std::string reviewSectionHTML(const std::vector<ToolStep>& steps, const std::vector<std::string>& recentFiles,
                              bool isEnglish);

// The position of the last step whose output counts as failed.
std::optional<std::size_t> lastFailedStepIndex(const std::vector<ToolStep>& steps);

}  // namespace corvanta::cowork
