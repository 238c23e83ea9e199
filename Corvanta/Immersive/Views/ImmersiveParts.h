#pragma once

#include <QFrame>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.h"
#include "Immersive/BubbleWorkspaceActions.h"
#include "Immersive/ImmersiveModel.h"
#include "Immersive/ImmersiveViewRules.h"

class QLabel;
class QPushButton;

namespace corvanta {

// An image drawn into a fixed frame, decoded (as a thumbnail of twice the frame) the first time it
// is painted: a long list decodes only the images that come into view.
class LazyImageView final : public QWidget {
public:
    LazyImageView(std::string imageData, QSize frame, double cornerRadius, QWidget* parent = nullptr);
    bool decoded() const { return decoded_; }
    bool decodes() const;  // whether the bytes are an image (reads only the header)

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string imageData_;
    double radius_;
    bool decoded_ = false;
    QPixmap pixmap_;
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
