#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QToolButton;

// Small painted controls shared by the island's tabs. They take the notch palette and panel
// opacity at each paint. Below them, the colours and style sheets of the tabs' widgets that are
// styled instead of painted.
namespace corvanta {

// A tab that holds what the user is working on (typed text, a pending edit, a running task) and
// so follows a change of look or interface language in place instead of being built again: it
// takes the current palette, the current language and `isEnglish` anew, keeping all of its state.
class NotchLookFollower {
public:
    virtual void applyLook(bool isEnglish) = 0;

protected:
    ~NotchLookFollower() = default;
};

// A capsule with a symbol and a title; a chip without an action paints the same and ignores taps.
class NotchChip final : public QAbstractButton {
public:
    NotchChip(QString title, std::string symbol, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
};

// A title button of a tab's grid that fills its cell; the selected one has an accent outline and
// an accent title.
class NotchGridButton final : public QAbstractButton {
public:
    NotchGridButton(QString title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

// A sideways scroll area without scroll bars; the vertical wheel scrolls it sideways too (passed on
// when there is nothing to scroll). Its viewport paints nothing: the island shows through.
class NotchSideScrollArea final : public QScrollArea {
public:
    explicit NotchSideScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// The system font at a point size and weight, as the tabs' texts use it.
QFont notchFont(double pointSize, QFont::Weight weight);

// The English or the Chinese text, as the current interface language picks (Traditional Chinese
// converted from the Chinese).
QString notchText(std::string_view english, std::string_view chinese);

// A label showing `text` as it is (never as markup) in the system font, coloured.
QLabel* notchLabel(const QString& text, double pointSize, QFont::Weight weight, const QColor& color, QWidget* parent);

// A vertical scroll area (no frame, nothing sideways) holding `content`, sized to its width; its
// viewport and the content paint nothing, so the island shows through.
QScrollArea* notchScrollArea(QWidget* content, QWidget* parent);

// Fills `tab` with a notchScrollArea(); returns the content to lay the tab out in.
QWidget* addTabScrollContent(QWidget* tab);

// The panel opacity applied to a palette colour (fills and outlines of cards and buttons).
QColor withPanelOpacity(QColor color);

// `colour` as style sheet text, "rgba(r,g,b,a)", its alpha times `opacity`.
QString rgba(const QColor& colour, double opacity = 1.0);

// `top` at `opacity` (times its own alpha) laid over `below`: the colour seen where one fill
// covers another. Only its RGB is meant to be used.
QColor laidOver(const QColor& top, double opacity, const QColor& below);

// `accent` as small text on the opaque `fill`: moved away from the fill (darker on a fill where black
// stands out more than white, lighter otherwise) until it stands out at 4.5 : 1 at least; an accent
// that already does is kept. The result is opaque.
QColor accentOn(const QColor& accent, const QColor& fill);

// A wrapping label showing `text` as it is (never as markup); a style sheet sets its colour (style
// sheet text, as rgba() gives it), its size in pixels and, when `bold`, a weight of 600.
QLabel* plainLabel(const QString& text, int pixelSize, const QString& colour, QWidget* parent, bool bold = false);

// Caps a wrapped label at `lines` lines, aligned to the top left; the rest of a longer text is cut off.
void limitLines(QLabel* label, int lines);

// An auto-raised tool button (flat until the pointer is over it) showing the glyph of `symbol`, with
// a tooltip and a pointing hand; assistive tools read the tooltip as its name.
QToolButton* symbolButton(std::string_view symbol, const QString& tooltip, QWidget* parent);

// A bare icon button: the symbol alone in the current secondary text colour at `pixelSize`, dimmed
// while disabled.
void styleIconButton(QToolButton* button, int pixelSize, int padding);

// A tab header's icon button: the symbol in `colour` on a 28 x 28 rounded fill of the current panel
// colour at the panel opacity.
void styleHeaderButton(QToolButton* button, const QColor& colour);

}  // namespace corvanta
