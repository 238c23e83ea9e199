#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"

class QHBoxLayout;

namespace corvanta {

class DashboardSwitch;

// The round symbol badge at the left of a setting card.
struct BadgeLook {
    double symbolSize = 18;
    double frame = 36;
    double shadowRadius = 8;
};
void paintSymbolBadge(QPainter& painter, const QRectF& frame, std::string_view icon, const QColor& color,
                      const BadgeLook& look);

// The texts of a row card: title (shrinking before it elides) and an optional subtitle of at most
// two lines.
struct CardTexts {
    QString title;
    std::optional<QString> subtitle;
    QFont titleFont = dashboardCardTitleFont();
    QFont subtitleFont = dashboardCardSubtitleFont();
    double titleMinimumScale = 0.85;
    int titleSpacing = 4;
};

// A setting laid out as a glass card row (radius 18): badge, title block, flexible space, then the
// card's control. The cards own no settings: values come in through setters (which update the card
// in place and emit nothing) and edits go out through signals.
class SettingRowCard : public GlassCardBackground {
    Q_OBJECT

public:
    SettingRowCard(std::string icon, TextColor iconColor, CardTexts texts, BadgeLook badge, QWidget* parent = nullptr);

    ShrinkingLabel* titleLabel() const { return title_; }
    WrappedLabel* subtitleLabel() const { return subtitle_; }
    QRectF badgeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QHBoxLayout* row() const { return row_; }
    // Names the card's control after the card's title and describes it with the subtitle.
    void nameControl(QWidget& control) const;

private:
    std::string icon_;
    TextColor iconColor_;
    BadgeLook badge_;
    QWidget* badgeSlot_;
    ShrinkingLabel* title_;
    WrappedLabel* subtitle_ = nullptr;
    QHBoxLayout* row_;
};

// A switch over the card's trailing edge (0.9 scale, 10 px in); the card is highlighted while on.
class SettingCardToggle : public SettingRowCard {
    Q_OBJECT

public:
    SettingCardToggle(bool isOn, CardTexts texts, std::string icon, TextColor iconColor, QWidget* parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    DashboardSwitch* control() const { return switch_; }

signals:
    void toggled(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DashboardSwitch* switch_;
};

// Converts between a number and the text of a number field; text that does not parse gives none.
struct NumberFormatter {
    std::function<QString(double)> format;
    std::function<std::optional<double>(const QString&)> parse;

    // Plain decimal numbers with at most `maxFractionDigits` digits after the point.
    static NumberFormatter decimal(int maxFractionDigits);
};

// A formatted number field (on the field glass, `fieldWidth` wide) with an optional unit after it.
// A committed text that parses becomes the value and emits valueEdited(); one that does not leaves
// the value as it was. No bounds are applied.
class SettingCardNumberField : public SettingRowCard {
    Q_OBJECT

public:
    SettingCardNumberField(CardTexts texts, std::string icon, TextColor iconColor, const QString& placeholder,
                           double value, NumberFormatter formatter, std::optional<QString> suffix, double fieldWidth,
                           QWidget* parent = nullptr);
    ~SettingCardNumberField() override;

    double value() const { return value_; }
    void setValue(double value);
    QLineEdit* editor() const { return editor_; }

signals:
    void valueEdited(double value);

private:
    void commit();

    double value_;
    NumberFormatter formatter_;
    QLineEdit* editor_;
};

// A continuous slider (160 px) over a closed range with the formatted value under it; the card is
// always highlighted. Assistive tools read the slider's value as the label shows it.
class SettingCardSlider : public SettingRowCard {
    Q_OBJECT

public:
    SettingCardSlider(CardTexts texts, std::string icon, TextColor iconColor, double value, double minimum,
                      double maximum, std::function<QString(double)> valueFormatter, QWidget* parent = nullptr);

    double value() const;
    void setValue(double value);
    ValueSlider* slider() const { return slider_; }
    QString valueText() const;

signals:
    void valueEdited(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshLabel();

    ValueSlider* slider_;
    ShrinkingLabel* valueLabel_;
};

// The header card of the input and voice pages: a larger badge, the page title (shrinking to 90 %)
// and its explanation; always highlighted, no control.
class VoiceHeaderCard : public SettingRowCard {
    Q_OBJECT

public:
    VoiceHeaderCard(std::string icon, TextColor iconColor, const QString& title, const QString& subtitle,
                    QWidget* parent = nullptr);
};

// The clickable preview of one look: its own gradient, accent dot and soft-accent capsule; the title
// and check mark are in the current look's colours. Highlighted while selected.
class ThemeSwatchCard : public GlassCardBackground {
    Q_OBJECT

public:
    ThemeSwatchCard(const QString& title, DashboardThemePalette palette, bool isSelected, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return isHighlighted(); }
    QString title() const { return title_; }
    // Picks the look as a click does (Space, Return and Enter, assistive tools).
    void choose() { emit clicked(); }
    QRectF previewRect() const;
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString title_;
    DashboardThemePalette palette_;
};

}  // namespace corvanta
