#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/PictureLoader.h"
#include "Foundation/Published.h"
#include "Foundation/QtMainLoop.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/Views/NotchTabParts.h"

class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;
class QLineEdit;
class QVBoxLayout;
class QVariantAnimation;

namespace corvanta {

// The outcome of a workspace backup or restore: the backup folder or the service's message on
// success, the error's description otherwise.
struct NotchWorkspaceOutcome {
    bool succeeded = false;
    std::string text;
};
using NotchWorkspaceDone = std::function<void(NotchWorkspaceOutcome)>;

// What the assistant tab asks of its surroundings.
struct NotchAssistantViewActions {
    std::function<void()> onSend;
    std::function<void(std::string bytes)> onAttachImage;
    std::function<void()> onRemoveAttachment;
    std::function<void(bool importing)> onImportingChange;
    // Clears the clipboard and writes one plain text.
    std::function<void(const std::string&)> copyText;
    // Opens a file with its default application (never runs it).
    std::function<void(const std::filesystem::path&)> openPath;
    // Shows the image picker above `parent` and calls `done` once with the chosen file or none.
    std::function<void(QWidget* parent, std::function<void(std::optional<std::filesystem::path>)> done)> importer;
    // Backs up the configured Vodiro workspace, or restores a backup into it, off the GUI thread;
    // `done` runs on the GUI thread. Without them a Vodiro card offers no Backup and Redo.
    std::function<void(NotchWorkspaceDone done)> backupWorkspace;
    std::function<void(std::string backupPath, NotchWorkspaceDone done)> restoreWorkspace;
    // True while a Vodiro run uses the workspace: both buttons wait.
    std::function<bool()> workspaceBusy;
};

// The largest picture file the picker accepts.
inline constexpr std::uintmax_t kNotchImportMaxBytes = 50u * 1024u * 1024u;

// The typing bubble's three dots: one animation drives all three with phase offsets; it runs
// only while the dots are shown.
class NotchTypingDots final : public QWidget {
    Q_OBJECT

public:
    explicit NotchTypingDots(QWidget* parent = nullptr);
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* animation_;
};

// The notch island's assistant tab: header with the sidebar and new-chat buttons, the optional
// conversation sidebar, the message list (scrolled to its bottom after changes), the attached
// picture, the input bar with its three switches, and the error line. It paints the model and
// calls its operations; requests write the model, never this view. Main thread only.
//
// Conversations have no length limit, so the list follows the model by message id: an appended
// message adds one bubble, a message replaced in place rebuilds only its own bubble, and the rest
// stay as they are. A bubble's picture is decoded on a worker the first time it is drawn (bounded
// to twice its drawn size, cut and rounded there) and kept while its conversation is shown, so
// opening and scrolling a long conversation of pictures decodes only what comes on screen, each
// picture once, and never on the GUI thread: a placeholder is drawn until the picture arrives.
//
// A change of look or language builds the parts again in place from the model; what the view
// itself holds (the cards' Backup and Redo states, the sidebar's shown state, a picker or a
// backup still running) carries on, as do the model's input, picture and conversation.
class NotchAssistantView final : public QWidget, public NotchLookFollower {
public:
    NotchAssistantView(NotchAssistantModel& model, bool isEnglish, NotchAssistantViewActions actions,
                       QWidget* parent = nullptr);
    ~NotchAssistantView() override;

    void applyLook(bool isEnglish) override;

    bool showsSidebar() const { return sidebarShown_; }
    void setSidebarShown(bool shown);
    bool isImporting() const { return importing_; }
    // Opens the picker (the attach button's action).
    void importImage();
    // Takes a picked file: regular files up to the size cap, read off the GUI thread.
    void acceptImportedFile(const std::filesystem::path& path);

    // ---- Parts, for the tests ----
    QLabel* headerTitle() const { return headerTitle_; }
    QLabel* errorLine() const { return errorLine_; }
    QScrollArea* messageArea() const { return messageArea_; }
    QWidget* messageList() const { return messageList_; }
    QWidget* sidebar() const { return sidebar_; }
    QLineEdit* inputField() const { return input_; }
    QToolButton* sendButton() const { return sendButton_; }
    QToolButton* attachButton() const { return attachButton_; }
    QWidget* attachmentRow() const { return attachmentRow_; }
    QToolButton* vodiroSwitch() const { return vodiroSwitch_; }
    QToolButton* searchSwitch() const { return searchSwitch_; }
    QToolButton* notesSwitch() const { return notesSwitch_; }
    // True once a scroll request has reached the bottom of the list.
    bool isScrolledToBottom() const;
    // The ids of the messages the list shows, top to bottom, and the bubble of one of them (null
    // when it is not shown).
    std::vector<std::string> shownMessageIDs() const;
    QWidget* bubble(const std::string& messageID) const;
    // Pictures asked for (decoding or decoded) and kept for the shown conversation, and the decodes
    // started since the view was built.
    std::size_t decodedImageCount() const { return thumbnails_.size(); }
    std::size_t imageDecodes() const { return imageDecodes_; }
    // Pictures whose decode has started and not yet come back.
    std::size_t picturesInFlight() const { return pendingPictures_.size(); }
    // The size a message's picture was decoded at; nullopt before its decode has ended.
    std::optional<QSize> decodedImageSize(const std::string& messageID) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One shown message: the message as drawn, its row in the list and the bubble in that row.
    struct MessageRow {
        NotchAssistantMessage message;
        QWidget* row = nullptr;
        QWidget* bubble = nullptr;
    };
    // A picture as drawn in a bubble, cut to the bubble's frame, with the bytes and pixel ratio it
    // is made from and the key of its decode.
    struct Thumbnail {
        SharedBytes source;
        qreal pixelRatio = 1;
        std::string key;
        QSize decodedSize;
        LoadedPicture image;
    };
    // The parts of a Vodiro card that follow the file system and the workspace guard.
    struct CardWidgets {
        std::optional<std::string> outputDirectory;
        QPointer<QWidget> report;
        QPointer<QWidget> backup;
        QPointer<QWidget> redo;
        QPointer<QLabel> status;
    };

    // Makes the parts in the current look and language and binds them to the model.
    void build();
    void updateMessages();
    MessageRow makeRow(const NotchAssistantMessage& message);
    void replaceRow(std::size_t index, const NotchAssistantMessage& message);
    void removeRowsFrom(std::size_t index);
    void refreshTyping();
    void refreshCards();
    void refreshCard(const std::string& messageID);
    void rebuildSidebar();
    void refreshInputState();
    void scheduleScrollToBottom();
    void setImporting(bool importing);
    QWidget* makeBackupRow(const std::string& messageID, QWidget* parent);
    void runBackup(const std::string& messageID);
    void runRestore(const std::string& messageID);
    // The picture of a message cut to the bubble's frame at `pixelRatio` as far as it is made; its
    // decode starts on first use and again only when the message's bytes or the ratio change.
    // Returns at once: the picture comes later through pictureReady().
    LoadedPicture bubblePicture(const std::string& messageID, const SharedBytes& bytes, qreal pixelRatio);
    void pictureReady(const std::string& key, const QImage& picture);

    // A Vodiro card's backup state, kept by message id while its conversation is shown.
    struct CardState {
        std::optional<std::string> backupPath;
        std::optional<std::string> status;
        bool working = false;
    };

    NotchAssistantModel& model_;
    bool isEnglish_;
    NotchAssistantViewActions actions_;
    bool sidebarShown_ = false;
    bool importing_ = false;
    QWidget* content_ = nullptr;  // every part made by build()
    QToolButton* sidebarButton_ = nullptr;
    QLabel* headerTitle_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QLabel* sidebarCount_ = nullptr;
    QVBoxLayout* sidebarRows_ = nullptr;
    QScrollArea* messageArea_ = nullptr;
    QWidget* messageList_ = nullptr;
    QVBoxLayout* messageRows_ = nullptr;  // the empty-list text, one row per message, typing, stretch
    QLabel* emptyList_ = nullptr;
    QWidget* typingRow_ = nullptr;
    QLabel* typingStatus_ = nullptr;
    std::vector<MessageRow> rows_;
    std::optional<std::string> shownConversation_;
    bool jumpToEnd_ = false;  // a conversation was opened: the next scroll jumps to its end
    QWidget* attachmentRow_ = nullptr;
    QLabel* attachmentImage_ = nullptr;
    QToolButton* vodiroSwitch_ = nullptr;
    QToolButton* searchSwitch_ = nullptr;
    QToolButton* notesSwitch_ = nullptr;
    QToolButton* attachButton_ = nullptr;
    QLineEdit* input_ = nullptr;
    QToolButton* sendButton_ = nullptr;
    QLabel* errorLine_ = nullptr;
    std::unordered_map<std::string, Thumbnail> thumbnails_;  // by message id
    std::unordered_map<std::string, std::string> pendingPictures_;  // message id by decode key
    std::size_t imageDecodes_ = 0;
    std::map<std::string, CardState> cards_;
    std::map<std::string, CardWidgets> cardWidgets_;
    QTimer* guardPoll_ = nullptr;  // runs while the workspace guard disables shown cards
    std::vector<Subscription> subscriptions_;
    // Pictures are made on workers and handed back through the Qt event loop.
    QtMainLoop pictureLoop_;
    PictureLoader pictures_{pictureLoop_, nullptr};
};

}  // namespace corvanta
