#include "Settings/InputHudEditorModel.h"

#include <algorithm>

#include "AI/PromptBuilder.h"
#include "AI/ReplyCleanup.h"
#include "Foundation/GuiKit.h"
#include "Foundation/Log.h"
#include "Foundation/Task.h"
#include "Foundation/Text.h"
#include "Kit/DashboardTheme.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PollinationsService.h"
#include "Providers/PromptOptimizers.h"
#include "Settings/ImageImport.h"
#include "Settings/PageTexts.h"
#include "Settings/PageWork.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

std::string AppSettings::*colorMember(InputHudEditorModel::ColorField field) {
    switch (field) {
        case InputHudEditorModel::ColorField::background: return &AppSettings::inputHudBackgroundColorHex;
        case InputHudEditorModel::ColorField::text: return &AppSettings::inputHudTextColorHex;
        case InputHudEditorModel::ColorField::glow: return &AppSettings::inputHudGlowColorHex;
    }
    return &AppSettings::inputHudBackgroundColorHex;
}

// What a well shows for text that does not parse, and what a colour without RGB components is
// written as.
QColor standInColor(InputHudEditorModel::ColorField field) {
    switch (field) {
        case InputHudEditorModel::ColorField::background: return Qt::white;
        case InputHudEditorModel::ColorField::text: return Qt::black;
        case InputHudEditorModel::ColorField::glow: return QColor::fromRgbF(0.95f, 0.76f, 0.42f, 1.0f);
    }
    return Qt::white;
}

std::string fallbackText(InputHudEditorModel::ColorField field) {
    switch (field) {
        case InputHudEditorModel::ColorField::background: return "#FFFFFF";
        case InputHudEditorModel::ColorField::text: return "#111111";
        case InputHudEditorModel::ColorField::glow: return "#F3C26B";
    }
    return "#FFFFFF";
}

std::string extensionOf(const fs::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return extension;
}

// A generation's worker: its result, or nothing when any step failed. Cancellation passes through.
Task<void> runGeneration(std::function<std::optional<std::string>(std::stop_token)> work,
                         std::function<void(std::optional<std::string>)> done) {
    std::optional<std::string> bytes;
    try {
        auto job = std::move(work);
        bytes = co_await onWorker(std::move(job));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        bytes.reset();
    }
    done(std::move(bytes));
}

}  // namespace

InputHudColors inputHudDefaultColors(DashboardThemeStyle style) {
    const DashboardThemePalette palette = DashboardThemePalette::palette(style);
    if (palette.usesLightAppearance) return {"#F8FBFFCC", "#0E1218", "#F3C26B"};
    return {hexString(palette.cardTint, true).value_or("#20252BCC"),
            hexString(palette.textPrimary, true).value_or("#E8EDF2"), "#F3C26B"};
}

void applyInputHudThemeDefaults(AppSettings& settings, DashboardThemeStyle style) {
    const InputHudColors colors = inputHudDefaultColors(style);
    settings.inputHudBackgroundColorHex = colors.background;
    settings.inputHudTextColorHex = colors.text;
    settings.inputHudGlowColorHex = colors.glow;
    settings.inputHudUsesThemeDefaults = true;
}

std::shared_ptr<InputHudEditorModel> InputHudEditorModel::create(std::shared_ptr<StorageManager> storage,
                                                                 MainLoop& loop, PollinationsService* gateway,
                                                                 std::stop_token applicationStop) {
    return std::shared_ptr<InputHudEditorModel>(
        new InputHudEditorModel(std::move(storage), loop, gateway, std::move(applicationStop)));
}

InputHudEditorModel::InputHudEditorModel(std::shared_ptr<StorageManager> storage, MainLoop& loop,
                                         PollinationsService* gateway, std::stop_token applicationStop)
    : storage_(std::move(storage)), loop_(loop), gateway_(gateway), applicationStop_(std::move(applicationStop)) {
    bool first = true;
    subscription_ = storage_->subscribeSettings([this, first](const AppSettings&) mutable {
        if (std::exchange(first, false)) return;
        emit changed();
    });
}

const AppSettings& InputHudEditorModel::settings() const { return storage_->settings(); }

bool InputHudEditorModel::isEnglish() const { return isEnglishInterface(settings()); }

// ---- Colours, opacity, size -------------------------------------------------------------------

QColor InputHudEditorModel::color(ColorField field) const {
    return colorFromHex(settings().*colorMember(field)).value_or(standInColor(field));
}

void InputHudEditorModel::setColor(ColorField field, const QColor& color) {
    const std::string text = hexString(color, true).value_or(fallbackText(field));
    std::string AppSettings::*member = colorMember(field);
    storage_->updateSettings([&](AppSettings& s) { s.*member = text; });
    storage_->updateSettings([](AppSettings& s) { s.inputHudUsesThemeDefaults = false; });
    storage_->saveSettings();
}

double InputHudEditorModel::backgroundOpacity() const {
    const std::optional<ParsedHex> parsed = parseHex(settings().inputHudBackgroundColorHex);
    if (!parsed || parsed->digitCount != 8) return 1.0;
    return static_cast<double>(parsed->value & 0xFF) / 255.0;
}

void InputHudEditorModel::setBackgroundOpacity(double opacity) {
    const std::string current = settings().inputHudBackgroundColorHex;
    const std::string text = hexString(current, opacity).value_or(current);
    storage_->updateSettings([&](AppSettings& s) { s.inputHudBackgroundColorHex = text; });
    storage_->updateSettings([](AppSettings& s) { s.inputHudUsesThemeDefaults = false; });
    storage_->saveSettings();
}

double InputHudEditorModel::scale() const { return settings().inputHudScale; }

void InputHudEditorModel::setScale(double scale) {
    const double stored = std::min(std::max(scale, minimumScale), maximumScale);
    storage_->updateSettings([stored](AppSettings& s) { s.inputHudScale = stored; });
    storage_->saveSettings();
}

void InputHudEditorModel::syncThemeDefaults() {
    const AppSettings& s = settings();
    if (!s.inputHudUsesThemeDefaults) return;
    const InputHudColors colors = inputHudDefaultColors(themeStyleOrMist(s.dashboardThemeStyle));
    if (s.inputHudBackgroundColorHex == colors.background && s.inputHudTextColorHex == colors.text &&
        s.inputHudGlowColorHex == colors.glow) {
        return;
    }
    storage_->updateSettings([&](AppSettings& record) {
        record.inputHudBackgroundColorHex = colors.background;
        record.inputHudTextColorHex = colors.text;
        record.inputHudGlowColorHex = colors.glow;
    });
    storage_->saveSettings();
}

// ---- Background -------------------------------------------------------------------------------

bool InputHudEditorModel::hasBackgroundImage() const {
    return !text::trimmed(settings().inputHudBackgroundImagePath).empty();
}

bool InputHudEditorModel::hasSymbolImage() const { return !text::trimmed(settings().inputHudSymbolImagePath).empty(); }

bool InputHudEditorModel::isResetEnabled() const {
    return hasBackgroundImage() || !settings().inputHudUsesThemeDefaults;
}

void InputHudEditorModel::resetAppearance() {
    storage_->removeInputHudBackgroundImage();
    const DashboardThemeStyle style = themeStyleOrMist(settings().dashboardThemeStyle);
    storage_->updateSettings([style](AppSettings& s) { applyInputHudThemeDefaults(s, style); });
    storage_->saveSettings();
    setStatus(byIsEnglish(isEnglish(), "Input HUD reset to defaults.", "输入提示条已恢复默认。"));
}

void InputHudEditorModel::removeBackground() {
    storage_->removeInputHudBackgroundImage();
    setStatus(byIsEnglish(isEnglish(), "Input HUD background removed.", "已移除输入提示条背景。"));
}

void InputHudEditorModel::importBackground(const fs::path& file) {
    struct Read {
        std::optional<std::string> bytes;
        bool decodes = false;
    };
    std::weak_ptr<InputHudEditorModel> weak = weak_from_this();
    std::shared_ptr<StorageManager> storage = storage_;
    runOffLoop<Read>(
        loop_,
        [file] {
            Read read{readImportedFile(file), false};
            read.decodes = read.bytes && decodesAsImage(*read.bytes);
            return read;
        },
        [weak, storage](Read read) {
            auto self = weak.lock();
            if (!read.bytes) {
                if (self) self->backgroundImportFailed();
                return;
            }
            const auto stored =
                read.decodes ? storage->saveInputHudBackgroundImage(*read.bytes) : std::optional<fs::path>();
            if (!self) return;
            const bool english = self->isEnglish();
            self->setStatus(stored ? byIsEnglish(english, "Input HUD background updated.", "输入提示条背景已更新。")
                                   : byIsEnglish(english, "Failed to save background.", "保存背景失败。"));
        });
}

void InputHudEditorModel::backgroundImportFailed() {
    setStatus(byIsEnglish(isEnglish(), "Failed to import image.", "图片导入失败。"));
}

// ---- Symbol and labels ------------------------------------------------------------------------

InputHudSymbolMode InputHudEditorModel::symbolMode() const {
    return inputHudSymbolModeFromRawValue(settings().inputHudSymbolMode).value_or(InputHudSymbolMode::system);
}

void InputHudEditorModel::setSymbolMode(InputHudSymbolMode mode) {
    storage_->updateSettings([mode](AppSettings& s) { s.inputHudSymbolMode = std::string(rawValue(mode)); });
    storage_->saveSettings();
}

const std::string& InputHudEditorModel::symbolText() const { return settings().inputHudSymbolText; }

void InputHudEditorModel::setSymbolText(const std::string& text) {
    storage_->updateSettings([&text](AppSettings& s) { s.inputHudSymbolText = text; });
    storage_->saveSettings();
}

void InputHudEditorModel::importSymbol(const fs::path& file) {
    std::weak_ptr<InputHudEditorModel> weak = weak_from_this();
    std::shared_ptr<StorageManager> storage = storage_;
    const std::string extension = extensionOf(file);
    runOffLoop<std::optional<std::string>>(
        loop_, [file] { return readImportedFile(file); },
        [weak, storage, extension](std::optional<std::string> bytes) {
            auto self = weak.lock();
            if (!bytes) {
                if (self) self->symbolImportFailed();
                return;
            }
            // The symbol is kept byte for byte: one that does not decode leaves the HUD on its
            // system symbol.
            const auto stored = storage->saveInputHudSymbolImage(*bytes, extension);
            if (!self) {
                if (stored) {
                    storage->updateSettings([](AppSettings& s) { s.inputHudSymbolMode = "image"; });
                    storage->saveSettings();
                }
                return;
            }
            const bool english = self->isEnglish();
            if (!stored) {
                self->setSymbolStatus(byIsEnglish(english, "Failed to save symbol.", "保存符号失败。"));
                return;
            }
            self->setSymbolStatus(byIsEnglish(english, "HUD symbol updated.", "符号已更新。"));
            self->setSymbolMode(InputHudSymbolMode::image);
        });
}

void InputHudEditorModel::symbolImportFailed() {
    setSymbolStatus(byIsEnglish(isEnglish(), "Failed to import symbol.", "符号导入失败。"));
}

void InputHudEditorModel::removeSymbol() {
    storage_->removeInputHudSymbolImage();
    setSymbolStatus(byIsEnglish(isEnglish(), "Symbol removed.", "已移除符号。"));
}

const std::string& InputHudEditorModel::labelText(InputHudTextKey key) const {
    return settings().inputHudCustomText(key);
}

void InputHudEditorModel::setLabelText(InputHudTextKey key, const std::string& text) {
    storage_->updateSettings([key, &text](AppSettings& s) { s.inputHudCustomText(key) = text; });
    storage_->saveSettings();
}

void InputHudEditorModel::resetTexts() {
    AppSettings copy = settings();
    for (InputHudTextKey key : kAllInputHudTextKeys) copy.inputHudCustomText(key).clear();
    storage_->setSettings(std::move(copy));
    storage_->saveSettings();
}

// ---- Page state -------------------------------------------------------------------------------

void InputHudEditorModel::setStatus(std::optional<std::string> message) {
    statusMessage_ = std::move(message);
    emit changed();
}

void InputHudEditorModel::setSymbolStatus(std::optional<std::string> message) {
    symbolStatusMessage_ = std::move(message);
    emit changed();
}

void InputHudEditorModel::setShowsLabelEditor(bool shown) {
    showsLabelEditor_ = shown;
    emit changed();
}

void InputHudEditorModel::openGenerator() {
    showsGenerator_ = true;
    emit changed();
}

void InputHudEditorModel::cancelGenerator() {
    showsGenerator_ = false;
    prompt_.clear();
    emit changed();
}

void InputHudEditorModel::generate() {
    const bool english = isEnglish();
    const std::string description = text::trimmed(prompt_);
    if (description.empty()) {
        setStatus(byIsEnglish(english, "Describe the background you want.", "请描述你想要的背景。"));
        return;
    }
    if (generating_) return;
    generating_ = true;
    statusMessage_.reset();
    emit changed();

    const std::string requestText =
        byIsEnglish(english, "Generate a background image: ", "生成背景图片：") + description;
    const bool enhance = settings().enableImagePromptEnhancement;
    PollinationsService* gateway = gateway_;
    std::weak_ptr<InputHudEditorModel> weak = weak_from_this();
    std::shared_ptr<StorageManager> storage = storage_;
    // Quitting stops the run; its stop hook lives as long as the run's completion does.
    using StopHook = std::stop_callback<std::function<void()>>;
    auto hook = std::make_shared<std::optional<StopHook>>();
    TaskHandle handle = spawn(
        loop_,
        runGeneration(
            [gateway, description, requestText, enhance](std::stop_token stop) -> std::optional<std::string> {
                if (gateway == nullptr) return std::nullopt;
                return generateInputHudBackground(*gateway, description, requestText, enhance, std::move(stop));
            },
            [weak, storage, english, hook](std::optional<std::string> bytes) {
                hook->reset();
                std::optional<fs::path> stored;
                if (bytes) stored = storage->saveInputHudBackgroundImage(*bytes);
                auto self = weak.lock();
                if (!self) return;
                if (!bytes) {
                    self->statusMessage_ = byIsEnglish(english, "Failed to generate background.", "生成背景失败。");
                } else if (!stored) {
                    self->statusMessage_ = byIsEnglish(english, "Failed to save background.", "保存背景失败。");
                } else {
                    self->statusMessage_ = byIsEnglish(english, "Input HUD background updated.", "输入提示条背景已更新。");
                    self->showsGenerator_ = false;
                    self->prompt_.clear();
                }
                self->generating_ = false;
                emit self->changed();
            }),
        [weak](Outcome<void> outcome) {
            // A cancelled run (the application quitting) leaves the page idle again.
            if (outcome.error() == nullptr) return;
            if (auto self = weak.lock()) {
                self->generating_ = false;
                emit self->changed();
            }
        });
    hook->emplace(applicationStop_, [handle] { handle.cancel(); });
}

std::optional<std::string> generateInputHudBackground(const PollinationsService& gateway,
                                                      const std::string& description, const std::string& requestText,
                                                      bool enhancePrompt, std::stop_token stop) {
    const std::string trimmedDescription = text::trimmed(description);
    if (trimmedDescription.empty()) return std::nullopt;
    std::string routing = text::trimmed(requestText);
    if (routing.empty()) routing = trimmedDescription;
    const auto draw = [&](const std::string& prompt) -> std::optional<std::string> {
        try {
            return gateway.generateImage(prompt, InputHudEditorModel::generatedWidth,
                                         InputHudEditorModel::generatedHeight, std::nullopt, false, "hd", stop);
        } catch (const PollinationsError& error) {
            if (error.isCancellation()) throw CancellationError();
            return std::nullopt;
        }
    };
    if (isImageGenerationRequest(routing, std::nullopt)) {
        log("AIService", "Detected image intent");
        std::string prompt;
        if (enhancePrompt) {
            std::string optimized = text::trimmed(optimizeImagePrompt(promptOptimizer(gateway, stop), trimmedDescription, true));
            if (stop.stop_requested()) throw CancellationError();
            prompt = safeImagePrompt(optimized.empty() ? trimmedDescription : optimized);
        } else {
            prompt = text::trimmed(cleanImagePrompt(trimmedDescription));
            if (prompt.empty()) prompt = trimmedDescription;
        }
        return draw(prompt);
    }
    log("AIService", "Detected text/vision intent");
    std::string reply;
    try {
        const ChatPrompt chat{buildSystemPrompt(std::nullopt, PersonaOptions{}, false), trimmedDescription, 2000, 0.7f};
        reply = gateway.generateText(chat, std::nullopt, true, stop);
    } catch (const PollinationsError& error) {
        if (error.isCancellation()) throw CancellationError();
        return std::nullopt;
    }
    const std::optional<std::string> inner = unwrapToolCallReply(reply);
    if (!inner) return std::nullopt;
    return draw(*inner);
}

}  // namespace corvanta
