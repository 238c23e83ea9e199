#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Dates.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Notch/NotchRecentItems.h"
#include "Notch/NotchThumbnails.h"
#include "Storage/HistoryEntry.h"

class QLabel;
class QVBoxLayout;

namespace corvanta {

class HistoryManager;
class NotchSideScrollArea;
class Pasteboard;

// One recent interaction: its picture (or a placeholder), the start of its instruction, how long
// ago it was and a copy button, on a rounded card. Texts are drawn as they are, never as markup.
class NotchHistoryRow final : public QWidget {
public:
    static constexpr int kThumbnailSide = 36;

    NotchHistoryRow(const HistoryEntry& entry, std::function<void()> onCopy, QWidget* parent = nullptr);

    const std::string& entryId() const { return id_; }
    const QString& instructionText() const { return instruction_; }
    const QString& timeText() const { return time_; }
    void setTimeText(const QString& text);
    // The picture, already square, rounded and at twice the drawn size (drawn as it is); a null
    // image shows the placeholder.
    void setThumbnail(const QImage& image);
    // The key of the thumbnail the row waits for or shows; empty when it has no picture file.
    const std::string& thumbnailKey() const { return thumbnailKey_; }
    void setThumbnailKey(std::string key) { thumbnailKey_ = std::move(key); }
    bool hasThumbnail() const { return !thumbnail_.isNull(); }
    const QImage& thumbnail() const { return thumbnail_; }
    QAbstractButton* copyButton() const { return copy_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string id_;
    QString instruction_;
    QString time_;
    QImage thumbnail_;
    std::string thumbnailKey_;
    QAbstractButton* copy_ = nullptr;
};

// The island's history tab: the newest interactions it is handed (the shell passes the store's
// first eight), five rows at most. The relative times follow one timer, set to the next moment a
// text changes and running only while the tab is visible. Pictures are decoded, cut and rounded
// off the main loop; each row asks for its picture once, when it is made, and a finished decode
// reaches only the rows that wait for it.
class NotchHistoryTab final : public QWidget {
public:
    using Clock = std::function<TimePoint()>;

    NotchHistoryTab(std::shared_ptr<HistoryManager> history, std::shared_ptr<Pasteboard> pasteboard, MainLoop& loop,
                    bool isEnglish, Clock now = {}, QWidget* parent = nullptr);
    ~NotchHistoryTab() override;

    void setEntries(std::vector<HistoryEntry> entries);

    // ---- Parts, for the tests ----
    const std::vector<NotchHistoryRow*>& rows() const { return rows_; }
    QLabel* emptyLabel() const { return empty_; }
    bool isTimerRunning() const { return timer_.has_value(); }
    const PictureLoader& thumbnails() const { return thumbnails_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildRows();
    void thumbnailReady(const std::string& key, const QImage& picture);
    void refreshTimes();
    void stopTimer();

    std::shared_ptr<HistoryManager> history_;
    std::shared_ptr<Pasteboard> pasteboard_;
    MainLoop& loop_;
    Clock now_;
    std::vector<HistoryEntry> entries_;
    QVBoxLayout* list_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<NotchHistoryRow*> rows_;
    std::optional<MainLoop::TimerId> timer_;
    PictureLoader thumbnails_;
    Subscription subscription_;
};

// The gallery's strip of slots: 100 points of space at each end and a 160-point slot per entry,
// each drawing its card turned and scaled by where the slot stands in the window, so the cards
// follow scrolling. Pictures and their shadows are made once per picture; a paint only places them.
class NotchGalleryStrip final : public QWidget {
public:
    explicit NotchGalleryStrip(QWidget* parent = nullptr);

    // One picture per slot, square at twice the card size; a null image leaves its slot empty.
    void setPictures(const std::vector<QImage>& pictures);
    std::size_t slotCount() const { return cards_.size(); }
    bool hasCard(std::size_t slot) const { return !cards_.at(slot).isNull(); }
    // The memory the prepared cards hold.
    std::size_t cardBytes() const;
    // The slot's left edge in the window's coordinates and the turn its card gets there.
    double slotLeftInWindow(std::size_t slot) const;
    GalleryCardTurn cardTurn(std::size_t slot) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    std::vector<QImage> cards_;  // picture and shadow, at twice the size, padded for the shadow
    std::vector<qint64> pictureKeys_;  // the picture each card was made from
};

// The island's gallery tab: the output pictures of the entries it is handed (the shell passes the
// store's first twelve) on a sideways strip; the vertical wheel scrolls it sideways too. An entry
// without a picture keeps its empty slot; "No images yet" shows only without entries.
class NotchGalleryTab final : public QWidget {
public:
    NotchGalleryTab(std::shared_ptr<HistoryManager> history, MainLoop& loop, bool isEnglish, QWidget* parent = nullptr);
    ~NotchGalleryTab() override;

    void setEntries(std::vector<HistoryEntry> entries);

    // ---- Parts, for the tests and the benchmark ----
    QLabel* emptyLabel() const { return empty_; }
    NotchGalleryStrip* strip() const { return strip_; }
    NotchSideScrollArea* scrollArea() const { return scroll_; }
    const PictureLoader& thumbnails() const { return thumbnails_; }

private:
    void pictureReady(const std::string& key, const QImage& picture);

    std::shared_ptr<HistoryManager> history_;
    std::vector<HistoryEntry> entries_;
    std::vector<std::string> keys_;  // per slot, the picture it waits for or shows (empty: none)
    std::vector<QImage> pictures_;  // per slot
    QLabel* empty_ = nullptr;
    NotchSideScrollArea* scroll_ = nullptr;
    NotchGalleryStrip* strip_ = nullptr;
    PictureLoader thumbnails_;
    Subscription subscription_;
};

}  // namespace corvanta
