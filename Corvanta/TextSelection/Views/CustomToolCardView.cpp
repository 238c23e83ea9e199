#include "TextSelection/Views/CustomToolCardView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "Foundation/QtText.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/TextWrapping.h"
#include "Localization/UIText.h"
#include "TextSelection/CustomToolEditor.h"
#include "TextSelection/Views/ToolEditorPainting.h"

namespace corvanta {

namespace {

constexpr int kCardPadding = 14;
constexpr int kSectionSpacing = 12;
constexpr int kBadgeWidth = 60;
// The badge field's padding plus the line edit's own margins around its text.
constexpr int kBadgeTextInset = 8 + 4;
constexpr int kFieldRadius = 10;
constexpr int kPromptMinHeight = 120;
constexpr int kPromptMaxHeight = 180;
constexpr int kPromptPadding = 10;
constexpr double kCardRadius = 14;


// The definition editor: it asks for its minimum height and grows up to its maximum only when
// the card is given more room.
class PromptEditor : public QPlainTextEdit {
public:
    explicit PromptEditor(QWidget* parent) : QPlainTextEdit(parent) { wrapLongRunsAnywhere(*this); }
    QSize sizeHint() const override { return {QPlainTextEdit::sizeHint().width(), minimumHeight()}; }
};

}  // namespace

// ---- Delete button ---------------------------------------------------------------------------

ToolDeleteButton::ToolDeleteButton(QString symbolName, QColor color, QWidget* parent)
    : QAbstractButton(parent), symbolName_(std::move(symbolName)), color_(std::move(color)) {
    setCursor(Qt::PointingHandCursor);
}

QSize ToolDeleteButton::sizeHint() const { return {28, 28}; }

void ToolDeleteButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isDown() ? 41 : 20));
    painter.drawEllipse(circle);
    paintSymbol(painter, circle, symbolName_.toStdString(), 13, QFont::DemiBold, color_);
}

// ---- The card --------------------------------------------------------------------------------

TextSelectionToolCard::TextSelectionToolCard(TextSelectionToolboxEditorModel& editor, std::string toolID,
                                             QWidget* parent)
    : QWidget(parent), editor_(&editor), toolID_(std::move(toolID)), state_(&editor.cardState(toolID_)) {
    const DashboardThemePalette& palette = currentPalette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(kSectionSpacing);

    // Header: badge, name, delete.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    badgeField_ = new QLineEdit(this);
    badgeField_->setPlaceholderText(qt(uitext::symbol()));
    badgeField_->setAlignment(Qt::AlignCenter);
    badgeField_->setAccessibleName(qt(uitext::badgeSymbol()));
    badgeField_->setToolTip(qt(uitext::optionalEmojiOrSymbol()));
    GlassFieldBox* badgeBox = glassLineField(badgeField_, avenirNextFont(14, QFont::DemiBold), QMargins(8, 8, 8, 8), this);
    // 60 wide, or wider when the placeholder would not fit in the desktop's font.
    const QMargins room = badgeBox->background()->contentsMargins();
    const int placeholderWidth = QFontMetrics(badgeField_->font()).horizontalAdvance(badgeField_->placeholderText());
    const int badgeWidth = std::max(kBadgeWidth, placeholderWidth + 2 * kBadgeTextInset);
    badgeBox->setFixedWidth(badgeWidth + room.left() + room.right());
    header->addWidget(badgeBox);
    nameField_ = new QLineEdit(this);
    nameField_->setPlaceholderText(qt(uitext::toolName()));
    header->addWidget(glassLineField(nameField_, avenirNextFont(14, QFont::DemiBold), QMargins(10, 8, 10, 8), this), 1);
    deleteButton_ = new ToolDeleteButton(QStringLiteral("trash"), palette.danger, this);
    deleteButton_->setToolTip(qt(uitext::delete_()));
    deleteButton_->setAccessibleName(qt(uitext::delete_()));
    header->addWidget(deleteButton_);
    layout->addLayout(header);

    // Definition: title row with the generate button, the prompt, the hint and the error line.
    auto* definition = new QVBoxLayout;
    definition->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(colouredLabel(qt(uitext::toolDefinition()), dashboardCaptionFont(), palette.textSecondary, this,
                                      Qt::PlainText));
    titleRow->addStretch(1);
    PillButton::Look look = outlinedPillLook();
    look.spinnerDiameter = 12;
    generateButton_ = new PillButton(qt(uitext::generateDefinition()), look, this);
    titleRow->addWidget(generateButton_);
    definition->addLayout(titleRow);
    promptEditor_ = new PromptEditor(this);
    promptEditor_->setFrameShape(QFrame::NoFrame);
    promptEditor_->document()->setDocumentMargin(0);
    promptEditor_->viewport()->setAutoFillBackground(false);
    styleFieldControl(*promptEditor_);
    promptEditor_->setFont(avenirNextFont(14, QFont::Normal));
    promptEditor_->setMinimumHeight(kPromptMinHeight - 2 * kPromptPadding);
    promptEditor_->setMaximumHeight(kPromptMaxHeight - 2 * kPromptPadding);
    definition->addWidget(new GlassFieldBox(
        promptEditor_, kFieldRadius, QMargins(kPromptPadding, kPromptPadding, kPromptPadding, kPromptPadding), this));
    definition->addWidget(wrappingColouredLabel(qt(uitext::toolDefinitionForThisTool()), dashboardCaptionFont(),
                                                palette.textMuted, this, Qt::PlainText));
    errorLine_ = wrappingColouredLabel(QString(), dashboardCaptionFont(), palette.danger, this, Qt::PlainText);
    errorLine_->hide();
    definition->addWidget(errorLine_);
    layout->addLayout(definition);

    // Persona: the switch with its label, then the hint.
    auto* persona = new QVBoxLayout;
    persona->setSpacing(6);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(8);
    personaSwitch_ = new DashboardSwitch(this);
    personaSwitch_->setTint(palette.accent);
    personaSwitch_->setAccessibleName(qt(uitext::personality()));
    switchRow->addWidget(personaSwitch_);
    switchRow->addWidget(colouredLabel(qt(uitext::personality()), avenirNextFont(12, QFont::DemiBold),
                                       palette.textSecondary, this, Qt::PlainText));
    switchRow->addStretch(1);
    persona->addLayout(switchRow);
    persona->addWidget(wrappingColouredLabel(qt(uitext::applyProfilePersonaAndLanguageStyle()), dashboardCaptionFont(),
                                             palette.textMuted, this, Qt::PlainText));
    layout->addLayout(persona);

    // Every edit goes through the list, by the tool's id.
    connect(badgeField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const std::string kept = badgeFieldText(typed.toStdString());
        if (qt(kept) != typed) badgeField_->setText(qt(kept));
        if (editor_) editor_->updateTool(toolID_, [&](TextSelectionToolboxItem& tool) { tool.badgeSymbol = kept; });
    });
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (editor_) editor_->updateTool(toolID_, [&](TextSelectionToolboxItem& tool) { tool.title = typed.toStdString(); });
    });
    connect(promptEditor_, &QPlainTextEdit::textChanged, this, [this] {
        if (showing_ || !editor_) return;
        const std::string prompt = promptEditor_->toPlainText().toStdString();
        editor_->updateTool(toolID_, [&](TextSelectionToolboxItem& tool) { tool.prompt = prompt; });
    });
    connect(personaSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (editor_) editor_->updateTool(toolID_, [on](TextSelectionToolboxItem& tool) { tool.useProfileStyle = on; });
    });
    connect(generateButton_, &QAbstractButton::clicked, this, [this] {
        if (state_) state_->requestDefinition();
    });
    connect(deleteButton_, &QAbstractButton::clicked, this, [this] {
        if (editor_) editor_->deleteTool(toolID_);
    });
    connect(&editor, &TextSelectionToolboxEditorModel::listChanged, this, [this] {
        showTool();
        showRequestState();
    });
    connect(&editor, &TextSelectionToolboxEditorModel::toolChanged, this, [this](const std::string& toolID) {
        if (toolID != toolID_) return;
        showTool();
        showRequestState();
    });
    connect(state_, &TextSelectionToolCardState::changed, this, &TextSelectionToolCard::showRequestState);
    showTool();
    showRequestState();
}

void TextSelectionToolCard::showTool() {
    if (!editor_) return;
    const TextSelectionToolboxItem* tool = editor_->findTool(toolID_);
    if (tool == nullptr) return;
    showing_ = true;
    if (badgeField_->text() != qt(tool->badgeSymbol)) badgeField_->setText(qt(tool->badgeSymbol));
    if (nameField_->text() != qt(tool->title)) nameField_->setText(qt(tool->title));
    if (promptEditor_->toPlainText() != qt(tool->prompt)) promptEditor_->setPlainText(qt(tool->prompt));
    if (personaSwitch_->isChecked() != tool->useProfileStyle) personaSwitch_->setChecked(tool->useProfileStyle);
    showing_ = false;
}

void TextSelectionToolCard::showRequestState() {
    if (!state_) {
        generateButton_->setEnabled(false);
        return;
    }
    const bool generating = state_->isGeneratingPrompt();
    generateButton_->setBusy(generating);
    generateButton_->setTitle(qt(generating ? uitext::generating() : uitext::generateDefinition()));
    // While the definition is written, the focus waits in the prompt it fills.
    setEnabledKeepingFocus(*generateButton_, state_->canRequestDefinition(), *promptEditor_);
    const std::optional<std::string>& error = state_->generationError();
    errorLine_->setText(error ? qt(*error) : QString());
    errorLine_->setVisible(error.has_value());
}

void TextSelectionToolCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintToolEditorPlate(painter, QRectF(rect()), kCardRadius, currentPalette().cardTint, currentPalette().borderSoft);
}

void TextSelectionToolCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (state_) state_->autoGenerateIfNeeded();
}

}  // namespace corvanta
