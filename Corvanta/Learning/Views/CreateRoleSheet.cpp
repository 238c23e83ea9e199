#include "Learning/Views/CreateRoleSheet.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollArea>

#include <algorithm>

#include "Foundation/QtText.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/StarfieldBackground.h"
#include "Kit/Views/ViewThatFits.h"
#include "Learning/RoleSourceText.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {


// The fixed colour of the error line.
const QColor kErrorColor = QColor::fromRgbF(0.96f, 0.55f, 0.55f, 1.0f);

QWidget* transparentScrollContent(QScrollArea* area) {
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    area->setWidget(content);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return content;
}

// A caption and a control side by side (the control at the trailing end) while both fit the width,
// else the control under the caption, `spacing` apart.
class StackingRow : public QWidget {
public:
    StackingRow(QWidget* leading, QWidget* trailing, int spacing, QWidget* parent)
        : QWidget(parent), leading_(leading), trailing_(trailing), spacing_(spacing) {
        leading_->setParent(this);
        trailing_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // A child's size as a layout would give it: its hint within its minimum and maximum.
    static QSize natural(const QWidget* widget) {
        return widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    }
    bool fitsSideBySide(int width) const {
        return width >= natural(leading_).width() + spacing_ + natural(trailing_).width();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int a = natural(leading_).height();
        const int b = natural(trailing_).height();
        return fitsSideBySide(width) ? std::max(a, b) : a + spacing_ + b;
    }
    QSize sizeHint() const override {
        const int width = natural(leading_).width() + spacing_ + natural(trailing_).width();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override {
        const int width = std::max(natural(leading_).width(), natural(trailing_).width());
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize a = natural(leading_);
        const QSize b = natural(trailing_);
        if (fitsSideBySide(width())) {
            const int h = std::max(a.height(), b.height());
            leading_->setGeometry(0, (h - a.height()) / 2, a.width(), a.height());
            trailing_->setGeometry(width() - b.width(), (h - b.height()) / 2, b.width(), b.height());
        } else {
            leading_->setGeometry(0, 0, a.width(), a.height());
            trailing_->setGeometry(0, a.height() + spacing_, b.width(), b.height());
        }
    }

private:
    QWidget* leading_;
    QWidget* trailing_;
    int spacing_;
};

// The persona file picker: Open on an ".rtfd" bundle chooses the bundle instead of entering it.
class RoleFileDialog : public QFileDialog {
public:
    RoleFileDialog(QWidget* parent, const QString& filter) : QFileDialog(parent, QString(), QString(), filter) {}
    std::function<void(const QString&)> bundleChosen;

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && files.front().endsWith(QStringLiteral(".rtfd"), Qt::CaseInsensitive) &&
            QFileInfo(files.front()).isDir()) {
            const QString bundle = files.front();
            QDialog::accept();
            if (bundleChosen) bundleChosen(bundle);
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

CreateRoleSheet::CreateRoleSheet(std::shared_ptr<CreateRoleModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("createRoleSheet"));
    const bool english = model_->isEnglish();
    const auto pick = [english](const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); };
    const DashboardThemePalette& palette = currentPalette();

    auto* starfield = new StarfieldBackground(this);
    starfield->setObjectName(QStringLiteral("starfield"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    panel_ = new GlassPanel(26, content, this);

    // Header bar.
    auto* header = new GlassBarBackground(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kHorizontalInset, 22, kHorizontalInset, 12);
    headerRow->setSpacing(12);
    auto* title = new ShrinkingLabel(pick("Create Role", "创建角色"), dashboardTitleFont(), 0.85, header);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    close_ = closeIcon(16, header);
    close_->setToolTip(pick("Close", "关闭"));
    headerRow->addWidget(close_);
    column->addWidget(header);

    // The scrolling form.
    auto* scroll = new QScrollArea(content);
    QWidget* form = transparentScrollContent(scroll);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(kHorizontalInset, 8, kHorizontalInset, kBottomInset);
    formColumn->setSpacing(16);
    column->addWidget(scroll, 1);

    picker_ = new SegmentedControl({pick("Clone", "克隆"), pick("Custom", "自定义")});
    picker_->setFixedWidth(220);
    auto* modeLabel = wrappingColouredLabel(pick("Creation Method", "创建方式"), dashboardCardTitleFont(), palette.textPrimary, form);
    modeLabel->setWordWrap(false);
    formColumn->addWidget(new StackingRow(modeLabel, picker_, 8, form));
    connect(picker_, &SegmentedControl::selectionChanged, this, [this](int index) {
        model_->setMode(index == 1 ? CreateRoleMode::custom : CreateRoleMode::clone);
    });

    // Clone mode.
    cloneFields_ = new QWidget(form);
    auto* cloneColumn = new QVBoxLayout(cloneFields_);
    cloneColumn->setContentsMargins(0, 0, 0, 0);
    cloneColumn->setSpacing(16);
    link_ = new LabeledField(qt(uitext::link()), qt(uitext::roleLinkPlaceholder()), QString(), cloneFields_);
    cloneColumn->addWidget(link_);
    QWidget* wideActions = buildActionRow(true, wideRow_);
    QWidget* narrowActions = buildActionRow(false, narrowRow_);
    actions_ = new ViewThatFits(wideActions, narrowActions, cloneFields_);
    cloneColumn->addWidget(actions_);
    cloneColumn->addWidget(wrappingColouredLabel(qt(uitext::supportsTxtMdPDFRtf()), dashboardCaptionFont(),
                                         palette.textSecondary, cloneFields_));
    formColumn->addWidget(cloneFields_);
    connect(link_, &LabeledField::textEdited, this, [this](const QString& text) { model_->setLinkInput(text.toStdString()); });

    // Custom mode.
    customFields_ = new QWidget(form);
    auto* customColumn = new QVBoxLayout(customFields_);
    customColumn->setContentsMargins(0, 0, 0, 0);
    customColumn->setSpacing(16);
    customColumn->addWidget(wrappingColouredLabel(pick("Create a custom role and edit persona profile.", "创建自定义角色并编辑人物画像。"),
                                          dashboardCaptionFont(), palette.textSecondary, customFields_));
    name_ = new LabeledField(pick("Role Name", "角色名称"), pick("Role name", "角色名称"), QString(), customFields_);
    persona_ = new LabeledMultilineField(pick("Persona Profile", "人物画像"), pick("Describe the persona profile", "描述人物画像"),
                                         QString(), 110, 180, customFields_);
    style_ = new LabeledMultilineField(pick("Language Style", "语言风格"), pick("Describe the language style", "描述语言风格"),
                                       QString(), 90, 140, customFields_);
    PillButton::Look addLook;
    addLook.symbol = QStringLiteral("plus.circle");
    addLook.font = avenirNextFont(14, QFont::DemiBold);
    addLook.disabledOpacity = 1.0;
    add_ = new PillButton(pick("Add Role", "添加角色"), addLook, customFields_);
    customColumn->addWidget(name_);
    customColumn->addWidget(persona_);
    customColumn->addWidget(style_);
    customColumn->addWidget(add_, 0, Qt::AlignLeft);
    formColumn->addWidget(customFields_);
    connect(name_, &LabeledField::textEdited, this, [this](const QString& text) { model_->setCustomRoleName(text.toStdString()); });
    connect(persona_, &LabeledMultilineField::textEdited, this,
            [this](const QString& text) { model_->setCustomPersona(text.toStdString()); });
    connect(style_, &LabeledMultilineField::textEdited, this,
            [this](const QString& text) { model_->setCustomStyle(text.toStdString()); });
    connect(add_, &QAbstractButton::clicked, this, [this] { model_->addCustomRole(); });

    status_ = wrappingColouredLabel(QString(), dashboardCaptionFont(), palette.success, form);
    error_ = wrappingColouredLabel(QString(), dashboardCaptionFont(), kErrorColor, form);
    formColumn->addWidget(status_);
    formColumn->addWidget(error_);
    formColumn->addStretch(1);

    connect(close_, &QAbstractButton::clicked, this, [this] { emit closeRequested(); });
    subscription_ = model_->subscribe([this](const CreateRoleState& state) { render(state); });
    starfield->lower();
}

QWidget* CreateRoleSheet::buildActionRow(bool wide, ActionRow& row) {
    const bool english = model_->isEnglish();
    const auto pick = [english](const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); };
    auto* holder = new QWidget;
    QBoxLayout* layout = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(holder)) : new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(wide ? 12 : 10);
    PillButton::Look linkLook;
    linkLook.symbol = QStringLiteral("link");
    linkLook.font = avenirNextFont(14, QFont::DemiBold);
    linkLook.spacing = 8;
    linkLook.paddingX = 14;
    linkLook.paddingY = 9;
    linkLook.cornerRadius = 12;
    linkLook.outlined = true;
    linkLook.spinnerDiameter = 11;  // a small spinner at 0.7 scale
    row.link = new PillButton(pick("Create from Link", "从链接创建"), linkLook, holder);
    PillButton::Look fileLook;
    fileLook.symbol = QStringLiteral("doc.fill");
    fileLook.font = avenirNextFont(14, QFont::DemiBold);
    fileLook.disabledOpacity = 1.0;
    row.file = new PillButton(pick("Create from File", "从文件创建"), fileLook, holder);
    row.spinner = new Spinner(12, holder);
    layout->addWidget(row.link, 0, Qt::AlignLeft);
    layout->addWidget(row.file, 0, Qt::AlignLeft);
    layout->addWidget(row.spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (wide) layout->addStretch(1);
    connect(row.link, &QAbstractButton::clicked, this, [this] { model_->createRoleFromLink(); });
    connect(row.file, &QAbstractButton::clicked, this, [this] { openFilePicker(); });
    return holder;
}

PillButton* CreateRoleSheet::linkButton() const { return actions_->showsWide() ? wideRow_.link : narrowRow_.link; }
PillButton* CreateRoleSheet::fileButton() const { return actions_->showsWide() ? wideRow_.file : narrowRow_.file; }

bool CreateRoleSheet::showsSpinner() const {
    const ActionRow& row = actions_->showsWide() ? wideRow_ : narrowRow_;
    return row.spinner->isVisibleTo(this);
}

void CreateRoleSheet::openFilePicker() {
    if (model_->state().isCloning) return;
    QStringList patterns;
    for (std::string_view pattern : kRoleSourceFilePatterns) patterns << QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
    auto* dialog = new RoleFileDialog(this, QStringLiteral("(%1)").arg(patterns.join(u' ')));
    dialog->setObjectName(QStringLiteral("roleFilePicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog everywhere, so that an ".rtfd" bundle (a folder) can be chosen with Open.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const std::weak_ptr<CreateRoleModel> model = model_;
    const auto pick = [model](const QString& file) {
        if (const auto alive = model.lock()) {
            alive->handleRoleFileImport(std::vector<std::filesystem::path>{std::filesystem::path(file.toStdString())});
        }
    };
    connect(dialog, &QFileDialog::fileSelected, this, pick);
    dialog->bundleChosen = pick;
    dialog->open();
}

void CreateRoleSheet::render(const CreateRoleState& state) {
    picker_->setCurrentIndex(state.mode == CreateRoleMode::custom ? 1 : 0);
    cloneFields_->setVisible(state.mode == CreateRoleMode::clone);
    customFields_->setVisible(state.mode == CreateRoleMode::custom);
    // A field the user types in is never rewritten (its text already is the state's).
    if (link_->text().toStdString() != state.linkInput) link_->setText(qt(state.linkInput));
    if (name_->text().toStdString() != state.customRoleName) name_->setText(qt(state.customRoleName));
    if (persona_->text().toStdString() != state.customPersona) persona_->setText(qt(state.customPersona));
    if (style_->text().toStdString() != state.customStyle) style_->setText(qt(state.customStyle));
    for (const ActionRow* row : {&wideRow_, &narrowRow_}) {
        // While a clone runs, the focus waits in the link field.
        setEnabledKeepingFocus(*row->link, !state.isCloning, *link_->editor());
        row->link->setBusy(state.isCloning);
        setEnabledKeepingFocus(*row->file, !state.isCloning, *link_->editor());
        row->spinner->setVisible(state.isCloning);
    }
    setEnabledKeepingFocus(*add_, !state.isCloning, *link_->editor());
    status_->setVisible(state.statusMessage.has_value());
    status_->setText(qt(state.statusMessage.value_or("")));
    error_->setVisible(state.errorMessage.has_value());
    error_->setText(qt(state.errorMessage.value_or("")));
    if (state.dismissed && !std::exchange(closeAsked_, true)) emit closeRequested();
}

void CreateRoleSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QObject* child : children()) {
        if (auto* starfield = qobject_cast<StarfieldBackground*>(child)) starfield->setGeometry(rect());
    }
    const QRect surface = rect().adjusted(kOuterInset, kOuterInset, -kOuterInset, -kOuterInset);
    panel_->setGeometry(surface.marginsAdded(panel_->contentsMargins()));
}

}  // namespace corvanta
