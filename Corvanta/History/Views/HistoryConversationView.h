#pragma once

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "History/HistoryBrowser.h"
#include "History/HistoryConversation.h"
#include "History/HistoryImageLoader.h"
#include "Storage/HistoryAttachment.h"
#include "Storage/HistoryEntry.h"

class QAbstractButton;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace corvanta {

class FilePicker;
class HistoryManager;
class Pasteboard;
class Spinner;
class SymbolButton;

enum class HistoryMessageRole { user, assistant, edited };

// One message: the role's label, an optional picture (fitted in 360 × 240), an optional file name
// and the selectable, word-wrapped text, on a rounded fill of the role's colour, at most 420 wide;
// the user's and edited messages sit on the right with at least 40 free on the left, the
// assistant's on the left. The assistant's non-empty message offers "复制输出" in its context menu.
class HistoryMessageBubble : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxBubbleWidth = 420;
    static constexpr int minSideSpace = 40;

    HistoryMessageBubble(QString text, HistoryMessageRole role, QImage image, QString fileName, Pasteboard* pasteboard,
                         QWidget* parent = nullptr);

    HistoryMessageRole role() const { return role_; }
    QString text() const { return text_; }
    // The painted bubble (its geometry is the bubble's), and the picture in it (null without one).
    QWidget* bubble() const { return bubble_; }
    QWidget* picture() const { return picture_; }
    // The context menu's entries (none for other roles or an empty text).
    QMenu* buildContextMenu();
    void copyOutput();

private:
    QString text_;
    HistoryMessageRole role_;
    Pasteboard* pasteboard_;
    QWidget* bubble_ = nullptr;
    QWidget* picture_ = nullptr;
};

// One recorded interaction: the tick in manage mode, the metadata row (intent, time, window), the
// user's, the assistant's and the edited message, and the reverted/edited/retried markers. Keeps
// the two image loaders of its entry.
class HistoryConversationTurn : public QWidget {
    Q_OBJECT

public:
    HistoryConversationTurn(HistoryEntry entry, HistoryManager& history, MainLoop& loop, Pasteboard* pasteboard,
                            QWidget* parent = nullptr);

    const HistoryEntry& entry() const { return entry_; }
    void setEntry(HistoryEntry entry);
    void setManaging(bool managing, bool ticked);

    QAbstractButton* tickButton() const { return tick_; }
    std::vector<HistoryMessageBubble*> bubbles() const;
    // The assistant's text as shown: empty beside a stored image when the output only says the
    // image was copied.
    QString assistantDisplayText() const;

signals:
    void tickToggled(const QString& entryID);

private:
    void rebuild();
    std::optional<std::filesystem::path> imageFile(const std::optional<std::string>& stored) const;

    HistoryEntry entry_;
    HistoryManager& history_;
    Pasteboard* pasteboard_;
    HistoryImageLoader inputLoader_;
    HistoryImageLoader outputLoader_;
    bool managing_ = false;
    bool ticked_ = false;
    QAbstractButton* tick_ = nullptr;
    QWidget* content_ = nullptr;
};

// The chip of a pending attachment: a 36 × 36 preview (or the document symbol), its label and the
// remove button.
class HistoryAttachmentRow : public QWidget {
    Q_OBJECT

public:
    HistoryAttachmentRow(const HistoryAttachment& attachment, bool isEnglish, QWidget* parent = nullptr);
    QAbstractButton* removeButton() const { return remove_; }
    QString label() const { return label_; }
    bool showsPreview() const { return !preview_.isNull(); }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* remove_ = nullptr;
    QString label_;
    QImage preview_;
};

// A multi-line editor that paints a placeholder while it is empty.
class ReplyEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ReplyEditor(QWidget* parent = nullptr);
    void setPlaceholder(const QString& text) { placeholder_ = text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString placeholder_;
};

// The conversation of one application group: the header, the turns oldest first in a scrolling
// column, and the reply area (manage note, error, attachment chip, editor, attach and send).
class HistoryConversationView : public QWidget {
    Q_OBJECT

public:
    using ToggleEntry = std::function<void(const std::string& entryID)>;

    HistoryConversationView(std::shared_ptr<HistoryConversationService> service, Pasteboard* pasteboard,
                            FilePicker* filePicker, ToggleEntry toggleEntry, QWidget* parent = nullptr);
    ~HistoryConversationView() override;

    // The group shown (its id never changes for one pane) and the page's manage state.
    void setGroup(const AppHistoryGroup& group);
    void setManaging(bool managing, const std::set<std::string>& ticked);

    HistoryConversationModel& model() { return *model_; }
    const std::vector<HistoryConversationTurn*>& turns() const { return turns_; }
    QScrollArea* scrollArea() const { return scroll_; }
    ReplyEditor* editor() const { return editor_; }
    QAbstractButton* attachButton() const { return attach_; }
    QPushButton* sendButton() const { return send_; }
    Spinner* spinner() const { return spinner_; }
    QLabel* errorLabel() const { return error_; }
    HistoryAttachmentRow* attachmentRow() const { return attachmentRow_; }
    QLabel* countLabel() const { return count_; }
    QLabel* selectedLabel() const { return selected_; }

    void attach();
    void send();

private:
    void updateTurns();
    void updateReplyArea();
    void scrollToNewest();

    std::shared_ptr<HistoryConversationService> service_;
    std::unique_ptr<HistoryConversationModel> model_;
    Pasteboard* pasteboard_;
    FilePicker* filePicker_;
    ToggleEntry toggleEntry_;
    AppHistoryGroup group_;
    bool managing_ = false;
    std::set<std::string> ticked_;
    std::string lastEntryID_;
    bool populated_ = false;

    QLabel* title_ = nullptr;
    QLabel* bundle_ = nullptr;
    QLabel* selected_ = nullptr;
    QLabel* count_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<HistoryConversationTurn*> turns_;
    QLabel* manageNote_ = nullptr;
    QLabel* error_ = nullptr;
    QVBoxLayout* attachmentSlot_ = nullptr;
    HistoryAttachmentRow* attachmentRow_ = nullptr;
    std::optional<HistoryAttachment> shownAttachment_;
    ReplyEditor* editor_ = nullptr;
    QAbstractButton* attach_ = nullptr;
    Spinner* spinner_ = nullptr;
    QPushButton* send_ = nullptr;
    QPointer<QVariantAnimation> scrolling_;
    std::shared_ptr<HistoryConversationView*> self_;
};

}  // namespace corvanta
