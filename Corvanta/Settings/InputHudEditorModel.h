#pragma once

#include <QColor>
#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Foundation/Published.h"
#include "Kit/DashboardThemeStyle.h"
#include "Storage/InputHud.h"

namespace corvanta {

class MainLoop;
class PollinationsService;
class StorageManager;
struct AppSettings;

// The input HUD's three colours for a look: fixed light colours for the light looks, the look's
// card tint and primary text for the dark ones; the glow is the same everywhere.
struct InputHudColors {
    std::string background;
    std::string text;
    std::string glow;
    friend bool operator==(const InputHudColors&, const InputHudColors&) = default;
};
InputHudColors inputHudDefaultColors(DashboardThemeStyle style);
// Writes the look's three colours into the record and ties them to the look again (no save).
void applyInputHudThemeDefaults(AppSettings& settings, DashboardThemeStyle style);

// The input HUD card of the general page, its label sheet and its background generator: every
// control writes one field of the settings record and saves; imports read the picked file on a
// worker; the generation runs the gateway on a worker. Main loop only.
//
// Work that outlives the page (an import, a generation) stores its image through the shared
// settings store and writes the page's status only while the model still exists. A generation
// stops when the application's stop token fires (before the termination flush).
class InputHudEditorModel : public QObject, public std::enable_shared_from_this<InputHudEditorModel> {
    Q_OBJECT

public:
    enum class ColorField { background, text, glow };
    static constexpr double minimumScale = 0.6;
    static constexpr double maximumScale = 1.6;
    static constexpr int generatedWidth = 1024;
    static constexpr int generatedHeight = 128;

    // `gateway` may be null (a generation then ends without an image).
    static std::shared_ptr<InputHudEditorModel> create(std::shared_ptr<StorageManager> storage, MainLoop& loop,
                                                       PollinationsService* gateway,
                                                       std::stop_token applicationStop = {});

    const AppSettings& settings() const;
    bool isEnglish() const;

    // ---- Colours, opacity, size ----
    // The stored colour, or the field's stand-in when the text does not parse.
    QColor color(ColorField field) const;
    // A picked colour: written with its alpha (the field's fallback text when it has none), the
    // colours untied from the look, one save.
    void setColor(ColorField field, const QColor& color);
    // The background colour's alpha; 1 for six digits or text that does not parse.
    double backgroundOpacity() const;
    void setBackgroundOpacity(double opacity);
    double scale() const;
    void setScale(double scale);  // clamped to 0.6 … 1.6
    // Re-applies the look's colours while they are tied to it; writes and saves only when they
    // differ.
    void syncThemeDefaults();

    // ---- Background ----
    bool hasBackgroundImage() const;
    bool hasSymbolImage() const;
    bool isResetEnabled() const;
    void resetAppearance();
    void removeBackground();
    // A picked file: read on a worker (regular files up to the import limit), checked to decode,
    // then stored as the background.
    void importBackground(const std::filesystem::path& file);
    // The picker reported an error.
    void backgroundImportFailed();

    // ---- Symbol and labels ----
    InputHudSymbolMode symbolMode() const;
    void setSymbolMode(InputHudSymbolMode mode);
    const std::string& symbolText() const;
    void setSymbolText(const std::string& text);
    void importSymbol(const std::filesystem::path& file);
    void symbolImportFailed();
    void removeSymbol();
    const std::string& labelText(InputHudTextKey key) const;
    void setLabelText(InputHudTextKey key, const std::string& text);
    // The ten labels emptied in one publish and one save.
    void resetTexts();

    // ---- Page state ----
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }
    const std::optional<std::string>& symbolStatusMessage() const { return symbolStatusMessage_; }
    bool showsLabelEditor() const { return showsLabelEditor_; }
    void setShowsLabelEditor(bool shown);
    bool showsGenerator() const { return showsGenerator_; }
    void openGenerator();
    // Closes the generator and empties the description; a running generation goes on.
    void cancelGenerator();
    const std::string& generatorPrompt() const { return prompt_; }
    void setGeneratorPrompt(std::string prompt) { prompt_ = std::move(prompt); }
    bool isGenerating() const { return generating_; }
    // Starts one generation from the description (nothing for a blank one, which only sets the
    // status).
    void generate();

signals:
    // Settings publishes and page-state changes; the views update in place.
    void changed();

private:
    InputHudEditorModel(std::shared_ptr<StorageManager> storage, MainLoop& loop, PollinationsService* gateway,
                        std::stop_token applicationStop);
    void setStatus(std::optional<std::string> message);
    void setSymbolStatus(std::optional<std::string> message);
    void generationEnded(bool imageStored, bool hadImage);

    std::shared_ptr<StorageManager> storage_;
    MainLoop& loop_;
    PollinationsService* gateway_;
    std::stop_token applicationStop_;
    std::optional<std::string> statusMessage_;
    std::optional<std::string> symbolStatusMessage_;
    bool showsLabelEditor_ = false;
    bool showsGenerator_ = false;
    bool generating_ = false;
    std::string prompt_;
    Subscription subscription_;
};

// What one background generation asks of the gateway, on a worker: the routing decision, then
// the image road or the text road. nullopt when no image came back; throws CancellationError
// when `stop` fires.
std::optional<std::string> generateInputHudBackground(const PollinationsService& gateway, const std::string& description,
                                                      const std::string& requestText, bool enhancePrompt,
                                                      std::stop_token stop);

}  // namespace corvanta
