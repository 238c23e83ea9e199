#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <random>
#include <vector>

#include "Foundation/Published.h"
#include "Notch/DesktopPetModel.h"

class QGridLayout;

namespace corvanta {

class DesktopPetView;
class MainLoop;
class NotchChip;
class NotchGridButton;
class SpriteSheetCache;

// The island's pet tab: the pet in a framed box, one button per action (the playing one marked),
// Idle / Random / Flip chips and a hint. It keeps no state: everything lives in the island's pet
// model, so the pet keeps its action and orientation while the user switches tabs. Hovering an idle
// pet makes it wave.
class NotchPetTab final : public QWidget {
public:
    static constexpr int kMinimumColumnWidth = 70;
    static constexpr int kSpacing = 8;

    NotchPetTab(DesktopPetModel& model, MainLoop& loop, SpriteSheetCache& cache,
                std::function<RabbitAction(RabbitAction current)> randomAction, QWidget* parent = nullptr);
    ~NotchPetTab() override;

    // ---- Parts, for the tests ----
    DesktopPetView* petView() const { return pet_; }
    NotchGridButton* actionButton(RabbitAction action) const { return buttons_.at(action); }
    NotchChip* idleChip() const { return idleChip_; }
    NotchChip* randomChip() const { return randomChip_; }
    NotchChip* flipChip() const { return flipChip_; }
    int gridColumns() const { return columns_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayoutGrid();

    DesktopPetModel& model_;
    DesktopPetView* pet_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QWidget* gridHost_ = nullptr;
    std::map<RabbitAction, NotchGridButton*> buttons_;
    NotchChip* idleChip_ = nullptr;
    NotchChip* randomChip_ = nullptr;
    NotchChip* flipChip_ = nullptr;
    int columns_ = 0;
    Subscription actionSubscription_;
};

}  // namespace corvanta
