#include "Immersive/Views/ImmersiveParts.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/GuiKit.h"
#include "Foundation/ImageKit.h"
#include "Foundation/QtText.h"
#include "Kit/Views/KitAccessibility.h"

namespace corvanta {

namespace {


QLabel* plainLabel(const QString& text, int pointSize, QWidget* parent, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pointSize + 2);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QPushButton* symbolButton(const char* symbol, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(symbolGlyph(symbol) + QStringLiteral(" ") + text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    makeKeyboardButton(*button);
    return button;
}

}  // namespace

LazyImageView::LazyImageView(QSize frame, double cornerRadius, Request request, QWidget* parent)
    : QWidget(parent), radius_(cornerRadius), request_(std::move(request)) {
    setFixedSize(frame);
}

void LazyImageView::setPicture(LoadedPicture picture) {
    picture_ = std::move(picture);
    update();
}

QImage LazyImageView::framedPicture(std::string_view imageData, QSize frame, double cornerRadius, qreal pixelRatio) {
    // Decoded as a thumbnail of twice the frame, then drawn once as every paint shows it.
    const int side = 2 * std::max(frame.width(), frame.height());
    Expected<QImage> image = decodeThumbnail(imageData, ImageBound::maxSide(side));
    if (!image || image->isNull()) return {};
    QImage framed(frame * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    framed.setDevicePixelRatio(pixelRatio);
    framed.fill(Qt::transparent);
    QPainter painter(&framed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame)), cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    // Aspect fit, centred.
    const QSize fitted = image->size().scaled(frame, Qt::KeepAspectRatio);
    const QRect target(QPoint((frame.width() - fitted.width()) / 2, (frame.height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, *image);
    painter.end();
    return framed;
}

void LazyImageView::paintEvent(QPaintEvent*) {
    if (!requested_) {
        requested_ = true;
        if (request_) request_(*this, devicePixelRatioF());
    }
    if (picture_.failed) return;
    QPainter painter(this);
    if (picture_.image.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 20));
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
        return;
    }
    painter.drawImage(QRectF(rect()), picture_.image);
}

CoworkGuideView::CoworkGuideView(MainLoop& loop, QWidget* parent)
    : QFrame(parent), model_(loop), texts_(immersive::guideTexts(true, AppLanguage::en)) {
    setObjectName(QStringLiteral("coworkGuide"));
    setStyleSheet(QStringLiteral("#coworkGuide { background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,31);"
                                 " border-radius: 12px; } QLabel { color: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    title_ = plainLabel(QString(), 12, this, true);
    layout->addWidget(title_);
    // The steps stand closer together than the guide's other parts: a wrapped step's taller pill
    // then still fits the panel's default height.
    auto* stepColumn = new QVBoxLayout();
    stepColumn->setSpacing(6);
    layout->addLayout(stepColumn);
    for (int i = 0; i < 4; ++i) {
        auto* step = plainLabel(QString(), 10, this);
        step->setWordWrap(true);
        steps_.push_back(step);
        stepColumn->addWidget(step);
    }
    liveDemo_ = plainLabel(QString(), 10, this, true);
    layout->addWidget(liveDemo_);
    auto* file = plainLabel(symbolGlyph("doc.text") + QStringLiteral(" output.md  \u2022\u2022\u2022"), 11, this, true);
    layout->addWidget(file);
    demo_ = plainLabel(QString(), 11, this);
    demo_->setWordWrap(true);
    demo_->setMaximumHeight(2 * demo_->fontMetrics().lineSpacing() + 2);
    layout->addWidget(demo_);
    hint_ = plainLabel(QString(), 9, this);
    hint_->setWordWrap(true);
    layout->addWidget(hint_);
    layout->addStretch(1);
    subscriptions_.push_back(model_.activeStep.subscribe([this](int) { refresh(); }));
    subscriptions_.push_back(model_.demoIndex.subscribe([this](int) { refresh(); }));
    setLanguage(true, AppLanguage::en);
}

CoworkGuideView::~CoworkGuideView() { subscriptions_.clear(); }

void CoworkGuideView::setLanguage(bool isEnglish, AppLanguage language) {
    texts_ = immersive::guideTexts(isEnglish, language);
    title_->setText(symbolGlyph("play.rectangle.on.rectangle") + QStringLiteral(" ") + qt(texts_.title));
    liveDemo_->setText(qt(texts_.liveDemo));
    hint_->setText(qt(texts_.hint));
    refresh();
}

void CoworkGuideView::refresh() {
    // The active step is white on a blue pill. The others are dimmed: light grey on a dark pill,
    // which keeps them readable whether a light or a dark desktop shows through the panel. The
    // padding lives in the style sheet (which replaces a label's own margins), so a step whose
    // text wraps grows its pill around every line.
    const QString activeStyle =
        QStringLiteral("background: rgba(10,132,255,90); border-radius: 6px; padding: 3px 6px; color: white;");
    const QString dimmedStyle =
        QStringLiteral("background: rgba(0,0,0,110); border-radius: 6px; padding: 3px 6px; color: #BEBEC8;");
    for (std::size_t i = 0; i < steps_.size() && i < texts_.steps.size(); ++i) {
        const bool active = static_cast<int>(i) == model_.activeStep.value();
        steps_[i]->setText((active ? QStringLiteral("\u25CF ") : QStringLiteral("\u25CB ")) + qt(texts_.steps[i]));
        steps_[i]->setStyleSheet(active ? activeStyle : dimmedStyle);
    }
    const auto index = static_cast<std::size_t>(model_.demoIndex.value());
    demo_->setText(index < texts_.demoLines.size() ? qt(texts_.demoLines[index]) : QString());
}

void CoworkGuideView::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    model_.start();
}

void CoworkGuideView::hideEvent(QHideEvent* event) {
    model_.stop();
    QFrame::hideEvent(event);
}

ImmersiveBubbleView::ImmersiveBubbleView(ImmersiveChatMessage message, bool isEnglish,
                                         std::shared_ptr<immersive::BubbleWorkspaceActions> workspace, Actions actions,
                                         QWidget* parent)
    : QFrame(parent), message_(std::move(message)), english_(isEnglish), workspace_(std::move(workspace)),
      actions_(std::move(actions)) {
    const bool user = message_.role == ImmersiveChatRole::user;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    body_ = new QFrame(this);
    body_->setObjectName(QStringLiteral("bubbleBody"));
    body_->setStyleSheet(QStringLiteral("#bubbleBody { background: rgba(255,255,255,%1); border-radius: 12px; } QLabel { color: white; }")
                             .arg(user ? 51 : 31));
    body_->setMaximumWidth(360);
    if (user) row->addStretch(1);
    row->addWidget(body_);
    if (!user) row->addStretch(1);

    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    if (!message_.displayText.empty()) {
        text_ = plainLabel(qt(message_.displayText), 12, body_);
        text_->setWordWrap(true);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text_);
    }
    if (message_.imageData && imagePixelSize(*message_.imageData)) {
        image_ = new LazyImageView(QSize(220, 140), 10,
                                   [this](LazyImageView& view, qreal ratio) {
                                       if (actions_.requestPicture) actions_.requestPicture(message_, view, ratio);
                                   },
                                   body_);
        column->addWidget(image_);
    }
    if (message_.fileName && !message_.fileName->empty()) {
        auto* file = plainLabel(symbolGlyph("doc.text") + QStringLiteral(" ") + qt(*message_.fileName), 11, body_);
        file->setStyleSheet(QStringLiteral("color: #B8B8C0;"));
        column->addWidget(file);
    }
    report_ = symbolButton("safari", qt(immersive::BubbleTexts::openReport(english_)), body_);
    report_->setStyleSheet(QStringLiteral("color: #0A84FF; text-align: left;"));
    QObject::connect(report_, &QPushButton::clicked, this, [this] {
        if (const auto path = immersive::existingReportPath(message_); path && actions_.openReport) actions_.openReport(*path);
    });
    column->addWidget(report_);
    if (immersive::hasWorkspace(message_) && workspace_) {
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        backup_ = symbolButton("arrow.clockwise.circle", qt(immersive::BubbleTexts::backup(english_)), body_);
        redo_ = symbolButton("arrow.uturn.left.circle", qt(immersive::BubbleTexts::redo(english_)), body_);
        buttons->addWidget(backup_);
        buttons->addWidget(redo_);
        buttons->addStretch(1);
        column->addLayout(buttons);
        QObject::connect(backup_, &QPushButton::clicked, this, [this] { workspace_->backup(message_, english_); });
        QObject::connect(redo_, &QPushButton::clicked, this, [this] { workspace_->restore(message_, english_); });
    }
    status_ = plainLabel(QString(), 10, body_);
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #B8B8C0;"));
    column->addWidget(status_);
    if (backup_ != nullptr) {
        subscriptions_.push_back(workspace_->state.subscribe([this](const immersive::BubbleWorkspaceState&) { refresh(); }));
    }
    refresh();
}

ImmersiveBubbleView::~ImmersiveBubbleView() { subscriptions_.clear(); }

void ImmersiveBubbleView::refresh() {
    report_->setVisible(immersive::existingReportPath(message_).has_value());
    if (backup_ != nullptr) {
        const bool processing = actions_.vodiroTurnProcessing && actions_.vodiroTurnProcessing();
        const auto& state = workspace_->state.value();
        backup_->setEnabled(workspace_->canBackup(processing));
        redo_->setEnabled(workspace_->canRedo(processing));
        redo_->setStyleSheet(state.completionBackupPath ? QStringLiteral("color: #0A84FF;") : QStringLiteral("color: #8E8E93;"));
        backup_->setStyleSheet(QStringLiteral("color: #0A84FF;"));
        const bool hasStatus = state.status && !state.status->empty();
        status_->setText(hasStatus ? qt(*state.status) : QString());
        status_->setVisible(hasStatus);
    } else {
        status_->setVisible(false);
    }
}

std::vector<std::string> ImmersiveBubbleView::menuTitles() const {
    std::vector<std::string> titles;
    if (!message_.displayText.empty()) titles.push_back(immersive::BubbleTexts::copyText(english_));
    if (message_.imageData) titles.push_back(immersive::BubbleTexts::copyImage(english_));
    if (immersive::existingReportPath(message_)) titles.push_back(immersive::BubbleTexts::openReport(english_));
    return titles;
}

void ImmersiveBubbleView::contextMenuEvent(QContextMenuEvent* event) {
    if (!body_->geometry().contains(event->pos())) return;
    QMenu menu(this);
    for (const std::string& title : menuTitles()) {
        QAction* action = menu.addAction(qt(title));
        QObject::connect(action, &QAction::triggered, this, [this, title] {
            if (title == immersive::BubbleTexts::copyText(english_) && actions_.copyText) actions_.copyText(message_.displayText);
            else if (title == immersive::BubbleTexts::copyImage(english_) && actions_.copyImage) actions_.copyImage(*message_.imageData);
            else if (const auto path = immersive::existingReportPath(message_); path && actions_.openReport) actions_.openReport(*path);
        });
    }
    menu.exec(event->globalPos());
}

}  // namespace corvanta
