#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Notch/NotchAssistantModel.h"
#include "Notes/NoteEntry.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

// The texts the notch assistant's send pipeline builds. Pure functions; `isEnglish` chooses
// between the English and the Simplified Chinese form.

// The user's message: the text (or "Image" for a picture alone) shown, and for the model the text
// with an attachment marker when a picture goes with it. `text` is already trimmed.
NotchAssistantMessage makeNotchUserMessage(std::string_view text, const SharedBytes& image, bool isEnglish);
// The text the AI service tests for image intent: the typed text, or an analysis request for a
// picture sent alone.
std::string notchRequestText(std::string_view text, const SharedBytes& image, bool isEnglish);
// What a repeated press of send is compared by: the text and the picture's size.
std::string notchSendKey(std::string_view text, const SharedBytes& image);

// The user's notes as a knowledge base for the model: one line per non-blank note (whitespace
// folded, cut to 160 characters), a header naming Apple Notes when imported notes exist, and a
// footer. nullopt when there is no such line.
std::optional<std::string> notchNotesBlock(const std::vector<NoteEntry>& local, const std::vector<NoteEntry>& imported,
                                           bool isEnglish);

inline constexpr std::size_t kNotchTranscriptMessages = 8;
inline constexpr std::size_t kNotchNoteLineLength = 160;

// The last eight messages as "User: …" / "Assistant: …" lines, joined with the optional notes
// block before them and the instruction after them by blank lines.
std::string makeNotchShadowTask(const std::vector<NotchAssistantMessage>& messages,
                                const std::optional<std::string>& notesBlock, bool isEnglish);
std::string makeNotchChatPrompt(const std::vector<NotchAssistantMessage>& messages,
                                const std::optional<std::string>& notesBlock, bool isEnglish);

// The placeholder reply while a Vodiro run works, in the interface language.
std::string notchVodiroProcessingText(AppLanguage language);

// The wanted background's description when the text asks to change the island's background
// ("change the background to a sunset beach" gives "a sunset beach"); nullopt otherwise.
std::optional<std::string> notchBackgroundChangePrompt(std::string_view text);

// Fixed texts of the pipeline.
std::string notchAIDisabledText(bool isEnglish);
std::string notchBackgroundRequestText(std::string_view description, bool isEnglish);

}  // namespace corvanta
