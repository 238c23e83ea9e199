#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "Foundation/Published.h"
#include "Input/Views/HudFrameTimer.h"
#include "Input/Views/HudImage.h"
#include "Input/Views/HudPainting.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// A live sample of the input HUD card for the settings page: always the typing look (typing and
// preview status texts, pulsing border and orb, turning ring), in the HUD colours, background image,
// custom symbol and scale as they are being edited. Takes the width its host gives it.
class InputHudPreviewBar : public QWidget {
    Q_OBJECT
public:
    // Seconds since 1 January 2001; the wall clock unless a test sets another (an empty one restores it).
    using Clock = std::function<double()>;

    explicit InputHudPreviewBar(std::shared_ptr<StorageManager> storage, QWidget* parent = nullptr);
    ~InputHudPreviewBar() override;

    void setClock(Clock clock);

    hud::HudCardLook cardLook() const;
    // The card's frame in the widget after scaling about its centre.
    QRectF cardFrame() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reloadImages(const AppSettings& settings, bool force);

    std::shared_ptr<StorageManager> storage_;
    Clock clock_ = hud::hudSecondsNow;
    hud::OrbMotion motion_;
    hud::HudImage backgroundImage_;
    hud::HudImage symbolImage_;
    std::string backgroundPath_;
    std::string symbolPath_;
    hud::HudFrameTimer frameTimer_{*this};
    Subscription settingsSubscription_;
};

}  // namespace corvanta
