#pragma once

// Deliverables of office-writing tasks: whether a task still needs file work before a final answer
// is accepted, a rule-based quality check of a deliverable, a model-written deliverable when the
// agent wrote none, a model revision of one that failed the check, and the end-of-run rescue that
// chooses among them and records what it did as steps.

#include "Cowork/CoworkRecords.h"
#include "Cowork/ModelFallback.h"
#include "Cowork/RunFiles.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {
class PollinationsService;
}

namespace corvanta::cowork {

class CoworkTools;

struct AutoRescueResult {
    std::string message;
    std::filesystem::path fileURL;
};

struct QualityVerdict {
    bool passed = false;
    std::string summary;
    std::vector<std::string> issues;
};

// What the deliverable functions share with the run: its gateway and models, its tools, the
// workspace and the files the workspace held at the start, its language and its stop token.
struct DeliverableContext {
    const PollinationsService& gateway;
    const CoworkModels& models;
    const CoworkTools& tools;
    const std::filesystem::path& workspace;
    const InitialFiles& initialFiles;
    bool isEnglish = true;
    std::stop_token stop;
};

// The run state the deliverable functions extend: steps are appended, files added.
struct DeliverableRunState {
    std::vector<ToolStep>& steps;
    RecentFiles& recentFiles;
};

// True while a final answer must not be accepted: a writing task without a deliverable that passes
// the check, or a file task without a successful file step. Never for image sorting.
bool taskRequiresFileActions(std::string_view request, const DeliverableContext& context,
                             const DeliverableRunState& state);

// Reads the file and checks emptiness, length, placeholders, relevance, substance, image steps
// (image sorting only) and the sections of the document type. Never throws.
QualityVerdict checkDeliverableQuality(std::string_view request, const std::filesystem::path& file, bool isEnglish,
                                       const std::vector<ToolStep>& steps, const CoworkTools& tools);

// output.md when free, else output_<n>.md, else output_auto.md.
std::filesystem::path deliverableTargetURL(const std::filesystem::path& workspace, const CoworkTools& tools);

// Asks the text models for the deliverable, writes it, records an "auto_write" step, and runs the
// rescue over it. nullopt for image sorting or a blank reply. Throws the last model error,
// CancellationError, CoworkError(outputUnavailable) without models, and write errors.
std::optional<AutoRescueResult> generateDeliverable(std::string_view request, const DeliverableContext& context,
                                                    const DeliverableRunState& state);

// Asks the text models to fix the issues and writes the revision. The revision replaces the file
// only when the file was read whole and was created by this run; otherwise it goes to a new file
// beside it. Returns the written file; nullopt when the file cannot be read, the reply is blank or
// no free name is left. Throws as generateDeliverable.
std::optional<std::filesystem::path> reviseDeliverable(std::string_view request, const std::vector<std::string>& issues,
                                                       const std::filesystem::path& file,
                                                       const DeliverableContext& context);

// The end-of-run rescue: checks image work for image sorting; otherwise checks the deliverable
// (generating it when missing, revising it once when it fails) and records "self_check" and
// "auto_fix" steps. Returns the note to show; nullopt when there is nothing to say. Only a
// cancellation escapes (CancellationError); every other failure becomes a summary or nullopt.
std::optional<std::string> autoRescueDeliverable(std::string_view request, const DeliverableContext& context,
                                                 const DeliverableRunState& state);

// At most 8 keywords of the request (CJK runs and pairs, or English words of 4+ characters),
// without stop words.
std::vector<std::string> relevanceKeywords(std::string_view request);

bool hasImageAnalysisStep(const std::vector<ToolStep>& steps);
bool hasImageEditStep(const std::vector<ToolStep>& steps);
bool confirmsNoImages(const std::vector<ToolStep>& steps);
bool hasImageStepIssue(const std::vector<std::string>& issues, bool isEnglish);

// The message followed by "\n\nChecks:\n" (Chinese "检查") and the checks; the label block alone
// when the message is blank; the message unchanged without checks.
std::string appendChecksNote(std::string_view message, const std::optional<std::string>& checks, bool isEnglish);

}  // namespace corvanta::cowork
