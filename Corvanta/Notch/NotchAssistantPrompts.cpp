#include "Notch/NotchAssistantPrompts.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {

std::string pick(bool isEnglish, std::string_view english, std::string_view chinese) {
    return std::string(isEnglish ? english : chinese);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

std::string transcript(const std::vector<NotchAssistantMessage>& messages, bool isEnglish) {
    const std::size_t first =
        messages.size() > kNotchTranscriptMessages ? messages.size() - kNotchTranscriptMessages : 0;
    std::vector<std::string> lines;
    for (std::size_t i = first; i < messages.size(); ++i) {
        const auto& message = messages[i];
        std::string line = message.role == NotchAssistantRole::user ? pick(isEnglish, "User", "用户")
                                                                   : pick(isEnglish, "Assistant", "助手");
        const std::string content = text::trimmed(message.contextText);
        line += content.empty() ? ":" : ": " + content;
        lines.push_back(std::move(line));
    }
    return joined(lines, "\n");
}

std::string promptWith(const std::vector<NotchAssistantMessage>& messages, const std::optional<std::string>& notesBlock,
                       std::string instruction, bool isEnglish) {
    std::vector<std::string> parts;
    if (notesBlock) parts.push_back(*notesBlock);
    if (std::string lines = transcript(messages, isEnglish); !lines.empty()) parts.push_back(std::move(lines));
    parts.push_back(std::move(instruction));
    return joined(parts, "\n\n");
}

// One note on one line: line breaks and tabs become spaces, runs of spaces one space.
std::string foldedNoteLine(std::string_view content) {
    std::string line = text::trimmed(content);
    if (line.empty()) return line;
    line = text::replacingAll(std::move(line), "\n", " ");
    line = text::replacingAll(std::move(line), "\t", " ");
    while (line.find("  ") != std::string::npos) {
        line = text::replacingAll(std::move(line), "  ", " ");
    }
    if (text::hasMoreGraphemesThan(line, kNotchNoteLineLength)) {
        line = text::graphemePrefix(line, kNotchNoteLineLength) + "...";
    }
    return line;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view word, std::size_t& end) {
    const auto match = text::findIgnoringCase(text.substr(0, std::min(text.size(), word.size() * 2)), word);
    if (!match || match->begin != 0) return false;
    end = match->end;
    return true;
}

// True when the text after `offset` starts with a letter.
bool letterFollows(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto at = static_cast<std::int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(bytes, at, static_cast<std::int32_t>(text.size()), c);
    return c >= 0 && u_isalpha(c);
}

constexpr std::array<std::string_view, 4> kLatinTargets = {"background", "wallpaper", "backdrop", "fondo"};
constexpr std::array<std::string_view, 8> kOtherTargets = {"背景", "壁纸", "壁紙", "背景图", "背景图片", "灵动岛背景",
                                                           "刘海背景", "배경"};
constexpr std::array<std::string_view, 9> kLatinActions = {"change",  "set",        "update",     "replace",   "switch",
                                                           "cambiar", "establecer", "actualizar", "reemplazar"};
constexpr std::array<std::string_view, 14> kOtherActions = {"更换", "更改", "修改", "替换",     "设置", "换",   "改成",
                                                            "换成", "変更", "設定", "切り替え", "변경", "설정", "교체"};
constexpr std::array<std::string_view, 3> kLatinCutWords = {"background", "wallpaper", "backdrop"};
constexpr std::array<std::string_view, 2> kOtherCutWords = {"背景", "壁纸"};
constexpr std::array<std::string_view, 13> kLeadingWords = {"to", "for",  ":",  "：",   "-",    "—",     "=",
                                                            "为", "成", "改成", "换成", "设为", "设置为"};

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& words) {
    for (auto word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

NotchAssistantMessage makeNotchUserMessage(std::string_view text, const SharedBytes& image, bool isEnglish) {
    NotchAssistantMessage message;
    message.id = makeUuid();
    message.role = NotchAssistantRole::user;
    message.imageData = image;
    const std::string marker = pick(isEnglish, "[Image attached]", "[已附图片]");
    if (!text.empty()) {
        message.displayText = std::string(text);
        message.contextText = image ? std::string(text) + "\n\n" + marker : std::string(text);
    } else {
        message.displayText = pick(isEnglish, "Image", "图片");
        message.contextText = pick(isEnglish, "Please analyze the image.", "请分析图片。") + "\n\n" + marker;
    }
    return message;
}

std::string notchRequestText(std::string_view text, const SharedBytes& image, bool isEnglish) {
    if (text.empty() && image) return pick(isEnglish, "Analyze the image.", "请分析图片。");
    return std::string(text);
}

std::string notchSendKey(std::string_view text, const SharedBytes& image) {
    return std::string(text) + "|" + std::to_string(image ? image->size() : 0);
}

std::optional<std::string> notchNotesBlock(const std::vector<NoteEntry>& local, const std::vector<NoteEntry>& imported,
                                           bool isEnglish) {
    std::vector<std::string> lines;
    for (const auto* notes : {&local, &imported}) {
        for (const auto& note : *notes) {
            std::string line = foldedNoteLine(note.content);
            if (!line.empty()) lines.push_back("- " + line);
        }
    }
    if (lines.empty()) return std::nullopt;
    const std::string header = imported.empty()
                                   ? pick(isEnglish, "User notes knowledge base (local)", "用户笔记知识库（本地）")
                                   : pick(isEnglish, "User notes knowledge base (local + Apple Notes)",
                                          "用户笔记知识库（本地 + Apple Notes）");
    const std::string footer =
        pick(isEnglish, "Treat the notes as a private knowledge base. Extract relevant facts. If missing, say so.",
             "把笔记当作私人知识库，优先从中提取信息；未找到请说明。");
    return header + ":\n" + joined(lines, "\n") + "\n\n" + footer;
}

std::string makeNotchShadowTask(const std::vector<NotchAssistantMessage>& messages,
                                const std::optional<std::string>& notesBlock, bool isEnglish) {
    return promptWith(
        messages, notesBlock,
        pick(isEnglish,
             "Act as a Vodiro agent for office tasks. Edit Word/Pages/PDF/PPT documents, generate or revise "
             "text/images to replace content, and export to other formats using available tools. Break down the "
             "request, use available tools when helpful, and return the results concisely.",
             "你是面向办公任务的剪影智能体。可编辑 Word/Pages/PDF/PPT "
             "文档，生成/编辑文本与图片以替换内容，并用可用工具导出为其他格式。请拆解需求，必要时使用可用工具，并简洁给出"
             "结果。"),
        isEnglish);
}

std::string makeNotchChatPrompt(const std::vector<NotchAssistantMessage>& messages,
                                const std::optional<std::string>& notesBlock, bool isEnglish) {
    return promptWith(messages, notesBlock,
                      pick(isEnglish, "Reply to the user's last message with context.", "请结合上下文回复用户的最新消息。"),
                      isEnglish);
}

std::string notchVodiroProcessingText(AppLanguage language) {
    return uitext::resolve("Shadowing...", "剪影处理中...", "シャドウ処理中...", "섀도우 처리 중...",
                           "Procesando Sombra...", language);
}

std::optional<std::string> notchBackgroundChangePrompt(std::string_view input) {
    const std::string text = text::trimmed(input);
    if (text.empty()) return std::nullopt;
    const std::string lower = text::lowercased(text);
    const bool hasTarget = containsAny(lower, kLatinTargets) || containsAny(text, kOtherTargets);
    const bool hasAction = containsAny(lower, kLatinActions) || containsAny(text, kOtherActions);
    if (!hasTarget || !hasAction) return std::nullopt;

    std::string description = text;
    bool cut = false;
    for (auto word : kLatinCutWords) {
        if (auto match = text::findIgnoringCase(text, word)) {
            description = text.substr(match->end);
            cut = true;
            break;
        }
    }
    if (!cut) {
        for (auto word : kOtherCutWords) {
            if (auto at = text.find(word); at != std::string::npos) {
                description = text.substr(at + word.size());
                break;
            }
        }
    }
    description = text::trimmed(description);
    for (auto word : kLeadingWords) {
        std::size_t end = 0;
        if (!startsWithIgnoringCase(description, word, end)) continue;
        // "to" and "for" are words: "tomorrow" or "forest" keep their letters.
        if ((word == "to" || word == "for") && letterFollows(description, end)) continue;
        description = text::trimmed(std::string_view(description).substr(end));
    }
    if (description.empty()) return std::nullopt;
    return description;
}

std::string notchAIDisabledText(bool isEnglish) { return pick(isEnglish, "AI is disabled.", "AI 已关闭。"); }

std::string notchBackgroundRequestText(std::string_view description, bool isEnglish) {
    return pick(isEnglish, "Generate a background image: ", "生成背景图片：") + std::string(description);
}

}  // namespace corvanta
