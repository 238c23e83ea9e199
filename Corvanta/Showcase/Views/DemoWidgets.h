#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kit/ColorHelpers.h"  // withOpacity, for the tour's widgets
#include "Showcase/ShowcaseModel.h"
#include "Showcase/ShowcaseMotion.h"

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

// The feature tour's demo widgets: containers, mock pieces of the product's own interface and the
// pieces that move by themselves. Colours are read from the tour's current palette whenever a
// widget paints, so a change of look shows on the next repaint without rebuilding anything.
namespace corvanta::showcase {

// A colour of the current palette.
using PaletteColor = QColor ShowcasePalette::*;
QColor paletteColor(PaletteColor color);

// Whether a region of the tour moves, and the window's frame clock that repaints what moves. A
// widget without a clock never moves.
struct Motion {
    FrameClock* clock = nullptr;
    bool enabled = true;
    bool active() const { return clock != nullptr && enabled; }
};

// A flag switched on once, when its owner appears with motion on, after which every attribute bound
// to it swings with the loop's period: what a scene's "glow", "pulse" or "float" loop drives.
class LoopFlag {
public:
    explicit LoopFlag(double periodSeconds) : period_(periodSeconds) {}
    // Sets the flag when `motion` is active (once; later calls change nothing).
    void start(const Motion& motion);
    bool isSet() const { return clock_ != nullptr; }
    // 0 … 1; 0 while the flag is not set.
    double phase() const;
    double period() const { return period_; }

private:
    double period_;
    const FrameClock* clock_ = nullptr;
    double startedAt_ = 0;
};

// A widget with motion of its own: while shown with motion on it is repainted on every frame of
// the clock, and elapsed() counts the seconds since it appeared.
class MovingWidget : public QWidget {
    Q_OBJECT

public:
    explicit MovingWidget(Motion motion, QWidget* parent = nullptr);

    const Motion& motion() const { return motion_; }
    bool motionEnabled() const { return motion_.enabled; }
    // Whether it is registered with the frame clock (shown with motion on).
    bool isMoving() const { return static_cast<bool>(registration_); }
    double elapsed() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Runs each time the widget appears, after its clock started.
    virtual void appeared() {}
    virtual void disappeared() {}
    // Runs on every frame of the clock while moving; repaints the widget (and what lies on it).
    virtual void onFrame() { update(); }

private:
    Motion motion_;
    double appearedAt_ = 0;
    FrameClock::Registration registration_;
};

// One text in a tour font and a palette colour (or a fixed one), shown verbatim: one line, elided,
// or wrapped to at most `maxLines` lines.
class ShowcaseText : public QWidget {
    Q_OBJECT

public:
    ShowcaseText(const QString& text, const QFont& font, PaletteColor color, int maxLines = 0, QWidget* parent = nullptr);

    // The text shown; with a provider, what it gives at this moment.
    QString text() const { return provider_ ? provider_() : text_; }
    void setText(const QString& text);
    // A text chosen each time it is drawn (it follows the interface language without a rebuild).
    void setTextProvider(std::function<QString()> provider);
    void setFixedColor(const QColor& color) { fixed_ = color; }
    void setColor(PaletteColor color);
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::function<QString()> provider_;
    QFont font_;
    PaletteColor color_;
    QColor fixed_;
    int maxLines_;  // 1: one elided line; 0: any number
};

// A named symbol drawn as its glyph at a pixel size, in a palette colour.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(std::string name, double pixelSize, QFont::Weight weight, PaletteColor color, QWidget* parent = nullptr);
    void setFixedColor(const QColor& color) { fixed_ = color; }
    void setOpacity(double opacity) { opacity_ = opacity; }
    const std::string& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    QFont font_;
    PaletteColor color_;
    QColor fixed_;
    double opacity_ = 1;
};

// Text styles of the scenes.
ShowcaseText* label(const QString& text);   // caption, muted
ShowcaseText* bodyText(const QString& text);  // body, primary
ShowcaseText* strongText(const QString& text);  // semibold body, primary

// Stacks: a column is leading-aligned, a row vertically centred.
QWidget* column(int spacing, std::initializer_list<QWidget*> children);
QWidget* row(int spacing, std::initializer_list<QWidget*> children);
// A flexible spacer of at least `minimum` points along a row.
QWidget* flexibleSpace(int minimum = 0);

// ---- Containers ----

// How a painted box looks: a rounded rectangle (or capsule) filled and stroked in palette colours,
// with an optional drop shadow. Colours are read when it paints.
struct BoxLook {
    double radius = 0;
    bool capsule = false;
    PaletteColor fill = nullptr;  // none: `fixedFill`
    double fillOpacity = 1;
    QColor fixedFill = Qt::transparent;
    PaletteColor stroke = nullptr;  // none: no stroke
    double strokeWidth = 1;
    double shadowOpacity = 0;  // of the palette's shadow colour; 0: no shadow
    double shadowRadius = 0;
    QPointF shadowOffset;
};

// `content` padded by `padding` on a painted box; the widget keeps room for the shadow around it.
class Box : public QWidget {
    Q_OBJECT

public:
    Box(const BoxLook& look, QMargins padding, QWidget* content, QWidget* parent = nullptr);
    QRectF boxRect() const;
    const BoxLook& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BoxLook look_;
};

// A rounded card (radius 16) around `content`, padded 12: plain, highlighted (teal stroke at 0.3)
// or glowing (the stroke breathes between 0.3 and 0.7 with `glow`), with a drop shadow.
class DemoCard : public QWidget {
    Q_OBJECT

public:
    DemoCard(bool highlight, const LoopFlag* glow, QWidget* content, QWidget* parent = nullptr);
    bool isHighlighted() const { return highlight_; }
    // The stroke's opacity now (teal when highlighted).
    double strokeOpacity() const;
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool highlight_;
    const LoopFlag* glow_;
};

// A chat bubble: the user's on the right, every other on the left, at most 360 wide.
class DemoChatBubble : public QWidget {
    Q_OBJECT

public:
    DemoChatBubble(bool isUser, bool highlight, const LoopFlag* glow, QWidget* content, QWidget* parent = nullptr);
    QWidget* bubble() const { return bubble_; }

private:
    QWidget* bubble_;
};

// A field: a symbol and a title over a plain card.
QWidget* demoField(const std::string& icon, const QString& title, QWidget* content);

// ---- Moving pieces ----

// A 6 × 6 dot swelling and brightening every 0.9 s while it moves.
class DemoPulseDot : public MovingWidget {
    Q_OBJECT

public:
    DemoPulseDot(PaletteColor color, Motion motion, QWidget* parent = nullptr);
    double scale() const;
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteColor color_;
};

// Three dots pulsing one after the other.
class ProcessingDots : public MovingWidget {
    Q_OBJECT

public:
    ProcessingDots(PaletteColor color, Motion motion, QWidget* parent = nullptr);
    double dotScale(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteColor color_;
};

// A text cycling through its samples every 2.6 s (while motion is on) behind a softly blinking
// caret. The timer runs while the widget is shown.
class AutoCycleText : public MovingWidget {
    Q_OBJECT

public:
    AutoCycleText(std::vector<std::string> samples, const QFont& font, Motion motion, QWidget* parent = nullptr);
    ~AutoCycleText() override;

    // The sample shown; empty for an empty list.
    QString currentText() const;
    std::size_t index() const { return cycle_.index(); }
    double caretOpacity() const;
    bool timerActive() const { return timer_ && timer_->isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void appeared() override;
    void disappeared() override;

private:
    SampleCycle cycle_;
    QFont font_;
    std::unique_ptr<LoopTimer> timer_;
};

// Five bars rising and falling between 6 and 16 in a wave.
class VoiceWaveformView : public MovingWidget {
    Q_OBJECT

public:
    VoiceWaveformView(PaletteColor color, Motion motion, QWidget* parent = nullptr);
    double barHeight(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteColor color_;
};

// ---- Mock pieces ----

QWidget* demoChatInputBar(std::vector<std::string> samples, Motion motion);
QWidget* demoImagePreview(const QString& caption);
QWidget* demoBadge(const QString& text, PaletteColor color);
QWidget* demoTag(const QString& text);
QWidget* toolboxChip(const std::string& icon, const QString& title);
QWidget* toolboxView(bool showsCustom);
QWidget* micBadge();
// The title is asked for each time the bar is drawn.
QWidget* notchBar(std::function<QString()> title, const QString& subtitle);

// A file or note row; `active` (may be null) swings its fill from `panel` to `selection` with its
// loop; an active note row shows sparkles after the spacer once the loop is set.
class DemoListRow : public QWidget {
    Q_OBJECT

public:
    enum class Kind { file, note };
    DemoListRow(Kind kind, const QString& name, const LoopFlag* active, QWidget* parent = nullptr);
    bool showsSparkles() const;
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    const LoopFlag* active_;
};

// Paints a rounded rectangle's drop shadow through the shared shadow cache.
void paintShadow(QPainter& painter, const QRectF& shape, double cornerRadius, const QColor& color, double radius,
                 QPointF offset);

}  // namespace corvanta::showcase
