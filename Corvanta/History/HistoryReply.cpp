#include "History/HistoryReply.h"

#include <array>

#include "Foundation/Text.h"

namespace corvanta {

namespace {

std::string_view pick(bool isEnglish, std::string_view english, std::string_view chinese) {
    return isEnglish ? english : chinese;
}

bool hasImage(const std::optional<HistoryAttachment>& attachment) { return attachment && attachment->imageData; }
bool hasFileText(const std::optional<HistoryAttachment>& attachment) { return attachment && attachment->fileText; }

}  // namespace

bool isPlaceholderOutput(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kPlaceholders = {
        "[Image Generated]", "[Video Result]", "[Auto Reply]", "图片已复制到剪贴板", "Thinking...", "正在思考...",
    };
    for (std::string_view placeholder : kPlaceholders) {
        if (text == placeholder) return true;
    }
    return false;
}

std::string collapsedText(std::string_view input) {
    std::string result(input);
    for (char& c : result) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    std::string collapsed;
    collapsed.reserve(result.size());
    for (const char c : result) {
        if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
        collapsed += c;
    }
    return collapsed;
}

std::string makeRequestText(std::string_view text, const std::optional<HistoryAttachment>& attachment, bool isEnglish) {
    std::string request = text::trimmed(text);
    if (!request.empty()) return request;
    if (hasImage(attachment)) return std::string(pick(isEnglish, "Please analyze the attachment.", "请分析附件。"));
    if (hasFileText(attachment)) return std::string(pick(isEnglish, "Please review the attachment.", "请阅读附件。"));
    return request;
}

HistoryReplyPayload makeReplyPayload(std::string_view text, const std::optional<HistoryAttachment>& attachment,
                                     std::string_view entryID, bool isEnglish, const SaveReplyImage& saveImage) {
    const std::string request = text::trimmed(text);
    HistoryReplyPayload payload;
    if (hasImage(attachment)) {
        payload.displayText = request.empty() ? std::string(pick(isEnglish, "Image", "图片")) : request;
        payload.contextText =
            (request.empty() ? std::string(pick(isEnglish, "Please analyze the attached image.", "请分析这张图片。"))
                             : request) +
            "\n\n" + std::string(pick(isEnglish, "[Image attached]", "[已附图片]"));
        payload.imageData = attachment->imageData;
        if (saveImage) payload.inputImagePath = saveImage(*attachment->imageData, entryID);
    } else if (hasFileText(attachment)) {
        const std::string name = attachment->fileName ? *attachment->fileName : std::string(pick(isEnglish, "File", "文件"));
        payload.displayText = request.empty() ? std::string(pick(isEnglish, "File", "文件")) + ": " + name : request;
        payload.contextText =
            (request.empty() ? std::string(pick(isEnglish, "Please review the attached file.", "请阅读附件文件。"))
                             : request) +
            "\n\n[File: " + name + "]\n" + *attachment->fileText + "\n[End of file]";
        payload.inputFileName = name;
    } else {
        payload.displayText = request;
        payload.contextText = request;
    }
    payload.requestText = makeRequestText(text, attachment, isEnglish);
    return payload;
}

std::string userContextLine(const HistoryEntry& entry, std::string_view label, bool isEnglish) {
    std::string line = collapsedText(text::trimmed(entry.inputText));
    std::vector<std::string> tags;
    if (entry.inputImagePath && !entry.inputImagePath->empty())
        tags.emplace_back(pick(isEnglish, "[Image attached]", "[已附图片]"));
    if (entry.inputFileName && !entry.inputFileName->empty())
        tags.push_back(std::string(pick(isEnglish, "[File: ", "[文件: ")) + *entry.inputFileName + "]");
    if (!tags.empty()) {
        std::string joined;
        for (const std::string& tag : tags) joined += (joined.empty() ? "" : " ") + tag;
        line = line.empty() ? joined : line + " " + joined;
    }
    if (line.empty()) return line;
    return std::string(label) + ": " + line;
}

std::string buildConversationContext(const std::vector<HistoryEntry>& entries, std::string_view currentMessage,
                                     bool isEnglish) {
    const std::string user(pick(isEnglish, "User", "用户"));
    const std::string assistant(pick(isEnglish, "Assistant", "助手"));
    const std::string header(
        pick(isEnglish, "Reply to the user's last message with context.", "请结合上下文回复用户的最新消息。"));
    std::string current = text::trimmed(currentMessage);
    if (current.empty()) current = pick(isEnglish, "Continue the conversation.", "请继续对话。");

    const std::size_t reserved = text::graphemeCount(current) + text::graphemeCount(header) + 16;
    const std::size_t budget = reserved >= kReplyMaxContextCharacters ? 0 : kReplyMaxContextCharacters - reserved;

    std::vector<std::string> lines;
    std::size_t used = 0;
    // Adds the line when it fits; false ends the walk.
    const auto take = [&](std::string line) {
        const std::size_t count = text::graphemeCount(line);
        if (used + count > budget) return false;
        lines.push_back(std::move(line));
        used += count + 1;
        return true;
    };
    const std::size_t first = entries.size() > kReplyMaxContextEntries ? entries.size() - kReplyMaxContextEntries : 0;
    for (std::size_t index = first; index < entries.size(); ++index) {
        const HistoryEntry& entry = entries[index];
        if (std::string line = userContextLine(entry, user, isEnglish); !line.empty() && !take(std::move(line))) break;
        const std::string reply = collapsedText(text::trimmed(entry.editedText ? *entry.editedText : entry.outputText));
        if (reply.empty() || isPlaceholderOutput(reply)) continue;
        if (!take(assistant + ": " + reply)) break;
    }

    std::string transcript;
    for (const std::string& line : lines) transcript += (transcript.empty() ? "" : "\n") + line;
    if (!lines.empty()) transcript += "\n";
    transcript += user + ": " + current + "\n\n" + header;
    return transcript;
}

std::string truncatedFileText(std::string_view text, std::size_t maxCharacters, bool isEnglish) {
    if (!text::hasMoreGraphemesThan(text, maxCharacters)) return std::string(text);
    return text::graphemePrefix(text, maxCharacters) + std::string(pick(isEnglish, "\n[File truncated]", "\n[文件已截断]"));
}

}  // namespace corvanta
