#include "Dashboard/Views/HelpModalView.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "Dashboard/HelpContent.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {

QLabel* makeLabel(const std::string& text, const QFont& font, PaletteColor color, QWidget* parent) {
    return colouredLabel(QString::fromStdString(text), font, color, parent);
}

// The 6 × 6 accent dot of a bullet, 6 below the row's top.
class BulletDot : public QWidget {
public:
    explicit BulletDot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor dot = currentPalette().accent;
        dot.setAlphaF(0.6F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(0, 6, 6, 6));
    }
};

// The panel: tinted glass with a borderSoft outline; it takes every click so none reaches the
// backdrop.
class HelpPanel : public QWidget {
public:
    explicit HelpPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DashboardThemePalette& palette = currentPalette();
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        GlassLook look = glassPanelLook(palette);
        look.tint = palette.panelTint;
        look.outlineFrom = palette.borderSoft;
        look.outlineTo = palette.borderSoft;
        QColor shadow = palette.shadow;
        look.shadow = ShadowSpec{shadow, 40, QPointF(0, 20)};
        paintGlassSurface(painter, shape, 20, look);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

HelpSection::HelpSection(const std::string& title, const std::vector<std::string>& items, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(makeLabel(title, withWeight(dashboardBodyFont(), QFont::DemiBold), &DashboardThemePalette::accent, this));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (const std::string& item : items) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new BulletDot(this), 0, Qt::AlignTop);
        QLabel* text = makeLabel(item, dashboardCaptionFont(), &DashboardThemePalette::textSecondary, this);
        text->setWordWrap(true);
        row->addWidget(text, 1, Qt::AlignTop);
        rows->addLayout(row);
    }
    column->addLayout(rows);
}

HelpModalView::HelpModalView(bool isEnglish, QWidget* parent) : QWidget(parent) {
    panel_ = new HelpPanel(this);
    panel_->resize(panelWidth, panelHeight);

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 24, 24, 16);
    titleRow->addWidget(makeLabel(helpTitle(isEnglish), dashboardTitleFont(), &DashboardThemePalette::textPrimary, panel_));
    titleRow->addStretch(1);
    closeButton_ = closeButtonIcon(20, panel_);
    connect(closeButton_, &QAbstractButton::clicked, this, &HelpModalView::closeRequested);
    titleRow->addWidget(closeButton_);
    column->addLayout(titleRow);

    auto* divider = new QWidget(panel_);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    followLook(*divider, [divider] {
        QPalette colours = divider->palette();
        colours.setColor(QPalette::Window, currentPalette().borderSoft);
        divider->setPalette(colours);
    });
    column->addWidget(divider);

    auto* scroll = new QScrollArea(panel_);
    scroll->setObjectName(QStringLiteral("helpScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* sections = new QWidget;
    auto* list = new QVBoxLayout(sections);
    list->setContentsMargins(24, 24, 24, 24);
    list->setSpacing(24);
    for (const HelpSectionText& section : helpSections(isEnglish, uitext::currentLanguage())) {
        list->addWidget(new HelpSection(section.title, section.items, sections));
    }
    list->addStretch(1);
    scroll->setWidget(sections);
    sections->setAutoFillBackground(false);  // the scroll area turns it on; the panel shows through
    column->addWidget(scroll, 1);
}

void HelpModalView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 153));
}

void HelpModalView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && !panel_->geometry().contains(event->position().toPoint())) {
        emit closeRequested();
    }
}

void HelpModalView::resizeEvent(QResizeEvent*) {
    panel_->move((width() - panelWidth) / 2, (height() - panelHeight) / 2);
}

}  // namespace corvanta
