#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kit/Views/BackgroundDrag.h"
#include "Foundation/PictureLoader.h"
#include "Foundation/Published.h"
#include "Foundation/QtMainLoop.h"
#include "Immersive/BubbleWorkspaceActions.h"
#include "Immersive/ImmersiveModeController.h"
#include "Immersive/ImmersiveViewRules.h"

class QFileDialog;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace corvanta {

class PasteAwareLineEdit;

// What the mini chat's views reach of the application.
struct ImmersiveViewContext {
    std::shared_ptr<ImmersiveModeController> controller;
    MainLoop* loop = nullptr;
    immersive::WorkspaceBackupAccess backups;
    std::function<void(const std::filesystem::path&)> openPath;  // the report, with its default application
    std::function<void(const std::string&)> copyText;
    std::function<void(const std::string& imageData)> copyImage;
    // Marks the window to show on every workspace before it is first mapped (may be empty).
    std::function<void(QWidget&)> makeSticky;
};

class ImmersiveBubbleView;
class CoworkGuideView;
class LazyImageView;

// The floating mini chat: a frameless top-level tool window that shows without taking the focus
// (a click into its field focuses it), drawn as one translucent card with the header switches,
// the message list, the pending attachment, the input bar, the error line and, in Vodiro mode,
// the guide beside the chat. The busy border runs only while visible and processing.
class ImmersiveModeView final : public QWidget, public ImmersivePanelWindow {
    Q_OBJECT
public:
    explicit ImmersiveModeView(ImmersiveViewContext context);
    ~ImmersiveModeView() override;

    // ImmersivePanelWindow
    void orderFront() override;
    void orderOut() override;
    QSize size() const override { return QWidget::size(); }
    void moveTo(QPoint topLeft) override { move(topLeft); }

    // Parts the tests reach.
    PasteAwareLineEdit* inputField() const { return input_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* vodiroChip() const { return vodiroChip_; }
    QPushButton* webChip() const { return webChip_; }
    QToolButton* attachButton() const { return attach_; }
    QToolButton* screenshotButton() const { return screenshot_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* removeAttachmentButton() const { return remove_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* emptyLabel() const { return empty_; }
    QWidget* attachmentRow() const { return attachmentRow_; }
    QLabel* attachmentLabel() const { return attachmentLabel_; }
    CoworkGuideView* guide() const { return guide_; }
    QScrollArea* list() const { return scroll_; }
    QFileDialog* fileDialog() const { return fileDialog_; }
    // The bubbles that exist, in message order: those of the rows in and near the visible part of
    // the list (a long conversation has no bubbles for the rest).
    const std::vector<ImmersiveBubbleView*>& bubbles() const { return bubbles_; }
    // The number of rows, one per message.
    std::size_t rowCount() const { return rows_.size(); }
    bool borderRunning() const;
    double cardOpacity() const;
    // The file dialog the attach button opens (not modal: open()).
    void openFileDialog();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildInputBar(QVBoxLayout* column);
    void refresh();
    void refreshMessages();
    // Gives the rows in and near the visible part their bubbles, drops the others' and places them.
    void placeRows();
    struct Row {
        std::string id;
        int height = 0;  // measured once its bubble was made, estimated before
        ImmersiveBubbleView* bubble = nullptr;
    };
    int estimatedHeight(const ImmersiveChatMessage& message, int width) const;
    // Where the row of message `index` lies in the list's content.
    QRect rowPlace(std::size_t index) const;
    // Scrolls the list for a key pressed in the field; whether the key was one that scrolls it.
    bool scrollsByKey(const QKeyEvent& key);
    ImmersiveBubbleView* makeBubble(const ImmersiveChatMessage& message);
    void dropBubble(Row& row);
    void requestPicture(const ImmersiveChatMessage& message, LazyImageView& view, qreal pixelRatio);
    static std::string pictureKey(const ImmersiveChatMessage& message, qreal pixelRatio);
    void refreshAttachment();
    void refreshGuide(bool animate);
    void updateBorderTimer();
    void scrollToNewest();
    // Puts the Tab stops in reading order.
    void orderTabStops();

    ImmersiveViewContext context_;
    ImmersiveModeModel& model_;
    BackgroundDrag drag_;

    QLabel* title_ = nullptr;
    QPushButton* vodiroChip_ = nullptr;
    QPushButton* webChip_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QToolButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listContent_ = nullptr;
    static constexpr int kListMargin = 4;    // above the first bubble and below the last
    static constexpr int kListSpacing = 10;  // between bubbles
    std::vector<Row> rows_;                   // one per message, in order
    int placedWidth_ = -1;
    bool placing_ = false;
    QFont estimateFont_;
    QLabel* empty_ = nullptr;
    QWidget* attachmentRow_ = nullptr;
    QLabel* attachmentThumb_ = nullptr;
    QLabel* attachmentLabel_ = nullptr;
    QToolButton* remove_ = nullptr;
    QToolButton* attach_ = nullptr;
    QToolButton* screenshot_ = nullptr;
    PasteAwareLineEdit* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* error_ = nullptr;
    CoworkGuideView* guide_ = nullptr;
    QPropertyAnimation* guideSlide_ = nullptr;
    QTimer* borderTimer_ = nullptr;
    QFileDialog* fileDialog_ = nullptr;
    std::vector<ImmersiveBubbleView*> bubbles_;
    // Pictures are made on workers and handed back through the Qt event loop; the process's
    // picture cache keeps them for bubbles made again.
    QtMainLoop pictureLoop_;
    PictureLoader pictures_{pictureLoop_};
    std::map<std::string, std::shared_ptr<immersive::BubbleWorkspaceActions>> bubbleActions_;
    bool madeSticky_ = false;
    bool lastCowork_ = false;
    // While the view itself moves the focus (which activates nothing), and whether it follows the
    // window's focus for the field.
    bool placingFocus_ = false;
    // Ended before the widgets go (the window announces focus changes while it is torn down).
    QMetaObject::Connection followsFocus_;
    // Last: released first, before the widgets they write to.
    std::vector<Subscription> subscriptions_;
};

}  // namespace corvanta
