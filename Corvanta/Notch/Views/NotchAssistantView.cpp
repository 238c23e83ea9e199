#include "Notch/Views/NotchAssistantView.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "Foundation/GuiKit.h"
#include "Foundation/ImageKit.h"
#include "Foundation/PictureLoader.h"
#include "Foundation/QtText.h"
#include "Foundation/Text.h"
#include "Kit/Views/FieldBinding.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"
#include "Localization/UIText.h"
#include "Notch/NotchAssistantViewRules.h"
#include "Notch/NotchPaths.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchTabParts.h"

namespace corvanta {

namespace {

constexpr int kBubbleWidth = 260;
constexpr QSize kBubbleImage(160, 90);

std::string pick(bool isEnglish, std::string_view english, std::string_view chinese) {
    return std::string(isEnglish ? english : chinese);
}

// The assistant bubble's colour as it shows over the island's background.
QColor assistantBubble(const NotchTheme::Palette& palette) {
    return laidOver(palette.bubbleAssistant, 1.0, palette.background);
}

// The accent as drawn on the card's own fills (a step row, a chip, the file list), those that
// messageListStyle() gives them. Those fills are laid over the assistant bubble, which in the dark
// looks is itself dark, so a white fill comes out mid-toned and a pale accent all but vanishes on
// it; accentOn() moves the accent until it stands out as small text must.

// On a step row or a chip: white over the step list or the bubble (the row is the darker of them).
QColor cardAccent(const NotchTheme::Palette& palette) {
    return accentOn(palette.accent, laidOver(Qt::white, 0.55, laidOver(Qt::black, 0.06, assistantBubble(palette))));
}

// On the file list: a faint shade over the bubble.
QColor fileListAccent(const NotchTheme::Palette& palette) {
    return accentOn(palette.accent, laidOver(Qt::black, 0.06, assistantBubble(palette)));
}

// A flat button as large as the labels laid out in it.
class LaidOutButton final : public QPushButton {
public:
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
};

// A flat button that lays out two one-line labels, one above the other, from its left edge:
// the labels take no clicks and never widen the button (a long text is cut at its edge). The button
// has no text of its own: assistive tools read the first label as its name, the second as its
// description.
QPushButton* twoLineButton(const char* name, QLabel* first, QLabel* second, QWidget* leading = nullptr) {
    auto* button = new LaidOutButton;
    button->setObjectName(name);
    button->setAccessibleName(first->text());
    button->setAccessibleDescription(second->text());
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(6);
    if (leading != nullptr) line->addWidget(leading);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    for (QLabel* label : {first, second}) {
        label->setWordWrap(false);
        label->setMinimumWidth(1);
        lines->addWidget(label);
    }
    line->addLayout(lines, 1);
    for (QLabel* label : button->findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// The result card of a Vodiro run: reply text, stat pills, steps, the first files and the report.
QWidget* makeCoworkCard(const NotchAssistantMessage& message, bool isEnglish, const NotchAssistantViewActions& actions,
                        QWidget* parent, QWidget** report) {
    const CoworkSummary& summary = *message.coworkSummary;
    const auto palette = NotchTheme::currentPalette();
    auto* card = new QWidget(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!text::trimmed(message.displayText).empty()) {
        column->addWidget(plainLabel(qt(message.displayText), 14, "rgba(0,0,0,0.86)", card));
    }
    const auto pills = notchStatPillTitles(summary.steps.size(), summary.recentFiles.size(), summary.executionTime,
                                           isEnglish);
    if (!pills.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        for (const auto& title : pills) {
            auto* pill = plainLabel(qt(title), 9, "rgba(0,0,0,0.65)", card, true);
            pill->setWordWrap(false);
            pill->setObjectName("statPill");
            pill->setStyleSheet(pill->styleSheet() + "background:rgba(0,0,0,0.1);border-radius:6px;padding:2px 6px;");
            row->addWidget(pill);
        }
        row->addStretch();
        column->addLayout(row);
    }
    if (!summary.steps.empty()) {
        auto* steps = new QWidget(card);
        steps->setObjectName("stepList");
        steps->setAttribute(Qt::WA_StyledBackground);
        auto* list = new QVBoxLayout(steps);
        list->setContentsMargins(6, 6, 6, 6);
        list->setSpacing(6);
        list->addWidget(plainLabel(qt(pick(isEnglish, "Steps", "步骤")), 10, "rgba(0,0,0,0.6)", steps, true));
        for (const auto& step : summary.steps) {
            const bool failed = notchStepFailed(step.output);
            auto* row = new QWidget(steps);
            row->setObjectName("stepRow");
            row->setAttribute(Qt::WA_StyledBackground);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(6, 6, 6, 6);
            line->setSpacing(6);
            // The number on a tinted disc, red for a failed step.
            auto* badge = new QLabel(QString::number(step.index), row);
            badge->setObjectName("stepBadge");
            badge->setFixedSize(18, 18);
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:9px;font-size:9px;font-weight:700;")
                                     .arg(failed ? QStringLiteral("rgba(255,0,0,0.9)") : rgba(cardAccent(palette)),
                                          failed ? QStringLiteral("rgba(255,0,0,0.2)") : rgba(palette.accent, 0.2)));
            line->addWidget(badge, 0, Qt::AlignTop);
            auto* lines = new QVBoxLayout;
            lines->setSpacing(2);
            auto* titleLine = new QHBoxLayout;
            titleLine->setSpacing(4);
            auto* symbol = plainLabel(symbolGlyph(notchStepSymbol(step.action)), 10,
                                      failed ? "rgba(255,0,0,0.8)" : rgba(cardAccent(palette)), row, true);
            symbol->setObjectName("stepSymbol");
            symbol->setWordWrap(false);
            titleLine->addWidget(symbol);
            auto* title = plainLabel(qt(notchStepTitle(step.action)), 10, "rgba(0,0,0,0.75)", row, true);
            title->setObjectName("stepTitle");
            titleLine->addWidget(title, 1);
            lines->addLayout(titleLine);
            if (step.arguments != "(none)") {
                auto* arguments = plainLabel(qt(step.arguments), 9, "rgba(0,0,0,0.55)", row);
                arguments->setObjectName("stepArguments");
                arguments->setStyleSheet(arguments->styleSheet() + "font-family:monospace;");
                limitLines(arguments, 2);
                lines->addWidget(arguments);
            }
            auto* output = plainLabel(qt(step.output), 9, failed ? "rgba(255,0,0,0.75)" : "rgba(0,0,0,0.6)", row);
            output->setObjectName("stepOutput");
            limitLines(output, 3);
            lines->addWidget(output);
            line->addLayout(lines, 1);
            list->addWidget(row);
        }
        column->addWidget(steps);
    }
    if (!summary.recentFiles.empty()) {
        auto* files = new QWidget(card);
        files->setObjectName("fileList");
        files->setAttribute(Qt::WA_StyledBackground);
        auto* list = new QVBoxLayout(files);
        list->setContentsMargins(6, 6, 6, 6);
        list->setSpacing(6);
        list->addWidget(plainLabel(qt(pick(isEnglish, "Files", "文件")), 10, "rgba(0,0,0,0.6)", files, true));
        const std::size_t count = std::min(summary.recentFiles.size(), kNotchCardFileLimit);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string path = summary.recentFiles[i];
            // The file's name over its place in the workspace, read from the left edge.
            auto* icon = plainLabel(symbolGlyph("doc.text"), 10, rgba(fileListAccent(palette)), nullptr, true);
            icon->setObjectName("fileIcon");
            icon->setWordWrap(false);
            auto* name = plainLabel(qt(std::filesystem::path(path).filename().string()), 10, "rgba(0,0,0,0.75)", nullptr);
            name->setObjectName("fileName");
            name->setStyleSheet(name->styleSheet() + "font-weight:500;");
            auto* place = plainLabel(qt(displayPath(path, summary.workspace)), 8, "rgba(0,0,0,0.5)", nullptr);
            place->setObjectName("filePath");
            auto* button = twoLineButton("fileRow", name, place, icon);
            button->setParent(files);
            // The agent named the file: its tooltip shows the path as written, never as markup.
            button->setToolTip(plainToolTip(qt(path)));
            QObject::connect(button, &QPushButton::clicked, button, [path, open = actions.openPath] {
                if (open) open(path);
            });
            list->addWidget(button);
        }
        column->addWidget(files);
    }
    if (summary.outputDirectory && !text::trimmed(*summary.outputDirectory).empty()) {
        // Shown only while the report file exists (the card's parts are refreshed on every change).
        auto* button = symbolButton("safari", qt(uitext::resolve("Open Vodiro report", "打开剪影报告",
                                                                 "シャドウレポートを開く", "섀도우 보고서 열기",
                                                                 "Abrir informe de Sombra", uitext::currentLanguage())),
                                    card);
        button->setObjectName("reportButton");
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setText(symbolGlyph("safari") + " " + qt(pick(isEnglish, "Open Report", "打开报告")));
        QObject::connect(button, &QToolButton::clicked, button, [directory = summary.outputDirectory, open = actions.openPath] {
            if (auto path = notchReportPath(directory); path && open) open(*path);
        });
        column->addWidget(button, 0, Qt::AlignLeft);
        *report = button;
    }
    if (summary.workspace && !summary.workspace->empty()) {
        column->addWidget(plainLabel(qt(pick(isEnglish, "Workspace", "工作区") + ": " +
                                        abbreviatingHome(*summary.workspace, homeDirectory())),
                                     9, "rgba(0,0,0,0.5)", card));
    }
    return card;
}

// Empties a column of rows. The rows' widgets leave at once but are deleted later, since the
// click that caused the rebuild may still be running in one of them.
void clearRows(QVBoxLayout* rows) {
    QWidget* owner = rows->parentWidget();
    while (auto* item = rows->takeAt(0)) delete item;
    for (auto* child : owner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
}

// A bubble's picture, cut to fill its frame with rounded corners. The view makes the pixels on a
// worker the first time the picture is painted, so pictures off screen are never decoded and a
// paint never waits: until the picture arrives a faint rounded placeholder stands in its frame.
class BubblePicture final : public QWidget {
public:
    using Source = std::function<LoadedPicture(qreal pixelRatio)>;
    BubblePicture(Source source, QWidget* parent) : QWidget(parent), source_(std::move(source)) {
        setObjectName("bubbleImage");
        setFixedSize(kBubbleImage);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const LoadedPicture picture = source_(devicePixelRatioF());
        if (picture.failed) {
            // Readable header, broken pixels: no empty frame either, once this paint is over.
            QTimer::singleShot(0, this, [this] { hide(); });
            return;
        }
        QPainter painter(this);
        if (picture.image.isNull()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 15));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
            return;
        }
        painter.drawImage(QRectF(rect()), picture.image);
    }

private:
    Source source_;
};

// One style sheet for every bubble of the list, so a new bubble costs no style sheet of its own.
QString messageListStyle(const NotchTheme::Palette& palette) {
    return QStringLiteral("#userBubble{background:%1;border-radius:10px;}"
                          "#assistantBubble,#typingBubble{background:%2;border-radius:10px;}"
                          "QLabel#bubbleText{color:rgba(0,0,0,0.86);font-size:14px;}"
                          "QPushButton#fileRow{border:none;border-radius:6px;padding:0px;}"
                          "QPushButton#fileRow:hover{background:rgba(0,0,0,0.06);}"
                          "#stepList,#fileList{background:rgba(0,0,0,0.06);border-radius:8px;}"
                          "#stepRow{background:rgba(255,255,255,0.55);border-radius:8px;}"
                          "QToolButton#reportButton,QToolButton#backupButton,QToolButton#redoButton{color:%3;"
                          "background:rgba(255,255,255,0.7);border:none;border-radius:6px;padding:4px 8px;"
                          "font-size:10px;font-weight:600;}"
                          "QLabel#typingStatus{color:rgba(0,0,0,0.7);font-size:12px;font-weight:500;}"
                          "QToolButton#copyButton{color:%4;background:transparent;border:none;padding:6px;"
                          "font-size:10px;font-weight:600;}")
        .arg(rgba(palette.bubbleUser), rgba(palette.bubbleAssistant), rgba(cardAccent(palette)),
             rgba(palette.textSecondary));
}

}  // namespace

// ---- Typing dots ---------------------------------------------------------------------------------

NotchTypingDots::NotchTypingDots(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    setFixedSize(20, 8);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(1200);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

bool NotchTypingDots::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

void NotchTypingDots::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    animation_->start();
}

void NotchTypingDots::hideEvent(QHideEvent* event) {
    animation_->stop();
    QWidget::hideEvent(event);
}

void NotchTypingDots::paintEvent(QPaintEvent*) {
    static const QEasingCurve kPulse(QEasingCurve::InOutQuad);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = animation_->currentValue().toDouble();
    for (int i = 0; i < 3; ++i) {
        // Each dot pulses 0.6 s out and back, eased in and out, 0.15 s after the one before it.
        const double phase = std::fmod(t * 1.2 - i * 0.15 + 1.2, 1.2) / 0.6;
        const double level = kPulse.valueForProgress(phase <= 1.0 ? phase : 2.0 - phase);
        const double scale = 0.6 + 0.4 * level;
        painter.setOpacity(0.4 + 0.6 * level);
        painter.setBrush(QColor(0, 0, 0, 178));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(2 + i * 8, 4), 2 * scale, 2 * scale);
    }
}

// ---- The view ------------------------------------------------------------------------------------

NotchAssistantView::NotchAssistantView(NotchAssistantModel& model, bool isEnglish, NotchAssistantViewActions actions,
                                       QWidget* parent)
    : QWidget(parent), model_(model), isEnglish_(isEnglish), actions_(std::move(actions)) {
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    pictures_.setReadyHandler([this](const std::string& key, const QImage& picture) { pictureReady(key, picture); });
    guardPoll_ = new QTimer(this);
    guardPoll_->setInterval(500);
    connect(guardPoll_, &QTimer::timeout, this, [this] { refreshCards(); });
    build();
}

void NotchAssistantView::applyLook(bool isEnglish) {
    isEnglish_ = isEnglish;
    const bool typing = input_->hasFocus();
    const int caret = input_->cursorPosition();
    // The old parts hear nothing more and go later: the change may come from one of their handlers.
    subscriptions_.clear();
    rows_.clear();
    cardWidgets_.clear();
    layout()->removeWidget(content_);
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
    // The new list opens the shown conversation afresh, at its end; the cards' states, kept by
    // message id, and the decoded pictures of that conversation stay.
    shownConversation_.reset();
    build();
    setSidebarShown(sidebarShown_);
    if (typing) {
        input_->setFocus();
        input_->setCursorPosition(caret);
    }
}

void NotchAssistantView::build() {
    const auto palette = NotchTheme::currentPalette();
    const double opacity = NotchTheme::panelOpacity();
    const QString secondary = rgba(palette.textSecondary);
    const bool isEnglish = isEnglish_;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* root = new QVBoxLayout(content_);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    sidebarButton_ = symbolButton("sidebar.left", qt(pick(isEnglish, "Chat history", "对话历史")), content_);
    sidebarButton_->setObjectName("sidebarButton");
    styleHeaderButton(sidebarButton_, palette.textSecondary);
    connect(sidebarButton_, &QToolButton::clicked, this, [this] { setSidebarShown(!sidebarShown_); });
    headerTitle_ = plainLabel({}, 12, rgba(palette.textPrimary), content_, true);
    headerTitle_->setWordWrap(false);
    auto* newChat = symbolButton("plus.bubble", qt(pick(isEnglish, "New chat", "新对话")), content_);
    newChat->setObjectName("newChatButton");
    styleHeaderButton(newChat, palette.textPrimary);
    connect(newChat, &QToolButton::clicked, this, [this] { model_.startNewConversation(); });
    header->addWidget(sidebarButton_);
    header->addWidget(headerTitle_, 1);
    header->addWidget(newChat);
    root->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(10);
    sidebar_ = new QWidget(content_);
    sidebar_->setFixedWidth(170);
    auto* sidebarColumn = new QVBoxLayout(sidebar_);
    sidebarColumn->setContentsMargins(0, 0, 0, 0);
    sidebarColumn->setSpacing(10);
    auto* sidebarTitle = new QHBoxLayout;
    sidebarTitle->addWidget(plainLabel(qt(notchChatsTitle(uitext::currentLanguage())), 11, rgba(palette.accent),
                                       sidebar_, true));
    sidebarTitle->addStretch();
    sidebarCount_ = plainLabel({}, 9, secondary, sidebar_);
    sidebarCount_->setWordWrap(false);
    sidebarTitle->addWidget(sidebarCount_);
    sidebarColumn->addLayout(sidebarTitle);
    auto* rows = new QWidget;
    sidebarRows_ = new QVBoxLayout(rows);
    sidebarRows_->setContentsMargins(0, 0, 0, 0);
    sidebarRows_->setSpacing(6);
    sidebarColumn->addWidget(notchScrollArea(rows, sidebar_), 1);
    sidebar_->hide();
    body->addWidget(sidebar_);

    auto* main = new QVBoxLayout;
    main->setSpacing(10);
    messageList_ = new QWidget;
    messageList_->setObjectName("messageList");
    messageList_->setStyleSheet(messageListStyle(palette));
    messageRows_ = new QVBoxLayout(messageList_);
    messageRows_->setContentsMargins(0, 0, 0, 0);
    messageRows_->setSpacing(8);
    emptyList_ = plainLabel(qt(pick(isEnglish, "Start a new chat.", "开始新的对话。")), 10, secondary, messageList_);
    emptyList_->setAlignment(Qt::AlignCenter);
    emptyList_->setContentsMargins(0, 20, 0, 20);
    messageRows_->addWidget(emptyList_);
    typingRow_ = new QWidget(messageList_);
    auto* typingLine = new QHBoxLayout(typingRow_);
    typingLine->setContentsMargins(0, 0, 0, 0);
    auto* typing = new QWidget(typingRow_);
    typing->setObjectName("typingBubble");
    typing->setAttribute(Qt::WA_StyledBackground);
    typing->setMaximumWidth(220);
    auto* typingContent = new QHBoxLayout(typing);
    typingContent->setContentsMargins(8, 8, 8, 8);
    typingContent->setSpacing(8);
    typingStatus_ = new QLabel(typing);
    typingStatus_->setObjectName("typingStatus");
    typingStatus_->setTextFormat(Qt::PlainText);
    typingContent->addWidget(typingStatus_);
    typingContent->addWidget(new NotchTypingDots(typing));
    typingLine->addWidget(typing);
    typingLine->addStretch();
    typingRow_->hide();
    messageRows_->addWidget(typingRow_);
    messageRows_->addStretch();
    messageArea_ = notchScrollArea(messageList_, content_);
    main->addWidget(messageArea_, 1);

    attachmentRow_ = new QWidget(content_);
    auto* attachment = new QHBoxLayout(attachmentRow_);
    attachment->setContentsMargins(0, 0, 0, 0);
    attachment->setSpacing(8);
    attachmentImage_ = new QLabel(attachmentRow_);
    attachmentImage_->setObjectName("attachmentImage");
    attachmentImage_->setFixedSize(36, 36);
    attachment->addWidget(attachmentImage_);
    attachment->addWidget(plainLabel(qt(pick(isEnglish, "Image attached", "已附图片")), 10, secondary, attachmentRow_));
    attachment->addStretch();
    auto* remove = symbolButton("xmark.circle.fill", {}, attachmentRow_);
    remove->setAccessibleName(qt(pick(isEnglish, "Remove image", "移除图片")));
    remove->setObjectName("removeAttachment");
    styleIconButton(remove, 12, 0);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (actions_.onRemoveAttachment) actions_.onRemoveAttachment();
    });
    attachment->addWidget(remove);
    main->addWidget(attachmentRow_);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    const AppLanguage language = uitext::currentLanguage();
    vodiroSwitch_ = symbolButton("person.2.wave.2",
                                 qt(uitext::resolve("Vodiro mode (exclusive)", "剪影模式（与搜索/笔记互斥）",
                                                    "シャドウモード（検索/メモと排他）",
                                                    "섀도우 모드(검색/노트와 함께 사용 불가)", "Modo Sombra (exclusivo)",
                                                    language)),
                                 content_);
    searchSwitch_ = symbolButton("globe",
                                 qt(uitext::resolve("Web search (disables Vodiro)", "网络搜索（与剪影互斥）",
                                                    "ウェブ検索（シャドウ無効）", "웹 검색(섀도우 비활성화)",
                                                    "Búsqueda web (desactiva Sombra)", language)),
                                 content_);
    notesSwitch_ = symbolButton("note.text",
                                qt(uitext::resolve("Notes knowledge base (disables Vodiro)", "笔记知识库（与剪影互斥）",
                                                   "ノート知識ベース（シャドウ無効）", "노트 지식 베이스(섀도우 비활성화)",
                                                   "Base de conocimientos de notas (desactiva Sombra)", language)),
                                content_);
    // Switches to assistive tools, with their state.
    for (auto* button : {vodiroSwitch_, searchSwitch_, notesSwitch_}) makeToggleButton(*button);
    connect(vodiroSwitch_, &QToolButton::clicked, this, [this] { notchToggleVodiro(model_); });
    connect(searchSwitch_, &QToolButton::clicked, this, [this] { notchToggleOption(model_, NotchOption::webSearch); });
    connect(notesSwitch_, &QToolButton::clicked, this, [this] { notchToggleOption(model_, NotchOption::notes); });
    attachButton_ = symbolButton("paperclip", qt(pick(isEnglish, "Attach image", "上传图片")), content_);
    styleIconButton(attachButton_, 12, 0);
    connect(attachButton_, &QToolButton::clicked, this, [this] { importImage(); });
    input_ = new QLineEdit(content_);
    input_->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border-radius:8px;padding:8px 10px;color:%2;"
                                         "font-size:13px;border:1px solid transparent;}"
                                         "QLineEdit:focus{border:1px solid %3;}")
                              .arg(rgba(palette.inputBackground, opacity), rgba(palette.textPrimary),
                                   rgba(palette.accent)));
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        if (!notchIsSendDisabled(model_.isProcessing.value(), model_.inputText.value(),
                                 model_.pendingImageData.value() != nullptr) &&
            actions_.onSend) {
            actions_.onSend();
        }
    });
    sendButton_ = symbolButton("paperplane.fill", {}, content_);
    sendButton_->setAccessibleName(qt(pick(isEnglish, "Send", "发送")));
    connect(sendButton_, &QToolButton::clicked, this, [this] {
        if (actions_.onSend) actions_.onSend();
    });
    for (auto* widget : std::initializer_list<QWidget*>{vodiroSwitch_, searchSwitch_, notesSwitch_, attachButton_}) {
        bar->addWidget(widget);
    }
    bar->addWidget(input_, 1);
    bar->addWidget(sendButton_);
    main->addLayout(bar);

    errorLine_ = plainLabel({}, 11, "red", content_);
    errorLine_->setObjectName("errorLine");
    main->addWidget(errorLine_);
    body->addLayout(main, 1);
    root->addLayout(body, 1);

    subscriptions_.push_back(model_.conversations.subscribe([this](const auto&) {
        rebuildSidebar();
        updateMessages();
    }));
    subscriptions_.push_back(model_.activeConversationID.subscribe([this](const auto&) {
        rebuildSidebar();
        updateMessages();
    }));
    subscriptions_.push_back(model_.isProcessing.subscribe([this](bool) {
        refreshTyping();
        refreshCards();
        refreshInputState();
        scheduleScrollToBottom();
    }));
    subscriptions_.push_back(model_.errorText.subscribe([this](const std::optional<std::string>& error) {
        errorLine_->setText(qt(error.value_or("")));
        errorLine_->setVisible(error && !error->empty());
    }));
    for (auto* flag : {&model_.coworkEnabled, &model_.webSearchEnabled, &model_.notesEnabled}) {
        subscriptions_.push_back(flag->subscribe([this](bool) { refreshInputState(); }));
    }
    subscriptions_.push_back(model_.coworkEnabled.subscribe([this](bool) { refreshTyping(); }));
    subscriptions_.push_back(bindFieldText(*input_, model_.inputText, [this] { refreshInputState(); }));
    subscriptions_.push_back(model_.pendingImageData.subscribe([this](const SharedBytes& bytes) {
        QImage image;
        if (bytes) {
            if (auto decoded = decodeThumbnail(*bytes, ImageBound::maxSide(72))) image = *decoded;
        }
        attachmentImage_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(roundedFill(image, QSize(36, 36), 8)));
        attachmentRow_->setVisible(!image.isNull());
        refreshInputState();
    }));
}

NotchAssistantView::~NotchAssistantView() = default;

void NotchAssistantView::setSidebarShown(bool shown) {
    sidebarShown_ = shown;
    sidebar_->setVisible(shown);
    // The sidebar button shows in the accent colour while the sidebar is out.
    const auto palette = NotchTheme::currentPalette();
    styleHeaderButton(sidebarButton_, shown ? palette.accent : palette.textSecondary);
}

void NotchAssistantView::refreshInputState() {
    const auto palette = NotchTheme::currentPalette();
    const bool processing = model_.isProcessing.value();
    const std::pair<QToolButton*, bool> switches[] = {{vodiroSwitch_, model_.coworkEnabled.value()},
                                                      {searchSwitch_, model_.webSearchEnabled.value()},
                                                      {notesSwitch_, model_.notesEnabled.value()}};
    for (const auto& [button, on] : switches) {
        button->setChecked(on);
        // A control disabled while it holds the focus hands it to the field, where the next
        // message is typed.
        setEnabledKeepingFocus(*button, !processing, *input_);
        // Dimmed while a request runs, like the attach button beside them.
        const QColor symbol = on ? palette.accent : palette.textSecondary;
        button->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border-radius:6px;padding:6px;}"
                                             "QToolButton:disabled{color:%3;}")
                                  .arg(rgba(symbol),
                                       on ? rgba(palette.sendBackground, NotchTheme::panelOpacity()) : "transparent",
                                       rgba(symbol, 0.4)));
    }
    vodiroSwitch_->setText(symbolGlyph(model_.coworkEnabled.value() ? "person.2.wave.2.fill" : "person.2.wave.2"));
    setEnabledKeepingFocus(*attachButton_, !processing, *input_);
    input_->setPlaceholderText(qt(model_.coworkEnabled.value() ? pick(isEnglish_, "Describe a task...", "描述一个任务...")
                                                               : pick(isEnglish_, "Ask anything...", "输入内容...")));
    // Assistive tools read the prompt as the field's name.
    nameForTools(*input_, input_->placeholderText());
    const bool disabled =
        notchIsSendDisabled(processing, model_.inputText.value(), model_.pendingImageData.value() != nullptr);
    setEnabledKeepingFocus(*sendButton_, !disabled, *input_);
    sendButton_->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border-radius:8px;padding:6px 8px;}")
                                   .arg(rgba(disabled ? palette.textSecondary : palette.textPrimary),
                                        rgba(palette.sendBackground, NotchTheme::panelOpacity() * (disabled ? 0.4 : 1.0))));
}

void NotchAssistantView::rebuildSidebar() {
    const auto palette = NotchTheme::currentPalette();
    const auto& conversations = model_.conversations.value();
    sidebarCount_->setText(qt(notchChatsCount(conversations.size(), isEnglish_)));
    headerTitle_->setText(qt(notchHeaderTitle(model_.activeConversation(), isEnglish_)));
    clearRows(sidebarRows_);
    if (conversations.empty()) {
        auto* empty = plainLabel(qt(pick(isEnglish_, "No chats yet.", "暂无对话。")), 10, rgba(palette.textSecondary),
                                 nullptr);
        empty->setAlignment(Qt::AlignCenter);
        sidebarRows_->addWidget(empty);
    }
    for (const auto& conversation : conversations) {
        const bool active = model_.activeConversationID.value() == conversation.id;
        // The title over the last message, read from the left edge.
        auto* title = plainLabel(qt(notchConversationTitle(conversation, isEnglish_)), 11,
                                 rgba(active ? palette.textPrimary : palette.textSecondary), nullptr, true);
        title->setObjectName("conversationTitle");
        auto* preview = plainLabel(qt(notchConversationPreview(conversation, isEnglish_)), 9,
                                   rgba(palette.textSecondary), nullptr);
        preview->setObjectName("conversationPreview");
        auto* row = twoLineButton("conversationRow", title, preview);
        // As wide as the column allows: a long title is cut at its edge, never widens the column.
        row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->setStyleSheet(QStringLiteral("QPushButton{padding:0px;border:none;border-radius:10px;background:%1;}")
                               .arg(active ? rgba(palette.inputBackground, NotchTheme::panelOpacity()) : "transparent"));
        row->layout()->setContentsMargins(8, 8, 8, 8);
        const std::string id = conversation.id;
        connect(row, &QPushButton::clicked, this, [this, id] { model_.selectConversation(id); });
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(row, 1);
        auto* trash = symbolButton("trash", qt(pick(isEnglish_, "Delete chat", "删除对话")), line);
        trash->setObjectName("deleteConversation");
        styleIconButton(trash, 10, 4);
        // Deleting later: the row that holds this button is rebuilt by the deletion.
        connect(trash, &QToolButton::clicked, this,
                [this, id] { QTimer::singleShot(0, this, [this, id] { model_.deleteConversation(id); }); });
        layout->addWidget(trash);
        sidebarRows_->addWidget(line);
    }
    sidebarRows_->addStretch();
}

void NotchAssistantView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Typing can start at once: the message field takes the focus each time the tab is shown.
    input_->setFocus();
    // The report file and the workspace guard may have changed while the tab was away.
    refreshCards();
    scheduleScrollToBottom();
}

void NotchAssistantView::updateMessages() {
    const std::optional<std::string> active = model_.activeConversationID.value();
    const std::vector<NotchAssistantMessage> messages =
        active ? model_.messages(active) : std::vector<NotchAssistantMessage>{};
    const std::size_t shownBefore = rows_.size();
    const bool switched = active != shownConversation_;
    if (switched) {
        removeRowsFrom(0);
        shownConversation_ = active;
        // Not drawn until it sits at its end (see scheduleScrollToBottom).
        jumpToEnd_ = true;
        messageArea_->viewport()->setUpdatesEnabled(false);
        // Pictures of the conversation left are let go; this one's are decoded as they are drawn.
        std::unordered_set<std::string> ids;
        for (const auto& message : messages) ids.insert(message.id);
        std::erase_if(thumbnails_, [&](const auto& entry) { return !ids.contains(entry.first); });
        // Vodiro cards shown again start afresh (no backup, no status); one whose backup or restore
        // is still running keeps its state, so it comes back busy instead of offering a second run.
        std::erase_if(cards_, [&](const auto& entry) { return !ids.contains(entry.first) && !entry.second.working; });
    }
    // Rows whose ids still match keep their place; a changed message gets a new bubble there.
    std::size_t same = 0;
    while (same < rows_.size() && same < messages.size() && rows_[same].message.id == messages[same].id) {
        if (!(rows_[same].message == messages[same])) replaceRow(same, messages[same]);
        ++same;
    }
    removeRowsFrom(same);
    for (std::size_t i = same; i < messages.size(); ++i) {
        MessageRow row = makeRow(messages[i]);
        // Row i sits after the empty-list text, before the typing row and the stretch.
        messageRows_->insertWidget(static_cast<int>(i) + 1, row.row);
        rows_.push_back(std::move(row));
    }
    emptyList_->setVisible(messages.empty());
    refreshTyping();
    refreshCards();
    if (switched || rows_.size() != shownBefore) scheduleScrollToBottom();
}

NotchAssistantView::MessageRow NotchAssistantView::makeRow(const NotchAssistantMessage& message) {
    const bool user = message.role == NotchAssistantRole::user;
    auto* row = new QWidget(messageList_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* bubble = new QWidget(row);
    bubble->setObjectName(user ? "userBubble" : "assistantBubble");
    bubble->setAttribute(Qt::WA_StyledBackground);
    bubble->setMaximumWidth(kBubbleWidth);
    // The copy button stands beside the content's last line, so it adds no height to the bubble.
    auto* frame = new QHBoxLayout(bubble);
    frame->setContentsMargins(8, 8, 8, 8);
    frame->setSpacing(4);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    frame->addLayout(column);
    const bool copy = notchShowsCopyButton(message);
    if (message.coworkSummary) {
        QWidget* report = nullptr;
        QWidget* cardView = makeCoworkCard(message, isEnglish_, actions_, bubble, &report);
        column->addWidget(cardView);
        CardWidgets& card = cardWidgets_[message.id];
        card = CardWidgets{};
        card.outputDirectory = message.coworkSummary->outputDirectory;
        card.report = report;
        const auto& workspace = message.coworkSummary->workspace;
        if (workspace && !text::trimmed(*workspace).empty() && actions_.backupWorkspace && actions_.restoreWorkspace) {
            // Backup, Redo and their status line stand above the workspace line, the card's last row.
            auto* cardColumn = static_cast<QVBoxLayout*>(cardView->layout());
            cardColumn->insertWidget(cardColumn->count() - 1, makeBackupRow(message.id, cardView));
        }
    } else {
        auto* label = new QLabel(qt(message.displayText), bubble);
        label->setObjectName("bubbleText");
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    // Only the header is read here; bytes that are no picture get no frame at all.
    if (message.imageData && imagePixelSize(*message.imageData)) {
        column->addWidget(new BubblePicture(
            [this, id = message.id, bytes = message.imageData](qreal ratio) { return bubblePicture(id, bytes, ratio); },
            bubble));
    }
    if (copy) {
        auto* button = symbolButton("doc.on.doc", qt(pick(isEnglish_, "Copy reply", "复制回复")), bubble);
        button->setObjectName("copyButton");
        connect(button, &QToolButton::clicked, this, [this, text = notchCopiedText(message)] {
            if (actions_.copyText) actions_.copyText(text);
        });
        frame->addWidget(button, 0, Qt::AlignBottom);
    }
    if (user) line->addStretch();
    line->addWidget(bubble);
    if (!user) line->addStretch();
    return MessageRow{message, row, bubble};
}

void NotchAssistantView::replaceRow(std::size_t index, const NotchAssistantMessage& message) {
    MessageRow& old = rows_[index];
    cardWidgets_.erase(old.message.id);
    MessageRow made = makeRow(message);
    messageRows_->insertWidget(messageRows_->indexOf(old.row), made.row);
    messageRows_->removeWidget(old.row);
    // Deleted later: the click that led here may still be running in the old bubble.
    old.row->hide();
    old.row->deleteLater();
    old = std::move(made);
}

void NotchAssistantView::removeRowsFrom(std::size_t index) {
    for (std::size_t i = index; i < rows_.size(); ++i) {
        messageRows_->removeWidget(rows_[i].row);
        rows_[i].row->hide();
        rows_[i].row->deleteLater();
        cardWidgets_.erase(rows_[i].message.id);
    }
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows_.size())), rows_.end());
}

void NotchAssistantView::refreshTyping() {
    if (typingRow_ == nullptr) return;
    typingStatus_->setText(
        qt(notchTypingStatus(model_.coworkEnabled.value(), isEnglish_, uitext::currentLanguage())));
    // An empty conversation shows only its "Start a new chat." line, even while processing.
    typingRow_->setVisible(model_.isProcessing.value() && !rows_.empty());
}

void NotchAssistantView::refreshCards() {
    for (const auto& entry : cardWidgets_) refreshCard(entry.first);
    // The workspace guard sends no signal. While it keeps shown Backup and Redo buttons disabled,
    // look again now and then, so they come back when the run holding the workspace ends (a run
    // of the immersive panel changes nothing this view observes).
    const bool shown = std::ranges::any_of(cardWidgets_, [](const auto& entry) { return !entry.second.backup.isNull(); });
    if (shown && actions_.workspaceBusy && actions_.workspaceBusy()) {
        if (!guardPoll_->isActive()) guardPoll_->start();
    } else {
        guardPoll_->stop();
    }
}

void NotchAssistantView::refreshCard(const std::string& messageID) {
    const auto found = cardWidgets_.find(messageID);
    if (found == cardWidgets_.end()) return;
    const CardWidgets& widgets = found->second;
    if (widgets.report) widgets.report->setVisible(notchReportPath(widgets.outputDirectory).has_value());
    if (!widgets.backup) return;
    const auto palette = NotchTheme::currentPalette();
    const CardState& card = cards_[messageID];
    const bool busy = card.working || (actions_.workspaceBusy && actions_.workspaceBusy());
    widgets.backup->setEnabled(!busy);
    widgets.redo->setEnabled(!busy && card.backupPath.has_value());
    // Cards are refreshed on every conversation change and while the workspace is held; a style
    // sheet set again re-polishes the button, so it is set only when the colour changes.
    const QString redoStyle = QStringLiteral("QToolButton{color:%1;}")
                                  .arg(card.backupPath ? rgba(cardAccent(palette)) : QStringLiteral("gray"));
    if (widgets.redo->styleSheet() != redoStyle) widgets.redo->setStyleSheet(redoStyle);
    widgets.status->setText(qt(card.status.value_or("")));
    widgets.status->setVisible(card.status && !card.status->empty());
}

QWidget* NotchAssistantView::makeBackupRow(const std::string& messageID, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* backup = symbolButton("arrow.clockwise.circle",
                                qt(pick(isEnglish_, "Backup current workspace state", "备份当前已完成的工作")), box);
    backup->setObjectName("backupButton");
    backup->setToolButtonStyle(Qt::ToolButtonTextOnly);
    backup->setText(symbolGlyph("arrow.clockwise.circle") + " " + qt(pick(isEnglish_, "Backup", "备份")));
    connect(backup, &QToolButton::clicked, this, [this, messageID] { runBackup(messageID); });
    auto* redo = symbolButton("arrow.uturn.left.circle",
                              qt(pick(isEnglish_, "Restore from the completion backup", "将完成工作备份恢复到工作区")),
                              box);
    redo->setObjectName("redoButton");
    redo->setToolButtonStyle(Qt::ToolButtonTextOnly);
    redo->setText(symbolGlyph("arrow.uturn.left.circle") + " " + qt(pick(isEnglish_, "Redo", "重做")));
    connect(redo, &QToolButton::clicked, this, [this, messageID] { runRestore(messageID); });
    row->addWidget(backup);
    row->addWidget(redo);
    row->addStretch();
    column->addLayout(row);
    auto* status = plainLabel({}, 9, "rgba(0,0,0,0.6)", box);
    status->setObjectName("backupStatus");
    column->addWidget(status);
    CardWidgets& widgets = cardWidgets_[messageID];
    widgets.backup = backup;
    widgets.redo = redo;
    widgets.status = status;
    return box;
}

void NotchAssistantView::runBackup(const std::string& messageID) {
    CardState& card = cards_[messageID];
    card.working = true;
    card.status = pick(isEnglish_, "Backing up...", "正在备份...");
    refreshCard(messageID);
    QPointer<NotchAssistantView> self(this);
    actions_.backupWorkspace([self, messageID](NotchWorkspaceOutcome outcome) {
        if (!self) return;
        CardState& state = self->cards_[messageID];
        state.working = false;
        if (outcome.succeeded) {
            state.backupPath = outcome.text;
            state.status = pick(self->isEnglish_, "Backup created.", "备份完成。");
        } else {
            state.status = pick(self->isEnglish_, "Backup failed: ", "备份失败：") + outcome.text;
        }
        self->refreshCard(messageID);
    });
}

void NotchAssistantView::runRestore(const std::string& messageID) {
    CardState& card = cards_[messageID];
    if (!card.backupPath) {
        card.status = pick(isEnglish_, "Please backup first.", "请先备份。");
        refreshCard(messageID);
        return;
    }
    card.working = true;
    card.status = pick(isEnglish_, "Restoring...", "正在恢复...");
    const std::string path = *card.backupPath;
    refreshCard(messageID);
    QPointer<NotchAssistantView> self(this);
    actions_.restoreWorkspace(path, [self, messageID](NotchWorkspaceOutcome outcome) {
        if (!self) return;
        CardState& state = self->cards_[messageID];
        state.working = false;
        state.status = outcome.succeeded ? outcome.text
                                         : pick(self->isEnglish_, "Restore failed: ", "恢复失败：") + outcome.text;
        self->refreshCard(messageID);
    });
}

LoadedPicture NotchAssistantView::bubblePicture(const std::string& messageID, const SharedBytes& bytes,
                                                  qreal pixelRatio) {
    auto found = thumbnails_.find(messageID);
    if (found == thumbnails_.end() || found->second.source != bytes || found->second.pixelRatio != pixelRatio) {
        Thumbnail made;
        made.source = bytes;
        made.pixelRatio = pixelRatio;
        // The bytes and the pixel ratio name the picture: a result for bytes since replaced is dropped.
        made.key = messageID + '|' + std::to_string(reinterpret_cast<std::uintptr_t>(bytes.get())) + '|' +
                   std::to_string(pixelRatio);
        ++imageDecodes_;
        pendingPictures_[made.key] = messageID;
        pictures_.start(made.key, [bytes, pixelRatio] {
            // Twice the drawn size keeps the picture sharp without decoding it whole; it is cut to
            // the frame with its rounded corners here, so drawing it is a plain copy.
            Expected<QImage> decoded = decodeThumbnail(*bytes, ImageBound::maxSide(2 * kBubbleImage.width()));
            if (!decoded || decoded->isNull()) return QImage();
            const QSize frame(static_cast<int>(std::lround(kBubbleImage.width() * pixelRatio)),
                              static_cast<int>(std::lround(kBubbleImage.height() * pixelRatio)));
            QImage picture = roundedFill(*decoded, frame, 8 * pixelRatio);
            picture.setDevicePixelRatio(pixelRatio);
            picture.setText(QStringLiteral("decodedSize"),
                            QStringLiteral("%1x%2").arg(decoded->width()).arg(decoded->height()));
            return picture;
        });
        found = thumbnails_.insert_or_assign(messageID, std::move(made)).first;
    }
    return found->second.image;
}

void NotchAssistantView::pictureReady(const std::string& key, const QImage& picture) {
    const auto pending = pendingPictures_.find(key);
    if (pending == pendingPictures_.end()) return;
    const std::string messageID = pending->second;
    pendingPictures_.erase(pending);
    const auto found = thumbnails_.find(messageID);
    if (found == thumbnails_.end() || found->second.key != key) return;
    Thumbnail& thumbnail = found->second;
    thumbnail.image.failed = picture.isNull();
    thumbnail.image.image = picture;
    const QStringList size = picture.text(QStringLiteral("decodedSize")).split('x');
    if (size.size() == 2) thumbnail.decodedSize = QSize(size[0].toInt(), size[1].toInt());
    if (QWidget* shown = bubble(messageID)) {
        if (auto* frame = shown->findChild<QWidget*>("bubbleImage")) frame->update();
    }
}

std::vector<std::string> NotchAssistantView::shownMessageIDs() const {
    std::vector<std::string> ids;
    for (const auto& row : rows_) ids.push_back(row.message.id);
    return ids;
}

QWidget* NotchAssistantView::bubble(const std::string& messageID) const {
    for (const auto& row : rows_) {
        if (row.message.id == messageID) return row.bubble;
    }
    return nullptr;
}

std::optional<QSize> NotchAssistantView::decodedImageSize(const std::string& messageID) const {
    const auto found = thumbnails_.find(messageID);
    if (found == thumbnails_.end() || found->second.image.image.isNull()) return std::nullopt;
    return found->second.decodedSize;
}

void NotchAssistantView::scheduleScrollToBottom() {
    // After the layout has placed the new rows, ease the scroll bar to its end. A conversation
    // just opened is shown at its end at once: easing through it would draw (and decode the
    // pictures of) every screen on the way.
    QTimer::singleShot(0, this, [this] {
        messageList_->adjustSize();
        QScrollBar* bar = messageArea_->verticalScrollBar();
        if (jumpToEnd_) {
            jumpToEnd_ = false;
            bar->setValue(bar->maximum());
            messageArea_->viewport()->setUpdatesEnabled(true);
            return;
        }
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

bool NotchAssistantView::isScrolledToBottom() const {
    const QScrollBar* bar = messageArea_->verticalScrollBar();
    return bar->value() == bar->maximum();
}

void NotchAssistantView::setImporting(bool importing) {
    if (importing_ == importing) return;
    importing_ = importing;
    if (actions_.onImportingChange) actions_.onImportingChange(importing);
}

void NotchAssistantView::importImage() {
    setImporting(true);
    QPointer<NotchAssistantView> self(this);
    auto done = [self](std::optional<std::filesystem::path> path) {
        if (!self) return;
        self->setImporting(false);
        if (path) self->acceptImportedFile(*path);
    };
    if (actions_.importer) {
        actions_.importer(window(), std::move(done));
        return;
    }
    auto* dialog = new QFileDialog(window(), qt(pick(isEnglish_, "Attach image", "上传图片")));
    QStringList filters;
    for (const QByteArray& type : QImageReader::supportedMimeTypes()) filters << QString::fromLatin1(type);
    dialog->setMimeTypeFilters(filters);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
            done(std::filesystem::path(files.front().toStdString()));
        } else {
            done(std::nullopt);
        }
    });
    dialog->open();
    window()->activateWindow();
    window()->raise();
}

void NotchAssistantView::acceptImportedFile(const std::filesystem::path& path) {
    QPointer<NotchAssistantView> self(this);
    // The global pool, which the application waits for as it quits, so no read outlives it.
    QThreadPool::globalInstance()->start([self, path] {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return;
        const auto size = std::filesystem::file_size(path, error);
        if (error || size > kNotchImportMaxBytes) return;
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) return;
        QMetaObject::invokeMethod(qApp, [self, bytes = std::move(bytes)] {
            if (self && self->actions_.onAttachImage) self->actions_.onAttachImage(bytes);
        });
    });
}

}  // namespace corvanta
