#include "Immersive/ImmersiveTurns.h"

#include <filesystem>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Storage/HistoryAttachment.h"

namespace corvanta::immersive {

namespace {

std::string pick(bool isEnglish, const char* english, const char* chinese) { return isEnglish ? english : chinese; }

std::string imageMark(bool e) { return pick(e, "[Image attached]", "[已附图片]"); }

std::string fileBlock(const ImmersiveAttachment& attachment, bool e) {
    const std::string label = attachment.fileName ? *attachment.fileName : pick(e, "File", "文件");
    return "[File: " + label + "]\n" + attachment.fileText.value_or("") + "\n[End of file]";
}

std::string transcript(const std::vector<ImmersiveChatMessage>& messages, bool e, const std::string& instruction) {
    const std::size_t first = messages.size() > kMaxContextMessages ? messages.size() - kMaxContextMessages : 0;
    std::string lines;
    for (std::size_t i = first; i < messages.size(); ++i) {
        const ImmersiveChatMessage& message = messages[i];
        const std::string label = message.role == ImmersiveChatRole::user ? pick(e, "User", "用户") : pick(e, "Assistant", "助手");
        const std::string content = text::trimmed(message.contextText);
        if (!lines.empty()) lines += '\n';
        lines += content.empty() ? label + ":" : label + ": " + content;
    }
    return lines.empty() ? instruction : lines + "\n\n" + instruction;
}

}  // namespace

UserTurn makeUserTurn(std::string_view text, const std::optional<ImmersiveAttachment>& attachment,
                      bool screenshotFlag, bool e) {
    const std::string t(text);
    UserTurn turn;
    ImmersiveChatMessage& m = turn.message;
    m.id = makeUuid();
    m.role = ImmersiveChatRole::user;
    m.displayText = t;
    m.contextText = t;
    turn.requestText = t;
    if (!attachment) return turn;
    if (attachment->imageData) {
        m.imageData = makeSharedBytes(*attachment->imageData);
        m.fileName = attachment->fileName;
        if (!t.empty()) {
            m.contextText = t + "\n\n" + imageMark(e);
        } else if (screenshotFlag) {
            m.displayText = pick(e, "Screenshot", "截图");
            m.contextText = pick(e, "Please analyze the screenshot.", "请分析这张截图。") + "\n\n" + imageMark(e);
            turn.requestText = pick(e, "Please analyze the screenshot.", "请分析截图。");
        } else {
            m.displayText = pick(e, "Image", "图片");
            m.contextText = pick(e, "Please analyze the attached image.", "请分析这张图片。") + "\n\n" + imageMark(e);
            turn.requestText = pick(e, "Please analyze the attachment.", "请分析附件。");
        }
    } else if (attachment->fileText) {
        m.fileName = attachment->fileName;
        if (!t.empty()) {
            m.contextText = t + "\n\n" + fileBlock(*attachment, e);
        } else {
            const std::string label = attachment->fileName ? *attachment->fileName : pick(e, "File", "文件");
            m.displayText = pick(e, "File", "文件") + ": " + label;
            m.contextText = pick(e, "Please review the attached file.", "请阅读附件文件。") + "\n\n" + fileBlock(*attachment, e);
            turn.requestText = pick(e, "Please review the attachment.", "请阅读附件。");
        }
    }
    return turn;
}

std::string buildChatTranscript(const std::vector<ImmersiveChatMessage>& messages, bool e) {
    return transcript(messages, e, pick(e, "Reply to the user's last message with context.", "请结合上下文回复用户的最新消息。"));
}

std::string buildCoworkTranscript(const std::vector<ImmersiveChatMessage>& messages, bool e) {
    return transcript(
        messages, e,
        pick(e,
             "Act as a Vodiro agent for office tasks. Edit Word/Pages/PDF/PPT documents, generate or revise "
             "text/images to replace content, and export to other formats using available tools. Break down the "
             "request, use available tools when helpful, and return the results concisely.",
             "你是面向办公任务的剪影智能体。可编辑 Word/Pages/PDF/PPT 文档，生成/编辑文本与图片以替换内容，"
             "并用可用工具导出为其他格式。请拆解需求，必要时使用可用工具，并简洁给出结果。"));
}

std::optional<std::string> coworkReportPath(std::string_view outputDirectory) {
    const std::string folder = text::trimmed(outputDirectory);
    if (folder.empty()) return std::nullopt;
    return (std::filesystem::path(folder) / kCoworkReportFileName).string();
}

std::string truncationNote(bool e) { return pick(e, "\n[File truncated]", "\n[文件已截断]"); }

std::string truncateAttachmentText(std::string_view text, bool e) {
    if (!text::hasMoreGraphemesThan(text, kMaxFileCharacters)) return std::string(text);
    return text::graphemePrefix(text, kMaxFileCharacters) + truncationNote(e);
}

std::string attachmentDisplayName(const ImmersiveAttachment& attachment, bool e) {
    return historyAttachmentDisplayName(
        HistoryAttachment{.imageData = attachment.imageData, .fileName = attachment.fileName, .fileText = attachment.fileText},
        e);
}

std::string Texts::busy(bool e) { return pick(e, "Please wait for the reply.", "请等待回复完成。"); }
std::string Texts::aiDisabled(bool e) { return pick(e, "AI is disabled.", "AI 已关闭。"); }
std::string Texts::generatedImage(bool e) { return pick(e, "Generated an image.", "生成了一张图片。"); }
std::string Texts::noResponse(bool e) { return pick(e, "No response.", "暂无回复。"); }
std::string Texts::fileEmpty(bool e) { return pick(e, "File is empty.", "文件内容为空。"); }
std::string Texts::unsupportedFile(bool e) { return pick(e, "Unsupported file.", "不支持的文件。"); }
std::string Texts::fileTooLarge(bool e) { return pick(e, "File is too large.", "文件过大。"); }
std::string Texts::imageAddedWhileBusy(bool e) { return pick(e, "Image added to draft while busy.", "图片已加入草稿（处理中）。"); }
std::string Texts::screenPermissionRequired(bool e) {
    return pick(e, "Screen recording permission is required.", "需要屏幕录制权限。");
}
std::string Texts::noScreenshot(bool e) { return pick(e, "No screenshot captured.", "未捕获到截图。"); }
std::string Texts::screenshotAddedWhileBusy(bool e) {
    return pick(e, "Screenshot added to draft while busy.", "截图已加入草稿（处理中）。");
}
std::string Texts::clipboardImageName(bool e) { return pick(e, "Clipboard Image", "剪贴板图片"); }
std::string Texts::screenshotName(bool e) { return pick(e, "Screenshot", "截图"); }

}  // namespace corvanta::immersive
