#include "Cowork/RunReport.h"

#include "Cowork/AgentPrompts.h"
#include "Cowork/AgentText.h"
#include "Cowork/CoworkShared.h"
#include "Cowork/CoworkTools.h"
#include "Cowork/ReportMarkup.h"
#include "Cowork/ReportStyle.h"
#include "Cowork/RunTimeline.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"

#include <charconv>
#include <ctime>
#include <system_error>

namespace corvanta::cowork {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kShownRecentFiles = 12;
constexpr std::size_t kLastErrorChars = 240;

// The report's labels in one language.
struct ReportLabels {
    std::string_view title;
    std::string_view heading;
    std::string_view generated;
    std::string_view stepsChip;
    std::string_view filesChip;
    std::string_view timeChip;
    std::string_view responseCard;
    std::string_view deliverableCard;
    std::string_view checksCard;
    std::string_view reviewCard;
    std::string_view roadmapCard;
    std::string_view stepsCard;
    std::string_view filesCard;
    std::string_view environmentCard;
    std::string_view imageCard;
    std::string_view primaryOutput;
    std::string_view selfCheckStatus;
    std::string_view lastToolError;
    std::string_view notFound;
    std::string_view passed;
    std::string_view issuesFound;
    std::string_view notPerformed;
    std::string_view noToolErrors;
    std::string_view autoFixApplied;
    std::string_view htmlReady;
    std::string_view workspace;
    std::string_view outputDirectory;
    std::string_view notSet;
    std::string_view noFiles;
    std::string_view noSteps;
    std::string_view noResponse;
    std::string_view language;
};

const ReportLabels& labels(bool isEnglish) {
    static const ReportLabels english = {
        "Vodiro Report", "Run Summary", "Generated", "Steps", "Files", "Time", "Response", "Deliverable", "Checks",
        "Review", "Roadmap", "Steps", "Files", "Environment", "Referenced Image", "Primary output",
        "Self-check status", "Last tool error", "Not found", "Passed", "Issues found", "Not performed",
        "No tool errors recorded.", "Auto-fix applied.", "HTML file ready.", "Workspace", "Output Directory",
        "Not set", "No files captured.", "No tool steps recorded.", "No response.", "en"};
    static const ReportLabels chinese = {
        "剪影报告", "运行概览", "生成时间", "步骤", "文件", "耗时", "回复", "交付物", "检查", "回顾", "路线图", "步骤",
        "文件", "环境", "引用图片", "主要交付物", "自检状态", "最近工具错误", "未找到", "通过", "发现问题", "未执行",
        "未记录工具错误。", "已执行自动修正。", "已生成 HTML 文件。", "工作区", "输出目录", "未设置", "暂无文件。",
        "未记录步骤。", "暂无回复。", "zh-Hans"};
    return isEnglish ? english : chinese;
}

std::string lowercasedAction(const ToolStep& step) {
    return text::lowercased(step.action);
}

const ToolStep* lastStepWithAction(const std::vector<ToolStep>& steps, std::string_view action) {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (lowercasedAction(*step) == action) return &*step;
    }
    return nullptr;
}

bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::string lowercasedExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return text::lowercased(extension);
}

std::string pathLink(const fs::path& path, std::string_view className) {
    std::string classAttribute = className.empty() ? "" : " class=\"" + std::string(className) + "\"";
    return "<a" + classAttribute + " href=\"" + htmlEscaped(fileURLString(path)) +
           "\" target=\"_blank\" rel=\"noreferrer\">" + htmlEscaped(path.string()) + "</a>";
}

std::string durationText(double seconds) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr) + "s";
}

std::string chip(std::string_view label, std::string_view value) {
    return "<div class=\"chip\"><span>" + htmlEscaped(label) + "</span><strong>" + std::string(value) +
           "</strong></div>";
}

// Builds the cards in page order, each with an animation delay 80 ms after the previous card's.
class CardSequence {
public:
    std::string card(std::string_view title, std::string_view body) {
        std::string html = "<section class=\"card\" style=\"--delay: " + std::to_string(delay_) + "ms;\">\n  <h2>" +
                           htmlEscaped(title) + "</h2>\n  " + std::string(body) + "\n</section>";
        delay_ += 80;
        return html;
    }

private:
    int delay_ = 80;
};

std::string filesBody(const std::vector<std::string>& recentFiles, const ReportLabels& text, bool isEnglish) {
    if (recentFiles.empty()) return "<p class=\"empty\">" + htmlEscaped(text.noFiles) + "</p>";
    std::string items;
    const std::size_t shown = std::min(recentFiles.size(), kShownRecentFiles);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) items += "\n";
        items += "<li>" + pathLink(recentFiles[i], "") + "</li>";
    }
    std::string body = "<ul class=\"file-list\">\n  " + items + "\n</ul>\n";
    if (recentFiles.size() > kShownRecentFiles) {
        const std::string count = std::to_string(kShownRecentFiles);
        const std::string note = isEnglish ? "Showing first " + count + " files." : "仅显示前 " + count + " 个文件。";
        body += "<div class=\"muted\">" + htmlEscaped(note) + "</div>";
    }
    return body;
}

std::string environmentBody(const RunReportInput& input, const ReportLabels& text) {
    const std::string workspaceValue = input.workspace
                                           ? pathLink(*input.workspace, "path")
                                           : "<span class=\"muted\">" + htmlEscaped(text.notSet) + "</span>";
    return "<div class=\"env-grid\">\n  <div class=\"env-item\">\n    <div class=\"env-label\">" +
           htmlEscaped(text.workspace) + "</div>\n    " + workspaceValue +
           "\n  </div>\n  <div class=\"env-item\">\n    <div class=\"env-label\">" + htmlEscaped(text.outputDirectory) +
           "</div>\n    " + pathLink(input.runDirectory, "path") + "\n  </div>\n</div>";
}

std::string imageBody(const std::string& imagePath) {
    return "<div class=\"image-card\">\n  <img src=\"" + htmlEscaped(fileURLString(imagePath)) +
           "\" alt=\"Vodiro image\" />\n  <div class=\"muted small\">" + htmlEscaped(imagePath) + "</div>\n</div>";
}

std::string responseText(const RunReportInput& input, const ReportLabels& text) {
    std::string response = reportSummaryText(input.summary);
    if (response.empty()) response = text::trimmed(input.message);
    if (response.empty()) response = std::string(text.noResponse);
    return response;
}

}  // namespace

std::string reportSummaryText(std::string_view summary) {
    const std::string trimmed = text::trimmed(summary);
    std::size_t cut = std::string::npos;
    for (const std::string_view marker : {"\n\nSteps:\n", "\n\nFiles:\n", "\n\nWorkspace:"}) {
        cut = std::min(cut, trimmed.find(marker));
    }
    if (cut == std::string::npos) return trimmed;
    return text::trimmed(std::string_view(trimmed).substr(0, cut));
}

std::string reportTimestamp(TimePoint moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

std::optional<std::size_t> lastFailedStepIndex(const std::vector<ToolStep>& steps) {
    for (std::size_t i = steps.size(); i > 0; --i) {
        if (isFailedToolOutput(steps[i - 1].output)) return i - 1;
    }
    return std::nullopt;
}

std::optional<std::string> deliverableSectionHTML(const std::vector<std::string>& recentFiles, bool isEnglish,
                                                  const CoworkTools& tools) {
    const std::optional<fs::path> file = preferredOutputURL(recentFiles);
    if (!file || !fileExists(*file)) return std::nullopt;
    const std::string extension = lowercasedExtension(*file);
    std::string preview;
    if (extension == "html") {
        preview = "<p class=\"muted\">" + htmlEscaped(labels(isEnglish).htmlReady) + "</p>";
    } else {
        std::string content;
        try {
            content = tools.readTextFile(*file);
        } catch (const std::exception&) {
            content.clear();
        }
        content = truncatedText(content, kMaxToolOutputChars);
        preview = extension == "md" ? markdownToHTML(content) : "<pre class=\"code\">" + htmlEscaped(content) + "</pre>";
    }
    return "<div class=\"deliverable\">\n  <div class=\"deliverable-meta\">\n    " + pathLink(*file, "path") +
           "\n  </div>\n  <div class=\"deliverable-preview\">\n    " + preview + "\n  </div>\n</div>";
}

std::optional<std::string> selfCheckSectionHTML(const std::vector<ToolStep>& steps, bool isEnglish) {
    const ToolStep* check = lastStepWithAction(steps, "self_check");
    if (!check) return std::nullopt;
    std::string body = "<div class=\"content pre\">" + htmlEscaped(check->output) + "</div>\n";
    if (lastStepWithAction(steps, "auto_fix")) {
        body += "<div class=\"muted small\">" + htmlEscaped(labels(isEnglish).autoFixApplied) + "</div>";
    }
    return body;
}

std::string reviewSectionHTML(const std::vector<ToolStep>& steps, const std::vector<std::string>& recentFiles,
                              bool isEnglish) {
    const ReportLabels& text = labels(isEnglish);
    const std::optional<fs::path> primary = preferredOutputURL(recentFiles);
    const std::string primaryValue = primary ? primary->string() : std::string(text.notFound);

    std::string_view checkValue = text.notPerformed;
    if (const ToolStep* check = lastStepWithAction(steps, "self_check")) {
        const bool passed = text::lowercased(check->output).find("passed") != std::string::npos ||
                            check->output.find("通过") != std::string::npos;
        checkValue = passed ? text.passed : text.issuesFound;
    }

    const std::optional<std::size_t> failed = lastFailedStepIndex(steps);
    const std::string errorValue =
        failed ? truncatedText(steps[*failed].output, kLastErrorChars) : std::string(text.noToolErrors);

    const auto line = [](std::string_view label, std::string_view value) {
        return htmlEscaped(label) + ": " + htmlEscaped(value);
    };
    return "<div class=\"content pre\">" + line(text.primaryOutput, primaryValue) + "\n" +
           line(text.selfCheckStatus, checkValue) + "\n" + line(text.lastToolError, errorValue) + "</div>";
}

std::string runReportHTML(const RunReportInput& input, const CoworkTools& tools) {
    const bool isEnglish = input.isEnglish;
    const ReportLabels& text = labels(isEnglish);
    const std::string response = responseText(input, text);
    std::string summaryLine = text::trimmed(input.message);
    if (summaryLine.empty()) summaryLine = response;
    const std::string generatedAt = reportTimestamp(input.generatedAt.value_or(std::chrono::system_clock::now()));

    std::string chips = chip(text.stepsChip, std::to_string(input.steps.size())) + "\n" +
                        chip(text.filesChip, std::to_string(input.recentFiles.size()));
    if (input.duration) chips += "\n" + chip(text.timeChip, htmlEscaped(durationText(*input.duration)));

    CardSequence cards;
    std::vector<std::string> sections;
    sections.push_back(cards.card(text.responseCard, "<div class=\"content pre\">" + htmlEscaped(response) + "</div>"));
    if (const auto deliverable = deliverableSectionHTML(input.recentFiles, isEnglish, tools)) {
        sections.push_back(cards.card(text.deliverableCard, *deliverable));
    }
    if (const auto checks = selfCheckSectionHTML(input.steps, isEnglish)) {
        sections.push_back(cards.card(text.checksCard, *checks));
    }
    sections.push_back(cards.card(text.reviewCard, reviewSectionHTML(input.steps, input.recentFiles, isEnglish)));
    if (const std::string roadmap = roadmapHTML(input.steps, isEnglish); !roadmap.empty()) {
        sections.push_back(cards.card(text.roadmapCard, roadmap));
    }
    const std::string timeline = input.steps.empty()
                                     ? "<p class=\"empty\">" + htmlEscaped(text.noSteps) + "</p>"
                                     : timelineHTML(input.steps, isEnglish);
    sections.push_back(cards.card(text.stepsCard, timeline));
    sections.push_back(cards.card(text.filesCard, filesBody(input.recentFiles, text, isEnglish)));
    sections.push_back(cards.card(text.environmentCard, environmentBody(input, text)));

    std::string imageCard;
    if (input.imagePath && !input.imagePath->empty() && fileExists(*input.imagePath)) {
        imageCard = cards.card(text.imageCard, imageBody(*input.imagePath));
    }

    std::string page = "<!doctype html>\n<html lang=\"" + std::string(text.language) +
                       "\">\n<head>\n  <meta charset=\"utf-8\" />\n  <meta name=\"viewport\" "
                       "content=\"width=device-width, initial-scale=1\" />\n  <title>" +
                       htmlEscaped(text.title);
    page += "</title>\n  <style>\n";
    page += reportStyleSheet();
    page += "\n  </style>\n</head>\n<body>\n  <main>\n    <header class=\"hero\">\n      <div>\n        <div "
            "class=\"eyebrow\">";
    page += htmlEscaped(text.title);
    page += "</div>\n        <h1>" + htmlEscaped(text.heading) + "</h1>\n        <p class=\"summary\">" +
            htmlEscaped(summaryLine) + "</p>\n        <div class=\"meta\">\n          " + htmlEscaped(text.generated) +
            ": " + htmlEscaped(generatedAt);
    page += "\n        </div>\n      </div>\n      <div class=\"chips\">\n        " + chips +
            "\n      </div>\n    </header>\n    ";
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) page += "\n";
        page += sections[i];
    }
    page += "\n    " + imageCard;
    page += "\n  </main>\n</body>\n</html>";
    return page;
}

void writeRunReport(const RunReportInput& input, const CoworkTools& tools) {
    std::error_code error;
    if (!fs::is_directory(input.runDirectory, error)) {
        log("Cowork", "run report not written: no run folder at " + input.runDirectory.string());
        return;
    }
    try {
        const auto written = writeFileAtomically(input.runDirectory / "cowork_report.html", runReportHTML(input, tools));
        if (!written) log("Cowork", "run report not written: " + written.error().message);
    } catch (const std::exception& failure) {
        log("Cowork", std::string("run report not written: ") + failure.what());
    }
}

}  // namespace corvanta::cowork
