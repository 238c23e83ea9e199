#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <vector>

#include "Dashboard/DashboardContext.h"
#include "History/HistoryBrowser.h"
#include "History/Views/HistoryConversationView.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace corvanta {

class HistoryConversationView;

// The application groups as a list: one row per group, its id under idRole.
class HistoryGroupListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int idRole = Qt::UserRole + 1;
    static constexpr int timeRole = Qt::UserRole + 2;
    static constexpr int previewRole = Qt::UserRole + 3;
    static constexpr int countRole = Qt::UserRole + 4;
    static constexpr int bundleRole = Qt::UserRole + 5;

    using QAbstractListModel::QAbstractListModel;
    void setGroups(std::shared_ptr<const std::vector<AppHistoryGroup>> groups);
    int rowOf(const std::string& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const std::vector<AppHistoryGroup>> groups_ = std::make_shared<std::vector<AppHistoryGroup>>();
};

// Draws a group's row: name and latest time; the latest input (one line, 50 characters); the
// number of records and the bundle id.
class HistoryAppRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The History page: search, intent filter, manage mode and the application list on the left, the
// selected application's conversation on the right, in a splitter. Its state starts fresh each
// time the page is built.
class HistoryView : public QWidget {
    Q_OBJECT

public:
    explicit HistoryView(const DashboardContext& context, QWidget* parent = nullptr);
    ~HistoryView() override;

    HistoryBrowserModel& model() { return *model_; }
    QSplitter* splitter() const { return splitter_; }
    QLineEdit* searchField() const { return search_; }
    QComboBox* intentFilter() const { return filter_; }
    QPushButton* manageButton() const { return manage_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* doneButton() const { return done_; }
    QLabel* selectedCountLabel() const { return selectedCount_; }
    QListView* list() const { return list_; }
    QWidget* emptyList() const { return emptyList_; }
    QWidget* emptyConversation() const { return emptyConversation_; }
    // The pane of the selected application; null while none is selected.
    HistoryConversationView* conversation() const { return conversation_; }

private:
    void apply(unsigned changes);
    void showSelection();
    void showManageControls();

    DashboardContext context_;
    std::unique_ptr<HistoryBrowserModel> model_;
    HistoryGroupListModel* listModel_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* filter_ = nullptr;
    QPushButton* manage_ = nullptr;
    QLabel* selectedCount_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* done_ = nullptr;
    QStackedWidget* leftStack_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* emptyList_ = nullptr;
    QStackedWidget* rightStack_ = nullptr;
    QWidget* emptyConversation_ = nullptr;
    QPointer<HistoryConversationView> conversation_;
    bool syncing_ = false;
};

}  // namespace corvanta
