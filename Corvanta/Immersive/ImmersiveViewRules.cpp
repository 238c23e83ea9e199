#include "Immersive/ImmersiveViewRules.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Foundation/Text.h"

namespace corvanta::immersive {

namespace {

std::string pick(bool e, const char* english, const char* chinese) { return e ? english : chinese; }

// A text of the six-language surfaces: Traditional Chinese converted from the Simplified text.
std::string bySixLanguages(AppLanguage language, const char* en, const char* zh, const char* ja, const char* ko,
                           const char* es) {
    switch (language) {
        case AppLanguage::en: return en;
        case AppLanguage::zh: return zh;
        case AppLanguage::zhHant: {
            std::string converted = text::toTraditionalChinese(zh);
            return converted.empty() ? std::string(zh) : converted;
        }
        case AppLanguage::ja: return ja;
        case AppLanguage::ko: return ko;
        case AppLanguage::es: break;
    }
    return es;
}

}  // namespace

double backgroundOpacity(double stored) {
    if (!std::isfinite(stored)) return 0.6;
    return std::clamp(stored, 0.2, 1.0);
}

std::string inputPlaceholder(bool cowork, bool e) {
    return cowork ? pick(e, "Describe a task...", "描述一个任务...") : pick(e, "Type a message...", "输入内容...");
}

bool isSendDisabled(bool processing, const std::string& input, const std::optional<ImmersiveAttachment>& attachment) {
    if (processing) return true;
    return text::trimmed(input).empty() && !attachment;
}

ChipTexts vodiroChip(AppLanguage language) {
    return {bySixLanguages(language, "Vodiro", "剪影", "シャドウ", "섀도우", "Sombra"),
            bySixLanguages(language, "Vodiro mode", "剪影模式", "シャドウモード", "섀도우 모드", "Modo Sombra")};
}

ChipTexts webChip(bool e) { return {pick(e, "Web", "搜索"), pick(e, "Web search", "网络搜索")}; }
std::string panelTitle(bool e) { return pick(e, "Mini Window", "迷你窗口"); }
std::string emptyListText(bool e) { return pick(e, "No messages yet", "暂无消息"); }

GuideTexts guideTexts(bool e, AppLanguage language) {
    GuideTexts texts;
    texts.title = bySixLanguages(language, "Vodiro Guide", "剪影教程", "シャドウガイド", "섀도우 가이드", "Guía de Sombra");
    texts.steps = {pick(e, "Choose a workspace folder", "选择工作区文件夹"), pick(e, "Describe the deliverable", "说明交付内容"),
                   bySixLanguages(language, "Vodiro writes files", "剪影写入文件", "シャドウがファイルを書き込み",
                                  "섀도우가 파일을 작성", "Sombra escribe archivos"),
                   pick(e, "Open and refine", "打开并继续编辑")};
    texts.demoLines = {pick(e, "Drafting a report outline...", "正在生成报告提纲…"),
                       pick(e, "Writing to output.md", "写入 output.md"),
                       pick(e, "Summary + action list ready", "总结 + 行动清单完成")};
    texts.liveDemo = pick(e, "Live demo", "动态演示");
    texts.hint = bySixLanguages(
        language, "Tip: Set a Vodiro workspace in Settings for direct file edits.", "提示：在设置里选择剪影工作区可直接编辑文件。",
        "ヒント：設定でシャドウワークスペースを設定すると、ファイルを直接編集できます。",
        "팁: 설정에서 섀도우 작업 공간을 지정하면 파일을 직접 편집할 수 있습니다.",
        "Consejo: Configura un espacio de trabajo de Sombra en Ajustes para editar archivos directamente.");
    return texts;
}

CoworkGuideModel::CoworkGuideModel(MainLoop& loop) : loop_(loop) {}

CoworkGuideModel::~CoworkGuideModel() { stop(); }

void CoworkGuideModel::start() {
    stop();
    activeStep.set(0);
    demoIndex.set(0);
    schedule();
}

void CoworkGuideModel::stop() {
    if (timer_) loop_.cancel(*timer_);
    timer_.reset();
}

void CoworkGuideModel::schedule() {
    timer_ = loop_.postAfter(kTick, [this] {
        timer_.reset();
        activeStep.set((activeStep.value() + 1) % 4);
        demoIndex.set((demoIndex.value() + 1) % 3);
        schedule();
    });
}

BorderFrame borderFrame(double t, double lineWidth) {
    BorderFrame frame;
    frame.energy = std::clamp(0.55 + 0.25 * std::sin(4.2 * t) + 0.2 * std::sin(11.4 * t), 0.15, 1.0);
    frame.spark = std::pow(std::abs(std::sin(7.6 * t)), 3.0);
    frame.glow = 4 + 8 * frame.energy + 6 * frame.spark;
    frame.strokeWidth = lineWidth + 0.6 * frame.energy;
    frame.strokeOpacity = 0.35 + 0.65 * frame.energy;
    frame.pinkShadowOpacity = 0.18 + 0.45 * frame.energy;
    frame.cyanShadowOpacity = 0.08 + 0.2 * frame.spark;
    frame.cyanShadowRadius = 0.6 * frame.glow;
    return frame;
}

double secondsSinceReferenceDate(std::chrono::system_clock::time_point time) {
    // 2001-01-01T00:00:00Z is 978307200 s after the Unix epoch.
    const auto sinceEpoch = std::chrono::duration<double>(time.time_since_epoch()).count();
    return sinceEpoch - 978307200.0;
}

std::optional<std::string> existingReportPath(const ImmersiveChatMessage& message) {
    if (!message.coworkReportPath) return std::nullopt;
    const std::string path = text::trimmed(*message.coworkReportPath);
    if (path.empty()) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(*message.coworkReportPath, error)) return std::nullopt;
    return *message.coworkReportPath;
}

bool hasWorkspace(const ImmersiveChatMessage& message) {
    return message.coworkWorkspacePath && !text::trimmed(*message.coworkWorkspacePath).empty();
}

std::string spokenMessage(const ImmersiveChatMessage& message, bool e) {
    const std::string author = message.role == ImmersiveChatRole::user ? pick(e, "You", "你") : "Corvanta";
    std::string what = message.displayText;
    if (what.empty() && message.fileName && !message.fileName->empty()) what = *message.fileName;
    if (what.empty() && message.imageData) what = pick(e, "Image", "图片");
    return author + ": " + what;
}

std::string messageListName(bool e) { return pick(e, "Messages", "消息"); }

std::string BubbleTexts::openReport(bool e) { return pick(e, "Open Report", "打开报告"); }
std::string BubbleTexts::backup(bool e) { return pick(e, "Backup", "备份"); }
std::string BubbleTexts::redo(bool e) { return pick(e, "Redo", "重做"); }
std::string BubbleTexts::backingUp(bool e) { return pick(e, "Backing up...", "正在备份..."); }
std::string BubbleTexts::backupCreated(bool e) { return pick(e, "Backup created.", "备份完成。"); }
std::string BubbleTexts::backupFailed(bool e) { return pick(e, "Backup failed: ", "备份失败："); }
std::string BubbleTexts::restoring(bool e) { return pick(e, "Restoring...", "正在恢复..."); }
std::string BubbleTexts::restoreFailed(bool e) { return pick(e, "Restore failed: ", "恢复失败："); }
std::string BubbleTexts::backupFirst(bool e) { return pick(e, "Please backup first.", "请先备份。"); }
std::string BubbleTexts::busyWorkspace(bool e) {
    return pick(e, "The workspace is busy with a Vodiro run.", "剪影正在使用工作区。");
}
std::string BubbleTexts::copyText(bool e) { return pick(e, "Copy Text", "复制文本"); }
std::string BubbleTexts::copyImage(bool e) { return pick(e, "Copy Image", "复制图片"); }

}  // namespace corvanta::immersive
