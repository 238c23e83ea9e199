#include "History/Views/HistoryView.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>

#include "AI/DecisionObject.h"
#include "Foundation/GuiKit.h"
#include "Foundation/QtText.h"
#include "History/HistoryConversation.h"
#include "History/Views/HistoryConversationView.h"
#include "History/Views/HistoryStyle.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Storage/HistoryDateFormatter.h"

namespace corvanta {

namespace st = historystyle;

namespace {


// The search field on a faint rounded backdrop, with the magnifying glass before it.
class SearchBar : public QWidget {
public:
    explicit SearchBar(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(6);
        row->addWidget(st::symbol("magnifyingglass", 13, st::secondary(this), this));
        field = new QLineEdit(this);
        field->setFrame(false);
        field->setPlaceholderText(QStringLiteral("搜索..."));
        field->setAccessibleName(QStringLiteral("搜索"));
        field->setFont(st::body());
        QPalette colours = field->palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(colours);
        row->addWidget(field, 1);
    }
    QLineEdit* field = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = st::secondary(this);
        fill.setAlphaF(0.1f);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// A centred symbol over a line of text, both in the secondary colour.
QWidget* emptyState(const std::string& symbolName, double symbolSize, const QString& text, QWidget* parent) {
    auto* state = new QWidget(parent);
    auto* column = new QVBoxLayout(state);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(st::symbol(symbolName, symbolSize, st::secondary(state), state), 0, Qt::AlignHCenter);
    column->addWidget(st::label(text, st::body(), st::secondary(state), state), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

constexpr int kRowPadding = 4;
constexpr int kLineSpacing = 4;

}  // namespace

// ---- List model and rows --------------------------------------------------------------------

void HistoryGroupListModel::setGroups(std::shared_ptr<const std::vector<AppHistoryGroup>> groups) {
    beginResetModel();
    groups_ = std::move(groups);
    endResetModel();
}

int HistoryGroupListModel::rowOf(const std::string& id) const {
    for (std::size_t row = 0; row < groups_->size(); ++row)
        if ((*groups_)[row].id == id) return static_cast<int>(row);
    return -1;
}

int HistoryGroupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(groups_->size());
}

QVariant HistoryGroupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AppHistoryGroup& group = (*groups_)[static_cast<std::size_t>(index.row())];
    const HistoryEntry* latest = group.latestEntry();
    switch (role) {
    case Qt::DisplayRole: return qt(group.displayName);
    case idRole: return qt(group.id);
    case timeRole: return latest != nullptr ? historyDateFormatter().format(latest->timestamp) : QString();
    case previewRole: return latest != nullptr ? qt(historyRowPreview(latest->inputText)) : QString();
    case countRole: return QStringLiteral("%1 条记录").arg(group.entries.size());
    case bundleRole: return group.appBundleID ? qt(*group.appBundleID) : QVariant();
    default: return {};
    }
}

QSize HistoryAppRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int height = kRowPadding * 2 + QFontMetrics(st::headline()).height() + kLineSpacing +
                       QFontMetrics(st::caption()).height() + kLineSpacing + QFontMetrics(st::caption2()).height() + 8;
    return QSize(option.rect.width(), height);
}

void HistoryAppRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = option.palette;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    if (selected) {
        QColor fill = colours.color(QPalette::Highlight);
        fill.setAlphaF(0.25f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 6, 6);
    }
    const QColor primary = colours.color(QPalette::WindowText);
    const QColor secondary = colours.color(QPalette::PlaceholderText);
    QRect line = option.rect.adjusted(10, kRowPadding + 4, -10, 0);

    const QFontMetrics headline(st::headline());
    const QString time = index.data(HistoryGroupListModel::timeRole).toString();
    const QFontMetrics caption2(st::caption2());
    const int timeWidth = time.isEmpty() ? 0 : caption2.horizontalAdvance(time) + 8;
    painter->setFont(st::headline());
    painter->setPen(primary);
    painter->drawText(QRect(line.left(), line.top(), line.width() - timeWidth, headline.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      headline.elidedText(index.data().toString(), Qt::ElideRight, line.width() - timeWidth));
    if (!time.isEmpty()) {
        painter->setFont(st::caption2());
        painter->setPen(secondary);
        painter->drawText(QRect(line.left(), line.top(), line.width(), headline.height()), Qt::AlignRight | Qt::AlignVCenter,
                          time);
    }
    line.setTop(line.top() + headline.height() + kLineSpacing);

    const QFontMetrics caption(st::caption());
    painter->setFont(st::caption());
    painter->setPen(secondary);
    const QString preview = index.data(HistoryGroupListModel::previewRole).toString();
    painter->drawText(QRect(line.left(), line.top(), line.width(), caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      caption.elidedText(QString(preview).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
                                         line.width()));
    line.setTop(line.top() + caption.height() + kLineSpacing);

    painter->setFont(st::caption2());
    const QString count = index.data(HistoryGroupListModel::countRole).toString();
    painter->drawText(QRect(line.left(), line.top(), line.width(), caption2.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      count);
    const QVariant bundle = index.data(HistoryGroupListModel::bundleRole);
    if (bundle.isValid()) {
        const int left = line.left() + caption2.horizontalAdvance(count) + 8;
        painter->drawText(QRect(left, line.top(), line.right() - left, caption2.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          caption2.elidedText(bundle.toString(), Qt::ElideRight, line.right() - left));
    }
    painter->restore();
}

// ---- HistoryView ------------------------------------------------------------------------------

HistoryView::HistoryView(const DashboardContext& context, QWidget* parent)
    : QWidget(parent), context_(context), model_(std::make_unique<HistoryBrowserModel>(context_.history)) {
    setMinimumSize(600, 400);
    // Its rows take the look's colours from the window palette when built.
    markBuiltForLook(*this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);

    // Left pane.
    auto* left = new QWidget(splitter_);
    left->setMinimumWidth(280);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(8);
    auto* searchBar = new SearchBar(left);
    search_ = searchBar->field;
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 16, 16, 0);
    searchRow->addWidget(searchBar);
    leftColumn->addLayout(searchRow);

    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(16, 0, 16, 0);
    filterRow->setSpacing(6);
    filterRow->addWidget(st::label(QStringLiteral("筛选:"), st::body(), st::secondary(this), left));
    filter_ = new QComboBox(left);
    filter_->setFixedWidth(100);
    takeWheelOnlyWhenFocused(*filter_);
    filter_->addItem(QStringLiteral("全部"), QString());
    for (IntentType intent : kAllIntentTypes)
        filter_->addItem(qt(std::string(displayName(intent))), qt(std::string(rawValue(intent))));
    filterRow->addWidget(filter_);
    filterRow->addStretch(1);
    manage_ = new QPushButton(QStringLiteral("管理"), left);
    selectedCount_ = st::label({}, st::caption(), st::secondary(this), left);
    delete_ = new QPushButton(QStringLiteral("删除选中"), left);
    delete_->setText(symbolGlyph("trash") + QStringLiteral(" 删除选中"));
    done_ = new QPushButton(QStringLiteral("完成"), left);
    // Compact buttons, so that the manage controls fit beside the filter in the narrowest pane.
    for (QPushButton* button : {manage_, delete_, done_}) {
        button->setFont(st::caption());
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 8px; }"));
    }
    for (QWidget* control : {static_cast<QWidget*>(manage_), static_cast<QWidget*>(selectedCount_),
                             static_cast<QWidget*>(delete_), static_cast<QWidget*>(done_)})
        filterRow->addWidget(control);
    leftColumn->addLayout(filterRow);

    leftStack_ = new QStackedWidget(left);
    list_ = new QListView(leftStack_);
    list_->setAccessibleName(QStringLiteral("应用"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setUniformItemSizes(true);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    listModel_ = new HistoryGroupListModel(this);
    list_->setModel(listModel_);
    list_->setItemDelegate(new HistoryAppRowDelegate(list_));
    emptyList_ = emptyState("clock.arrow.circlepath", 32, QStringLiteral("暂无历史记录"), leftStack_);
    leftStack_->addWidget(list_);
    leftStack_->addWidget(emptyList_);
    leftColumn->addWidget(leftStack_, 1);

    // Right pane.
    rightStack_ = new QStackedWidget(splitter_);
    rightStack_->setMinimumWidth(320);
    emptyConversation_ = emptyState("clock.arrow.circlepath", 48, QStringLiteral("选择一个应用查看对话"), rightStack_);
    rightStack_->addWidget(emptyConversation_);

    splitter_->addWidget(left);
    splitter_->addWidget(rightStack_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({360, 480});

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->setSearchText(text.toStdString()); });
    connect(filter_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_->setFilterIntent(filter_->itemData(index).toString().toStdString()); });
    connect(manage_, &QPushButton::clicked, this, [this] { model_->setManaging(true); });
    connect(done_, &QPushButton::clicked, this, [this] { model_->setManaging(false); });
    connect(delete_, &QPushButton::clicked, this, [this] { model_->deleteSelectedEntries(); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (syncing_ || !current.isValid()) return;
        model_->selectApp(current.data(HistoryGroupListModel::idRole).toString().toStdString());
    });

    model_->setChangeHandler([this](unsigned changes) { apply(changes); });
    apply(HistoryBrowserModel::groupsChanged | HistoryBrowserModel::selectionChanged |
          HistoryBrowserModel::managingChanged | HistoryBrowserModel::ticksChanged);
}

HistoryView::~HistoryView() {
    // The list and the pane go while the model they call into still exists.
    model_->setChangeHandler(nullptr);
    delete splitter_;
}

void HistoryView::apply(unsigned changes) {
    if (changes & HistoryBrowserModel::groupsChanged) {
        syncing_ = true;
        listModel_->setGroups(model_->sharedGroups());
        syncing_ = false;
        leftStack_->setCurrentWidget(model_->groups().empty() ? emptyList_ : static_cast<QWidget*>(list_));
    }
    if (changes & (HistoryBrowserModel::groupsChanged | HistoryBrowserModel::selectionChanged)) showSelection();
    if (changes & (HistoryBrowserModel::managingChanged | HistoryBrowserModel::ticksChanged)) showManageControls();
}

void HistoryView::showSelection() {
    syncing_ = true;
    const AppHistoryGroup* group = model_->selectedGroup();
    const int row = group != nullptr ? listModel_->rowOf(group->id) : -1;
    if (row >= 0) {
        list_->selectionModel()->setCurrentIndex(listModel_->index(row), QItemSelectionModel::ClearAndSelect);
    } else {
        list_->selectionModel()->clear();
    }
    syncing_ = false;

    if (group == nullptr) {
        if (conversation_) delete conversation_.data();
        rightStack_->setCurrentWidget(emptyConversation_);
        return;
    }
    // One pane per group: another group gets a fresh pane with empty reply state.
    if (conversation_ && conversation_->property("groupID").toString() != qt(group->id)) delete conversation_.data();
    if (!conversation_) {
        conversation_ = new HistoryConversationView(
            context_.historyConversations, context_.pasteboard.get(), context_.filePicker.get(),
            [this](const std::string& id) { model_->toggleEntry(id); }, rightStack_);
        conversation_->setProperty("groupID", qt(group->id));
        rightStack_->addWidget(conversation_);
        conversation_->setManaging(model_->isManaging(), model_->selectedEntryIDs());
    }
    conversation_->setGroup(*group);
    rightStack_->setCurrentWidget(conversation_);
}

void HistoryView::showManageControls() {
    const bool managing = model_->isManaging();
    manage_->setVisible(!managing);
    selectedCount_->setVisible(managing);
    delete_->setVisible(managing);
    done_->setVisible(managing);
    selectedCount_->setText(QStringLiteral("已选 %1").arg(model_->selectedEntryIDs().size()));
    delete_->setEnabled(!model_->selectedEntryIDs().empty());
    if (conversation_) conversation_->setManaging(managing, model_->selectedEntryIDs());
}

}  // namespace corvanta
