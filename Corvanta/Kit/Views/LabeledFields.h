#pragma once

#include <QLineEdit>
#include <QMargins>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include "Kit/Views/KitPainting.h"

namespace corvanta {

class GlassFieldBackground;

// An input on the field glass (radius 12): the control sits 12 px in from the left and right and
// 10 px from the top and bottom of the surface, which fills the box behind it.
class GlassFieldBox : public QWidget {
    Q_OBJECT

public:
    explicit GlassFieldBox(QWidget* control, double cornerRadius = 12, QWidget* parent = nullptr);
    // The same with the control `padding` in from the surface's edges.
    GlassFieldBox(QWidget* control, double cornerRadius, QMargins padding, QWidget* parent = nullptr);

    QWidget* control() const { return control_; }
    GlassFieldBackground* background() const { return background_; }
    // The glass surface in box coordinates.
    QRectF surfaceRect() const;
    // How far the surface sits in from the box's left edge (room for its shadow).
    int surfaceLeft() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Re-colours the control when the look changed since it was last styled.
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* control_;
    GlassFieldBackground* background_;
    DashboardThemePalette styledWith_;
};

// Colours a plain text control in the current palette: textPrimary text, textMuted placeholder,
// body font, no frame or background of its own.
void styleFieldControl(QWidget& control);

// A caption in dashboardCaptionFont / textSecondary above an input; shared by the three fields so
// their captions and boxes line up in a column.
class LabeledInput : public QWidget {
    Q_OBJECT

public:
    LabeledInput(const QString& label, QWidget* control, QWidget* parent = nullptr);

    ShrinkingLabel* caption() const { return caption_; }
    GlassFieldBox* box() const { return box_; }

private:
    ShrinkingLabel* caption_;
    GlassFieldBox* box_;
};

// One line of text. Each edit emits textEdited(); setText() updates the field in place.
class LabeledField : public LabeledInput {
    Q_OBJECT

public:
    LabeledField(const QString& label, const QString& placeholder, const QString& text, QWidget* parent = nullptr);

    QLineEdit* editor() const { return editor_; }
    QString text() const { return editor_->text(); }
    void setText(const QString& text);

signals:
    void textEdited(const QString& text);

protected:
    LabeledField(const QString& label, const QString& placeholder, const QString& text, bool secure, QWidget* parent);

private:
    QLineEdit* editor_;
};

// One line whose characters are masked (API keys, passwords); laid out exactly like LabeledField.
class LabeledSecureField : public LabeledField {
    Q_OBJECT

public:
    LabeledSecureField(const QString& label, const QString& placeholder, const QString& text,
                       QWidget* parent = nullptr);
};

// A multi-line editor held between `minHeight` and `maxHeight` (the padded box; longer text scrolls),
// with the placeholder over its top-left corner while the text is only white space: its lines, each
// wrapped at the editor's width. The placeholder lets clicks through to the editor.
class LabeledMultilineField : public LabeledInput {
    Q_OBJECT

public:
    LabeledMultilineField(const QString& label, const QString& placeholder, const QString& text, double minHeight,
                          double maxHeight, QWidget* parent = nullptr);
    ~LabeledMultilineField() override;

    QPlainTextEdit* editor() const { return editor_; }
    WrappedLabel* placeholder() const { return placeholder_; }
    QString text() const { return editor_->toPlainText(); }
    void setText(const QString& text);
    bool showsPlaceholder() const;

signals:
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshPlaceholder();

    QPlainTextEdit* editor_;
    WrappedLabel* placeholder_;
};

}  // namespace corvanta
