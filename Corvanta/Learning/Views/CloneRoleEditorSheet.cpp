#include "Learning/Views/CloneRoleEditorSheet.h"

#include <QBoxLayout>
#include <QLabel>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/TextWrapping.h"
#include "Learning/PersonaCreation.h"

namespace corvanta {

namespace {

QString pick(bool isEnglish, const char* english, const char* chinese) {
    return QString::fromUtf8(isEnglish ? english : chinese);
}

QPlainTextEdit* multilineEditor(QWidget* parent) {
    auto* editor = new QPlainTextEdit(parent);
    wrapLongRunsAnywhere(*editor);
    styleFieldControl(*editor);
    editor->setFont(avenirNextFont(14, QFont::Normal));
    return editor;
}

}  // namespace

CloneRoleEditorSheet::CloneRoleEditorSheet(RoleManagerModel& model, CloneRole role, bool isEnglish, QWidget* parent)
    : QWidget(parent), model_(model), role_(std::move(role)) {
    setObjectName(QStringLiteral("cloneRoleEditorSheet"));
    setFixedSize(kSide, kSide);
    const DashboardThemePalette& palette = currentPalette();
    const QFont caption = avenirNextFont(12, QFont::DemiBold);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(colouredLabel(pick(isEnglish, "Edit Role", "编辑角色"),
                                    dashboardTitleFont(), palette.textPrimary, this));
    column->addWidget(colouredLabel(pick(isEnglish, "Role Name", "角色名称"), caption, palette.textSecondary, this));
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(pick(isEnglish, "Role name", "角色名称"));
    column->addWidget(name_);
    column->addWidget(colouredLabel(pick(isEnglish, "Persona Profile", "人物画像"), caption, palette.textSecondary, this));
    persona_ = multilineEditor(this);
    auto* personaBox = new GlassFieldBox(persona_, 12, this);
    personaBox->setMinimumHeight(140);
    personaBox->setMaximumHeight(200);
    column->addWidget(personaBox, 2);
    column->addWidget(colouredLabel(pick(isEnglish, "Language Style", "语言风格"), caption, palette.textSecondary, this));
    style_ = multilineEditor(this);
    auto* styleBox = new GlassFieldBox(style_, 12, this);
    styleBox->setMinimumHeight(90);
    styleBox->setMaximumHeight(140);
    column->addWidget(styleBox, 1);

    auto* buttons = new QHBoxLayout;
    PillButton::Look plain;
    plain.font = dashboardBodyFont();
    plain.color = &DashboardThemePalette::textSecondary;
    plain.background = false;
    plain.paddingX = 0;
    plain.paddingY = 0;
    cancel_ = new PillButton(pick(isEnglish, "Cancel", "取消"), plain, this);
    PillButton::Look saveLook;
    saveLook.font = dashboardBodyFont();
    save_ = new PillButton(pick(isEnglish, "Save", "保存"), saveLook, this);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // Return in the name field saves nothing; only the button does.
    connect(name_, &QLineEdit::textEdited, this, [this] { pushDrafts(); });
    connect(persona_, &QPlainTextEdit::textChanged, this, [this] { pushDrafts(); });
    connect(style_, &QPlainTextEdit::textChanged, this, [this] { pushDrafts(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { model_.saveEditing(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelEditing(); });
}

QAbstractButton* CloneRoleEditorSheet::saveButton() const { return save_; }

void CloneRoleEditorSheet::pushDrafts() {
    model_.setDrafts(name_->text().toStdString(), persona_->toPlainText().toStdString(),
                     style_->toPlainText().toStdString());
}

void CloneRoleEditorSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing starts from the stored role, whatever the drafts held.
    const QSignalBlocker a(name_), b(persona_), c(style_);
    name_->setText(QString::fromStdString(role_.name));
    persona_->setPlainText(QString::fromStdString(role_.systemPrompt));
    style_->setPlainText(QString::fromStdString(role_.languageStyle));
    model_.setDrafts(role_.name, role_.systemPrompt, role_.languageStyle);
}

}  // namespace corvanta
