#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The guards of dictation polishing: the prompt that asks a model for the revised transcript only,
// and the checks that clean its reply or reject it in favour of the dictation. Pure functions.
namespace corvanta {

std::string buildDictationPrompt(bool fixMisrecognizedWords, bool fixPunctuation, bool polishWording,
                                 bool inputContainsCJK);

// Twice the input's character count, at least 256 and at most 2048.
int dictationTokenLimit(std::string_view input);

// The reply cleaned of Markdown, an announcing label and list bullets; the input when the reply
// asks a question, shares too few words with the input or answers instead of revising.
std::string sanitizeDictationReply(std::string_view reply, std::string_view input);
std::string stripDictationLabels(std::string_view text);
bool isDictationLabelLine(std::string_view line);
bool isLowOverlapReply(std::string_view reply, std::string_view input);
bool looksLikeAssistantReply(std::string_view reply, std::string_view input);
std::string restoreNumberedListBreaks(std::string_view text, std::string_view input);
std::string limitDictationNewlines(std::string_view text, std::string_view input);

// The reply to use in place of the dictation, after every guard (the trimmed input when one
// rejects it). `reply` is the model's raw answer.
std::string finishDictationReply(std::string_view reply, std::string_view input, bool fixPunctuation);

}  // namespace corvanta
