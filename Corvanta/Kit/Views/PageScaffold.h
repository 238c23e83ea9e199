#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

#include "Kit/DashboardThemeStyle.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitPainting.h"

class QVBoxLayout;

// Building blocks the settings pages share: the scrolling column, headings and captions, a
// wrapping row of buttons, dimmable sections and in-window sheets (the adaptive grid is in
// AdaptiveGrid.h).
namespace corvanta {

// A vertical scroll area (always-visible scroll bar, transparent) around one column with the
// page's insets and spacing. The control that the keyboard focuses is scrolled into view, also when
// the focus comes from outside the area (see installKitAccessibility()).
class PageScroll : public QScrollArea {
    Q_OBJECT

public:
    PageScroll(int spacing, QMargins insets, QWidget* parent = nullptr);
    // A scroll area that fills `page` (which gets a layout of its own).
    static PageScroll* filling(QWidget& page, int spacing, QMargins insets);
    QWidget* column() const { return column_; }
    QVBoxLayout* columnLayout() const { return layout_; }

private:
    QWidget* column_;
    QVBoxLayout* layout_;
};

// An 18 px bold title in textPrimary over an optional 12 px subtitle in textSecondary.
QWidget* sectionHeading(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
// Gives a page title the accent glow: the look's accent (at the time of the call) at 40 % opacity,
// centred under the widget and blurred over twice `shadowRadius`, the radius of the shadow it
// stands for (a shadow radius of 12 blurs over 24 px).
void addAccentGlow(QWidget& widget, double shadowRadius);
// An 11 px bold caption in accentSoft.
ShrinkingLabel* sectionCaption(const QString& text, QWidget* parent = nullptr, int horizontalPadding = 4);
// A 12 px text (wrapping) in the given palette colour.
WrappedLabel* noteLabel(const QString& text, PaletteColor color, QWidget* parent = nullptr);

// A row of buttons (each at its own width) that wraps onto further rows when the page is narrow.
QWidget* wrappingRow(const std::vector<QWidget*>& items, int minimumCellWidth, QWidget* parent);

// A plain column (no margins) and a glass card (corner radius `radius`) around a column with the
// given padding; `layout` receives the column's layout.
QWidget* plainColumn(QWidget* parent, QVBoxLayout** layout, int spacing = 12);
GlassCardBackground* glassCardColumn(QWidget* parent, QVBoxLayout** layout, QMargins padding = QMargins(16, 14, 16, 14),
                                     double radius = 18, int spacing = 12);

// Opens a non-native file picker over `window` with open(): an image file (filtered by the image
// types the desktop decodes) or, with `folders`, a folder. `chosen` gets the picked path; the
// picker deletes itself when it closes.
QFileDialog* openPicker(QWidget* window, bool folders, std::function<void(const std::filesystem::path&)> chosen);

// The name of a look in the interface language ("Mist", "Lumen", …).
QString themeDisplayName(DashboardThemeStyle style);

// Draws a widget at 60 % opacity and disables it, or restores it.
void setDimmed(QWidget& widget, bool dimmed, bool editableWhileDimmed = false);

// A section that depends on a switch: while inactive it is drawn at 60 % opacity and takes no
// input.
class DimmableSection : public QWidget {
    Q_OBJECT

public:
    explicit DimmableSection(QWidget* parent = nullptr);
    // `editable` keeps the controls working while dimmed (the hotkey rows while paused).
    void setActive(bool active, bool editableWhileDimmed = false);
    bool isActive() const { return active_; }
    double drawnOpacity() const { return active_ ? 1.0 : 0.6; }

private:
    bool active_ = true;
};

// A sheet shown inside the window: a dimmed backdrop over the whole window and a glass card of a
// fixed width in the middle. A click on the backdrop or Escape closes it (dismissed()). It opens
// with the keyboard focus on its first control and is a dialog to assistive tools.
class SheetOverlay : public QWidget {
    Q_OBJECT

public:
    SheetOverlay(QWidget* window, int cardWidth, QWidget* content);
    GlassCardBackground* card() const { return card_; }
    QWidget* content() const { return content_; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void focusFirstControl();

    GlassCardBackground* card_;
    QWidget* content_;
};

}  // namespace corvanta
