#include "Input/HudStyle.h"

#include <algorithm>
#include <utility>

#include "Foundation/Text.h"

namespace corvanta::hud {

HudColors hudColors(const AppSettings& settings) {
    const std::optional<QColor> text = colorFromHex(settings.inputHudTextColorHex);
    const QColor textColor = text.value_or(QColor(Qt::black));
    return {textColor, colorFromHex(settings.inputHudBackgroundColorHex).value_or(QColor(Qt::white)),
            colorFromHex(settings.inputHudGlowColorHex).value_or(textColor)};
}

double clampedScale(double scale) {
    if (scale <= kMinScale) return kMinScale;
    if (scale > kMaxScale) return kMaxScale;
    return scale;
}

InputState displayState(const InputState& current, bool isDictationRefining) {
    const bool atRestAfterInput = current.kind == InputState::Kind::idle || current.kind == InputState::Kind::completed;
    if (isDictationRefining && atRestAfterInput) return InputState::processing();
    return current;
}

namespace {

struct StateLook {
    std::string_view icon;
    InputHudTextKey title;
    std::optional<InputHudTextKey> subtitle;
};

StateLook processingLook(std::optional<InputTrigger> trigger) {
    if (trigger == InputTrigger::autoReply)
        return {"bubble.left.and.bubble.right.fill", InputHudTextKey::autoReply, InputHudTextKey::thinking};
    if (trigger == InputTrigger::video) return {"film.fill", InputHudTextKey::thinking, InputHudTextKey::thinking};
    return {"sparkles", InputHudTextKey::thinking, std::nullopt};
}

StateLook stateLook(InputState::Kind kind, std::optional<InputTrigger> trigger) {
    using Kind = InputState::Kind;
    switch (kind) {
        case Kind::idle: return {"command", InputHudTextKey::ready, std::nullopt};
        case Kind::listening: return {"text.cursor", InputHudTextKey::typing, std::nullopt};
        case Kind::listeningVoice: return {"waveform", InputHudTextKey::listening, std::nullopt};
        case Kind::recordingVideo: return {"video.fill", InputHudTextKey::capturing, std::nullopt};
        case Kind::processing: return processingLook(trigger);
        case Kind::completed: return {"checkmark", InputHudTextKey::done, std::nullopt};
        case Kind::error: return {"exclamationmark.triangle.fill", InputHudTextKey::error, std::nullopt};
    }
    return {"command", InputHudTextKey::ready, std::nullopt};
}

}  // namespace

HudContent hudContent(const InputState& current, std::optional<InputTrigger> trigger, bool isDictationRefining,
                      const AppSettings& settings) {
    const InputState shown = displayState(current, isDictationRefining);
    StateLook look = stateLook(shown.kind, trigger);
    // A refinement names itself in every state but voice listening, whose look stays as it is.
    if (isDictationRefining && current.kind != InputState::Kind::listeningVoice) {
        look.title = InputHudTextKey::refining;
        look.subtitle.reset();
    }
    const bool listeningVoice = shown.kind == InputState::Kind::listeningVoice;
    HudContent content;
    content.iconName = std::string(look.icon);
    content.title = settings.inputHudText(look.title);
    if (look.subtitle) content.subtitle = settings.inputHudText(*look.subtitle);
    content.showsWaveform = listeningVoice;
    content.showsStartEffect = listeningVoice && trigger == InputTrigger::voiceDictation;
    return content;
}

bool showsTranscript(const InputState& current, const std::string& transcript) {
    return current.kind == InputState::Kind::listeningVoice && !transcript.empty();
}

std::optional<HudSymbolContent> customSymbolContent(const AppSettings& settings, const QImage& symbolImage) {
    if (settings.inputHudSymbolMode == rawValue(InputHudSymbolMode::image)) {
        if (symbolImage.isNull()) return std::nullopt;
        return HudSymbolContent{HudSymbolContent::Kind::image, {}, symbolImage};
    }
    if (settings.inputHudSymbolMode == rawValue(InputHudSymbolMode::text)) {
        const std::string symbolText = text::trimmed(settings.inputHudSymbolText);
        if (symbolText.empty()) return std::nullopt;
        return HudSymbolContent{HudSymbolContent::Kind::text, QString::fromStdString(symbolText), {}};
    }
    return std::nullopt;
}

std::string_view statusSymbolName(InputState::Kind kind) {
    using Kind = InputState::Kind;
    switch (kind) {
        case Kind::idle: return "key.fill";
        case Kind::listening: return "text.cursor";
        case Kind::listeningVoice: return "waveform";
        case Kind::recordingVideo: return "video.fill";
        case Kind::processing: return "brain.head.profile";
        case Kind::completed: return "checkmark.circle.fill";
        case Kind::error: return "exclamationmark.triangle.fill";
    }
    return "key.fill";
}

}  // namespace corvanta::hud
