#include "TextSelection/Views/TextSelectionView.h"

#include <QClipboard>
#include <QCursor>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "Foundation/GuiKit.h"
#include "Foundation/QtText.h"
#include "Foundation/Text.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"
#include "TextSelection/ToolboxViewRules.h"
#include "TextSelection/Views/SelectionActionButton.h"

namespace corvanta {

namespace {

// The translucent material's own opacity before the user's panel opacity scales it.
constexpr double kMaterialAlpha = 0.92;

// A label that never renders markup, links or images from the text it is given.
QLabel* plainLabel(const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
    }
    widget->setPalette(palette);
}

// The answer: selectable with the mouse, but its selection never becomes the X primary selection.
// Taking the primary selection clears the user's own selection in their application, which the
// toolbox reads as the selection gone: it would hide the panel before the answer is copied.
class AnswerLabel final : public QLabel {
public:
    explicit AnswerLabel(QWidget* parent = nullptr) : QLabel(parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const Range before = selection();
        QLabel::mousePressEvent(event);
        // A press inside the selection keeps it (it may start dragging the text out); its release
        // then clears the selection itself and takes nothing.
        pressKeptSelection_ = before.length > 0 && selection() == before;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const Range kept = selection();
        if (event->button() != Qt::LeftButton || kept.length == 0 || pressKeptSelection_) {
            QLabel::mouseReleaseEvent(event);
            return;
        }
        // The release of a selecting drag hands the selection to the primary selection, and only
        // when there is one: it is lifted for the release and put back after.
        setSelection(kept.start, 0);
        QLabel::mouseReleaseEvent(event);
        setSelection(kept.start, kept.length);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // A double click selects a word and hands it to the primary selection at once: here it
        // is a plain press.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        mousePressEvent(&press);
        event->setAccepted(press.isAccepted());
    }

private:
    struct Range {
        int start = 0;
        int length = 0;
        bool operator==(const Range&) const = default;
    };
    Range selection() const {
        if (!hasSelectedText()) return {};
        return {selectionStart(), static_cast<int>(selectedText().size())};
    }

    bool pressKeptSelection_ = false;
};

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }


}  // namespace

// ---- ToolboxSpinner ----

ToolboxSpinner::ToolboxSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void ToolboxSpinner::setSpinning(bool spinning) {
    spinning_ = spinning;
    refreshTimer();
}

void ToolboxSpinner::refreshTimer() {
    if (spinning_ && isVisible()) {
        if (!timer_.isActive()) timer_.start();
    } else {
        timer_.stop();
    }
}

void ToolboxSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshTimer();
}

void ToolboxSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshTimer();
}

void ToolboxSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Twelve spokes, the newest darkest, as a system's indeterminate indicator draws them.
    const QPointF centre = QRectF(rect()).center();
    const double outer = std::min(width(), height()) / 2.0 - 1;
    const double inner = outer * 0.45;
    QColor color = palette().color(QPalette::WindowText);
    for (int spoke = 0; spoke < 12; ++spoke) {
        const double degrees = angle_ - spoke * 30.0;
        const double radians = degrees * M_PI / 180.0;
        color.setAlphaF(std::max(0.15, 1.0 - spoke / 12.0));
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(std::sin(radians), -std::cos(radians)) * inner,
                         centre + QPointF(std::sin(radians), -std::cos(radians)) * outer);
    }
}

// ---- ToolboxCloseButton ----

ToolboxCloseButton::ToolboxCloseButton(QWidget* parent) : QAbstractButton(parent) {
    makeKeyboardButton(*this);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setAccessibleName(QString::fromStdString(uitext::resolve("Close", "关闭", uitext::currentLanguage())));
    setCursor(Qt::PointingHandCursor);
}

void ToolboxCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 14-point filled circle inside 2 points of padding, the cross cut out of it.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const QPointF c = circle.center();
    const double arm = circle.width() * 0.2;
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
}

// ---- TextSelectionView ----

TextSelectionView::TextSelectionView(TextSelectionModel& model, SelectionPanelHost::Callbacks callbacks,
                                     double actionItemMinWidth, double actionItemSpacing, QWidget* parent)
    : QWidget(parent),
      model_(model),
      callbacks_(std::move(callbacks)),
      itemMinWidth_(actionItemMinWidth),
      itemSpacing_(actionItemSpacing) {
    setFocusPolicy(Qt::NoFocus);
    hoverCheck_.setInterval(250);
    QObject::connect(&hoverCheck_, &QTimer::timeout, this, [this] { checkPointer(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 16, 10, 10);
    column->setSpacing(8);

    gridHost_ = new QWidget(this);
    grid_ = new QGridLayout(gridHost_);
    grid_->setContentsMargins(0, 0, 0, 0);
    const int spacing = static_cast<int>(std::lround(itemSpacing_));
    grid_->setHorizontalSpacing(spacing);
    grid_->setVerticalSpacing(spacing);
    column->addWidget(gridHost_);

    noticeRow_ = new QWidget(this);
    auto* noticeLayout = new QHBoxLayout(noticeRow_);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->setSpacing(6);
    noticeMark_ = plainLabel(systemPixelFont(11), noticeRow_);
    noticeMark_->setText(symbolGlyph("doc.on.doc"));
    notice_ = plainLabel(systemPixelFont(11), noticeRow_);
    noticeLayout->addWidget(noticeMark_, 0, Qt::AlignVCenter);
    noticeLayout->addWidget(notice_, 1, Qt::AlignVCenter);
    column->addWidget(noticeRow_);

    progressRow_ = new QWidget(this);
    auto* progressLayout = new QHBoxLayout(progressRow_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(8);
    spinner_ = new ToolboxSpinner(progressRow_);
    progress_ = plainLabel(systemPixelFont(12), progressRow_);
    progressLayout->addWidget(spinner_, 0, Qt::AlignVCenter);
    progressLayout->addWidget(progress_, 1, Qt::AlignVCenter);
    column->addWidget(progressRow_);

    error_ = plainLabel(systemPixelFont(12), this);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(error_);

    answerArea_ = new QScrollArea(this);
    answerArea_->setFrameShape(QFrame::NoFrame);
    answerArea_->setWidgetResizable(true);
    answerArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    answerArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    answerArea_->setFocusPolicy(Qt::NoFocus);
    answer_ = new AnswerLabel();
    answer_->setTextFormat(Qt::PlainText);
    answer_->setFont(systemPixelFont(13));
    answer_->setWordWrap(true);
    answer_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    answer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selecting sets a click focus policy; the panel never takes the keyboard focus, so the
    // answer is copied through its context menu.
    answer_->setFocusPolicy(Qt::NoFocus);
    // A label offers a context menu only for links, so the answer brings its own: without the
    // keyboard focus its menu is the only way to copy what the mouse selected.
    answer_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(answer_, &QWidget::customContextMenuRequested, this, [this](QPoint at) { showAnswerMenu(at); });
    answerArea_->setWidget(answer_);
    // The answer lies on the card's material: neither the scroll area nor the label fills.
    answerArea_->viewport()->setAutoFillBackground(false);
    answer_->setAutoFillBackground(false);
    column->addWidget(answerArea_, 1);

    actionLabel_ = plainLabel(systemPixelFont(10, QFont::Medium), this);
    column->addWidget(actionLabel_);

    filler_ = new QWidget(this);
    filler_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(filler_, 1);

    close_ = new ToolboxCloseButton(this);
    QObject::connect(close_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.close) callbacks_.close();
    });

    for (QWidget* part : {static_cast<QWidget*>(noticeRow_), progressRow_, static_cast<QWidget*>(error_),
                          static_cast<QWidget*>(answerArea_), static_cast<QWidget*>(actionLabel_)}) {
        part->hide();
    }
    applyColors();

    const auto grid = [this](const auto&) {
        rebuildGrid();
        refreshStatus();
    };
    const auto status = [this](const auto&) { refreshStatus(); };
    subscriptions_.push_back(model_.availableActions.subscribe(grid));
    subscriptions_.push_back(model_.isEnglish.subscribe(grid));
    subscriptions_.push_back(model_.usesTraditionalChinese.subscribe(grid));
    subscriptions_.push_back(model_.isProcessing.subscribe([this](bool) {
        refreshProcessing();
        refreshStatus();
    }));
    subscriptions_.push_back(model_.responseText.subscribe(status));
    subscriptions_.push_back(model_.errorText.subscribe(status));
    subscriptions_.push_back(model_.lastActionLabel.subscribe(status));
    subscriptions_.push_back(model_.clipboardNotice.subscribe(status));
    subscriptions_.push_back(model_.panelOpacity.subscribe([this](double) { update(); }));
}

TextSelectionView::~TextSelectionView() = default;

void TextSelectionView::setOpaqueMaterial(bool opaque) {
    if (opaqueMaterial_ == opaque) return;
    opaqueMaterial_ = opaque;
    update();
}

bool TextSelectionView::isCompact() const { return isToolboxCompact(model_); }

QSize TextSelectionView::measuredSize() const { return isCompact() ? layout()->sizeHint() : size(); }

void TextSelectionView::rebuildGrid() {
    for (SelectionActionButton* button : buttons_) {
        grid_->removeWidget(button);
        button->hide();
        // A tap may be what changed the actions: the button goes once its click has returned.
        button->deleteLater();
    }
    buttons_.clear();
    const std::vector<TextSelectionAction>& actions = model_.availableActions.value();
    const int columns = actionColumnCount(actions.size());
    for (int c = 0; c < grid_->columnCount(); ++c) {
        grid_->setColumnMinimumWidth(c, 0);
        grid_->setColumnStretch(c, 0);
    }
    for (int c = 0; c < columns; ++c) {
        grid_->setColumnMinimumWidth(c, static_cast<int>(std::lround(itemMinWidth_)));
        grid_->setColumnStretch(c, 1);
    }
    const bool english = model_.isEnglish.value();
    const bool traditional = model_.usesTraditionalChinese.value();
    const bool disabled = model_.isProcessing.value();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto* button = new SelectionActionButton(
            actions[i], english, traditional, disabled,
            [this, action = actions[i]] {
                if (callbacks_.action) callbacks_.action(action);
            },
            gridHost_);
        setTextColor(button, primaryColor());
        grid_->addWidget(button, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        buttons_.push_back(button);
    }
    gridHost_->setMinimumWidth(static_cast<int>(std::ceil(actionGridWidth(actions.size(), itemMinWidth_, itemSpacing_))));
    gridHost_->setVisible(!actions.empty());
    layout()->invalidate();
}

void TextSelectionView::refreshProcessing() {
    const bool processing = model_.isProcessing.value();
    for (SelectionActionButton* button : buttons_) button->setDisabled(processing);
    spinner_->setSpinning(processing);
}

void TextSelectionView::refreshStatus() {
    const bool traditional = model_.usesTraditionalChinese.value();
    const auto localized = [traditional](std::string_view text) { return qt(toolboxLocalized(text, traditional)); };

    const std::optional<std::string>& notice = model_.clipboardNotice.value();
    const bool showsNotice = notice && !notice->empty();
    if (showsNotice) notice_->setText(localized(*notice));
    noticeRow_->setVisible(showsNotice);

    const bool processing = model_.isProcessing.value();
    const std::optional<std::string>& error = model_.errorText.value();
    const bool showsError = !processing && error && !error->empty();
    const bool showsAnswer = !processing && !showsError && !model_.responseText.value().empty();
    if (processing) progress_->setText(localized(toolboxWorkingText(model_.isEnglish.value())));
    progressRow_->setVisible(processing);
    if (showsError) error_->setText(localized(*error));
    error_->setVisible(showsError);
    // The answer is shown exactly as received: no script conversion, no markup.
    if (showsAnswer && answer_->text() != qt(model_.responseText.value())) {
        answer_->setText(qt(model_.responseText.value()));
        answerArea_->verticalScrollBar()->setValue(0);
    }
    answerArea_->setVisible(showsAnswer);

    const std::optional<std::string>& label = model_.lastActionLabel.value();
    if (label) actionLabel_->setText(localized(*label));
    actionLabel_->setVisible(label.has_value());

    // A compact card measures its content; a full one leaves the spare height below its content.
    filler_->setVisible(!isCompact() && !showsAnswer);
    layout()->invalidate();
}

void TextSelectionView::showAnswerMenu(QPoint at) {
    const bool english = model_.isEnglish.value();
    const bool traditional = model_.usesTraditionalChinese.value();
    auto* menu = new QMenu(answer_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(qt(toolboxLocalized(toolboxCopyText(english), traditional)));
    copy->setEnabled(answer_->hasSelectedText());
    QObject::connect(copy, &QAction::triggered, answer_, [label = answer_] {
        // The selection separates its lines with Unicode separators; the clipboard gets newlines.
        QString selected = label->selectedText();
        selected.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
        QGuiApplication::clipboard()->setText(selected);
    });
    QAction* selectAll = menu->addAction(qt(toolboxLocalized(toolboxSelectAllText(english), traditional)));
    QObject::connect(selectAll, &QAction::triggered, answer_,
                     [label = answer_] { label->setSelection(0, static_cast<int>(label->text().size())); });
    answerMenu_ = menu;
    menu->popup(answer_->mapToGlobal(at));
}

QColor TextSelectionView::primaryColor() const { return palette().color(QPalette::Active, QPalette::WindowText); }

QColor TextSelectionView::secondaryColor() const {
    QColor color = primaryColor();
    color.setAlphaF(0.62);
    return color;
}

QColor TextSelectionView::errorColor() const {
    return isDark(palette()) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x00, 0x15);
}

QColor TextSelectionView::materialColor() const {
    QColor color = palette().color(QPalette::Active, QPalette::Window);
    const double opacity = std::clamp(model_.panelOpacity.value(), 0.0, 1.0);
    color.setAlphaF(opaqueMaterial_ ? 1.0 : kMaterialAlpha * opacity);
    return color;
}

void TextSelectionView::applyColors() {
    for (QWidget* label : {noticeMark_, notice_, progress_, actionLabel_}) setTextColor(label, secondaryColor());
    setTextColor(spinner_, secondaryColor());
    setTextColor(close_, secondaryColor());
    setTextColor(error_, errorColor());
    setTextColor(answer_, primaryColor());
    for (SelectionActionButton* button : buttons_) setTextColor(button, primaryColor());
}

bool TextSelectionView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        scheduleReport();
        break;
    case QEvent::PaletteChange:
        applyColors();
        update();
        break;
    default:
        break;
    }
    return handled;
}

void TextSelectionView::scheduleReport() {
    // Reported from the event loop: the receiver resizes the card, which must not happen inside
    // the toolkit's own layout or show handling.
    if (reportPending_) return;
    reportPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            reportPending_ = false;
            reportSize();
        },
        Qt::QueuedConnection);
}

void TextSelectionView::reportSize() {
    const bool compact = isCompact();
    const QSize measured = measuredSize();
    // A side of zero or less is no measurement: the panel would vanish.
    if (measured.width() <= 0 || measured.height() <= 0) return;
    // The controller sizes a compact panel by the measurement and a full one by its fixed size,
    // so a change of state is reported even when the measured size stays.
    if (lastReported_ == measured && lastReportedCompact_ == compact) return;
    lastReported_ = measured;
    lastReportedCompact_ = compact;
    if (callbacks_.sizeChanged) callbacks_.sizeChanged(QSizeF(measured));
}

void TextSelectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    close_->move(width() - close_->width(), 0);
    close_->raise();
    scheduleReport();
}

void TextSelectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(card, materialColor());
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter.drawPath(card);
}

void TextSelectionView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    assignIfChanged(model_.isPointerInside, true);
    if (!hoverCheck_.isActive()) hoverCheck_.start();
}

void TextSelectionView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    checkPointer();
}

void TextSelectionView::checkPointer() {
    // The pointer's own position decides: after a drag that moved the window the toolkit reports
    // a leave while the pointer still rests on the card, and then misses the real one. While the
    // pointer counts as inside, a slow check catches the leave the toolkit did not report.
    if (isVisible() && rect().contains(mapFromGlobal(QCursor::pos()))) return;
    // The answer's menu belongs to the card, even where it reaches past the card's edge.
    if (answerMenu_ && answerMenu_->isVisible()) return;
    hoverCheck_.stop();
    assignIfChanged(model_.isPointerInside, false);
}

}  // namespace corvanta
