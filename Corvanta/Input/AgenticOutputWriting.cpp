#include "Input/AgenticOutputWriting.h"

#include <utility>

#include "Foundation/Text.h"

namespace corvanta {

FieldAgenticOutputWriter::FieldAgenticOutputWriter(std::shared_ptr<AnswerWriter> writer,
                                                   std::shared_ptr<StorageManager> storage,
                                                   std::shared_ptr<HistoryManager> history)
    : writer_(std::move(writer)), storage_(std::move(storage)), history_(std::move(history)) {}

Task<AgenticWriteResult> FieldAgenticOutputWriter::writeAgenticOutputs(std::vector<AgenticOutput> outputs,
                                                                       std::string input,
                                                                       ReplacementStrategy strategy,
                                                                       std::string imageID) {
    AgenticWriteResult result;
    if (outputs.empty()) co_return result;
    const auto defaultCount = static_cast<std::int64_t>(text::graphemeCount(input));
    bool hasWritten = false;
    std::optional<AgenticOutputKind> previousKind;
    int imageOrdinal = 0;

    for (AgenticOutput& output : outputs) {
        // The separator comes before the output is looked at: a skipped output still leaves its
        // line break. A text that already ends its line needs none.
        if (previousKind) {
            const bool lineEnded = previousKind == AgenticOutputKind::text && result.writtenText &&
                                   result.writtenText->ends_with('\n');
            if (!lineEnded) {
                writer_->pressKey(keys::returnKey);
                co_await sleepFor(writer_->postPasteDelay());
            }
        }

        if (output.kind == AgenticOutputKind::text) {
            if (!output.text || output.text->empty()) continue;
            const std::string& text = *output.text;
            if (!hasWritten) {
                co_await writer_->write(text, strategy, defaultCount);
                result.writtenText = text;
            } else {
                co_await sleepFor(beforeLaterPaste);
                co_await writer_->paste(text);
                const bool empty = !result.writtenText || result.writtenText->empty();
                result.writtenText = empty ? text : *result.writtenText + "\n" + text;
            }
            hasWritten = true;
            previousKind = AgenticOutputKind::text;
            continue;
        }

        if (!output.imageData) continue;
        std::optional<std::string> path = saveImage(*output.imageData, imageID, ++imageOrdinal);
        if (hasWritten) {
            co_await writer_->writeImage(std::move(*output.imageData), std::nullopt, true);
        } else {
            co_await removeInstructionBeforeImage(strategy, defaultCount);
            std::string message = co_await writer_->writeImage(std::move(*output.imageData), std::nullopt, true);
            if (!result.writtenText) result.writtenText = std::move(message);
        }
        result.imagePath = std::move(path);
        hasWritten = true;
        previousKind = output.kind;
    }
    co_return result;
}

Task<void> FieldAgenticOutputWriter::removeInstructionBeforeImage(ReplacementStrategy strategy,
                                                                  std::int64_t defaultCount) {
    switch (strategy.method) {
        case ReplacementStrategy::Method::replaceSelection:
            break;  // the pasted image replaces the selection
        case ReplacementStrategy::Method::replaceComposition:
            co_await writer_->write(std::string(), strategy, defaultCount);  // cancels the composition
            break;
        case ReplacementStrategy::Method::deleteChars:
            co_await writer_->deleteCharacters(strategy.deleteCharCount.value_or(defaultCount));
            break;
    }
}

std::optional<std::string> FieldAgenticOutputWriter::saveImage(const std::string& bytes, const std::string& imageID,
                                                                int ordinal) {
    if (!storage_->settings().enableHistory) return std::nullopt;
    if (ordinal <= 1) return history_->saveHistoryImage(bytes, imageID);
    const std::string suffix = std::to_string(ordinal);
    return history_->saveHistoryImage(bytes, imageID, suffix);
}

}  // namespace corvanta
