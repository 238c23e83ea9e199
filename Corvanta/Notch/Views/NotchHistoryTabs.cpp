#include "Notch/Views/NotchHistoryTabs.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Kit/Backdrop.h"
#include "Kit/Views/KitPainting.h"
#include "Localization/UIText.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchShellParts.h"
#include "Notch/Views/NotchTabParts.h"
#include "Platform/Pasteboard.h"
#include "Storage/HistoryManager.h"

namespace corvanta {

namespace {

constexpr int kRowPadding = 8;
constexpr int kRowSpacing = 10;
constexpr int kCopySide = 20;
constexpr int kShellInset = 24;   // the shell's inset around the history and gallery tabs
constexpr int kTabPadding = 12;   // the history tab's own padding
constexpr double kCardRadius = 12;
constexpr double kCardShadowBlur = 8;
constexpr double kCardShadowDrop = 4;
constexpr double kCardShadowOpacity = 0.3;
constexpr int kCardPad = 16;  // room for the shadow around a card, in points
constexpr int kPictureScale = 2;  // pictures are kept at twice their drawn size
constexpr double kThumbnailRadius = 6;

// A gallery card without its outline: the picture clipped to its rounded square above its soft
// shadow, padded by kCardPad on every side, at twice the size.
QImage galleryCard(const QImage& square) {
    const int side = static_cast<int>(kGalleryCardSide);
    const int padded = (side + 2 * kCardPad) * kPictureScale;
    QImage shape(padded, padded, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kPictureScale, kPictureScale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * kCardShadowOpacity))));
        painter.drawRoundedRect(QRectF(kCardPad, kCardPad + kCardShadowDrop, side, side), kCardRadius, kCardRadius);
    }
    QImage card = gaussianBlurred(shape, kCardShadowBlur / 2 * kPictureScale);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(kPictureScale, kPictureScale);
    QPainterPath clip;
    const QRectF area(kCardPad, kCardPad, side, side);
    clip.addRoundedRect(area, kCardRadius, kCardRadius);
    painter.setClipPath(clip);
    painter.drawImage(area, square);
    return card;
}

}  // namespace

// ---- A history row ----------------------------------------------------------------------------------

NotchHistoryRow::NotchHistoryRow(const HistoryEntry& entry, std::function<void()> onCopy, QWidget* parent)
    : QWidget(parent), id_(entry.id), instruction_(QString::fromStdString(instructionPreview(entry.inputText))) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    copy_ = new NotchSymbolButton("doc.on.doc", 10, QSizeF(kCopySide, kCopySide),
                                  [] { return NotchTheme::currentPalette().textSecondary; }, this);
    copy_->setToolTip(notchText("Copy", "复制"));
    connect(copy_, &QAbstractButton::clicked, this, [onCopy = std::move(onCopy)] {
        if (onCopy) onCopy();
    });
}

QSize NotchHistoryRow::sizeHint() const {
    const double texts = QFontMetricsF(notchFont(10, QFont::Medium)).height() + 2 +
                         QFontMetricsF(notchFont(9, QFont::Normal)).height();
    const int content = static_cast<int>(std::ceil(std::max<double>(kThumbnailSide, texts)));
    return {240, content + 2 * kRowPadding};
}

void NotchHistoryRow::setTimeText(const QString& text) {
    if (text == time_) return;
    time_ = text;
    update();
}

void NotchHistoryRow::setThumbnail(const QImage& image) {
    if (image.isNull() && thumbnail_.isNull()) return;
    thumbnail_ = image;
    update();
}

void NotchHistoryRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    copy_->move(width() - kRowPadding - kCopySide, (height() - kCopySide) / 2);
}

void NotchHistoryRow::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withPanelOpacity(palette.panel));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);

    const QRectF picture(kRowPadding, (height() - kThumbnailSide) / 2.0, kThumbnailSide, kThumbnailSide);
    if (!thumbnail_.isNull()) {
        painter.drawImage(picture, thumbnail_);
    } else {
        painter.setBrush(withPanelOpacity(palette.panel));
        painter.drawRoundedRect(picture, 6, 6);
        paintSymbol(painter, picture, "text.bubble", 14, QFont::Normal, palette.textSecondary);
    }

    // The texts take the space between the picture and the copy button, one line each.
    const double left = picture.right() + kRowSpacing;
    const double right = width() - kRowPadding - kCopySide - kRowSpacing;
    const QFont instructionFont = notchFont(10, QFont::Medium);
    const QFont timeFont = notchFont(9, QFont::Normal);
    const QFontMetricsF instructionMetrics(instructionFont);
    const QFontMetricsF timeMetrics(timeFont);
    const double textHeight = instructionMetrics.height() + 2 + timeMetrics.height();
    const double top = (height() - textHeight) / 2;
    const double textWidth = std::max(0.0, right - left);
    painter.setFont(instructionFont);
    painter.setPen(palette.textPrimary);
    painter.drawText(QRectF(left, top, textWidth, instructionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     instructionMetrics.elidedText(instruction_, Qt::ElideRight, textWidth));
    painter.setFont(timeFont);
    painter.setPen(palette.textSecondary);
    painter.drawText(QRectF(left, top + instructionMetrics.height() + 2, textWidth, timeMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, timeMetrics.elidedText(time_, Qt::ElideRight, textWidth));
}

// ---- The history tab ------------------------------------------------------------------------------

NotchHistoryTab::NotchHistoryTab(std::shared_ptr<HistoryManager> history, std::shared_ptr<Pasteboard> pasteboard,
                                 MainLoop& loop, bool isEnglish, Clock now, QWidget* parent)
    : QWidget(parent), history_(std::move(history)), pasteboard_(std::move(pasteboard)), loop_(loop),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })), thumbnails_(loop) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QWidget* content = addTabScrollContent(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kShellInset + kTabPadding, kShellInset + kTabPadding, kShellInset + kTabPadding,
                               kShellInset + kTabPadding);
    column->setSpacing(8);
    column->addWidget(notchLabel(notchText("Recent", "最近"), 11,
                                 QFont::DemiBold, palette.textPrimary, content));
    empty_ = notchLabel(isEnglish ? QStringLiteral("No recent items.") : QStringLiteral("暂无记录。"), 10, QFont::Normal,
                        palette.textSecondary, content);
    empty_->setAlignment(Qt::AlignCenter);
    // Padded 20 above and below: centred in a box that much taller than its line.
    empty_->setMinimumHeight(static_cast<int>(std::ceil(QFontMetricsF(empty_->font()).height())) + 40);
    column->addWidget(empty_);
    list_ = new QVBoxLayout;
    list_->setSpacing(8);
    column->addLayout(list_);
    column->addStretch(1);

    thumbnails_.setReadyHandler([this](const std::string& key, const QImage& picture) { thumbnailReady(key, picture); });
    if (history_) {
        subscription_ = history_->subscribe([this](const std::vector<HistoryEntry>& entries) {
            setEntries(firstEntries(entries, kNotchHistoryEntryLimit));
        });
    } else {
        rebuildRows();
    }
}

NotchHistoryTab::~NotchHistoryTab() {
    subscription_.reset();
    stopTimer();
}

void NotchHistoryTab::setEntries(std::vector<HistoryEntry> entries) {
    entries_ = std::move(entries);
    rebuildRows();
}

void NotchHistoryTab::rebuildRows() {
    for (NotchHistoryRow* row : rows_) {
        list_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const HistoryEntry& entry : firstEntries(entries_, kNotchHistoryRowLimit)) {
        auto* row = new NotchHistoryRow(entry, [this, text = copiedHistoryText(entry)] {
            if (!pasteboard_) return;
            pasteboard_->clearContents();
            pasteboard_->writeString(text);
        }, list_->parentWidget());
        list_->addWidget(row);
        rows_.push_back(row);
        // The picture square, rounded and at twice the drawn size: made on a worker, drawn as it is.
        const std::optional<std::filesystem::path> file = history_ ? history_->imageURL(entry.outputImagePath) : std::nullopt;
        std::optional<NotchThumbnailJob> job =
            file ? notchThumbnailJob(*file, NotchHistoryRow::kThumbnailSide * kPictureScale, kThumbnailRadius * kPictureScale)
                 : std::nullopt;
        if (!job) continue;
        row->setThumbnailKey(job->key);
        if (std::optional<QImage> cached = thumbnails_.cached(job->key)) {
            row->setThumbnail(*cached);
        } else {
            thumbnails_.start(job->key, [make = std::move(job->make)] {
                QImage picture = make();
                picture.setDevicePixelRatio(kPictureScale);
                return picture;
            });
        }
    }
    empty_->setVisible(entries_.empty());
    refreshTimes();
}

void NotchHistoryTab::thumbnailReady(const std::string& key, const QImage& picture) {
    for (NotchHistoryRow* row : rows_) {
        if (row->thumbnailKey() == key) row->setThumbnail(picture);
    }
}

void NotchHistoryTab::refreshTimes() {
    stopTimer();
    const TimePoint now = now_();
    const AppLanguage language = uitext::currentLanguage();
    std::optional<std::chrono::seconds> next;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TimePoint stamp = entries_[i].timestamp;
        rows_[i]->setTimeText(QString::fromStdString(historyTimeText(stamp, now, language)));
        const auto until = untilRelativeTextChanges(std::chrono::duration_cast<std::chrono::seconds>(now - stamp));
        next = next ? std::min(*next, until) : until;
    }
    if (next && isVisible()) timer_ = loop_.postAfter(*next, [this] {
        timer_.reset();
        refreshTimes();
    });
}

void NotchHistoryTab::stopTimer() {
    if (timer_) loop_.cancel(*timer_);
    timer_.reset();
}

void NotchHistoryTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshTimes();
}

void NotchHistoryTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopTimer();
}

// ---- The gallery strip ----------------------------------------------------------------------------

NotchGalleryStrip::NotchGalleryStrip(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // cards do not react to taps
}

void NotchGalleryStrip::setPictures(const std::vector<QImage>& pictures) {
    // A card is made once per picture (its shadow is a blur): unchanged pictures keep theirs.
    std::map<qint64, QImage> made;
    for (std::size_t slot = 0; slot < cards_.size(); ++slot) {
        if (!cards_[slot].isNull()) made.emplace(pictureKeys_[slot], cards_[slot]);
    }
    cards_.clear();
    pictureKeys_.clear();
    for (const QImage& picture : pictures) {
        pictureKeys_.push_back(picture.isNull() ? 0 : picture.cacheKey());
        if (picture.isNull()) {
            cards_.emplace_back();
            continue;
        }
        auto found = made.find(picture.cacheKey());
        if (found == made.end()) found = made.emplace(picture.cacheKey(), galleryCard(picture)).first;
        cards_.push_back(found->second);
    }
    resize(sizeHint());
    updateGeometry();
    update();
}

std::size_t NotchGalleryStrip::cardBytes() const {
    std::size_t bytes = 0;
    for (const QImage& card : cards_) bytes += static_cast<std::size_t>(card.sizeInBytes());
    return bytes;
}

QSize NotchGalleryStrip::sizeHint() const {
    return {static_cast<int>(2 * kGalleryStripInset + kGallerySlotSide * static_cast<double>(cards_.size())),
            static_cast<int>(kGallerySlotSide)};
}

double NotchGalleryStrip::slotLeftInWindow(std::size_t slot) const {
    const double local = kGalleryStripInset + kGallerySlotSide * static_cast<double>(slot);
    return mapTo(window(), QPointF(local, 0)).x();
}

GalleryCardTurn NotchGalleryStrip::cardTurn(std::size_t slot) const { return galleryCardTurn(slotLeftInWindow(slot)); }

void NotchGalleryStrip::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Every card's turn depends on where it stands: a scroll repaints the whole strip rather than
    // moving what was drawn.
    update();
}

void NotchGalleryStrip::paintEvent(QPaintEvent* event) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF visible(event->rect());
    const double cardInset = (kGallerySlotSide - kGalleryCardSide) / 2;
    const double windowOffset = mapTo(window(), QPointF(0, 0)).x();
    for (std::size_t slot = 0; slot < cards_.size(); ++slot) {
        if (cards_[slot].isNull()) continue;
        const double left = kGalleryStripInset + kGallerySlotSide * static_cast<double>(slot);
        const QRectF slotRect(left, 0, kGallerySlotSide, kGallerySlotSide);
        // A card never grows beyond its slot by more than its shadow: slots well outside the
        // exposed area are skipped.
        if (!slotRect.adjusted(-kGallerySlotSide, 0, kGallerySlotSide, 0).intersects(visible)) continue;
        const QRectF card = slotRect.adjusted(cardInset, cardInset, -cardInset, -cardInset);
        painter.setTransform(galleryCardTransform(card, galleryCardTurn(windowOffset + left)));
        painter.drawImage(card.adjusted(-kCardPad, -kCardPad, kCardPad, kCardPad), cards_[slot]);
        painter.setPen(QPen(withPanelOpacity(palette.border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    }
}

// ---- The gallery tab ------------------------------------------------------------------------------

NotchGalleryTab::NotchGalleryTab(std::shared_ptr<HistoryManager> history, MainLoop& loop, bool isEnglish,
                                 QWidget* parent)
    : QWidget(parent), history_(std::move(history)), thumbnails_(loop) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QWidget* content = addTabScrollContent(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kShellInset, kShellInset, kShellInset, kShellInset);
    column->setSpacing(0);
    empty_ = notchLabel(isEnglish ? QStringLiteral("No images yet") : QStringLiteral("暂无图片"),
                        QFont().pointSizeF(), QFont::Normal, palette.textSecondary, content);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(empty_);
    scroll_ = new NotchSideScrollArea(content);
    strip_ = new NotchGalleryStrip(scroll_);
    scroll_->setWidget(strip_);
    scroll_->setFixedHeight(static_cast<int>(kGallerySlotSide));
    column->addWidget(scroll_);
    column->addStretch(1);

    thumbnails_.setReadyHandler([this](const std::string& key, const QImage& picture) { pictureReady(key, picture); });
    if (history_) {
        subscription_ = history_->subscribe([this](const std::vector<HistoryEntry>& entries) {
            setEntries(firstEntries(entries, kNotchGalleryEntryLimit));
        });
    } else {
        setEntries({});
    }
}

NotchGalleryTab::~NotchGalleryTab() { subscription_.reset(); }

void NotchGalleryTab::setEntries(std::vector<HistoryEntry> entries) {
    entries_ = std::move(entries);
    empty_->setVisible(entries_.empty());
    scroll_->setVisible(!entries_.empty());
    keys_.assign(entries_.size(), std::string());
    pictures_.assign(entries_.size(), QImage());
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
        const std::optional<std::filesystem::path> file =
            history_ ? history_->imageURL(entries_[slot].outputImagePath) : std::nullopt;
        std::optional<NotchThumbnailJob> job =
            file ? notchThumbnailJob(*file, static_cast<int>(kGalleryCardSide) * kPictureScale) : std::nullopt;
        if (!job) continue;
        keys_[slot] = job->key;
        if (std::optional<QImage> cached = thumbnails_.cached(job->key)) {
            pictures_[slot] = std::move(*cached);
        } else {
            thumbnails_.start(job->key, std::move(job->make));
        }
    }
    strip_->setPictures(pictures_);
}

void NotchGalleryTab::pictureReady(const std::string& key, const QImage& picture) {
    bool changed = false;
    for (std::size_t slot = 0; slot < keys_.size(); ++slot) {
        if (keys_[slot] != key) continue;
        pictures_[slot] = picture;
        changed = true;
    }
    if (changed) strip_->setPictures(pictures_);
}

}  // namespace corvanta
