#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/GuiKit.h"
#include "Input/InputState.h"
#include "Storage/AppSettings.h"

// What the input HUD shows, derived from the machine's state and the HUD settings. No widgets here:
// the HUD card, the settings preview and the status icon all read these rules. Hex colours and
// symbol glyphs come from Foundation/GuiKit.h.
namespace corvanta::hud {

// The card's colours with their fallbacks: text black, background white, glow from the glow hex,
// else from the text hex, else black.
struct HudColors {
    QColor text;
    QColor background;
    QColor glow;
};
HudColors hudColors(const AppSettings& settings);

// inputHudScale clamped to 0.6 … 1.6.
inline constexpr double kMinScale = 0.6;
inline constexpr double kMaxScale = 1.6;
double clampedScale(double scale);

// The state the HUD and the status icon show: processing while a dictation is being refined after
// it came to rest in idle or completed, else the machine's state.
InputState displayState(const InputState& current, bool isDictationRefining);

// The card's orb icon, title and subtitle for the machine's values.
struct HudContent {
    std::string iconName;
    std::string title;
    std::optional<std::string> subtitle;
    bool showsWaveform = false;    // voice bars in the orb instead of a symbol
    bool showsStartEffect = false;  // the dictation start burst

    friend bool operator==(const HudContent&, const HudContent&) = default;
};
HudContent hudContent(const InputState& current, std::optional<InputTrigger> trigger, bool isDictationRefining,
                      const AppSettings& settings);

// The transcript line is shown only while the machine itself listens to voice and has heard
// something.
bool showsTranscript(const InputState& current, const std::string& transcript);

// A user-chosen symbol in place of the state icon.
struct HudSymbolContent {
    enum class Kind { text, image };
    Kind kind = Kind::text;
    QString text;
    QImage image;
};
// Mode "image": the loaded symbol image (none when it is null); mode "text": the trimmed symbol text
// when not empty; any other mode: none.
std::optional<HudSymbolContent> customSymbolContent(const AppSettings& settings, const QImage& symbolImage);

// The status-icon symbol name of a state ("key.fill" at rest, "waveform" while listening to voice…).
std::string_view statusSymbolName(InputState::Kind kind);

}  // namespace corvanta::hud
