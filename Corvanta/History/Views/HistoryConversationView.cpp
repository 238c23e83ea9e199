#include "History/Views/HistoryConversationView.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVariantAnimation>

#include <algorithm>

#include "AI/DecisionObject.h"
#include "Foundation/ImageKit.h"
#include "Foundation/QtText.h"
#include "Foundation/Text.h"
#include "History/AttachmentIntake.h"
#include "History/Views/HistoryStyle.h"
#include "Kit/ColorHelpers.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/TextWrapping.h"
#include "Platform/FilePicker.h"
#include "Platform/Pasteboard.h"
#include "Storage/HistoryDateFormatter.h"
#include "Storage/HistoryManager.h"

namespace corvanta {

namespace st = historystyle;

namespace {

// A picture fitted inside 360 × 240, aspect kept, on a faint rounded backdrop.
class PictureView : public QWidget {
public:
    PictureView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        const QSize fitted = image_.size().scaled(360, 240, Qt::KeepAspectRatio);
        setFixedSize(fitted.expandedTo(QSize(1, 1)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(shape);
        painter.fillRect(rect(), withAlpha(st::secondary(this), 0.08));
        painter.drawImage(QRectF(rect()), image_);
    }

private:
    QImage image_;
};

// The rounded fill behind a message.
class BubbleFrame : public QWidget {
public:
    BubbleFrame(QColor fill, QWidget* parent) : QWidget(parent), fill_(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor fill_;
};

QString roleLabel(HistoryMessageRole role) {
    switch (role) {
    case HistoryMessageRole::user: return QStringLiteral("你");
    case HistoryMessageRole::assistant: return QStringLiteral("AI");
    case HistoryMessageRole::edited: return QStringLiteral("用户编辑后");
    }
    return {};
}

QString intentLabel(const std::string& raw) {
    if (const auto intent = intentTypeFromRawValue(raw)) return qt(std::string(displayName(*intent)));
    return qt(raw);
}

// The intent's chip: caption2 text on the accent at 0.2 in a 4-radius rounded rectangle.
class IntentChip : public QLabel {
public:
    IntentChip(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setFont(st::caption2());
        setContentsMargins(6, 2, 6, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(st::accent(this), 0.2));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        painter.end();
        QLabel::paintEvent(event);
    }
};

QWidget* marker(const std::string& symbolName, const QString& text, const QColor& color, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(st::symbol(symbolName, 10, color, item));
    row->addWidget(st::label(text, st::caption2(), color, item));
    return item;
}

// The manage-mode tick: "checkmark.circle.fill" in the accent when ticked, else "circle" in the
// secondary colour, at 16.
class TickButton : public QAbstractButton {
public:
    explicit TickButton(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()), isChecked() ? "checkmark.circle.fill" : "circle", 16, QFont::Normal,
                    isChecked() ? st::accent(this) : st::secondary(this));
    }
    void nextCheckState() override {}  // the page's tick set decides
};

}  // namespace

// ---- HistoryMessageBubble -------------------------------------------------------------------

HistoryMessageBubble::HistoryMessageBubble(QString text, HistoryMessageRole role, QImage image, QString fileName,
                                           Pasteboard* pasteboard, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), role_(role), pasteboard_(pasteboard) {
    const QColor secondary = st::secondary(this);
    QColor fill;
    switch (role) {
    case HistoryMessageRole::user: fill = withAlpha(secondary, 0.12); break;
    case HistoryMessageRole::assistant: fill = withAlpha(st::accent(this), 0.15); break;
    case HistoryMessageRole::edited: fill = withAlpha(QColor(Qt::blue), 0.15); break;
    }
    const bool leading = role == HistoryMessageRole::assistant;
    const Qt::Alignment side = leading ? Qt::AlignLeft : Qt::AlignRight;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (!leading) row->addSpacing(minSideSpace), row->addStretch(1);

    bubble_ = new BubbleFrame(fill, this);
    bubble_->setMaximumWidth(maxBubbleWidth);
    bubble_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(bubble_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    column->addWidget(st::label(roleLabel(role), st::caption2(), secondary, bubble_), 0, side);
    if (!image.isNull()) {
        picture_ = new PictureView(std::move(image), bubble_);
        column->addWidget(picture_, 0, side);
    }
    if (!fileName.isEmpty()) {
        auto* file = new QWidget(bubble_);
        auto* fileRow = new QHBoxLayout(file);
        fileRow->setContentsMargins(0, 0, 0, 0);
        fileRow->setSpacing(6);
        fileRow->addWidget(st::symbol("doc.text", 11, secondary, file));
        auto* name = st::label(fileName, avenirNextFont(11, QFont::Normal), secondary, file);
        fileRow->addWidget(name);
        column->addWidget(file, 0, side);
    }
    if (!text_.isEmpty()) {
        auto* body = st::label(text_, st::body(), palette().color(QPalette::WindowText), bubble_);
        body->setObjectName(QStringLiteral("bubbleText"));
        body->setWordWrap(true);
        body->setTextFormat(Qt::PlainText);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->setContextMenuPolicy(Qt::NoContextMenu);  // the bubble's own menu instead
        body->setAlignment(side | Qt::AlignTop);
        // A wrapped label asks for little width; give it its text's width, up to what a narrow
        // pane can hold, so short answers stay on one line.
        int widest = 0;
        for (const QString& line : text_.split(QLatin1Char('\n')))
            widest = std::max(widest, body->fontMetrics().horizontalAdvance(line));
        body->setMinimumWidth(std::min(widest + 1, 240));
        column->addWidget(body);
    }
    row->addWidget(bubble_, 0, Qt::AlignTop);
    if (leading) row->addStretch(1), row->addSpacing(minSideSpace);

    bubble_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bubble_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = buildContextMenu()) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(bubble_->mapToGlobal(at));
        }
    });
}

QMenu* HistoryMessageBubble::buildContextMenu() {
    if (role_ != HistoryMessageRole::assistant || text_.isEmpty()) return nullptr;
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("复制输出"));
    connect(copy, &QAction::triggered, this, &HistoryMessageBubble::copyOutput);
    return menu;
}

void HistoryMessageBubble::copyOutput() {
    if (pasteboard_ == nullptr) return;
    pasteboard_->clearContents();
    pasteboard_->writeString(text_.toStdString());
}

// ---- HistoryConversationTurn ----------------------------------------------------------------

HistoryConversationTurn::HistoryConversationTurn(HistoryEntry entry, HistoryManager& history, MainLoop& loop,
                                                 Pasteboard* pasteboard, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), history_(history), pasteboard_(pasteboard),
      inputLoader_(loop, HistoryImageCache::shared()), outputLoader_(loop, HistoryImageCache::shared()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    tick_ = new TickButton(this);
    tick_->setObjectName(QStringLiteral("tick"));
    tick_->hide();
    connect(tick_, &QAbstractButton::clicked, this, [this] { emit tickToggled(qt(entry_.id)); });
    row->addWidget(tick_, 0, Qt::AlignTop);
    row->setAlignment(tick_, Qt::AlignTop);
    content_ = new QWidget(this);
    new QVBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content_, 1);
    inputLoader_.setChangeHandler([this] { rebuild(); });
    outputLoader_.setChangeHandler([this] { rebuild(); });
    rebuild();
    inputLoader_.load(imageFile(entry_.inputImagePath));
    outputLoader_.load(imageFile(entry_.outputImagePath));
}

std::optional<std::filesystem::path> HistoryConversationTurn::imageFile(const std::optional<std::string>& stored) const {
    return history_.imageURL(stored);
}

void HistoryConversationTurn::setEntry(HistoryEntry entry) {
    if (entry == entry_) return;
    entry_ = std::move(entry);
    rebuild();
    inputLoader_.load(imageFile(entry_.inputImagePath));
    outputLoader_.load(imageFile(entry_.outputImagePath));
}

void HistoryConversationTurn::setManaging(bool managing, bool ticked) {
    if (managing == managing_ && ticked == ticked_) return;
    managing_ = managing;
    ticked_ = ticked;
    tick_->setVisible(managing);
    tick_->setChecked(ticked);
}

QString HistoryConversationTurn::assistantDisplayText() const {
    const bool hasOutputImage = imageFile(entry_.outputImagePath).has_value();
    if (hasOutputImage && text::trimmed(entry_.outputText) == "图片已复制到剪贴板") return {};
    return qt(entry_.outputText);
}

std::vector<HistoryMessageBubble*> HistoryConversationTurn::bubbles() const {
    const QList<HistoryMessageBubble*> found = content_->findChildren<HistoryMessageBubble*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

void HistoryConversationTurn::rebuild() {
    // The tick is named by the message it ticks.
    nameForTools(*tick_, qt(historyRowPreview(entry_.inputText)));
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    column->setSpacing(10);
    const QColor secondary = st::secondary(this);

    auto* meta = new QWidget(content_);
    auto* metaRow = new QHBoxLayout(meta);
    metaRow->setContentsMargins(0, 0, 0, 0);
    metaRow->setSpacing(8);
    if (entry_.intent) metaRow->addWidget(new IntentChip(intentLabel(*entry_.intent), meta));
    metaRow->addWidget(st::label(historyDateFormatter().format(entry_.timestamp), st::caption2(), secondary, meta));
    if (entry_.windowTitle && !entry_.windowTitle->empty())
        metaRow->addWidget(st::label(qt(*entry_.windowTitle), st::caption2(), secondary, meta));
    metaRow->addStretch(1);
    column->addWidget(meta);

    column->addWidget(new HistoryMessageBubble(qt(entry_.inputText), HistoryMessageRole::user, inputLoader_.image(),
                                               qt(entry_.inputFileName.value_or("")), pasteboard_, content_));
    column->addWidget(new HistoryMessageBubble(assistantDisplayText(), HistoryMessageRole::assistant,
                                               outputLoader_.image(), {}, pasteboard_, content_));
    if (entry_.editedText && !entry_.editedText->empty())
        column->addWidget(new HistoryMessageBubble(qt(*entry_.editedText), HistoryMessageRole::edited, {}, {},
                                                   pasteboard_, content_));
    if (entry_.wasReverted || entry_.wasEdited || entry_.retryCount >= 1) {
        auto* markers = new QWidget(content_);
        auto* markerRow = new QHBoxLayout(markers);
        markerRow->setContentsMargins(0, 0, 0, 0);
        markerRow->setSpacing(16);
        if (entry_.wasReverted)
            markerRow->addWidget(marker("arrow.uturn.backward", QStringLiteral("已撤销"), QColor(255, 149, 0), markers));
        if (entry_.wasEdited) markerRow->addWidget(marker("pencil", QStringLiteral("已编辑"), QColor(0, 122, 255), markers));
        if (entry_.retryCount >= 1)
            markerRow->addWidget(marker("arrow.clockwise", QStringLiteral("重试 %1 次").arg(entry_.retryCount),
                                        QColor(175, 82, 222), markers));
        markerRow->addStretch(1);
        column->addWidget(markers);
    }
}

// ---- HistoryAttachmentRow -------------------------------------------------------------------

HistoryAttachmentRow::HistoryAttachmentRow(const HistoryAttachment& attachment, bool isEnglish, QWidget* parent)
    : QWidget(parent), label_(qt(historyAttachmentDisplayName(attachment, isEnglish))) {
    if (attachment.imageData) {
        if (Expected<QImage> decoded = decodeThumbnail(*attachment.imageData, ImageBound::maxSide(72)))
            preview_ = std::move(decoded).value();
    }
    const QColor secondary = st::secondary(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    if (!preview_.isNull()) {
        auto* preview = new QLabel(this);
        preview->setFixedSize(36, 36);
        const QImage filled = preview_.scaled(36, 36, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QImage square(36, 36, QImage::Format_ARGB32_Premultiplied);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 36, 36), 8, 8);
        painter.setClipPath(clip);
        painter.drawImage(QPointF((36 - filled.width()) / 2.0, (36 - filled.height()) / 2.0), filled);
        painter.end();
        preview->setPixmap(QPixmap::fromImage(square));
        preview->setObjectName(QStringLiteral("attachmentPreview"));
        row->addWidget(preview);
    } else {
        row->addWidget(st::symbol("doc.text", 14, secondary, this));
    }
    row->addWidget(st::label(label_, st::caption(), secondary, this));
    row->addStretch(1);
    auto* remove = new SymbolButton(QStringLiteral("xmark.circle.fill"), 12, QFont::Normal, this);
    remove->setColor(secondary);
    remove_ = remove;
    connect(remove_, &QAbstractButton::clicked, this, &HistoryAttachmentRow::removeRequested);
    row->addWidget(remove_);
}

void HistoryAttachmentRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(st::secondary(this), 0.08));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- ReplyEditor ----------------------------------------------------------------------------

ReplyEditor::ReplyEditor(QWidget* parent) : QPlainTextEdit(parent) {
    wrapLongRunsAnywhere(*this);
    setFont(st::body());
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    document()->setDocumentMargin(6);
    setMinimumHeight(44);
    setMaximumHeight(90);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, withAlpha(st::secondary(this), 0.08));
    setPalette(colours);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(44);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const int lines = std::max(1, static_cast<int>(document()->size().height()));
        const int wanted = lines * fontMetrics().lineSpacing() + 12 + 4;
        setFixedHeight(std::clamp(wanted, 44, 90));
    });
}

void ReplyEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!document()->isEmpty() || placeholder_.isEmpty()) return;
    QPainter painter(viewport());
    painter.setFont(st::caption());
    painter.setPen(st::secondary(this));
    painter.drawText(viewport()->rect().adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, placeholder_);
}

// ---- HistoryConversationView ----------------------------------------------------------------

HistoryConversationView::HistoryConversationView(std::shared_ptr<HistoryConversationService> service,
                                                 Pasteboard* pasteboard, FilePicker* filePicker, ToggleEntry toggleEntry,
                                                 QWidget* parent)
    : QWidget(parent), service_(std::move(service)),
      model_(std::make_unique<HistoryConversationModel>(service_)), pasteboard_(pasteboard),
      filePicker_(filePicker), toggleEntry_(std::move(toggleEntry)),
      self_(std::make_shared<HistoryConversationView*>(this)) {
    const QColor secondary = st::secondary(this);
    const bool english = model_->isEnglish();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 8);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    title_ = st::label({}, st::headline(), palette().color(QPalette::WindowText), header);
    bundle_ = st::label({}, st::caption2(), secondary, header);
    names->addWidget(title_);
    names->addWidget(bundle_);
    headerRow->addLayout(names);
    headerRow->addStretch(1);
    selected_ = st::label({}, st::caption2(), secondary, header);
    count_ = st::label({}, st::caption(), secondary, header);
    headerRow->addWidget(selected_);
    headerRow->addSpacing(8);
    headerRow->addWidget(count_);
    layout->addWidget(header);
    auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        QPalette colours = line->palette();
        colours.setColor(QPalette::WindowText, withAlpha(st::secondary(this), 0.3));
        line->setPalette(colours);
        return line;
    };
    layout->addWidget(divider());

    // Conversation.
    scroll_ = new QScrollArea(this);
    // A Tab stop, from which the arrow and page keys scroll the conversation.
    scroll_->setAccessibleName(english ? QStringLiteral("Conversation") : QStringLiteral("对话"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll_);
    list->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    column_ = new QVBoxLayout(list);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(18);
    column_->addStretch(1);
    scroll_->setWidget(list);
    layout->addWidget(scroll_, 1);
    layout->addWidget(divider());

    // Reply area.
    auto* reply = new QWidget(this);
    auto* replyColumn = new QVBoxLayout(reply);
    replyColumn->setContentsMargins(16, 10, 16, 10);
    replyColumn->setSpacing(8);
    manageNote_ = st::label(english ? QStringLiteral("Finish managing to continue the conversation.")
                                    : QStringLiteral("退出管理后可继续对话。"),
                            st::caption(), secondary, reply);
    replyColumn->addWidget(manageNote_);
    error_ = st::label({}, st::caption(), QColor(Qt::red), reply);
    error_->setWordWrap(true);
    error_->setObjectName(QStringLiteral("sendError"));
    replyColumn->addWidget(error_);
    attachmentSlot_ = new QVBoxLayout;
    attachmentSlot_->setContentsMargins(0, 0, 0, 0);
    replyColumn->addLayout(attachmentSlot_);
    editor_ = new ReplyEditor(reply);
    editor_->setPlaceholder(english ? QStringLiteral("Type a reply...") : QStringLiteral("输入回复..."));
    editor_->setAccessibleName(english ? QStringLiteral("Reply") : QStringLiteral("回复"));
    connect(editor_, &QPlainTextEdit::textChanged, this,
            [this] { model_->setReplyInput(editor_->toPlainText().toStdString()); });
    replyColumn->addWidget(editor_);
    auto* buttons = new QHBoxLayout;
    auto* attachButton = new SymbolButton(QStringLiteral("paperclip"), 13, QFont::DemiBold, reply);
    attachButton->setToolTip(english ? QStringLiteral("Attach file or image") : QStringLiteral("上传文件或图片"));
    attach_ = attachButton;
    connect(attach_, &QAbstractButton::clicked, this, &HistoryConversationView::attach);
    buttons->addWidget(attach_);
    buttons->addStretch(1);
    spinner_ = new Spinner(13, reply);
    buttons->addWidget(spinner_);
    send_ = new QPushButton(english ? QStringLiteral("Send") : QStringLiteral("发送"), reply);
    QFont sendFont = st::callout();
    sendFont.setWeight(QFont::DemiBold);
    send_->setFont(sendFont);
    connect(send_, &QPushButton::clicked, this, &HistoryConversationView::send);
    buttons->addWidget(send_);
    replyColumn->addLayout(buttons);
    layout->addWidget(reply);

    model_->setChangeHandler([this] { updateReplyArea(); });
    updateReplyArea();
}

HistoryConversationView::~HistoryConversationView() {
    // The editor and the turns go before the model and the callbacks they reach.
    model_->setChangeHandler(nullptr);
    if (scrolling_) scrolling_->stop();
    QObject::disconnect(editor_, nullptr, this, nullptr);
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void HistoryConversationView::setGroup(const AppHistoryGroup& group) {
    group_ = group;
    title_->setText(qt(group_.displayName));
    bundle_->setText(qt(group_.appBundleID.value_or("")));
    bundle_->setVisible(group_.appBundleID.has_value());
    count_->setText(QStringLiteral("%1 条记录").arg(group_.entries.size()));
    updateTurns();
}

void HistoryConversationView::setManaging(bool managing, const std::set<std::string>& ticked) {
    managing_ = managing;
    ticked_ = ticked;
    selected_->setText(QStringLiteral("已选 %1").arg(ticked_.size()));
    selected_->setVisible(managing_);
    for (HistoryConversationTurn* turn : turns_) turn->setManaging(managing_, ticked_.contains(turn->entry().id));
    updateReplyArea();
}

void HistoryConversationView::updateTurns() {
    std::vector<HistoryEntry> sorted = group_.entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.timestamp < b.timestamp; });
    std::map<std::string, HistoryConversationTurn*> existing;
    for (HistoryConversationTurn* turn : turns_) existing.emplace(turn->entry().id, turn);
    std::vector<HistoryConversationTurn*> next;
    for (const HistoryEntry& entry : sorted) {
        HistoryConversationTurn* turn = nullptr;
        if (auto found = existing.find(entry.id); found != existing.end()) {
            turn = found->second;
            existing.erase(found);
            turn->setEntry(entry);
        } else {
            turn = new HistoryConversationTurn(entry, service_->history(), service_->loop(), pasteboard_,
                                               column_->parentWidget());
            connect(turn, &HistoryConversationTurn::tickToggled, this, [this](const QString& id) {
                if (toggleEntry_) toggleEntry_(id.toStdString());
            });
        }
        turn->setManaging(managing_, ticked_.contains(entry.id));
        next.push_back(turn);
    }
    for (auto& [id, turn] : existing) delete turn;
    turns_ = std::move(next);
    for (std::size_t index = 0; index < turns_.size(); ++index) {
        column_->removeWidget(turns_[index]);
        column_->insertWidget(static_cast<int>(index), turns_[index]);
    }
    // A new newest turn scrolls into view; the first filling of the pane does not.
    const std::string lastID = turns_.empty() ? std::string() : turns_.back()->entry().id;
    if (populated_ && lastID != lastEntryID_) scrollToNewest();
    lastEntryID_ = lastID;
    populated_ = true;
}

void HistoryConversationView::scrollToNewest() {
    // Once the new turn has its height, scroll (ease-out, 0.2 s) until its bottom edge shows.
    QMetaObject::invokeMethod(
        this,
        [this] {
            scroll_->widget()->layout()->activate();
            QScrollBar* bar = scroll_->verticalScrollBar();
            if (scrolling_) scrolling_->stop();
            auto* animation = new QVariantAnimation(this);
            animation->setDuration(200);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            animation->setStartValue(bar->value());
            animation->setEndValue(bar->maximum());
            connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& value) { bar->setValue(value.toInt()); });
            scrolling_ = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        },
        Qt::QueuedConnection);
}

void HistoryConversationView::updateReplyArea() {
    const HistoryConversationModel& model = *model_;
    manageNote_->setVisible(managing_);
    const std::string error = model.sendError().value_or("");
    error_->setText(qt(error));
    error_->setVisible(!error.empty());
    if (model.pendingAttachment() != shownAttachment_) {
        delete attachmentRow_;
        attachmentRow_ = nullptr;
        shownAttachment_ = model.pendingAttachment();
        if (shownAttachment_) {
            attachmentRow_ = new HistoryAttachmentRow(*shownAttachment_, model.isEnglish(), this);
            connect(attachmentRow_, &HistoryAttachmentRow::removeRequested, this, [this] { model_->removeAttachment(); });
            attachmentSlot_->addWidget(attachmentRow_);
        }
    }
    if (model.replyInput().empty() && !editor_->toPlainText().isEmpty()) {
        const QSignalBlocker quiet(editor_);
        editor_->clear();
        editor_->setFixedHeight(44);
    }
    const bool busy = model.isSending() || model.isImporting();
    editor_->setReadOnly(managing_ || model.isSending());
    editor_->setEnabled(!managing_ && !model.isSending());
    attach_->setEnabled(!managing_ && !busy);
    spinner_->setVisible(busy);
    send_->setEnabled(model.canSend(managing_));
}

void HistoryConversationView::attach() {
    if (filePicker_ == nullptr || managing_ || model_->isSending()) return;
    FilePickerRequest request;
    request.title = model_->isEnglish() ? "Attach file or image" : "上传文件或图片";
    request.filters = attachmentPickerFilters(model_->isEnglish());
    filePicker_->pickFile(request, [weak = std::weak_ptr(self_)](std::optional<std::filesystem::path> chosen) {
        const auto self = weak.lock();
        if (!self || !chosen) return;
        (*self)->model_->importFile(std::move(*chosen));
    });
}

void HistoryConversationView::send() { model_->sendReply(group_, managing_); }

}  // namespace corvanta
