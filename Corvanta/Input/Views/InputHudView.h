#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.h"
#include "Input/InputHudModel.h"
#include "Input/Views/HudFrameTimer.h"
#include "Input/Views/HudImage.h"
#include "Input/Views/HudPainting.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// The input HUD card: orb, status title and subtitle, the transcript while listening to voice,
// over the card background, scaled by the HUD scale and centred in the widget. It mirrors the
// model and the HUD settings and changes nothing outside itself. Main loop only.
class InputHudView : public QWidget {
    Q_OBJECT
public:
    // Seconds since 1 January 2001; the wall clock unless a test sets another (an empty one restores it).
    using Clock = std::function<double()>;

    InputHudView(std::shared_ptr<InputHudModel> model, std::shared_ptr<StorageManager> storage,
                 QWidget* parent = nullptr);
    ~InputHudView() override;

    void setClock(Clock clock);

    // What the card shows now.
    hud::HudCardLook cardLook() const;
    // The card's frame in the widget after scaling about its centre.
    QRectF cardFrame() const;
    const hud::OrbMotion& orbMotion() const { return motion_; }
    // How often the dictation start burst has been started.
    int startBurstCount() const { return startBurstCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InputState shownState() const;
    void applyAnimations();
    void replayStartBurst();
    void reloadImages(const AppSettings& settings, bool force);
    double now() const { return clock_(); }

    std::shared_ptr<InputHudModel> model_;
    std::shared_ptr<StorageManager> storage_;
    Clock clock_ = hud::hudSecondsNow;
    hud::OrbMotion motion_;
    std::optional<double> burstStartedAt_;
    int startBurstCount_ = 0;
    double waveformStartedAt_ = 0;
    hud::HudImage backgroundImage_;
    hud::HudImage symbolImage_;
    std::string backgroundPath_;
    std::string symbolPath_;
    hud::HudFrameTimer frameTimer_{*this};
    std::vector<Subscription> subscriptions_;
};

}  // namespace corvanta
