#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QStandardPaths>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;
class QMimeData;

namespace corvanta {

class NotchChip;
class NotchSideScrollArea;
class StorageManager;
class UrlOpener;

// The icon of a collected item as the icon theme shows it: a desktop entry's own Icon= (a theme
// name, or an image file read bounded), a folder's or a document's icon by its type.
QPixmap quickFileIcon(const std::filesystem::path& path, int pixels);

// One collected file: its icon above its name (one line, 50 points wide). A tap reports; the
// context menu offers "Remove".
class NotchQuickFileItem final : public QAbstractButton {
public:
    NotchQuickFileItem(std::string path, QPixmap icon, std::function<void(const std::string&)> onRemove,
                       QWidget* parent = nullptr);

    const std::string& path() const { return path_; }
    QSize sizeHint() const override;
    // The context menu: one entry, "Remove" (in every language).
    std::unique_ptr<QMenu> makeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::string path_;
    QPixmap icon_;
    std::function<void(const std::string&)> onRemove_;
};

// The island's quick-files tab: chips for the Desktop, Downloads and Documents folders and a drop
// zone collecting local files and applications, shown as a strip of items that open with a tap.
// The list is the settings' stored paths: read again each time the tab is shown (vanished files
// are dropped, and the stored list with them) and saved with the settings whenever it changes.
// Everything opens through the URL opener only (see openQuickFile). Main thread only.
class NotchQuickFilesTab final : public QWidget {
public:
    NotchQuickFilesTab(std::shared_ptr<StorageManager> storage, std::shared_ptr<UrlOpener> opener, bool isEnglish,
                       QWidget* parent = nullptr);
    ~NotchQuickFilesTab() override;

    const std::vector<std::string>& customFiles() const { return customFiles_; }
    // Appends the local files a drag carries (absolute paths, each once); other URLs are ignored.
    void dropFiles(const QMimeData& data);
    // Whether a drag can be dropped: it carries at least one local file.
    static bool carriesFiles(const QMimeData& data);
    void removeFile(const std::string& path);
    // Reads the stored list again, keeping the files that still exist.
    void reload();
    // Opens a collected item or a standard folder.
    void openItem(const std::string& path);
    void openFolder(QStandardPaths::StandardLocation location);

    // ---- Parts, for the tests ----
    QWidget* dropZone() const { return dropZone_; }
    bool isTargeted() const { return targeted_; }
    void setTargeted(bool targeted);
    QLabel* hintLabel() const { return hint_; }
    NotchChip* folderChip(QStandardPaths::StandardLocation location) const { return chips_.at(location); }
    std::vector<NotchQuickFileItem*> items() const { return items_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setCustomFiles(std::vector<std::string> files);
    void rebuildItems();

    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<UrlOpener> opener_;
    std::vector<std::string> customFiles_;
    bool targeted_ = false;
    QWidget* dropZone_ = nullptr;
    QWidget* hintBox_ = nullptr;
    QLabel* hint_ = nullptr;
    NotchSideScrollArea* strip_ = nullptr;
    QHBoxLayout* stripRow_ = nullptr;
    std::map<QStandardPaths::StandardLocation, NotchChip*> chips_;
    std::vector<NotchQuickFileItem*> items_;
    std::map<std::string, QPixmap> icons_;  // by path, made once per path while the tab lives
};

}  // namespace corvanta
