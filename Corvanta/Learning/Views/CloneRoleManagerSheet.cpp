#include "Learning/Views/CloneRoleManagerSheet.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/SheetDialog.h"
#include "Kit/Views/StarfieldBackground.h"
#include "Kit/Views/ViewThatFits.h"
#include "Learning/Views/CloneRoleEditorSheet.h"
#include "Learning/Views/CreateRoleSheet.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

QString pick(bool isEnglish, const char* english, const char* chinese) {
    return QString::fromUtf8(isEnglish ? english : chinese);
}

constexpr int kRowPadding = 16;  // the default padding around a row's content

}  // namespace

// ---- RoleRow ----------------------------------------------------------------------------------

RoleRow::RoleRow(const CloneRole& role, bool isActive, bool isEnglish, QWidget* parent)
    : QWidget(parent), id_(role.id) {
    setObjectName(QStringLiteral("roleRow"));
    const DashboardThemePalette& palette = currentPalette();
    const QMargins shadow = shadowMargins(glassFieldLook(palette).shadow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(shadow.left() + kRowPadding, shadow.top() + kRowPadding, shadow.right() + kRowPadding,
                            shadow.bottom() + kRowPadding);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    const QString name = role.name.empty() ? pick(isEnglish, "Untitled Role", "未命名角色") : QString::fromStdString(role.name);
    name_ = colouredLabel(name, avenirNextFont(14, QFont::DemiBold), palette.textPrimary, this);
    texts->addWidget(name_);
    if (isActive) {
        tag_ = colouredLabel(pick(isEnglish, "Active", "启用中"), dashboardCaptionFont(), palette.textSecondary, this);
        texts->addWidget(tag_);
    }
    row->addLayout(texts);
    row->addStretch(1);
    activate_ = new SymbolButton(isActive ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 16,
                                 QFont::Normal, this);
    activate_->setColor(isActive ? palette.accent : palette.textSecondary);
    activate_->setEnabled(!isActive);
    edit_ = new SymbolButton(QStringLiteral("pencil"), 16, QFont::Normal, this);
    delete_ = new SymbolButton(QStringLiteral("trash"), 16, QFont::Normal, this);
    row->addWidget(activate_);
    row->addWidget(edit_);
    row->addWidget(delete_);
}

void RoleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GlassLook look = glassFieldLook(currentPalette());
    paintGlassSurface(painter, QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins(look.shadow))), 12, look);
}

// ---- CloneRoleManagerSheet ------------------------------------------------------------------

CloneRoleManagerSheet::CloneRoleManagerSheet(DashboardContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), model_(context_.storage) {
    setObjectName(QStringLiteral("cloneRoleManagerSheet"));
    const bool english = isEnglish();
    auto* starfield = new StarfieldBackground(this);
    starfield->setObjectName(QStringLiteral("starfield"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    panel_ = new GlassPanel(26, content, this);

    auto* header = new GlassBarBackground(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kPanelInnerInset, 22, kPanelInnerInset, 12);
    headerRow->setSpacing(12);
    auto* title = new ShrinkingLabel(pick(english, "Role Manager", "角色管理"), dashboardTitleFont(), 0.85, header);
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);  // the title keeps its width first
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    QWidget* wideButtons = buildHeaderCandidate(true);  // first: the button lists keep wide before narrow
    QWidget* narrowButtons = buildHeaderCandidate(false);
    headerButtons_ = new ViewThatFits(wideButtons, narrowButtons, header);
    headerRow->addWidget(headerButtons_);
    column->addWidget(header);

    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    list_ = new QWidget;
    list_->setAutoFillBackground(false);
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(kPanelInnerInset, 8, kPanelInnerInset, kPanelInnerInset);
    listColumn_->setSpacing(16);
    listColumn_->addStretch(1);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
    starfield->lower();

    settings_ = context_.storage->subscribeSettings([this](const AppSettings&) { showRoles(); });
    state_ = model_.subscribe([this](const RoleManagerState& state) { showState(state); });
}

CloneRoleManagerSheet::~CloneRoleManagerSheet() {
    // The child sheets talk to the model; they go first.
    delete editor_.data();
    delete create_.data();
}

bool CloneRoleManagerSheet::isEnglish() const { return isEnglishInterface(context_.storage->settings()); }

QWidget* CloneRoleManagerSheet::buildHeaderCandidate(bool wide) {
    const bool english = isEnglish();
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(wide ? 10 : 8);
    PillButton::Look look;
    look.symbol = QStringLiteral("plus.circle");
    look.font = avenirNextFont(14, QFont::DemiBold);
    look.paddingX = wide ? 12 : 10;
    auto* create = new PillButton(wide ? pick(english, "Create Role", "创建角色") : QString(), look, holder);
    create->setToolTip(pick(english, "Create Role", "创建角色"));
    auto* close = closeIcon(16, holder);
    close->setToolTip(pick(english, "Close", "关闭"));
    row->addStretch(1);
    row->addWidget(create);
    row->addWidget(close);
    connect(create, &QAbstractButton::clicked, this, [this] { model_.setShowCreateRoleSheet(true); });
    connect(close, &QAbstractButton::clicked, this, [this] { emit closeRequested(); });
    createButtons_.push_back(create);
    closeButtons_.push_back(close);
    return holder;
}

PillButton* CloneRoleManagerSheet::createButton() const {
    return headerButtons_->showsWide() ? createButtons_.front() : createButtons_.back();
}
SymbolButton* CloneRoleManagerSheet::closeButton() const {
    return headerButtons_->showsWide() ? closeButtons_.front() : closeButtons_.back();
}

void CloneRoleManagerSheet::showRoles() {
    // A row's own button may have caused this publish: the old rows go once its handler returned.
    if (rowsHolder_ != nullptr) {
        rowsHolder_->hide();
        listColumn_->removeWidget(rowsHolder_);
        rowsHolder_->deleteLater();
    }
    rows_.clear();
    empty_ = nullptr;
    const bool english = isEnglish();
    const AppSettings& settings = context_.storage->settings();
    rowsHolder_ = new QWidget(list_);
    auto* rowsColumn = new QVBoxLayout(rowsHolder_);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(10);
    if (settings.cloneRoles.empty()) {
        empty_ = colouredLabel(pick(english, "No roles yet. Create one by cloning or customizing.", "暂无角色，可通过克隆或自定义创建。"),
                               dashboardCaptionFont(), currentPalette().textSecondary, rowsHolder_);
        empty_->setWordWrap(true);
        rowsColumn->addWidget(empty_);
    }
    for (const CloneRole& role : settings.cloneRoles) {
        const bool active = settings.activeCloneRoleId && *settings.activeCloneRoleId == role.id;
        auto* row = new RoleRow(role, active, english, rowsHolder_);
        const std::string id = role.id;
        connect(row->activateButton(), &QAbstractButton::clicked, this, [this, id] { model_.activate(id); });
        connect(row->editButton(), &QAbstractButton::clicked, this, [this, role] { model_.beginEditing(role); });
        connect(row->deleteButton(), &QAbstractButton::clicked, this, [this, id] { model_.deleteRole(id); });
        rowsColumn->addWidget(row);
        rows_.push_back(row);
    }
    listColumn_->insertWidget(0, rowsHolder_);
    rowsHolder_->show();
}

void CloneRoleManagerSheet::showState(const RoleManagerState& state) {
    if (state.editingRole && !editor_) {
        auto* sheet = new CloneRoleEditorSheet(model_, *state.editingRole, isEnglish());
        editor_ = openSheet(this, sheet, QSize(CloneRoleEditorSheet::kSide, CloneRoleEditorSheet::kSide),
                            QSize(CloneRoleEditorSheet::kSide, CloneRoleEditorSheet::kSide));
        editor_->setObjectName(QStringLiteral("cloneRoleEditorDialog"));
        connect(editor_, &QDialog::finished, this, [this] { model_.cancelEditing(); });
    } else if (!state.editingRole && editor_) {
        QDialog* dialog = editor_;
        editor_ = nullptr;
        dialog->close();
    }
    if (state.showCreateRoleSheet && !create_) {
        auto model = CreateRoleModel::create({.loop = *context_.loop,
                                              .storage = context_.storage,
                                              .builder = context_.personas,
                                              .isEnglish = isEnglish()});
        auto* sheet = new CreateRoleSheet(std::move(model));
        create_ = openSheet(this, sheet, CreateRoleSheet::kIdealSize, CreateRoleSheet::kMaximumSize);
        create_->setObjectName(QStringLiteral("createRoleDialog"));
        QDialog* dialog = create_;
        connect(sheet, &CreateRoleSheet::closeRequested, dialog, &QDialog::reject);
        connect(dialog, &QDialog::finished, this, [this] { model_.setShowCreateRoleSheet(false); });
    } else if (!state.showCreateRoleSheet && create_) {
        QDialog* dialog = create_;
        create_ = nullptr;
        dialog->close();
    }
}

QRect CloneRoleManagerSheet::panelSurface(QSize size) {
    const int w = std::max(0, size.width() - 72);
    const int h = std::max(0, size.height() - 48);
    return {48, 24, w, h};
}

void CloneRoleManagerSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QObject* child : children()) {
        if (auto* starfield = qobject_cast<StarfieldBackground*>(child)) starfield->setGeometry(rect());
    }
    panel_->setGeometry(panelSurface(size()).marginsAdded(panel_->contentsMargins()));
}

void CloneRoleManagerSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!std::exchange(appeared_, true)) model_.appear();
}

}  // namespace corvanta
