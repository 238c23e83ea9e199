#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Input/InputServices.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// Writes the outputs of an agentic run into the focused field, in order: the first written output
// replaces the typed instruction by the request's strategy, every later one goes in at the caret
// on its own line after a Return. Texts are written as texts, images and rendered charts as
// images; with history on, each image is also kept as a history image: the first under the
// request's identifier, later ones under the identifier with the suffix "-2", "-3", ..., so no
// image overwrites another. Main loop only.
class FieldAgenticOutputWriter final : public AgenticOutputWriter {
public:
    // The pause before a text that follows an earlier output is pasted.
    static constexpr std::chrono::milliseconds beforeLaterPaste{50};

    FieldAgenticOutputWriter(std::shared_ptr<AnswerWriter> writer, std::shared_ptr<StorageManager> storage,
                             std::shared_ptr<HistoryManager> history);

    // Returns the text written (texts joined by line feeds; the image writer's message when an
    // image came first) and the history path of the last image written. A failure of the writer
    // or a cancellation ends the writing at once; what was written stays.
    Task<AgenticWriteResult> writeAgenticOutputs(std::vector<AgenticOutput> outputs, std::string input,
                                                 ReplacementStrategy strategy, std::string imageID) override;

private:
    // The history path of the `ordinal`-th image of the request (1-based); nothing with history
    // off or when the save fails.
    std::optional<std::string> saveImage(const std::string& bytes, const std::string& imageID, int ordinal);
    // Removes the instruction by the strategy before the first output, an image, is pasted.
    Task<void> removeInstructionBeforeImage(ReplacementStrategy strategy, std::int64_t defaultCount);

    std::shared_ptr<AnswerWriter> writer_;
    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<HistoryManager> history_;
};

}  // namespace corvanta
