#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "Foundation/Easing.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DrawingHelpers.h"

class QLabel;
class QPainter;

// Small painting and motion helpers shared by the dashboard's painted widgets.
namespace corvanta {

// Seconds on a steady clock; widgets that animate take one of these so tests can step time.
using KitClock = std::function<double()>;
double steadySeconds();

// A colour of the current look, read each time it is painted, so that a theme change shows on the
// next repaint without rebuilding the widget.
using PaletteColor = QColor DashboardThemePalette::*;
// Either a fixed colour or one of the current look's.
using TextColor = std::variant<QColor, PaletteColor>;
QColor resolved(const TextColor& color);

// Widgets whose colours are set when they are built (a label's palette, an effect's colour) and
// follow a change of look in place: `followLook` runs `apply` now and again on each
// `restyleInPlace` of a tree that holds `widget`, which then repaints the tree in the current look.
void followLook(QWidget& widget, std::function<void()> apply);
void restyleInPlace(QWidget& root);
// A page that takes the look's colours only when it is built: its host builds it again for a new
// look instead of restyling it in place.
void markBuiltForLook(QWidget& page);
bool isBuiltForLook(const QWidget& page);

// A label in `font` whose text is drawn in `color` (the palette's window text; one of the current
// look's follows a change of look in place). Labels that show the
// user's or the model's text (names, file names, replies) pass Qt::PlainText, so that no markup,
// link or image in it is ever rendered.
QLabel* colouredLabel(const QString& text, const QFont& font, const TextColor& color, QWidget* parent,
                      Qt::TextFormat format = Qt::AutoText);
// The same, wrapping its text at word boundaries.
QLabel* wrappingColouredLabel(const QString& text, const QFont& font, const TextColor& color, QWidget* parent,
                              Qt::TextFormat format = Qt::AutoText);
// A tooltip that shows the user's or the model's `text` as written. Qt renders a tooltip that looks
// like markup ("<b>", "<img src=…>", "&lt;") as rich text; such a text is escaped and handed over as
// rich text of one unwrapped paragraph, so its characters show literally. Other texts are unchanged.
QString plainToolTip(const QString& text);


// A one-line text that first shrinks down to `minimumScale` of the font's size and then elides.
struct FittedText {
    QFont font;
    QString text;
};
FittedText fittedText(const QString& text, const QFont& font, double width, double minimumScale);
// Draws a fitted text, vertically centred in `rect`, aligned left.
void drawFittedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                    double minimumScale, const QColor& color);

// A named symbol drawn as its glyph, centred in `rect`, at `pixelSize` and `weight`.
QFont symbolFont(double pixelSize, QFont::Weight weight);
void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, double pixelSize, QFont::Weight weight,
                 const QColor& color);

// A symbol glyph in a fixed square box (1.3 times its pixel size), in a colour of its own.
class SymbolGlyph : public QWidget {
public:
    SymbolGlyph(std::string name, double pixelSize, TextColor color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    double pixelSize_;
    TextColor color_;
};

// The pointer-over state of an item, fading between off (0) and on (1) with ease-in-out over
// `duration` seconds. It repaints its owner while the fade runs and stops its timer afterwards or
// when the owner goes away.
class HoverFade : public QObject {
    Q_OBJECT

public:
    explicit HoverFade(QWidget* owner, double duration = 0.2);

    void setClock(KitClock clock);
    void setHovering(bool hovering);
    bool isHovering() const { return hovering_; }
    bool isRunning() const { return timer_.isActive(); }
    // The eased level now.
    double level() const;

private:
    QPointer<QWidget> owner_;
    double duration_;
    KitClock clock_;
    QTimer timer_;
    bool hovering_ = false;
    double from_ = 0;
    double startedAt_ = -1e9;
};

// One line of text that shrinks down to `minimumScale` of its font before it elides (1: it only
// elides), painted left aligned and vertically centred in the contents rectangle.
class ShrinkingLabel : public QWidget {
    Q_OBJECT

public:
    ShrinkingLabel(const QString& text, const QFont& font, double minimumScale, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(TextColor color);
    // The font actually drawn at the current width.
    QFont fittedFont() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    double minimumScale_;
    TextColor color_ = &DashboardThemePalette::textPrimary;
};

// Wrapped text of at most `maxLines` lines (0: no limit), the last shown line elided; a line break
// in the text starts a new line. It takes the height its lines need at the width it gets.
class WrappedLabel : public QWidget {
    Q_OBJECT

public:
    WrappedLabel(const QString& text, const QFont& font, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(TextColor color);
    // The lines shown at `width`.
    QStringList linesAt(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    int maxLines_;
    TextColor color_ = &DashboardThemePalette::textSecondary;
};

}  // namespace corvanta
