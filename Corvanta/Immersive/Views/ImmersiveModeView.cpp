#include "Immersive/Views/ImmersiveModeView.h"

#include <QConicalGradient>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "Foundation/GuiKit.h"
#include "Foundation/ImageKit.h"
#include "Foundation/PictureLoader.h"
#include "Foundation/QtText.h"
#include "Immersive/ImmersiveTurns.h"
#include "Immersive/Views/ImmersiveParts.h"
#include "Immersive/Views/PasteAwareLineEdit.h"
#include "Kit/Views/FieldBinding.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {

constexpr int kCornerRadius = 14;
constexpr int kGuideWidth = 220;
constexpr int kResizeGrip = 14;

// A symbol button: a Tab stop (a click leaves the focus where it is) with the focus ring.
QToolButton* symbolToolButton(const char* symbol, int pixelSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(symbolGlyph(symbol));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    makeKeyboardButton(*button);
    QFont font = button->font();
    font.setPixelSize(pixelSize + 3);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: #C8C8D0; border: none; } QToolButton:disabled { color: #5A5A62; }"));
    return button;
}

QString chipStyle(bool on) {
    return on ? QStringLiteral("QPushButton { color: white; background: rgba(10,132,255,179); border-radius: 11px;"
                               " padding: 4px 8px; font-weight: 600; } QPushButton:disabled { color: #D0D0D0; }")
              : QStringLiteral("QPushButton { color: #B8B8C0; background: rgba(255,255,255,20); border-radius: 11px;"
                               " padding: 4px 8px; font-weight: 600; } QPushButton:disabled { color: #6A6A72; }");
}

// The rainbow ring's colours in the order they run clockwise; QConicalGradient runs
// counter-clockwise, so the stops are laid out mirrored.
const QColor kRing[] = {Qt::red, QColor(255, 149, 0), Qt::yellow, Qt::green, Qt::cyan, Qt::blue, QColor(255, 45, 85), Qt::red};

}  // namespace

ImmersiveModeView::ImmersiveModeView(ImmersiveViewContext context)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      context_(std::move(context)),
      model_(context_.controller->model()) {
    setObjectName(QStringLiteral("immersivePanel"));
    estimateFont_.setPixelSize(14);  // the bubbles' text
    setWindowTitle(QStringLiteral("Mini Window"));
    // A window to assistive tools, named by its title (refresh() keeps the name in the language).
    nameWindow(*this, windowTitle());
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(ImmersiveModeController::kMinimumWidth, ImmersiveModeController::kMinimumHeight);
    resize(ImmersiveModeController::kPanelWidth, ImmersiveModeController::kPanelHeight);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);
    auto* column = new QVBoxLayout();
    column->setSpacing(10);
    root->addLayout(column, 1);
    buildHeader(column);

    scroll_ = new QScrollArea(this);
    scroll_->setFocusPolicy(Qt::NoFocus);  // nothing to operate: not a Tab stop
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The panel's card shows through the list. No style sheet: one here would also reach the
    // scroll bar, which then loses the look the other panels' scroll bars have.
    scroll_->viewport()->setAutoFillBackground(false);
    // The list places its bubbles itself: only those in or near the visible part exist (see
    // placeRows()).
    listContent_ = new QWidget();
    empty_ = new QLabel(scroll_);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: #9A9AA2; font-size: 13px;"));
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    scroll_->setWidget(listContent_);
    listContent_->setAutoFillBackground(false);  // setWidget() made it paint its background
    // A screen reader reaches every message, made as a bubble or not, and reads who wrote it.
    exposeAsList(*listContent_, [this] { return qt(immersive::messageListName(model_.isEnglish.value())); },
                 ListRows{.count = [this] { return static_cast<int>(rows_.size()); },
                          .name =
                              [this](int index) {
                                  const auto& messages = model_.messages.value();
                                  const auto at = static_cast<std::size_t>(index);
                                  return at < messages.size() && messages.size() == rows_.size()
                                             ? qt(immersive::spokenMessage(messages[at], model_.isEnglish.value()))
                                             : QString();
                              },
                          .place = [this](int index) { return rowPlace(static_cast<std::size_t>(index)); },
                          .widget = [this](int index) -> QWidget* {
                              return rows_.at(static_cast<std::size_t>(index)).bubble;
                          }});
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!placing_) placeRows();
    });
    column->addWidget(scroll_, 1);

    attachmentRow_ = new QWidget(this);
    attachmentRow_->setObjectName(QStringLiteral("attachmentRow"));
    attachmentRow_->setAttribute(Qt::WA_StyledBackground);
    attachmentRow_->setStyleSheet(QStringLiteral("#attachmentRow { background: rgba(255,255,255,20); border-radius: 10px; }"));
    auto* attachmentLayout = new QHBoxLayout(attachmentRow_);
    attachmentLayout->setContentsMargins(8, 8, 8, 8);
    attachmentLayout->setSpacing(8);
    attachmentThumb_ = new QLabel(attachmentRow_);
    attachmentThumb_->setFixedSize(40, 40);
    attachmentThumb_->setAlignment(Qt::AlignCenter);
    attachmentLabel_ = new QLabel(attachmentRow_);
    attachmentLabel_->setTextFormat(Qt::PlainText);
    attachmentLabel_->setStyleSheet(QStringLiteral("color: #B8B8C0; font-size: 13px;"));
    remove_ = symbolToolButton("xmark.circle.fill", 12, attachmentRow_);
    connect(remove_, &QToolButton::clicked, this, [controller = std::weak_ptr(context_.controller)] {
        if (auto c = controller.lock()) c->removeAttachment();
    });
    attachmentLayout->addWidget(attachmentThumb_);
    attachmentLayout->addWidget(attachmentLabel_, 1);
    attachmentLayout->addWidget(remove_);
    column->addWidget(attachmentRow_);

    buildInputBar(column);
    error_ = new QLabel(this);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #FF453A; font-size: 13px;"));
    column->addWidget(error_);

    guide_ = new CoworkGuideView(*context_.loop, this);
    guide_->setFixedWidth(kGuideWidth);
    guide_->setMinimumWidth(0);
    auto* fade = new QGraphicsOpacityEffect(guide_);
    guide_->setGraphicsEffect(fade);
    guideSlide_ = new QPropertyAnimation(guide_, "maximumWidth", this);
    guideSlide_->setDuration(250);
    guideSlide_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(guideSlide_, &QPropertyAnimation::valueChanged, this, [this, fade](const QVariant& value) {
        fade->setOpacity(std::clamp(value.toDouble() / kGuideWidth, 0.0, 1.0));
    });
    connect(guideSlide_, &QPropertyAnimation::finished, this, [this] {
        if (!model_.coworkEnabled.value()) guide_->hide();
    });
    guide_->hide();
    root->addWidget(guide_);

    pictures_.setReadyHandler([this](const std::string& key, const QImage& picture) {
        for (ImmersiveBubbleView* bubble : bubbles_) {
            if (bubble->image() != nullptr && pictureKey(bubble->message(), bubble->image()->devicePixelRatioF()) == key)
                bubble->image()->setPicture(LoadedPicture{picture, picture.isNull()});
        }
    });

    borderTimer_ = new QTimer(this);
    borderTimer_->setInterval(33);
    connect(borderTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));

    const auto redraw = [this](const auto&) { refresh(); };
    // Backup and Redo wait while a Vodiro turn is answered.
    subscriptions_.push_back(model_.isProcessing.subscribe([this](bool) {
        refresh();
        for (ImmersiveBubbleView* bubble : bubbles_) bubble->refresh();
    }));
    subscriptions_.push_back(bindFieldText(*input_, model_.inputText, [this] { refresh(); }));
    subscriptions_.push_back(model_.errorText.subscribe(redraw));
    subscriptions_.push_back(model_.isEnglish.subscribe([this](bool) {
        refresh();
        refreshMessages();
    }));
    subscriptions_.push_back(model_.webSearchEnabled.subscribe(redraw));
    subscriptions_.push_back(model_.coworkEnabled.subscribe([this](bool) {
        refresh();
        for (ImmersiveBubbleView* bubble : bubbles_) bubble->refresh();
        refreshGuide(true);
    }));
    subscriptions_.push_back(model_.pendingAttachment.subscribe([this](const auto&) {
        refreshAttachment();
        refresh();
    }));
    subscriptions_.push_back(model_.messages.subscribe([this](const auto&) { refreshMessages(); }));
    subscriptions_.push_back(context_.controller->storage().subscribeSettings([this](const AppSettings&) { update(); }));
}

ImmersiveModeView::~ImmersiveModeView() {
    disconnect(followsFocus_);
    subscriptions_.clear();
}

void ImmersiveModeView::buildHeader(QVBoxLayout* column) {
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
    vodiroChip_ = new QPushButton(this);
    webChip_ = new QPushButton(this);
    // Switches to assistive tools, with their state; Tab stops that a click does not focus.
    for (QPushButton* chip : {vodiroChip_, webChip_}) {
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::TabFocus);
        makeToggleButton(*chip);
    }
    connect(vodiroChip_, &QPushButton::clicked, this, [this] { model_.coworkEnabled.set(!model_.coworkEnabled.value()); });
    connect(webChip_, &QPushButton::clicked, this, [this] { model_.webSearchEnabled.set(!model_.webSearchEnabled.value()); });
    busy_ = new QProgressBar(this);
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(28, 6);
    close_ = symbolToolButton("xmark.circle.fill", 14, this);
    connect(close_, &QToolButton::clicked, this, [controller = std::weak_ptr(context_.controller)] {
        if (auto c = controller.lock()) c->toggleImmersivePanel();
    });
    header->addWidget(title_);
    header->addWidget(vodiroChip_);
    header->addWidget(webChip_);
    header->addStretch(1);
    header->addWidget(busy_);
    header->addWidget(close_);
    column->addLayout(header);
}

void ImmersiveModeView::buildInputBar(QVBoxLayout* column) {
    auto* bar = new QHBoxLayout();
    bar->setSpacing(8);
    attach_ = symbolToolButton("paperclip", 13, this);
    screenshot_ = symbolToolButton("camera.viewfinder", 13, this);
    connect(attach_, &QToolButton::clicked, this, &ImmersiveModeView::openFileDialog);
    connect(screenshot_, &QToolButton::clicked, this, [controller = std::weak_ptr(context_.controller)] {
        if (auto c = controller.lock()) c->captureScreenshotToChat();
    });
    input_ = new PasteAwareLineEdit(this);
    input_->setFrame(false);
    input_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; font-size: 14px; }"));
    input_->onPasteImage = [controller = std::weak_ptr(context_.controller)](std::string jpeg) {
        if (auto c = controller.lock()) c->attachPastedImage(std::move(jpeg));
    };
    input_->installEventFilter(this);
    connect(input_, &QLineEdit::returnPressed, this, [controller = std::weak_ptr(context_.controller)] {
        if (auto c = controller.lock()) c->sendImmersiveInput();
    });
    send_ = new QPushButton(symbolGlyph("paperplane.fill"), this);
    send_->setCursor(Qt::PointingHandCursor);
    // A Tab stop while it can be used (a disabled button is passed over).
    send_->setFocusPolicy(Qt::TabFocus);
    makeKeyboardButton(*send_);
    connect(send_, &QPushButton::clicked, this, [controller = std::weak_ptr(context_.controller)] {
        if (auto c = controller.lock()) c->sendImmersiveInput();
    });
    bar->addWidget(attach_);
    bar->addWidget(screenshot_);
    bar->addWidget(input_, 1);
    bar->addWidget(send_);
    column->addLayout(bar);
}

void ImmersiveModeView::openFileDialog() {
    if (fileDialog_ == nullptr) {
        fileDialog_ = new QFileDialog(this);
        fileDialog_->setFileMode(QFileDialog::ExistingFile);
        fileDialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        // Images, PDF, plain text, RTF, HTML, JSON, CSV (rich-text bundles are folders and cannot be
        // picked here).
        fileDialog_->setNameFilters({QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic)"),
                                     QStringLiteral("PDF (*.pdf)"), QStringLiteral("Plain text (*.txt *.text *.md *.log)"),
                                     QStringLiteral("RTF (*.rtf)"), QStringLiteral("HTML (*.html *.htm)"),
                                     QStringLiteral("JSON (*.json)"), QStringLiteral("CSV (*.csv)"),
                                     QStringLiteral("All files (*)")});
        connect(fileDialog_, &QFileDialog::fileSelected, this, [controller = std::weak_ptr(context_.controller)](const QString& file) {
            if (auto c = controller.lock(); c && !file.isEmpty()) c->attachImmersiveFile(file.toStdString());
        });
    }
    fileDialog_->open();
}

void ImmersiveModeView::refresh() {
    // A control disabled below may hand the focus to the field; that asks for no keyboard.
    const QScopedValueRollback placing(placingFocus_, true);
    const bool e = model_.isEnglish.value();
    const bool processing = model_.isProcessing.value();
    title_->setText(qt(immersive::panelTitle(e)));
    const auto vodiro = immersive::vodiroChip(uitext::currentLanguage());
    const bool cowork = model_.coworkEnabled.value();
    vodiroChip_->setText(symbolGlyph(cowork ? "person.2.wave.2.fill" : "person.2.wave.2") + QStringLiteral(" ") + qt(vodiro.text));
    vodiroChip_->setToolTip(qt(vodiro.tooltip));
    vodiroChip_->setStyleSheet(chipStyle(cowork));
    vodiroChip_->setChecked(cowork);
    const auto web = immersive::webChip(e);
    webChip_->setText(symbolGlyph("globe") + QStringLiteral(" ") + qt(web.text));
    webChip_->setToolTip(qt(web.tooltip));
    webChip_->setStyleSheet(chipStyle(model_.webSearchEnabled.value()));
    webChip_->setChecked(model_.webSearchEnabled.value());
    // A control disabled while it holds the focus (Send pressed by key, a chip) hands it to the
    // field, where the next message is typed.
    for (QWidget* control : {static_cast<QWidget*>(vodiroChip_), static_cast<QWidget*>(webChip_),
                             static_cast<QWidget*>(attach_), static_cast<QWidget*>(screenshot_)}) {
        setEnabledKeepingFocus(*control, !processing, *input_);
    }
    busy_->setVisible(processing);
    attach_->setToolTip(e ? QStringLiteral("Attach file or image") : QStringLiteral("上传文件或图片"));
    screenshot_->setToolTip(e ? QStringLiteral("Capture screenshot") : QStringLiteral("截图"));
    // The buttons show glyphs of the symbol font: assistive tools read what they do instead.
    // Set at every refresh (each keystroke in the field): a tool hears only the names that change.
    nameForTools(*this, title_->text());
    nameForTools(*vodiroChip_, qt(vodiro.text));
    nameForTools(*webChip_, qt(web.text));
    nameForTools(*attach_, attach_->toolTip());
    nameForTools(*screenshot_, screenshot_->toolTip());
    nameForTools(*close_, e ? QStringLiteral("Close") : QStringLiteral("关闭"));
    nameForTools(*remove_, e ? QStringLiteral("Remove attachment") : QStringLiteral("移除附件"));
    nameForTools(*send_, e ? QStringLiteral("Send") : QStringLiteral("发送"));
    input_->setPlaceholderText(qt(immersive::inputPlaceholder(cowork, e)));
    nameForTools(*input_, input_->placeholderText());
    const bool sendDisabled = immersive::isSendDisabled(processing, model_.inputText.value(), model_.pendingAttachment.value());
    setEnabledKeepingFocus(*send_, !sendDisabled, *input_);
    send_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(255,255,255,%2); border-radius: 8px;"
                                        " padding: 6px 10px; font-size: 14px; font-weight: 600; }")
                             .arg(sendDisabled ? QStringLiteral("#8E8E93") : QStringLiteral("white"))
                             .arg(sendDisabled ? 20 : 36));
    const auto& error = model_.errorText.value();
    error_->setVisible(error && !error->empty());
    error_->setText(error ? qt(*error) : QString());
    empty_->setText(qt(immersive::emptyListText(e)));
    guide_->setLanguage(e, uitext::currentLanguage());
    updateBorderTimer();
    update();
}

void ImmersiveModeView::refreshAttachment() {
    const auto& attachment = model_.pendingAttachment.value();
    attachmentRow_->setVisible(attachment.has_value());
    if (!attachment) return;
    attachmentLabel_->setText(qt(immersive::attachmentDisplayName(*attachment, model_.isEnglish.value())));
    std::optional<QImage> thumbnail;
    if (attachment->imageData) {
        if (auto image = decodeThumbnail(*attachment->imageData, ImageBound::maxSide(80))) thumbnail = image.value();
    }
    if (thumbnail) {
        attachmentThumb_->setPixmap(QPixmap::fromImage(roundedFill(*thumbnail, QSize(40, 40), 0)));
    } else {
        attachmentThumb_->setPixmap(QPixmap());
        attachmentThumb_->setText(symbolGlyph("doc.text"));
        attachmentThumb_->setStyleSheet(QStringLiteral("color: #B8B8C0; font-size: 16px;"));
    }
}

void ImmersiveModeView::refreshMessages() {
    const auto& messages = model_.messages.value();
    const std::size_t before = rows_.size();
    // Messages are only appended: keep the rows (and bubbles) of the messages already shown.
    bool rebuild = rows_.size() > messages.size();
    for (std::size_t i = 0; !rebuild && i < rows_.size(); ++i) rebuild = rows_[i].id != messages[i].id;
    if (rebuild) {
        for (Row& row : rows_) dropBubble(row);
        rows_.clear();
    }
    const int width = scroll_->viewport()->width();
    for (std::size_t i = rows_.size(); i < messages.size(); ++i) {
        rows_.push_back(Row{messages[i].id, estimatedHeight(messages[i], width), nullptr});
    }
    if (rebuild) {
        // Workspace states of messages no longer shown go with them.
        std::unordered_set<std::string> ids;
        for (const Row& row : rows_) ids.insert(row.id);
        std::erase_if(bubbleActions_, [&](const auto& entry) { return !ids.contains(entry.first); });
    }
    empty_->setVisible(messages.empty());
    placeRows();
    if (rows_.size() != before) announceRowsChanged(*listContent_);
    if (rows_.size() != before && !messages.empty()) scrollToNewest();
    // An answer that arrives is read out wherever the focus is (it stays in the field).
    if (!rebuild && rows_.size() > before && messages.back().role == ImmersiveChatRole::assistant)
        announce(*this, qt(immersive::spokenMessage(messages.back(), model_.isEnglish.value())));
}

QRect ImmersiveModeView::rowPlace(std::size_t index) const {
    if (index >= rows_.size()) return {};
    int y = kListMargin;
    for (std::size_t i = 0; i < index; ++i) y += rows_[i].height + kListSpacing;
    return QRect(0, y, listContent_->width(), rows_[index].height);
}

int ImmersiveModeView::estimatedHeight(const ImmersiveChatMessage& message, int width) const {
    // A bubble is at most 360 wide with 10 of padding; its text wraps within that. The estimate
    // stands until the bubble is first made and measured.
    const int textWidth = std::max(40, std::min(width, 360) - 20);
    int height = 20;
    if (!message.displayText.empty()) {
        const QFontMetrics metrics(estimateFont_);
        const int advance = metrics.horizontalAdvance(qt(message.displayText.substr(0, 4000)));
        const int lines = 1 + advance / textWidth +
                          static_cast<int>(std::ranges::count(message.displayText, '\n'));
        height += lines * metrics.lineSpacing();
    }
    if (message.imageData) height += 140 + 6;
    if (message.fileName && !message.fileName->empty()) height += 20;
    if (immersive::hasWorkspace(message)) height += 30;
    return height;
}

ImmersiveBubbleView* ImmersiveModeView::makeBubble(const ImmersiveChatMessage& message) {
    std::shared_ptr<immersive::BubbleWorkspaceActions>& actions = bubbleActions_[message.id];
    if (!actions && immersive::hasWorkspace(message)) actions = immersive::BubbleWorkspaceActions::create(*context_.loop, context_.backups);
    ImmersiveBubbleView::Actions callbacks;
    callbacks.openReport = [open = context_.openPath](const std::string& path) {
        if (open) open(path);
    };
    callbacks.copyText = context_.copyText;
    callbacks.copyImage = context_.copyImage;
    callbacks.vodiroTurnProcessing = [this] { return model_.isProcessing.value() && model_.coworkEnabled.value(); };
    callbacks.requestPicture = [this](const ImmersiveChatMessage& shown, LazyImageView& view, qreal ratio) {
        requestPicture(shown, view, ratio);
    };
    return new ImmersiveBubbleView(message, model_.isEnglish.value(), actions, std::move(callbacks), listContent_);
}

std::string ImmersiveModeView::pictureKey(const ImmersiveChatMessage& message, qreal pixelRatio) {
    // The bytes' buffer, length and both ends too: another picture under the same id is never taken
    // for the one cached, and naming a picture costs as little for a large one as for a small one
    // (the key is asked for at every paint that wants a picture and at every decode that arrives).
    std::string bytes = "none";
    if (message.imageData) {
        constexpr std::size_t kEnd = 4096;
        const std::string_view all(*message.imageData);
        const std::size_t head = std::hash<std::string_view>{}(all.substr(0, kEnd));
        const std::size_t tail = std::hash<std::string_view>{}(all.substr(all.size() - std::min(all.size(), kEnd)));
        bytes = std::to_string(reinterpret_cast<std::uintptr_t>(message.imageData.get())) + ':' +
                std::to_string(all.size()) + ':' + std::to_string(head) + ':' + std::to_string(tail);
    }
    return "immersive:" + message.id + '|' + bytes + '|' + std::to_string(pixelRatio);
}

void ImmersiveModeView::requestPicture(const ImmersiveChatMessage& message, LazyImageView& view, qreal pixelRatio) {
    if (!message.imageData) return;
    const std::string key = pictureKey(message, pixelRatio);
    if (std::optional<QImage> cached = pictures_.cached(key)) {
        view.setPicture(LoadedPicture{std::move(*cached), false});
        return;
    }
    pictures_.start(key, [bytes = message.imageData, frame = view.size(), pixelRatio] {
        return LazyImageView::framedPicture(*bytes, frame, 10, pixelRatio);
    });
}

void ImmersiveModeView::dropBubble(Row& row) {
    if (row.bubble == nullptr) return;
    // Deleted later: a click or a menu of this bubble may still be running.
    row.bubble->hide();
    row.bubble->deleteLater();
    row.bubble = nullptr;
}

namespace {

// The height a made bubble takes at `width`.
int measuredHeight(QWidget& bubble, int width) {
    const int height = bubble.heightForWidth(width);
    return height >= 0 ? height : bubble.sizeHint().height();
}

}  // namespace

void ImmersiveModeView::placeRows() {
    const auto& messages = model_.messages.value();
    if (messages.size() != rows_.size()) return;  // refreshMessages() follows
    placing_ = true;
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int width = scroll_->viewport()->width();
    const int viewHeight = scroll_->viewport()->height();
    if (width != placedWidth_) {
        // Text wraps anew at another width: every height is measured or estimated again.
        placedWidth_ = width;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            rows_[i].height = rows_[i].bubble != nullptr ? measuredHeight(*rows_[i].bubble, width)
                                                         : estimatedHeight(messages[i], width);
        }
    }
    // Rows within half a screen of the visible part have bubbles; the others have none. A bubble
    // made is measured; when a row above the visible part changes its height the view moves by as
    // much, so what is on screen stays where it is.
    for (int pass = 0; pass < 4; ++pass) {
        const int value = bar->value();
        const int top = value - viewHeight / 2;
        const int bottom = value + viewHeight + viewHeight / 2;
        bool changed = false;
        int moved = 0;
        int y = kListMargin;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            Row& row = rows_[i];
            const bool near = y + row.height >= top && y <= bottom;
            if (near && row.bubble == nullptr) {
                row.bubble = makeBubble(messages[i]);
                row.bubble->ensurePolished();
                const int height = measuredHeight(*row.bubble, width);
                if (height != row.height) {
                    if (y + row.height <= value) moved += height - row.height;
                    row.height = height;
                    changed = true;
                }
            } else if (!near && row.bubble != nullptr) {
                dropBubble(row);
            }
            y += row.height + kListSpacing;
        }
        const int total = rows_.empty() ? 0 : y - kListSpacing + kListMargin;
        listContent_->resize(width, std::max(total, viewHeight));
        if (moved != 0) bar->setValue(value + moved);
        if (!changed) break;
    }
    bubbles_.clear();
    int y = kListMargin;
    for (Row& row : rows_) {
        if (row.bubble != nullptr) {
            row.bubble->setGeometry(0, y, width, row.height);
            row.bubble->show();
            bubbles_.push_back(row.bubble);
        }
        y += row.height + kListSpacing;
    }
    empty_->setGeometry(scroll_->viewport()->geometry());
    placing_ = false;
    orderTabStops();
}

void ImmersiveModeView::orderTabStops() {
    // Reading order: the header, the bubbles' buttons from the first message down, the attachment
    // row, the input bar. Bubbles are made as they come near the visible part, each at the end of
    // the window's focus chain; their buttons are put back in their place here.
    std::vector<QWidget*> stops{vodiroChip_, webChip_, close_};
    for (ImmersiveBubbleView* bubble : bubbles_) {
        for (QWidget* child : bubble->findChildren<QWidget*>()) {
            if ((child->focusPolicy() & Qt::TabFocus) != 0) stops.push_back(child);
        }
    }
    stops.insert(stops.end(), {remove_, attach_, screenshot_, input_, send_});
    std::erase(stops, nullptr);  // while the panel is still being built
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

bool ImmersiveModeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) placeRows();
    if (watched == input_ && event->type() == QEvent::KeyPress && scrollsByKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool ImmersiveModeView::scrollsByKey(const QKeyEvent& key) {
    // The list scrolls from the field, where the keyboard stays: a page up or down, or to the
    // first or the last message.
    QScrollBar* bar = scroll_->verticalScrollBar();
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && key.key() == Qt::Key_PageUp) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (modifiers == Qt::NoModifier && key.key() == Qt::Key_PageDown) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_Home) {
        bar->setValue(bar->minimum());
    } else if (modifiers == Qt::ControlModifier && key.key() == Qt::Key_End) {
        bar->setValue(bar->maximum());
    } else {
        return false;
    }
    return true;
}

void ImmersiveModeView::scrollToNewest() {
    // After the layout has settled; the bubbles made at the end may change the list's height, so
    // the jump is repeated until it holds.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = scroll_->verticalScrollBar();
        for (int i = 0; i < 5; ++i) {
            placeRows();
            if (bar->value() == bar->maximum()) break;
            placing_ = true;
            bar->setValue(bar->maximum());
            placing_ = false;
        }
    });
}

void ImmersiveModeView::refreshGuide(bool animate) {
    const bool cowork = model_.coworkEnabled.value();
    if (cowork == lastCowork_ && animate) return;
    lastCowork_ = cowork;
    guideSlide_->stop();
    if (cowork) {
        guide_->setMaximumWidth(animate && isVisible() ? 0 : kGuideWidth);
        guide_->show();  // shown anew: the guide starts again at its first step
    }
    if (!animate || !isVisible()) {
        guide_->setMaximumWidth(kGuideWidth);
        guide_->setVisible(cowork);
        return;
    }
    guideSlide_->setStartValue(guide_->maximumWidth());
    guideSlide_->setEndValue(cowork ? kGuideWidth : 0);
    guideSlide_->start();
}

bool ImmersiveModeView::borderRunning() const { return borderTimer_->isActive(); }

double ImmersiveModeView::cardOpacity() const {
    return immersive::backgroundOpacity(context_.controller->storage().settings().immersiveBackgroundOpacity);
}

void ImmersiveModeView::updateBorderTimer() {
    const bool run = isVisible() && model_.isProcessing.value();
    if (run && !borderTimer_->isActive()) borderTimer_->start();
    if (!run) borderTimer_->stop();
}

void ImmersiveModeView::orderFront() {
    if (!madeSticky_ && context_.makeSticky) {
        context_.makeSticky(*this);  // before the first map
        madeSticky_ = true;
    }
    const bool wasHidden = isHidden();
    show();
    raise();
    // The keyboard starts in the field: the window is not activated here (it shows without taking
    // the focus), but once it is, by a click or by the window manager, the field has the focus.
    if (wasHidden) {
        const QScopedValueRollback placing(placingFocus_, true);
        giveFocus(*input_, false);
    }
}

void ImmersiveModeView::orderOut() { hide(); }

void ImmersiveModeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateBorderTimer();
    if (!followsFocus_ && windowHandle() != nullptr) {
        // The focus asked for in the field of the shown panel while another window has the keyboard
        // (an assistive tool's GrabFocus, which Qt only records for the window's next activation)
        // is a request for the keyboard: the panel is activated, as a click into the field does.
        followsFocus_ = connect(windowHandle(), &QWindow::focusObjectChanged, this, [this](QObject* focused) {
            if (focused == input_ && !placingFocus_ && isVisible() && !isActiveWindow()) activateWindow();
        });
    }
}

void ImmersiveModeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    borderTimer_->stop();
}

void ImmersiveModeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        const QPoint p = event->position().toPoint();
        if (p.x() >= width() - kResizeGrip && p.y() >= height() - kResizeGrip) {
            windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
            return event->accept();
        }
    }
    // Dragged by its background, the panel moves with the pointer.
    if (drag_.press(*event, *this)) return event->accept();
    QWidget::mousePressEvent(event);
}

void ImmersiveModeView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.move(*event, *this)) return event->accept();
    QWidget::mouseMoveEvent(event);
}

void ImmersiveModeView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.release(*event)) return event->accept();
    QWidget::mouseReleaseEvent(event);
}

void ImmersiveModeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -4);
    QPainterPath shape;
    shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
    // No blur behind the card: a translucent fill at the chosen opacity.
    painter.fillPath(shape, QColor(28, 28, 34, static_cast<int>(cardOpacity() * 255)));
    painter.setPen(QPen(QColor(255, 255, 255, 38), 1));
    painter.drawPath(shape);
    if (!model_.isProcessing.value()) return;
    const double t = immersive::secondsSinceReferenceDate(std::chrono::system_clock::now());
    const immersive::BorderFrame frame = immersive::borderFrame(t, 2);
    QConicalGradient ring(card.center(), 0);
    const int stops = static_cast<int>(std::size(kRing));
    for (int i = 0; i < stops; ++i) ring.setColorAt(1.0 - static_cast<double>(i) / (stops - 1), kRing[i]);
    // The glow: a few wide, faint strokes under the ring.
    for (int layer = 3; layer >= 1; --layer) {
        QColor pink(255, 45, 85);
        pink.setAlphaF(static_cast<float>(frame.pinkShadowOpacity / (layer * 2.0)));
        painter.setPen(QPen(pink, frame.strokeWidth + frame.glow * layer / 3.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(shape);
    }
    QColor cyan(0, 255, 255);
    cyan.setAlphaF(static_cast<float>(frame.cyanShadowOpacity / 2.0));
    painter.setPen(QPen(cyan, frame.strokeWidth + frame.cyanShadowRadius, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(shape);
    painter.setOpacity(frame.strokeOpacity);
    QPen pen(QBrush(ring), frame.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawPath(shape);
}

}  // namespace corvanta
