#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.h"
#include "Foundation/SharedBytes.h"

// The state of the floating mini chat: its messages, the draft and the switches. The conversation
// lives in memory only; it survives hiding the panel and ends with the process.
namespace corvanta {

enum class ImmersiveChatRole { user, assistant };

struct ImmersiveChatMessage {
    std::string id;  // a fresh UUID per message; the identity the message list uses
    ImmersiveChatRole role = ImmersiveChatRole::user;
    std::string displayText;                 // what the bubble shows
    std::string contextText;                 // what later turns send of this message
    SharedBytes imageData;                   // encoded image bytes, shared by every copy; null: none
    std::optional<std::string> fileName;     // attachment label, or a Vodiro run's image file name
    std::optional<std::string> coworkReportPath;     // the Vodiro run's HTML report
    std::optional<std::string> coworkWorkspacePath;  // the Vodiro run's workspace folder

    friend bool operator==(const ImmersiveChatMessage& a, const ImmersiveChatMessage& b) {
        return sameBytes(a.imageData, b.imageData) && a.id == b.id && a.role == b.role &&
               a.displayText == b.displayText && a.contextText == b.contextText && a.fileName == b.fileName &&
               a.coworkReportPath == b.coworkReportPath && a.coworkWorkspacePath == b.coworkWorkspacePath;
    }
};

// The attachment waiting in the input bar: an image (already reduced for the chat) or a
// document's text, always with a label.
struct ImmersiveAttachment {
    std::optional<std::string> imageData;
    std::optional<std::string> fileName;
    std::optional<std::string> fileText;

    friend bool operator==(const ImmersiveAttachment&, const ImmersiveAttachment&) = default;
};

// Main loop only. Views observe the fields; the controller writes them, the chat view writes the
// two switches and the draft text.
struct ImmersiveModeModel {
    Published<bool> isActive{false};
    Published<bool> isProcessing{false};
    Published<std::vector<ImmersiveChatMessage>> messages;
    Published<std::string> inputText;
    Published<std::optional<ImmersiveAttachment>> pendingAttachment;
    Published<std::optional<std::string>> errorText;
    Published<bool> coworkEnabled{false};
    Published<bool> webSearchEnabled{false};
    Published<bool> isEnglish{true};

    void appendMessage(ImmersiveChatMessage message) {
        auto list = messages.value();
        list.push_back(std::move(message));
        messages.set(std::move(list));
    }
};

}  // namespace corvanta
