#include "Notch/Views/NotchPetTab.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Localization/UIText.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/DesktopPetView.h"
#include "Notch/Views/NotchTabParts.h"

namespace corvanta {

namespace {

// The rounded box the pet stands in: 120 × 120 plus 8 on each side.
class PetBox final : public QWidget {
public:
    explicit PetBox(QWidget* parent) : QWidget(parent) { setFixedSize(136, 136); }

protected:
    void paintEvent(QPaintEvent*) override {
        const NotchTheme::Palette palette = NotchTheme::currentPalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withPanelOpacity(palette.border), 1));
        painter.setBrush(withPanelOpacity(palette.panel));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

}  // namespace

NotchPetTab::NotchPetTab(DesktopPetModel& model, MainLoop& loop, SpriteSheetCache& cache,
                         std::function<RabbitAction(RabbitAction current)> randomAction, QWidget* parent)
    : QWidget(parent), model_(model) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QWidget* content = addTabScrollContent(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // First row: the pet box and the action grid.
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* box = new PetBox(content);
    pet_ = new DesktopPetView(
        model, loop, cache, [&model](RabbitAction action) { model.action.set(action); },
        [&model](bool entered) {
            if (entered && model.action.value() == RabbitAction::idle) model.action.set(RabbitAction::wave);
        },
        box);
    pet_->setGeometry(8, 8, 120, 120);
    top->addWidget(box, 0, Qt::AlignTop);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(notchLabel(notchText("Actions", "动作"), 11, QFont::DemiBold, palette.textPrimary, content));
    gridHost_ = new QWidget(content);
    gridHost_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid_ = new QGridLayout(gridHost_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kSpacing);
    for (const RabbitAction action : kAllRabbitActions) {
        auto* button =
            new NotchGridButton(QString::fromStdString(petActionDisplayName(action, uitext::currentLanguage())), gridHost_);
        connect(button, &QAbstractButton::clicked, this, [this, action] { model_.action.set(action); });
        buttons_[action] = button;
    }
    gridHost_->installEventFilter(this);
    relayoutGrid();
    actions->addWidget(gridHost_);
    top->addLayout(actions, 1);
    column->addLayout(top);

    // Second row: the chips.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    idleChip_ = new NotchChip(notchText("Idle", "待机"), "pause.circle", [this] { model_.action.set(RabbitAction::idle); },
                              content);
    randomChip_ = new NotchChip(notchText("Random", "随机"), "shuffle",
                                [this, randomAction = std::move(randomAction)] {
                                    model_.action.set(randomAction(model_.action.value()));
                                },
                                content);
    flipChip_ = new NotchChip(notchText("Flip", "翻转"), "arrow.left.and.right",
                              [this] { model_.isFlipped.set(!model_.isFlipped.value()); }, content);
    chips->addWidget(idleChip_);
    chips->addWidget(randomChip_);
    chips->addWidget(flipChip_);
    chips->addStretch(1);
    column->addLayout(chips);

    column->addWidget(notchLabel(notchText("Tap the pet or select an action.", "点击桌宠或选择动作。"), 10, QFont::Normal,
                                palette.textSecondary, content));
    column->addStretch(1);

    // The grid's mark follows the model, whatever changed it (the return to idle included).
    actionSubscription_ = model_.action.subscribe([this](RabbitAction current) {
        for (const auto& [action, button] : buttons_) button->setSelected(action == current);
    });
}

NotchPetTab::~NotchPetTab() = default;

bool NotchPetTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == gridHost_ && event->type() == QEvent::Resize) relayoutGrid();
    return QWidget::eventFilter(watched, event);
}

void NotchPetTab::relayoutGrid() {
    // As many columns of at least 70 points as fit; each button fills its column.
    const int width = std::max(gridHost_->width(), kMinimumColumnWidth);
    const int columns = std::max(1, (width + kSpacing) / (kMinimumColumnWidth + kSpacing));
    if (columns == columns_) return;
    columns_ = columns;
    for (int index = 0; index < static_cast<int>(kAllRabbitActions.size()); ++index) {
        NotchGridButton* button = buttons_.at(kAllRabbitActions[static_cast<std::size_t>(index)]);
        grid_->removeWidget(button);
        grid_->addWidget(button, index / columns, index % columns);
    }
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
}

}  // namespace corvanta
