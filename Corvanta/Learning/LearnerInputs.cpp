#include "Learning/LearnerInputs.h"

namespace corvanta {

namespace {

LearningSource learningSource(InputLearners::Source source) {
    switch (source) {
    case InputLearners::Source::hotkeyInput:
        return LearningSource::hotkeyInput;
    case InputLearners::Source::voiceInput:
        return LearningSource::voiceInput;
    case InputLearners::Source::voiceDictation:
        return LearningSource::voiceDictation;
    case InputLearners::Source::unknown:
        return LearningSource::unknown;
    }
    return LearningSource::unknown;
}

}  // namespace

void LearnerInputs::recordPromptInput(const std::string& text) {
    if (prompt_) prompt_->recordInput(text);
}

void LearnerInputs::recordCloneInput(const std::string& text, Source source) {
    if (clone_) clone_->recordInput(text, learningSource(source));
}

}  // namespace corvanta
