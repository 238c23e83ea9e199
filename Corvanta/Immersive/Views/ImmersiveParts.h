#pragma once

#include <QFrame>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/PictureLoader.h"
#include "Foundation/Published.h"
#include "Immersive/BubbleWorkspaceActions.h"
#include "Immersive/ImmersiveModel.h"
#include "Immersive/ImmersiveViewRules.h"

class QLabel;
class QPushButton;

namespace corvanta {

// An image drawn into a fixed frame. The first time it is painted it asks for its picture (made
// elsewhere, off the GUI thread) and draws a faint rounded placeholder until setPicture() hands it
// over: a long list decodes only the images that come into view, and a paint never waits.
class LazyImageView final : public QWidget {
public:
    using Request = std::function<void(LazyImageView& view, qreal pixelRatio)>;
    LazyImageView(QSize frame, double cornerRadius, Request request, QWidget* parent = nullptr);
    bool requested() const { return requested_; }
    bool decoded() const { return !picture_.image.isNull(); }
    void setPicture(LoadedPicture picture);

    // The picture as drawn into a frame of `frame` at `pixelRatio`: the image fitted (aspect kept,
    // centred) and clipped to the frame's rounded corners. Null when the bytes are no picture. Any
    // thread.
    static QImage framedPicture(std::string_view imageData, QSize frame, double cornerRadius, qreal pixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    Request request_;
    bool requested_ = false;
    LoadedPicture picture_;
};

// The Vodiro guide: four steps highlighted in turn and a demo card, ticking only while shown.
class CoworkGuideView final : public QFrame {
public:
    CoworkGuideView(MainLoop& loop, QWidget* parent = nullptr);
    ~CoworkGuideView() override;
    void setLanguage(bool isEnglish, AppLanguage language);
    immersive::CoworkGuideModel& model() { return model_; }
    QLabel* titleLabel() const { return title_; }
    const std::vector<QLabel*>& stepLabels() const { return steps_; }
    QLabel* demoLabel() const { return demo_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    immersive::CoworkGuideModel model_;
    immersive::GuideTexts texts_;
    QLabel* title_ = nullptr;
    std::vector<QLabel*> steps_;
    QLabel* liveDemo_ = nullptr;
    QLabel* demo_ = nullptr;
    QLabel* hint_ = nullptr;
    std::vector<Subscription> subscriptions_;
};

// One chat message: text, image, file name, and on a Vodiro result the report button and the
// Backup / Redo row with its status line.
class ImmersiveBubbleView final : public QFrame {
public:
    struct Actions {
        std::function<void(const std::string& path)> openReport;
        std::function<void(const std::string&)> copyText;
        std::function<void(const std::string&)> copyImage;
        std::function<bool()> vodiroTurnProcessing;
        // Makes the picture of the message for its image view, off the GUI thread.
        std::function<void(const ImmersiveChatMessage&, LazyImageView&, qreal pixelRatio)> requestPicture;
    };

    ImmersiveBubbleView(ImmersiveChatMessage message, bool isEnglish,
                        std::shared_ptr<immersive::BubbleWorkspaceActions> workspace, Actions actions,
                        QWidget* parent = nullptr);
    ~ImmersiveBubbleView() override;

    const ImmersiveChatMessage& message() const { return message_; }
    QLabel* textLabel() const { return text_; }
    QPushButton* reportButton() const { return report_; }
    QPushButton* backupButton() const { return backup_; }
    QPushButton* redoButton() const { return redo_; }
    QLabel* statusLabel() const { return status_; }
    LazyImageView* image() const { return image_; }
    QFrame* body() const { return body_; }
    std::vector<std::string> menuTitles() const;
    // Re-reads the workspace state and the report file.
    void refresh();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ImmersiveChatMessage message_;
    bool english_;
    std::shared_ptr<immersive::BubbleWorkspaceActions> workspace_;
    Actions actions_;
    QFrame* body_ = nullptr;
    QLabel* text_ = nullptr;
    LazyImageView* image_ = nullptr;
    QPushButton* report_ = nullptr;
    QPushButton* backup_ = nullptr;
    QPushButton* redo_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<Subscription> subscriptions_;
};

}  // namespace corvanta
