#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Notch/NotchAssistantModel.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

// The texts and rules of the assistant tab's views, free of widgets.

// The header: "AI Chat" without an active conversation, else its title or "New Chat".
std::string notchHeaderTitle(const NotchAssistantConversation* active, bool isEnglish);
std::string notchConversationTitle(const NotchAssistantConversation& conversation, bool isEnglish);
// The last message's text cut to 40 characters, or "No messages yet".
std::string notchConversationPreview(const NotchAssistantConversation& conversation, bool isEnglish);
std::string notchChatsTitle(AppLanguage language);
std::string notchChatsCount(std::size_t count, bool isEnglish);

// Sending is off while a request runs, and for a blank text without a picture.
bool notchIsSendDisabled(bool isProcessing, std::string_view inputText, bool hasPendingImage);

// The three switches: Vodiro excludes web search and notes, which may be on together.
void notchToggleVodiro(NotchAssistantModel& model);
enum class NotchOption { webSearch, notes };
void notchToggleOption(NotchAssistantModel& model, NotchOption option);

// Whether a bubble offers to copy its message, and what it copies.
bool notchShowsCopyButton(const NotchAssistantMessage& message);
std::string notchCopiedText(const NotchAssistantMessage& message);
std::string notchTypingStatus(bool isCoworking, bool isEnglish, AppLanguage language);

// The Vodiro card.
std::vector<std::string> notchStatPillTitles(std::size_t steps, std::size_t files, std::optional<double> seconds,
                                             bool isEnglish);
std::string notchStepSymbol(std::string_view action);
// "write_file" reads "Write File".
std::string notchStepTitle(std::string_view action);
bool notchStepFailed(std::string_view output);
inline constexpr std::size_t kNotchCardFileLimit = 5;
// The run's report when the output folder holds one.
std::optional<std::string> notchReportPath(const std::optional<std::string>& outputDirectory);

}  // namespace corvanta
