#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Published.h"
#include "Notch/DesktopPetModel.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/NotchAssistantPipeline.h"
#include "Notch/NotchContext.h"
#include "Notch/NotchHotkeysModel.h"
#include "Notch/NotchIslandModel.h"
#include "Notch/NotchSpring.h"

namespace corvanta {

class NotchIslandPanel;
class NotchIslandView;
class NotchNotesTab;

// Owns the notch island: its two models, the layout rules, the spring animator, and the panel with
// the shell view, built once on the first show and kept. It keeps the panel on the frame of the
// current mode (springing on mode changes, at once on screen changes, resizes and shows), stores
// the expanded size clamped to the main screen, collapses a pinned island on Escape typed in
// another application, and takes the assistant tab's attachments.
//
// Main loop only (the GUI thread); lives as long as the application.
class NotchIslandWindowController {
public:
    explicit NotchIslandWindowController(NotchContext context);
    ~NotchIslandWindowController();
    NotchIslandWindowController(const NotchIslandWindowController&) = delete;
    NotchIslandWindowController& operator=(const NotchIslandWindowController&) = delete;

    // Shows (building the panel the first time, placed without animation) or hides the island;
    // hiding collapses it first.
    void setNotchIslandVisible(bool visible);
    // Places the panel for a mode on the main screen; nothing without a panel or a screen.
    void positionNotchWindow(NotchIslandMode mode, bool animated);
    // The expanded size for a screen (the stored one clamped, else the default), written back to
    // the model when it differs.
    QSizeF resolvedExpandedSize(const QRectF& screen);
    // A resize from the shell: clamped, stored, and the panel set at once.
    void applyResize(const QSizeF& requested);
    // The assistant's attachment: bounded like every image sent to a model, replacing any earlier
    // one.
    void attachImage(std::string_view bytes);
    void removeAttachment();
    // The assistant tab's send.
    void sendAssistantMessage();
    // Stops the assistant's running requests for good (at termination); they write nothing more.
    void terminateRequests();
    // Saves the notes tab's pending edit now (at termination, before the notes are written).
    void commitNotesEdit();

    NotchIslandModel& model() { return model_; }
    DesktopPetModel& petModel() { return petModel_; }
    NotchAssistantModel& assistantModel() { return *assistantModel_; }
    NotchAssistantPipeline& assistantPipeline() { return *pipeline_; }
    const NotchLayoutEngine& layoutEngine() const { return layoutEngine_; }
    NotchSpringFrameAnimator& springAnimator() { return springAnimator_; }
    const NotchContext& context() const { return context_; }
    // Null until the island is first shown.
    NotchIslandPanel* panel() const;
    NotchIslandView* view() const;
    // The notes tab once it has been shown; null before.
    NotchNotesTab* notesTab() const;
    bool isEscapeObserved() const { return static_cast<bool>(escapeObserver_); }

private:
    void buildNotchWindow();
    // Puts the tabs' views in place of their placeholders.
    void installTabContents(NotchIslandView& view);
    void updateEscapeMonitor(NotchIslandMode mode);

    NotchContext context_;
    NotchIslandModel model_;
    std::unique_ptr<NotchAssistantModel> assistantModel_;
    std::unique_ptr<NotchAssistantPipeline> pipeline_;
    // The pet keeps its action and orientation for the life of the panel, across tab switches.
    DesktopPetModel petModel_;
    std::mt19937 petRandom_{std::random_device{}()};
    NotchHotkeysModel hotkeysModel_;
    NotchLayoutEngine layoutEngine_;
    NotchSpringFrameAnimator springAnimator_;
    QPointer<NotchIslandPanel> panel_;
    QPointer<NotchIslandView> view_;
    QPointer<NotchNotesTab> notesTab_;
    Subscription modeSubscription_;
    Subscription screenSubscription_;
    Subscription escapeObserver_;
};

}  // namespace corvanta
