#include "Notch/Views/NotchNotesTab.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <filesystem>
#include <vector>

#include "Foundation/GuiKit.h"
#include "Foundation/QtText.h"
#include "Kit/Views/KitAccessibility.h"
#include "Foundation/Task.h"
#include "Localization/UIText.h"
#include "Notch/NotchSpring.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchRichTextEditor.h"
#include "Notch/Views/NotchTabParts.h"

namespace corvanta {

namespace {

constexpr double kSidebarSpringResponse = 0.25;
constexpr double kSidebarSpringDamping = 0.9;
constexpr int kSidebarSpringMilliseconds = 700;  // the spring has settled well before this
constexpr int kSpinnerSize = 14;                  // a small spinner at 0.7
constexpr int kSpinnerStepMilliseconds = 50;


void setLabelColor(QLabel* label, const QColor& color) {
    if (label->palette().color(QPalette::WindowText) == color) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// A thin bar in the secondary text colour on no track, in place of the platform's scroll bar.
void styleScrollBar(QScrollBar* bar, const QColor& color) {
    QColor handle = color;
    handle.setAlphaF(0.45f);
    bar->setStyleSheet(QStringLiteral("QScrollBar:vertical{background:transparent;width:6px;margin:2px 0;}"
                                      "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:20px;}"
                                      "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
                                      "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
                           .arg(handle.name(QColor::HexArgb)));
}

// Reads the picture files dropped into the editor on a worker and hands the pictures back.
Task<void> readPictures(std::vector<std::filesystem::path> paths, NotchRichTextEditor::ImagesRead done) {
    auto read = [paths = std::move(paths)] {
        std::vector<QImage> images;
        for (const std::filesystem::path& path : paths) images.push_back(readNoteImageFile(path));
        return images;
    };
    std::vector<QImage> images = co_await onWorker(std::move(read));
    done(std::move(images));
}

double sidebarEasing(double t) {
    return springProgress(t * kSidebarSpringMilliseconds / 1000.0, kSidebarSpringResponse, kSidebarSpringDamping);
}

// A label that keeps one line and elides what does not fit.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent) {}

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

}  // namespace

// ---- Buttons ----------------------------------------------------------------------------------

NotchNotesButton::NotchNotesButton(std::string symbol, QString title, std::function<QColor()> color, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), color_(std::move(color)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize NotchNotesButton::sizeHint() const {
    if (text().isEmpty()) return {28, 28};
    const QFontMetricsF metrics(notchFont(10, QFont::DemiBold));
    const double width = metrics.horizontalAdvance(symbolGlyph(symbol_)) + 6 + metrics.horizontalAdvance(text()) + 20;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 12))};
}

void NotchNotesButton::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withPanelOpacity(palette.panel));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const QColor color = color_ ? color_() : palette.textPrimary;
    painter.setPen(color);
    const QString glyph = symbolGlyph(symbol_);
    if (text().isEmpty()) {
        painter.setFont(notchFont(13, QFont::DemiBold));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, glyph);
        return;
    }
    const QFont font = notchFont(10, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double glyphWidth = metrics.horizontalAdvance(glyph);
    const QRectF area = QRectF(rect()).adjusted(10, 0, -10, 0);
    painter.drawText(QRectF(area.left(), area.top(), glyphWidth, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     glyph);
    painter.drawText(QRectF(area.left() + glyphWidth + 6, area.top(), area.width() - glyphWidth - 6, area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- Rows -------------------------------------------------------------------------------------

NotchNoteRow::NotchNoteRow(QString title, QString preview, bool selected, QString deleteTitle,
                           std::function<void()> onDelete, QWidget* parent)
    : QAbstractButton(parent),
      preview_(std::move(preview)),
      selected_(selected),
      deleteTitle_(std::move(deleteTitle)),
      onDelete_(std::move(onDelete)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NotchNoteRow::sizeHint() const {
    const QFontMetricsF title(notchFont(11, QFont::DemiBold));
    const QFontMetricsF preview(notchFont(9, QFont::Normal));
    return {120, static_cast<int>(std::ceil(8 + title.height() + 4 + preview.height() + 8))};
}

QMenu* NotchNoteRow::makeMenu(QWidget* parent) {
    if (!onDelete_) return nullptr;
    auto* menu = new QMenu(parent);
    QObject::connect(menu->addAction(deleteTitle_), &QAction::triggered, menu, [onDelete = onDelete_] { onDelete(); });
    return menu;
}

void NotchNoteRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    if (menu == nullptr) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void NotchNoteRow::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withPanelOpacity(palette.inputBackground));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
    const QFont titleFont = notchFont(11, QFont::DemiBold);
    const QFont previewFont = notchFont(9, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF previewMetrics(previewFont);
    painter.setFont(titleFont);
    painter.setPen(selected_ ? palette.textPrimary : palette.textSecondary);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(text(), Qt::ElideRight, area.width()));
    painter.setFont(previewFont);
    painter.setPen(palette.textSecondary);
    painter.drawText(QRectF(area.left(), area.top() + titleMetrics.height() + 4, area.width(), previewMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     previewMetrics.elidedText(preview_, Qt::ElideRight, area.width()));
}

// ---- Group picker -----------------------------------------------------------------------------

NotchNotesGroupPicker::NotchNotesGroupPicker(std::function<void(NotesSidebarGroup)> onPick, QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // To assistive tools and the keyboard, a button that shows the group not shown now, named by it.
    exposeAsButton(*this, [this] { return titles_[group_ == NotesSidebarGroup::quick ? 1 : 0]; }, [this] {
        if (onPick_) onPick_(group_ == NotesSidebarGroup::quick ? NotesSidebarGroup::apple : NotesSidebarGroup::quick);
    });
}

void NotchNotesGroupPicker::setGroup(NotesSidebarGroup group, const QString& quickTitle, const QString& appleTitle) {
    if (group == group_ && titles_[0] == quickTitle && titles_[1] == appleTitle) return;
    group_ = group;
    titles_[0] = quickTitle;
    titles_[1] = appleTitle;
    update();
}

QSize NotchNotesGroupPicker::sizeHint() const {
    const QFontMetricsF metrics(notchFont(10, QFont::Medium));
    return {160, static_cast<int>(std::ceil(metrics.height() + 8))};
}

void NotchNotesGroupPicker::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withPanelOpacity(palette.border), 1));
    painter.setBrush(withPanelOpacity(palette.inputBackground));
    painter.drawRoundedRect(area, 6, 6);
    const double half = area.width() / 2;
    const int selected = group_ == NotesSidebarGroup::quick ? 0 : 1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withPanelOpacity(palette.panel));
    painter.drawRoundedRect(QRectF(area.left() + selected * half + 2, area.top() + 2, half - 4, area.height() - 4), 5, 5);
    const QFont font = notchFont(10, QFont::Medium);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (int i = 0; i < 2; ++i) {
        const QRectF segment(area.left() + i * half + 4, area.top(), half - 8, area.height());
        painter.setPen(i == selected ? palette.textPrimary : palette.textSecondary);
        painter.drawText(segment, Qt::AlignCenter, metrics.elidedText(titles_[i], Qt::ElideRight, segment.width()));
    }
}

void NotchNotesGroupPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) return;
    const NotesSidebarGroup picked =
        event->position().x() < width() / 2.0 ? NotesSidebarGroup::quick : NotesSidebarGroup::apple;
    if (onPick_) onPick_(picked);
}

// ---- Spinner ----------------------------------------------------------------------------------

NotchNotesSpinner::NotchNotesSpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(kSpinnerSize, kSpinnerSize);
    timer_->setInterval(kSpinnerStepMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void NotchNotesSpinner::setSpinning(bool spinning) {
    spinning_ = spinning;
    setVisible(spinning);
    updateTimer();
}

bool NotchNotesSpinner::isTimerActive() const { return timer_->isActive(); }

void NotchNotesSpinner::updateTimer() {
    if (spinning_ && isVisible()) {
        if (!timer_->isActive()) timer_->start();
    } else {
        timer_->stop();
    }
}

void NotchNotesSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void NotchNotesSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void NotchNotesSpinner::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor faint = palette.textSecondary;
    faint.setAlphaF(0.25f);
    painter.setPen(QPen(faint, 2));
    painter.drawEllipse(area);
    painter.setPen(QPen(palette.textPrimary, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(area, -angle_ * 16, 100 * 16);
}

// ---- Surfaces ---------------------------------------------------------------------------------

// A rounded card filled with the panel colour (the sidebar).
class NotchNotesTab::Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withPanelOpacity(NotchTheme::currentPalette().panel));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// The editor's ground: the input colour, outlined in the accent colour while the editor is focused.
class NotchNotesTab::EditorFrame final : public QWidget {
public:
    explicit EditorFrame(QWidget* parent) : QWidget(parent) {}

    void setFocusRing(bool on) {
        if (on == ring_) return;
        ring_ = on;
        update();
    }
    bool focusRing() const { return ring_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const NotchTheme::Palette palette = NotchTheme::currentPalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(ring_ ? QPen(palette.accent, 1) : Qt::NoPen);
        painter.setBrush(withPanelOpacity(palette.inputBackground));
        painter.drawRoundedRect(area, 14, 14);
    }

private:
    bool ring_ = false;
};

// ---- The tab ----------------------------------------------------------------------------------

NotchNotesTab::NotchNotesTab(NotchNotesServices services, bool isEnglish, QWidget* parent)
    : QWidget(parent),
      loop_(services.loop),
      model_(std::make_unique<NotchNotesModel>(std::move(services), isEnglish)) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(8);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    sidebarButton_ = new NotchNotesButton("sidebar.left", QString(), [this] {
        const NotchTheme::Palette palette = NotchTheme::currentPalette();
        return model_->showSidebar() ? palette.accent : palette.textSecondary;
    }, this);
    connect(sidebarButton_, &QAbstractButton::clicked, this, [this] { model_->toggleSidebar(); });
    title_ = new ElidedLabel(this);
    title_->setFont(notchFont(12, QFont::DemiBold));
    title_->setTextFormat(Qt::PlainText);
    newNoteButton_ = new NotchNotesButton("square.and.pencil", QString(),
                                          [] { return NotchTheme::currentPalette().textPrimary; }, this);
    connect(newNoteButton_, &QAbstractButton::clicked, this, [this] { model_->createNote(); });
    header->addWidget(sidebarButton_);
    header->addWidget(title_, 1);
    header->addWidget(newNoteButton_);
    column->addLayout(header);

    // Main row: the sidebar, then the editor.
    auto* main = new QHBoxLayout;
    main->setSpacing(10);
    column->addLayout(main, 1);

    sidebar_ = new Card(this);
    sidebar_->setFixedWidth(0);
    sidebar_->hide();
    auto* side = new QVBoxLayout(sidebar_);
    side->setContentsMargins(10, 10, 10, 10);
    side->setSpacing(10);

    auto* groupBlock = new QVBoxLayout;
    groupBlock->setSpacing(6);
    picker_ = new NotchNotesGroupPicker([this](NotesSidebarGroup group) { model_->selectGroup(group); }, sidebar_);
    groupBlock->addWidget(picker_);
    auto* groupLine = new QHBoxLayout;
    groupLine->setSpacing(8);
    groupTitle_ = notchLabel(QString(), 10, QFont::DemiBold, palette.accent, sidebar_);
    count_ = notchLabel(QString(), 9, QFont::Medium, palette.textSecondary, sidebar_);
    groupLine->addWidget(groupTitle_);
    groupLine->addStretch(1);
    groupLine->addWidget(count_);
    groupBlock->addLayout(groupLine);
    side->addLayout(groupBlock);

    auto* rowsHost = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsHost);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    emptyList_ = notchLabel(QString(), 10, QFont::Normal, palette.textSecondary, rowsHost);
    emptyList_->setAlignment(Qt::AlignCenter);
    emptyList_->setContentsMargins(0, 16, 0, 16);
    emptyList_->setWordWrap(true);
    rowsLayout_->addWidget(emptyList_);
    rowsLayout_->addStretch(1);
    list_ = notchScrollArea(rowsHost, sidebar_);  // the card shows through
    list_->setAttribute(Qt::WA_TranslucentBackground);
    side->addWidget(list_, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    syncButton_ = new NotchNotesButton("arrow.triangle.2.circlepath", QString(), {}, sidebar_);
    connect(syncButton_, &QAbstractButton::clicked, this, [this] { model_->startAppleNotesSync(); });
    importButton_ = new NotchNotesButton("tray.and.arrow.down", QString(), {}, sidebar_);
    connect(importButton_, &QAbstractButton::clicked, this, [this] { model_->startAppleNotesImport(); });
    spinner_ = new NotchNotesSpinner(sidebar_);
    spinner_->setSpinning(false);
    actions->addWidget(syncButton_);
    actions->addWidget(importButton_);
    actions->addWidget(spinner_);
    actions->addStretch(1);
    side->addLayout(actions);

    status_ = notchLabel(QString(), 9, QFont::Normal, palette.textSecondary, sidebar_);
    status_->setWordWrap(true);
    side->addWidget(status_);
    appleNotes_ = notchLabel(QString(), 9, QFont::Normal, palette.textSecondary, sidebar_);
    side->addWidget(appleNotes_);
    main->addWidget(sidebar_);

    auto* frame = new EditorFrame(this);
    editorFrame_ = frame;
    auto* frameLayout = new QVBoxLayout(editorFrame_);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    editor_ = new NotchRichTextEditor(editorFrame_);
    frameLayout->addWidget(editor_);
    placeholder_ = notchLabel(QString(), 12, QFont::Normal, palette.textSecondary, editorFrame_);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->move(NotchRichTextEditor::kInset + 1, NotchRichTextEditor::kInset + 1);
    main->addWidget(editorFrame_, 1);

    // An edit is read from the editor only when the model needs the document (a save, a switch);
    // the placeholder follows the text directly.
    model_->bindEditorReader([this] { return editor_->text(); });
    editor_->writeFocused = [this](bool focused) { model_->setEditorFocused(focused); };
    editor_->onTextChange = [this] {
        model_->editorDidChange();
        placeholder_->setVisible(editor_->noteDocument()->isBlank());
    };
    editor_->readImageFiles = [loop = loop_](std::vector<std::filesystem::path> paths,
                                             NotchRichTextEditor::ImagesRead done) {
        spawn(*loop, readPictures(std::move(paths), std::move(done)));
    };
    // A tap anywhere on the editor asks for the focus.
    editor_->viewport()->installEventFilter(this);
    editorFrame_->installEventFilter(this);

    sidebarAnimation_ = new QVariantAnimation(this);
    sidebarAnimation_->setDuration(kSidebarSpringMilliseconds);
    QEasingCurve curve;
    curve.setCustomType(sidebarEasing);
    sidebarAnimation_->setEasingCurve(curve);
    connect(sidebarAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        sidebar_->setFixedWidth(std::max(0, static_cast<int>(std::lround(value.toDouble()))));
    });
    connect(sidebarAnimation_, &QVariantAnimation::finished, this, [this] {
        if (!sidebarShown_) sidebar_->hide();
    });

    applyTexts(isEnglish);
    subscription_ = model_->observe([this] { refresh(); });
    refresh();
}

void NotchNotesTab::applyTexts(bool isEnglish) {
    const auto english = [isEnglish](const char* en, const char* zh) { return QString::fromUtf8(isEnglish ? en : zh); };
    sidebarButton_->setToolTip(english("Toggle sidebar", "切换侧栏"));
    newNoteButton_->setToolTip(english("New note", "新建笔记"));
    syncButton_->setText(english("Sync", "同步"));
    importButton_->setText(english("Import", "导入"));
    importButton_->setToolTip(english("Import Apple Notes", "导入 Apple Notes"));
    appleNotes_->setToolTip(english("Used in AI context", "用于 AI 上下文"));
    editor_->setAccessibleName(english("Note text", "笔记内容"));
}

void NotchNotesTab::applyLook(bool isEnglish) {
    applyTexts(isEnglish);
    // The rows are made again: their titles, previews and menu follow the language.
    rowsKey_.clear();
    model_->setEnglish(isEnglish);
    refresh();
    // The painted parts (buttons, picker, sidebar card, editor frame) take the palette as they paint.
    update();
}

NotchNotesTab::~NotchNotesTab() {
    // The widgets go after the model: nothing they report may reach it then. The model still
    // reads the editor for its last save.
    subscription_.reset();
    editor_->writeFocused = nullptr;
    editor_->onTextChange = nullptr;
    editor_->viewport()->removeEventFilter(this);
    editorFrame_->removeEventFilter(this);
}

void NotchNotesTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) model_->appear();
}

bool NotchNotesTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == editor_->viewport() || watched == editorFrame_)) {
        model_->setEditorFocused(true);
    }
    return QWidget::eventFilter(watched, event);
}

void NotchNotesTab::placeSidebar(bool animated) {
    const bool show = model_->showSidebar();
    if (show == sidebarShown_) return;
    sidebarShown_ = show;
    sidebarAnimation_->stop();
    const double target = show ? kSidebarWidth : 0;
    if (!animated || !isVisible()) {
        sidebar_->setFixedWidth(static_cast<int>(target));
        sidebar_->setVisible(show);
        return;
    }
    sidebar_->show();
    sidebarAnimation_->setStartValue(static_cast<double>(sidebar_->width()));
    sidebarAnimation_->setEndValue(target);
    sidebarAnimation_->start();
}

void NotchNotesTab::refresh() {
    NotchNotesModel& model = *model_;
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    const AppLanguage language = uitext::currentLanguage();

    sidebarButton_->update();
    title_->setText(qt(model.headerTitle()));
    setLabelColor(title_, palette.textPrimary);
    placeSidebar(true);

    picker_->setGroup(model.selectedGroup(), qt(notestext::groupTitle(NotesSidebarGroup::quick, language)),
                      qt(notestext::groupTitle(NotesSidebarGroup::apple, language)));
    groupTitle_->setText(qt(notestext::groupTitle(model.selectedGroup(), language)));
    setLabelColor(groupTitle_, palette.accent);
    count_->setText(qt(model.countText()));
    setLabelColor(count_, palette.textSecondary);
    emptyList_->setText(qt(model.emptyListText()));
    setLabelColor(emptyList_, palette.textSecondary);
    rebuildRows();

    const bool syncing = model.isSyncing();
    syncButton_->setEnabled(!syncing);
    importButton_->setEnabled(!syncing);
    spinner_->setSpinning(syncing);
    const std::optional<std::string>& status = model.syncStatus();
    status_->setVisible(status && !status->empty());
    status_->setText(status ? qt(*status) : QString());
    setLabelColor(status_, model.syncIsError() ? QColor(255, 59, 48) : palette.textSecondary);
    const std::optional<std::string> appleLine = model.appleNotesLine();
    appleNotes_->setVisible(appleLine.has_value());
    appleNotes_->setText(appleLine ? qt(*appleLine) : QString());
    setLabelColor(appleNotes_, palette.textSecondary);

    if (palette.textSecondary != scrollBarColor_) {
        scrollBarColor_ = palette.textSecondary;
        styleScrollBar(list_->verticalScrollBar(), scrollBarColor_);
        styleScrollBar(editor_->verticalScrollBar(), scrollBarColor_);
    }
    editor_->setTextColor(palette.textPrimary);
    editor_->apply(model.editorText(), model.isEditorFocused(), model.isEditable());
    static_cast<EditorFrame*>(editorFrame_)->setFocusRing(model.isEditorFocused());
    placeholder_->setText(qt(model.placeholder()));
    setLabelColor(placeholder_, palette.textSecondary);
    placeholder_->adjustSize();
    placeholder_->setVisible(model.editorText().isBlank());
    placeholder_->raise();
}

void NotchNotesTab::rebuildRows() {
    NotchNotesModel& model = *model_;
    const bool isEnglish = model.isEnglish();
    const bool isApple = model.selectedGroup() == NotesSidebarGroup::apple;
    const std::vector<NoteEntry> listed = model.listedNotes();
    std::vector<std::string> key{std::string(rawValue(model.selectedGroup()))};
    for (const NoteEntry& note : listed) {
        key.push_back(note.id + (model.isRowSelected(note) ? "*" : " ") + note.content);
    }
    if (key == rowsKey_) return;
    rowsKey_ = std::move(key);
    // Later: the row being pressed may be the one that asked for this.
    for (NotchNoteRow* row : rows_) {
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    emptyList_->setVisible(listed.empty());
    QWidget* host = list_->widget();
    int index = 0;
    for (const NoteEntry& note : listed) {
        std::function<void()> onDelete;
        if (!isApple) onDelete = [this, id = note.id] { model_->deleteNote(id); };
        auto* row = new NotchNoteRow(qt(notestext::noteTitle(note.content, isEnglish)),
                                     qt(notestext::notePreview(note.content, isEnglish)), model.isRowSelected(note),
                                     QString::fromUtf8(isEnglish ? "Delete" : "删除"), std::move(onDelete), host);
        connect(row, &QAbstractButton::clicked, this, [this, id = note.id, isApple] {
            const std::vector<NoteEntry>& list = model_->currentList();
            const auto found = std::find_if(list.begin(), list.end(), [&](const NoteEntry& n) { return n.id == id; });
            if (found != list.end()) model_->selectNote(*found, isApple);
        });
        rowsLayout_->insertWidget(index++, row);
        rows_.push_back(row);
    }
}

}  // namespace corvanta
