#include "Kit/Views/LabeledFields.h"

#include <QHBoxLayout>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/TextWrapping.h"

namespace corvanta {

namespace {
constexpr int kFieldHorizontalPadding = 12;
constexpr int kFieldVerticalPadding = 10;
constexpr int kCaptionSpacing = 6;
}  // namespace

// ---- Glass box -------------------------------------------------------------------------------

GlassFieldBox::GlassFieldBox(QWidget* control, double cornerRadius, QWidget* parent)
    : GlassFieldBox(control, cornerRadius,
                    QMargins(kFieldHorizontalPadding, kFieldVerticalPadding, kFieldHorizontalPadding,
                             kFieldVerticalPadding),
                    parent) {}

GlassFieldBox::GlassFieldBox(QWidget* control, double cornerRadius, QMargins padding, QWidget* parent)
    : QWidget(parent),
      control_(control),
      background_(new GlassFieldBackground(cornerRadius, this)),
      styledWith_(currentPalette()) {
    background_->lower();
    const QMargins room = background_->contentsMargins();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(room + padding);
    layout->addWidget(control_);
    // The ring goes round the glass, not round the bare editor inside it.
    showFocusRing(*control_, [this, cornerRadius] {
        QPainterPath outline;
        outline.addRoundedRect(surfaceRect(), cornerRadius, cornerRadius);
        return outline;
    }, this);
}

QRectF GlassFieldBox::surfaceRect() const { return background_->surfaceRect().translated(background_->pos()); }

int GlassFieldBox::surfaceLeft() const { return background_->contentsMargins().left(); }

void GlassFieldBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
}

void GlassFieldBox::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (styledWith_ == currentPalette()) return;
    styledWith_ = currentPalette();
    styleFieldControl(*control_);
}

void styleFieldControl(QWidget& control) {
    const DashboardThemePalette& palette = currentPalette();
    QPalette colours = control.palette();
    for (const auto role : {QPalette::Text, QPalette::WindowText}) colours.setColor(role, palette.textPrimary);
    colours.setColor(QPalette::PlaceholderText, palette.textMuted);
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Highlight, withOpacity(palette.accent, 0.35));
    colours.setColor(QPalette::HighlightedText, palette.textPrimary);
    control.setPalette(colours);
    control.setFont(dashboardBodyFont());
    control.setAutoFillBackground(false);
}

// ---- Caption and box -------------------------------------------------------------------------

LabeledInput::LabeledInput(const QString& label, QWidget* control, QWidget* parent)
    : QWidget(parent),
      caption_(new ShrinkingLabel(label, dashboardCaptionFont(), 1.0, this)),
      box_(new GlassFieldBox(control, 12, this)) {
    caption_->setColor(&DashboardThemePalette::textSecondary);
    control->setAccessibleName(label);
    // The caption starts where the glass does, not where the shadow's room does.
    caption_->setContentsMargins(box_->surfaceLeft(), 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCaptionSpacing - box_->background()->contentsMargins().top());
    layout->addWidget(caption_);
    layout->addWidget(box_);
}

// ---- One line --------------------------------------------------------------------------------

LabeledField::LabeledField(const QString& label, const QString& placeholder, const QString& text, QWidget* parent)
    : LabeledField(label, placeholder, text, false, parent) {}

LabeledField::LabeledField(const QString& label, const QString& placeholder, const QString& text, bool secure,
                           QWidget* parent)
    : LabeledInput(label, new QLineEdit, parent), editor_(static_cast<QLineEdit*>(box()->control())) {
    editor_->setFrame(false);
    editor_->setPlaceholderText(placeholder);
    editor_->setText(text);
    if (secure) editor_->setEchoMode(QLineEdit::Password);
    editor_->setTextMargins(0, 0, 0, 0);
    styleFieldControl(*editor_);
    connect(editor_, &QLineEdit::textEdited, this, &LabeledField::textEdited);
}

void LabeledField::setText(const QString& text) {
    if (editor_->text() != text) editor_->setText(text);
}

LabeledSecureField::LabeledSecureField(const QString& label, const QString& placeholder, const QString& text,
                                       QWidget* parent)
    : LabeledField(label, placeholder, text, true, parent) {}

// ---- Several lines ---------------------------------------------------------------------------

LabeledMultilineField::LabeledMultilineField(const QString& label, const QString& placeholder, const QString& text,
                                             double minHeight, double maxHeight, QWidget* parent)
    : LabeledInput(label, new QPlainTextEdit, parent),
      editor_(static_cast<QPlainTextEdit*>(box()->control())),
      placeholder_(new WrappedLabel(placeholder, dashboardBodyFont(), 0, box())) {
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->document()->setDocumentMargin(0);
    wrapLongRunsAnywhere(*editor_);
    editor_->setPlainText(text);
    editor_->viewport()->setAutoFillBackground(false);
    styleFieldControl(*editor_);
    // The box's height, paddings included, stays within the bounds; the editor scrolls beyond.
    const QMargins room = box()->background()->contentsMargins();
    const int extra = room.top() + room.bottom();
    box()->setMinimumHeight(static_cast<int>(std::ceil(minHeight)) + extra);
    box()->setMaximumHeight(static_cast<int>(std::floor(std::max(minHeight, maxHeight))) + extra);
    editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    placeholder_->setColor(&DashboardThemePalette::textMuted);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->move(room.left() + kFieldHorizontalPadding, room.top() + kFieldVerticalPadding);
    placeholder_->raise();
    editor_->installEventFilter(this);

    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        refreshPlaceholder();
        emit textEdited(editor_->toPlainText());
    });
    refreshPlaceholder();
}

LabeledMultilineField::~LabeledMultilineField() {
    // The editor may report changes while the base widget destroys it.
    disconnect(editor_, nullptr, this, nullptr);
}

void LabeledMultilineField::setText(const QString& text) {
    if (editor_->toPlainText() == text) return;
    const QSignalBlocker quiet(editor_);
    editor_->setPlainText(text);
    refreshPlaceholder();
}

bool LabeledMultilineField::eventFilter(QObject* watched, QEvent* event) {
    // The placeholder never runs past the editor: its lines wrap at the editor's width.
    if (watched == editor_ && event->type() == QEvent::Resize) {
        placeholder_->resize(editor_->width(), placeholder_->heightForWidth(editor_->width()));
    }
    return LabeledInput::eventFilter(watched, event);
}

bool LabeledMultilineField::showsPlaceholder() const { return !placeholder_->isHidden(); }

void LabeledMultilineField::refreshPlaceholder() {
    placeholder_->setVisible(editor_->toPlainText().trimmed().isEmpty());
}

}  // namespace corvanta
