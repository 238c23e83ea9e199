#include "Cowork/TaskIntents.h"

#include "Cowork/AgentText.h"
#include "Cowork/CoworkShared.h"
#include "Cowork/CoworkTools.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

namespace corvanta::cowork {

namespace {

using Words = std::vector<std::string_view>;

const Words kImageWords = {"image", "images", "photo", "photos", "picture", "pictures",
                           "screenshot", "screenshots", "pic", "pics"};
const Words kChineseImageWords = {"图片", "照片", "相片", "图像", "截图"};

bool isLineBreak(std::int32_t codePoint) {
    return codePoint == 0x0A || codePoint == 0x0D || codePoint == 0x0B || codePoint == 0x0C || codePoint == 0x85 ||
           codePoint == 0x2028 || codePoint == 0x2029;
}

std::vector<std::string> nonEmptyLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t lineStart = 0;
    auto finishLine = [&](std::size_t end) {
        if (end > lineStart) lines.emplace_back(text.substr(lineStart, end - lineStart));
    };
    text::forEachCodePoint(text, [&](std::int32_t codePoint, std::size_t start, std::size_t end) {
        if (!isLineBreak(codePoint)) return;
        finishLine(start);
        lineStart = end;
    });
    finishLine(text.size());
    return lines;
}

std::string withoutPrefix(std::string line, std::string_view prefix) {
    return text::trimmed(text::replacingAll(std::move(line), prefix, ""));
}

}  // namespace

std::string latestUserTurn(std::string_view text, bool isEnglish) {
    const std::string_view primary = isEnglish ? "User:" : "用户:";
    const std::string_view secondary = isEnglish ? "用户:" : "User:";
    std::optional<std::string> candidate;
    for (const std::string& line : nonEmptyLines(text)) {
        const std::string trimmedLine = text::trimmed(line);
        if (trimmedLine.starts_with(primary)) {
            candidate = withoutPrefix(trimmedLine, primary);
        } else if (trimmedLine.starts_with(secondary)) {
            candidate = withoutPrefix(trimmedLine, secondary);
        }
    }
    if (candidate && !candidate->empty()) return *candidate;
    return std::string(text);
}

std::optional<bool> dominantLanguageIsEnglish(std::string_view text) {
    const std::string trimmedText = text::trimmed(text);
    if (trimmedText.empty()) return std::nullopt;
    std::size_t cjk = 0;
    std::size_t latin = 0;
    text::forEachCodePoint(trimmedText, [&](std::int32_t c, std::size_t, std::size_t) {
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) {
            ++cjk;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            ++latin;
        }
    });
    if (cjk == 0 && latin == 0) return std::nullopt;
    if (cjk > 2 * latin) return false;
    if (latin > 2 * cjk) return true;
    return std::nullopt;
}

bool isFileOperationTask(std::string_view text) {
    static const Words english = {"organize", "sort",    "cleanup", "clean up", "move",    "copy",   "delete",
                                  "remove",   "rename",  "edit",    "modify",   "replace", "write",  "save",
                                  "generate", "export",  "convert", "summarize", "summary", "merge", "split",
                                  "xlsx",     "csv",     "excel",   "restore",  "recover", "rollback", "revert",
                                  "backup",   "add file", "add a file", "add new", "create file", "new file"};
    static const Words chinese = {"整理", "归类", "分类", "移动", "拷贝", "复制", "删除", "清理", "重命名",
                                  "编辑", "修改", "替换", "写入", "保存", "生成", "导出", "转换", "汇总",
                                  "统计", "合并", "拆分", "总结", "转为", "新增", "添加", "表格", "xlsx",
                                  "csv",  "excel", "恢复", "还原", "回滚", "回退", "备份"};
    return containsAny(text::lowercased(text), english) || containsAny(text, chinese);
}

bool isImageClassificationTask(std::string_view text) {
    static const Words classify = {"classify", "categorize", "sort",    "organize", "group",  "label", "tag",
                                   "cluster",  "rank",       "compare", "select",   "choose", "filter"};
    static const Words chineseClassify = {"分类", "归类", "整理", "分组", "打标签", "贴标签",
                                          "标注", "筛选", "挑选", "对比", "比较", "排序"};
    const std::string lower = text::lowercased(text);
    const bool englishImage = containsAny(lower, kImageWords) || containsImageExtension(lower);
    if (containsAny(lower, classify) && englishImage) return true;
    const bool chineseImage = containsAny(text, kChineseImageWords);
    if (containsAny(text, chineseClassify)) return chineseImage;
    return false;
}

bool isImageEditTask(std::string_view text) {
    static const Words edit = {"edit",       "modify",        "change",          "transform",    "convert",
                               "stylize",    "retouch",       "enhance",         "recolor",      "colorize",
                               "inpaint",    "outpaint",      "remove background", "replace background",
                               "apply filter", "filter",      "make it",         "make them",    "turn into",
                               "convert to", "transform to"};
    static const Words style = {"anime",  "cartoon", "toon",  "watercolor", "oil",       "sketch", "pencil",
                                "pixel",  "3d",      "cinematic", "noir",   "cyberpunk", "comic"};
    static const Words styleVerbs = {"make", "turn", "convert", "transform", "stylize", "apply"};
    static const Words chineseEdit = {"编辑", "修改", "处理", "变成", "改成", "变为", "改为", "转换",
                                      "转成", "风格化", "动漫化", "卡通化", "美化", "修图", "调色", "上色",
                                      "去色", "黑白", "去背景", "抠图", "去水印", "滤镜", "重绘"};
    const std::string trimmedText = text::trimmed(text);
    if (trimmedText.empty()) return false;
    const std::string lower = text::lowercased(trimmedText);
    const bool hasExtension = containsImageExtension(lower);
    const bool hasImage = containsAny(lower, kImageWords) || hasExtension;
    if (hasImage && (containsAny(lower, edit) || (containsAny(lower, style) && containsAny(lower, styleVerbs)))) {
        return true;
    }
    const bool chineseImage = containsAny(trimmedText, kChineseImageWords) || hasExtension;
    return chineseImage && containsAny(trimmedText, chineseEdit);
}

bool isImageDescriptionRequest(std::string_view text) {
    static const Words questions = {"what is this", "what's this", "what do you see", "describe this"};
    static const Words chineseQuestions = {"这是什么", "这是啥", "图里是什么", "图中是什么"};
    static const Words imageWords = {"image", "photo", "picture", "screenshot", "pic", "photos", "pictures"};
    static const Words chineseImageWords = {"图片", "照片", "相片", "图像", "截图",
                                            "图中", "图里", "这张图", "这张图片"};
    static const Words describe = {"describe", "identify",        "recognize", "analyse",  "analyze",  "explain",
                                   "caption",  "summarize",       "what do you see", "what is in", "what's in"};
    static const Words chineseDescribe = {"识别", "分析", "描述", "说明", "看看", "看下", "看一下", "告诉我", "内容", "文字"};
    const std::string trimmedText = text::trimmed(text);
    if (trimmedText.empty()) return true;
    const std::string lower = text::lowercased(trimmedText);
    if (containsAny(lower, questions) || containsAny(trimmedText, chineseQuestions)) return true;
    const bool hasImage = containsAny(lower, imageWords) || containsAny(trimmedText, chineseImageWords);
    if (containsAny(lower, describe)) return hasImage;
    if (containsAny(trimmedText, chineseDescribe)) return hasImage;
    return false;
}

std::string imageDescriptionPrompt(std::string_view text, bool isEnglish) {
    std::string trimmedText = text::trimmed(text);
    if (!trimmedText.empty()) return trimmedText;
    return isEnglish ? "Describe the image briefly. Mention the main subject, composition, and colors."
                     : "请简要描述图片，包含主体、构图和色彩。";
}

bool replyIgnoresImage(std::string_view reply) {
    static const Words refusals = {
        "cannot analyze images",  "can't analyze images",  "cannot analyze image",    "can't analyze image",
        "cannot analyze photos",  "can't analyze photos",  "cannot analyze the image", "can't analyze the image",
        "cannot analyze screenshots", "can't analyze screenshots", "cannot see images", "can't see images",
        "cannot view images",     "can't view images",     "cannot view the image",   "can't view the image",
        "cannot interpret images", "can't interpret images", "i can't view",         "i cannot view",
        "i can't see",            "i cannot see",          "i don't have the ability to view images",
        "unable to view images",  "unable to see images"};
    static const Words chineseRefusals = {
        "无法查看图片", "无法查看图像", "无法分析图片", "无法分析图像", "无法分析截图", "无法查看截图",
        "不能查看图片", "不能查看图像", "看不到图片",   "无法读取图片", "无法读取截图", "无法访问图片",
        "无法直接看到图像", "无法直接看到图片", "无法看到图像内容", "无法看到图片内容", "无法直接查看图像",
        "无法直接查看图片"};
    const std::string trimmedReply = text::trimmed(reply);
    if (trimmedReply.empty()) return false;
    return containsAny(text::lowercased(trimmedReply), refusals) || containsAny(trimmedReply, chineseRefusals);
}

std::string trimmedReplyText(std::string_view text) {
    std::string trimmedText = text::trimmed(text);
    return trimmedText.empty() ? std::string("No response.") : trimmedText;
}

SavedAttachments saveAttachments(const CoworkTools& tools, std::string_view prompt,
                                 const std::optional<std::string>& imageData,
                                 const std::optional<std::string>& attachmentName,
                                 const std::optional<std::string>& attachmentText,
                                 const std::filesystem::path& workspace) {
    std::string trimmedPrompt = text::trimmed(prompt);
    const bool hasText = attachmentText && !attachmentText->empty();
    if (!imageData && !hasText) {
        return {trimmedPrompt.empty() ? std::string(prompt) : trimmedPrompt, {}};
    }
    const std::filesystem::path folder = tools.coworkDirectory(workspace, "attachments");
    SavedAttachments saved{std::move(trimmedPrompt), {}};
    if (imageData) {
        const auto file = folder / ("cowork_image_" + makeUuid() + ".jpg");
        writeTextFile(*imageData, file);
        saved.files.push_back(file);
        saved.prompt += "\n\n[Image attachment saved at " + file.string() + "]";
    }
    if (hasText) {
        std::string name = sanitizedFileName(attachmentName).value_or("attachment.txt");
        if (name == "." || name == "..") name = "attachment.txt";  // would name the folder itself
        const auto file = folder / name;
        writeTextFile(*attachmentText, file);
        saved.files.push_back(file);
        saved.prompt += "\n\n[File attachment saved at " + file.string() + "]";
    }
    return saved;
}

}  // namespace corvanta::cowork
