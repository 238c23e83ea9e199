#include "Settings/Views/TriggerWordViews.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "Foundation/QtText.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/AdaptiveGrid.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LabeledFields.h"
#include "Localization/UIText.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {


const QFont& chipFont() {
    static const QFont font = withWeight(dashboardCaptionFont(), QFont::DemiBold);
    return font;
}

constexpr double kChipPaddingX = 10;
constexpr double kChipPaddingY = 4;
constexpr int kCloseSize = 12;

}  // namespace

// ---- Chips ------------------------------------------------------------------------------------

TriggerChip::TriggerChip(const QString& title, bool removable, QWidget* parent) : QWidget(parent), title_(title) {
    setToolTip(plainToolTip(title));
    if (removable) {
        remove_ = closeIcon(kCloseSize, this);
        connect(remove_, &QAbstractButton::clicked, this, &TriggerChip::removeClicked);
    }
}

double TriggerChip::naturalWidth() const {
    double width = QFontMetricsF(chipFont()).horizontalAdvance(title_) + 2 * kChipPaddingX;
    if (remove_ != nullptr) width += 6 + remove_->sizeHint().width();
    return std::ceil(width);
}

QSize TriggerChip::sizeHint() const {
    const double height = std::ceil(QFontMetricsF(chipFont()).height() + 2 * kChipPaddingY);
    return {static_cast<int>(naturalWidth()), static_cast<int>(height) + 2};
}

QRectF TriggerChip::capsuleRect() const {
    const double width = std::min(naturalWidth(), static_cast<double>(this->width()) - 1);
    return QRectF(0.5, 0.5, width, height() - 1);
}

void TriggerChip::resizeEvent(QResizeEvent* /*event*/) {
    if (remove_ == nullptr) return;
    const QSize size = remove_->sizeHint();
    const QRectF capsule = capsuleRect();
    remove_->setGeometry(static_cast<int>(capsule.right() - kChipPaddingX - size.width()),
                         static_cast<int>(capsule.center().y() - size.height() / 2.0), size.width(), size.height());
}

void TriggerChip::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    const double radius = capsule.height() / 2;
    painter.setPen(QPen(palette.borderAccent, 1));
    painter.setBrush(withOpacity(palette.accent, 0.12));
    painter.drawRoundedRect(capsule, radius, radius);

    QRectF textRect = capsule.adjusted(kChipPaddingX, 0, -kChipPaddingX, 0);
    if (remove_ != nullptr) textRect.setRight(textRect.right() - 6 - remove_->width());
    painter.setFont(chipFont());
    painter.setPen(palette.textPrimary);
    const QString shown = QFontMetricsF(chipFont()).elidedText(title_, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

TextPillButton::TextPillButton(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    exposeAsButton(*this, [this] { return title_; }, [this] { emit clicked(); });
}

QSize TextPillButton::sizeHint() const {
    const QFontMetricsF metrics(chipFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(title_) + 24)) + 2,
            static_cast<int>(std::ceil(metrics.height() + 12)) + 2};
}

void TextPillButton::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
    paintGlassSurface(painter, pill, 10, glassFieldLook(palette));
    painter.setPen(QPen(palette.borderSoft, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(pill, 10, 10);
    painter.setFont(chipFont());
    painter.setPen(palette.textPrimary);
    painter.drawText(pill, Qt::AlignCenter, title_);
}

void TextPillButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TextPillButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (rect().contains(event->position().toPoint())) emit clicked();
}

// ---- Texts ------------------------------------------------------------------------------------

TriggerCardTexts TriggerCardTexts::current() {
    return {qt(uitext::systemWakeWords()),
            qt(uitext::tapToEditImageGeneration()),
            qt(uitext::imageGenerationTriggers()),
            qt(uitext::imageEditTriggers()),
            qt(uitext::edit()),
            qt(uitext::addTriggerWord()),
            qt(uitext::add()),
            qt(uitext::noTriggersYet()),
            qt(uitext::matchedWordsRouteToImageGeneration()),
            qt(uitext::matchedWordsRouteToImageEditing()),
            qt(uitext::done())};
}

TriggerWordEditorModel triggerEditorModel(InputSettingsBindings& bindings, TriggerList list) {
    return TriggerWordEditorModel([&bindings, list] { return bindings.triggers(list); },
                                  [&bindings, list](const std::vector<std::string>& words) {
                                      bindings.setTriggers(list, words);
                                  },
                                  builtInTriggers(list), bindings.triggerLanguage());
}

// ---- Preview row ------------------------------------------------------------------------------

TriggerPreviewRow::TriggerPreviewRow(const QString& title, const QString& emptyLabel, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* caption = new ShrinkingLabel(title, withWeight(dashboardCaptionFont(), QFont::DemiBold), 1, this);
    caption->setColor(&DashboardThemePalette::textSecondary);
    column->addWidget(caption);
    empty_ = new WrappedLabel(emptyLabel, dashboardCaptionFont(), 1, this);
    empty_->setColor(&DashboardThemePalette::textMuted);
    column->addWidget(empty_);
    grid_ = new AdaptiveGrid(minimumChipColumn, 8, this);
    column->addWidget(grid_);
}

void TriggerPreviewRow::setWords(const std::vector<std::string>& words) {
    if (words == shown_ && !grid_->items().empty()) return;
    shown_ = words;
    const TriggerPreview preview = triggerPreview(words, maxPreview);
    std::vector<QWidget*> chips;
    for (const std::string& word : preview.chips) chips.push_back(new TriggerChip(qt(word)));
    if (preview.overflow) chips.push_back(new TriggerChip(qt(*preview.overflow)));
    grid_->setItems(chips);
    empty_->setVisible(words.empty());
    grid_->setVisible(!words.empty());
}

QStringList TriggerPreviewRow::chipTitles() const {
    QStringList titles;
    for (const QWidget* item : grid_->items()) titles << static_cast<const TriggerChip*>(item)->title();
    return titles;
}

// ---- Editor -----------------------------------------------------------------------------------

TriggerWordLanguageEditor::TriggerWordLanguageEditor(const QString& title, const QString& subtitle,
                                                     TriggerWordEditorModel model, const QString& placeholder,
                                                     const QString& addLabel, QWidget* parent)
    : GlassCardBackground(18, false, parent), model_(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new ShrinkingLabel(title, dashboardCardTitleFont(), 1, this));
    heading->addWidget(new WrappedLabel(subtitle, dashboardCaptionFont(), 0, this));
    column->addLayout(heading);

    tags_ = new AdaptiveGrid(TriggerPreviewRow::minimumChipColumn, 8, this);
    column->addWidget(tags_);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(10);
    field_ = new QLineEdit;
    field_->setFrame(false);
    field_->setPlaceholderText(placeholder);
    styleFieldControl(*field_);
    field_->setFont(dashboardCaptionFont());
    entry->addWidget(new GlassFieldBox(field_, 10, this), 1);
    add_ = new IconPillButton(QStringLiteral("plus.circle.fill"), addLabel, 6, this);
    entry->addWidget(add_);
    column->addLayout(entry);

    connect(field_, &QLineEdit::returnPressed, this, &TriggerWordLanguageEditor::addTyped);
    connect(add_, &QAbstractButton::clicked, this, &TriggerWordLanguageEditor::addTyped);
    connect(field_, &QLineEdit::textChanged, this, &TriggerWordLanguageEditor::refreshAddButton);
    showTags();
}

void TriggerWordLanguageEditor::addTyped() {
    if (!model_.addTrigger(field_->text().toStdString())) return;
    field_->clear();
    showTags();
}

void TriggerWordLanguageEditor::showTags() {
    std::vector<QWidget*> tags;
    for (const std::string& word : model_.displayTriggers()) {
        auto* tag = new TriggerChip(qt(word), true);
        connect(tag, &TriggerChip::removeClicked, this, [this, word] {
            // The tag goes with the grid's rebuild: leave it after its own click handler.
            QMetaObject::invokeMethod(
                this,
                [this, word] {
                    model_.removeTrigger(word);
                    showTags();
                },
                Qt::QueuedConnection);
        });
        tags.push_back(tag);
    }
    tags_->setItems(tags);
    tags_->setVisible(!tags.empty());
    refreshAddButton();
}

void TriggerWordLanguageEditor::refreshAddButton() {
    // An added word empties the field: the focus goes back to it for the next word.
    setEnabledKeepingFocus(*add_, model_.canAddTrigger(field_->text().toStdString()), *field_);
}

// ---- Sheet ------------------------------------------------------------------------------------

SystemWakeWordsEditorSheet::SystemWakeWordsEditorSheet(const TriggerCardTexts& texts, InputSettingsBindings& bindings,
                                                       TriggerList generation, TriggerList edit, QWidget* parent)
    : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts.title);
    setFixedSize(560, 560);
    setPalette(windowPalette(currentPalette()));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(new ShrinkingLabel(texts.title, dashboardTitleFont(), 1, content));
    heading->addWidget(new WrappedLabel(texts.subtitle, dashboardCaptionFont(), 0, content));
    header->addLayout(heading, 1);
    done_ = new TextPillButton(texts.doneLabel, content);
    header->addWidget(done_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    connect(done_, &TextPillButton::clicked, this, &QDialog::accept);

    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* editors = new QWidget;
    editors->setAutoFillBackground(false);
    auto* editorColumn = new QVBoxLayout(editors);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(16);
    generation_ = new TriggerWordLanguageEditor(texts.generationTitle, texts.generationSubtitle,
                                                triggerEditorModel(bindings, generation), texts.placeholder,
                                                texts.addLabel, editors);
    edit_ = new TriggerWordLanguageEditor(texts.editTitle, texts.editSubtitle, triggerEditorModel(bindings, edit),
                                          texts.placeholder, texts.addLabel, editors);
    editorColumn->addWidget(generation_);
    editorColumn->addWidget(edit_);
    editorColumn->addStretch(1);
    scroll->setWidget(editors);
    column->addWidget(scroll, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GlassPanel(20, content, this));
}

// ---- Card -------------------------------------------------------------------------------------

SystemWakeWordsCard::SystemWakeWordsCard(TriggerCardTexts texts, InputSettingsBindings& bindings,
                                         TriggerList generation, TriggerList edit, QWidget* parent)
    : GlassCardBackground(18, false, parent), texts_(std::move(texts)), bindings_(bindings), generation_(generation),
      edit_(edit) {
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(new ShrinkingLabel(texts_.title, dashboardTitleFont(), 0.9, this));
    heading->addWidget(new WrappedLabel(texts_.subtitle, dashboardCaptionFont(), 2, this));
    header->addLayout(heading, 1);
    editButton_ = new TextPillButton(texts_.editLabel, this);
    header->addWidget(editButton_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    generationRow_ = new TriggerPreviewRow(texts_.generationTitle, texts_.emptyLabel, this);
    editRow_ = new TriggerPreviewRow(texts_.editTitle, texts_.emptyLabel, this);
    column->addWidget(generationRow_);
    column->addWidget(editRow_);
    connect(editButton_, &TextPillButton::clicked, this, &SystemWakeWordsCard::openEditor);
    refresh();
}

void SystemWakeWordsCard::refresh() {
    // Every settings change reaches the open page; working the shown words out (case folding and
    // duplicate checks over the built-in lists) is skipped when neither list nor the language moved.
    const AppLanguage language = bindings_.triggerLanguage();
    const std::vector<std::string>& generation = bindings_.triggers(generation_);
    const std::vector<std::string>& edit = bindings_.triggers(edit_);
    if (shown_ && shown_->language == language && shown_->generation == generation && shown_->edit == edit) return;
    shown_ = Shown{generation, edit, language};
    generationRow_->setWords(shownTriggerWords(generation, builtInTriggers(generation_), language));
    editRow_->setWords(shownTriggerWords(edit, builtInTriggers(edit_), language));
}

void SystemWakeWordsCard::openEditor() {
    if (sheet_) return;
    // Owned by the card, so the sheet never outlives the bindings it writes through.
    sheet_ = new SystemWakeWordsEditorSheet(texts_, bindings_, generation_, edit_, this);
    connect(sheet_, &QDialog::finished, this, &SystemWakeWordsCard::refresh);
    sheet_->open();
}

void SystemWakeWordsCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openEditor();
}

}  // namespace corvanta
