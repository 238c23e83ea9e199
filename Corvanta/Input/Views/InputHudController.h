#pragma once

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Input/InputHudModel.h"
#include "Kit/Views/FloatingPanel.h"
#include "Storage/StorageManager.h"

namespace corvanta {

class InputHudView;

// Where the status icon goes: the tray implements it and decides how a symbol name is drawn
// (symbolGlyph gives a glyph for each name).
class StatusIconSink {
public:
    virtual ~StatusIconSink() = default;
    virtual void setStatusSymbol(const std::string& symbolName) = 0;
};

// Owns the input HUD panel: a click-through, non-activating, always-on-top window hosting
// InputHudView at the bottom centre of the screen under the pointer. It shows, hides, sizes and
// places the panel by the model's state, sets the status icon for every state, and returns the
// model to idle 2.0 s after a result or an error unless a newer input has begun by then.
//
// Main loop only. The panel is made on the loop turn after construction, then the subscriptions.
// A state change is handled as it is delivered (the model sets the trigger before the state);
// refining and scale changes are handled on a later loop turn, reading the model's values as they
// are then.
// Lives as long as the process; destroying it closes the panel and drops what is still queued.
class InputHudController {
public:
    static constexpr double kBaseWidth = 384;
    static constexpr double kBaseHeight = 70;
    static constexpr double kVoiceHeight = 86;      // while listening to voice
    static constexpr double kBottomMargin = 24;     // above the bottom of the visible frame
    static constexpr std::chrono::milliseconds kResetDelay{2000};

    InputHudController(MainLoop& loop, std::shared_ptr<InputHudModel> model, std::shared_ptr<StorageManager> storage,
                       hud::ScreenLocator screenLocator = hud::visibleFrameUnderPointer);
    ~InputHudController();
    InputHudController(const InputHudController&) = delete;
    InputHudController& operator=(const InputHudController&) = delete;

    // Connects the status icon (null disconnects). A connected sink gets the current symbol at once.
    void setStatusIconSink(StatusIconSink* sink);

    // The state the HUD and the icon show: processing while a dictation is refined at rest.
    InputState effectiveDisplayState() const;

    // ---- What the panel looks like now (null / empty before the first loop turn) ----
    InputHudView* panel() const { return panel_.get(); }
    bool isPanelShown() const;
    // The panel's frame in screen coordinates, unrounded (the window itself gets whole pixels).
    QRectF panelFrame() const { return frame_; }

private:
    void createPanel();
    void bindToModel();
    void handleState(const InputState& delivered);
    void handleRefiningChange();
    void resizePanel(const InputState& shown);
    void positionPanel();
    void showPanel();
    void hidePanel();
    void updateStatusIcon(const InputState& shown);
    void resetAfterResult();
    // Runs `job` on the loop while this controller exists.
    void later(std::function<void(InputHudController&)> job);

    MainLoop& loop_;
    std::shared_ptr<InputHudModel> model_;
    std::shared_ptr<StorageManager> storage_;
    hud::ScreenLocator screenLocator_;
    StatusIconSink* statusIcon_ = nullptr;
    std::unique_ptr<InputHudView> panel_;
    QRectF frame_{0, 0, kBaseWidth, kBaseHeight};
    std::vector<Subscription> subscriptions_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace corvanta
