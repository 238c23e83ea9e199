#include "Notch/Views/NotchQuickFilesTab.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include "Kit/Views/KitPainting.h"
#include "Notch/NotchTheme.h"
#include "Notch/QuickFiles.h"
#include "Notch/Views/NotchTabParts.h"
#include "Platform/UrlOpener.h"
#include "Storage/StorageManager.h"

namespace corvanta {
namespace fs = std::filesystem;

namespace {

constexpr int kIconSide = 32;
constexpr int kItemWidth = 50;
constexpr std::streamsize kDesktopEntryReadLimit = 64 * 1024;
constexpr qint64 kIconFileByteLimit = 4 * 1024 * 1024;

// The Icon= value of a desktop entry's main group; empty when there is none.
QString desktopEntryIcon(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string content(static_cast<std::size_t>(kDesktopEntryReadLimit), '\0');
    file.read(content.data(), kDesktopEntryReadLimit);
    content.resize(static_cast<std::size_t>(file.gcount()));
    bool inMainGroup = false;
    for (const QString& rawLine : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
        } else if (inMainGroup && line.startsWith(QStringLiteral("Icon"))) {
            const QString rest = line.mid(4).trimmed();
            if (rest.startsWith(QLatin1Char('='))) return rest.mid(1).trimmed();
        }
    }
    return {};
}

// The icon theme the desktop names, with the Adwaita theme behind it for the names that theme
// lacks (and for sessions that name no theme at all), looked up in the XDG icon folders also where
// the platform names none (the offscreen platform).
void ensureIconTheme() {
    static const bool once = [] {
        QStringList paths = QIcon::themeSearchPaths();
        QStringList folders = {QDir::homePath() + QStringLiteral("/.icons")};
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            folders << data + QStringLiteral("/icons");
        for (const QString& folder : folders)
            if (!paths.contains(folder)) paths << folder;
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("Adwaita"));
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)once;
}

}  // namespace

QPixmap quickFileIcon(const fs::path& path, int pixels) {
    ensureIconTheme();
    const QString file = QString::fromStdString(path.string());
    if (path.extension() == ".desktop") {
        const QString name = desktopEntryIcon(path);
        if (!name.isEmpty() && QDir::isAbsolutePath(name)) {
            // An icon file named by the entry: read bounded, never larger than drawn.
            QImageReader reader(name);
            if (QFileInfo(name).size() <= kIconFileByteLimit && reader.canRead()) {
                const QSize size = reader.size();
                if (size.isValid()) reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
                const QImage image = reader.read();
                if (!image.isNull()) return QPixmap::fromImage(image);
            }
        } else if (!name.isEmpty()) {
            const QIcon themed = QIcon::fromTheme(name);
            if (!themed.isNull()) return themed.pixmap(pixels, pixels);
        }
        const QIcon application = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        if (!application.isNull()) return application.pixmap(pixels, pixels);
    }
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(file)).pixmap(pixels, pixels);
}

// ---- An item ------------------------------------------------------------------------------------

NotchQuickFileItem::NotchQuickFileItem(std::string path, QPixmap icon, std::function<void(const std::string&)> onRemove,
                                       QWidget* parent)
    : QAbstractButton(parent), path_(std::move(path)), icon_(std::move(icon)), onRemove_(std::move(onRemove)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(QString::fromStdString(fs::path(path_).filename().string()));
    setToolTip(plainToolTip(QString::fromStdString(path_)));
}

QSize NotchQuickFileItem::sizeHint() const {
    const QFontMetricsF metrics(notchFont(9, QFont::Normal));
    return {kItemWidth, kIconSide + 4 + static_cast<int>(std::ceil(metrics.height()))};
}

std::unique_ptr<QMenu> NotchQuickFileItem::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    QAction* remove = menu->addAction(QStringLiteral("Remove"));
    connect(remove, &QAction::triggered, this, [this] {
        if (onRemove_) onRemove_(path_);
    });
    return menu;
}

void NotchQuickFileItem::contextMenuEvent(QContextMenuEvent* event) {
    // "Remove" rebuilds the strip; this item is deleted later, after the menu has ended.
    const auto menu = makeContextMenu();
    menu->exec(event->globalPos());
}

void NotchQuickFileItem::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF iconRect((width() - kIconSide) / 2.0, 0, kIconSide, kIconSide);
    if (!icon_.isNull()) painter.drawPixmap(iconRect, icon_, QRectF(icon_.rect()));
    const QFont font = notchFont(9, QFont::Normal);
    painter.setFont(font);
    painter.setPen(palette.textSecondary);
    const QRectF nameRect(0, kIconSide + 4, width(), height() - kIconSide - 4);
    // drawText never interprets markup: a file name shows as it is.
    painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, nameRect.width()));
}

// ---- The drop zone --------------------------------------------------------------------------------

namespace {

// The dashed frame holding the hint or the items; it takes drags that carry local files.
class DropZone final : public QWidget {
public:
    DropZone(NotchQuickFilesTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) { setAcceptDrops(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        const NotchTheme::Palette palette = NotchTheme::currentPalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(tab_.isTargeted() ? palette.accent : withPanelOpacity(palette.border), 1);
        pen.setDashPattern({5, 5});
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The stroke lies inside the edge: half a point in from it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!NotchQuickFilesTab::carriesFiles(*event->mimeData())) return event->ignore();
        event->acceptProposedAction();
        tab_.setTargeted(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (NotchQuickFilesTab::carriesFiles(*event->mimeData())) event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { tab_.setTargeted(false); }
    void dropEvent(QDropEvent* event) override {
        tab_.setTargeted(false);
        tab_.dropFiles(*event->mimeData());
        // The drop counts as taken even when every file was there already.
        event->acceptProposedAction();
    }

private:
    NotchQuickFilesTab& tab_;
};

}  // namespace

// ---- The tab ------------------------------------------------------------------------------------

NotchQuickFilesTab::NotchQuickFilesTab(std::shared_ptr<StorageManager> storage, std::shared_ptr<UrlOpener> opener,
                                       bool isEnglish, QWidget* parent)
    : QWidget(parent), storage_(std::move(storage)), opener_(std::move(opener)) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QWidget* content = addTabScrollContent(this);
    auto* column = new QVBoxLayout(content);
    // The shell's inset of 24 around the tab's own padding of 12.
    column->setContentsMargins(36, 36, 36, 36);
    column->setSpacing(8);

    column->addWidget(notchLabel(notchText("Quick Files", "快速文件"), 11, QFont::DemiBold, palette.textPrimary, content));

    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    struct Folder {
        QStandardPaths::StandardLocation location;
        const char* english;
        const char* chinese;
        const char* symbol;
    };
    const Folder folders[] = {
        {QStandardPaths::DesktopLocation, "Desktop", "桌面", "display"},
        {QStandardPaths::DownloadLocation, "Downloads", "下载", "arrow.down.circle"},
        {QStandardPaths::DocumentsLocation, "Documents", "文档", "doc.text"},
    };
    for (const Folder& folder : folders) {
        auto* chip = new NotchChip(notchText(folder.english, folder.chinese), folder.symbol,
                                   [this, location = folder.location] { openFolder(location); }, content);
        chips->addWidget(chip);
        chips_[folder.location] = chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);

    dropZone_ = new DropZone(*this, content);
    auto* zone = new QVBoxLayout(dropZone_);
    zone->setContentsMargins(8, 8, 8, 8);
    zone->setSpacing(6);
    // The hint, padded 16 above and below (a label's own margins do not count in its size).
    hintBox_ = new QWidget(dropZone_);
    auto* hintPadding = new QVBoxLayout(hintBox_);
    hintPadding->setContentsMargins(0, 16, 0, 16);
    hint_ = notchLabel(isEnglish ? QStringLiteral("Drop files or apps here") : QStringLiteral("拖拽文件或应用到此处"), 10,
                       QFont::Normal, palette.textSecondary, hintBox_);
    hint_->setAlignment(Qt::AlignCenter);
    hintPadding->addWidget(hint_);
    zone->addWidget(hintBox_);
    strip_ = new NotchSideScrollArea(dropZone_);
    auto* row = new QWidget(strip_);
    row->setAutoFillBackground(false);
    stripRow_ = new QHBoxLayout(row);
    stripRow_->setContentsMargins(0, 0, 0, 0);
    stripRow_->setSpacing(8);
    strip_->setWidget(row);
    strip_->setWidgetResizable(true);
    zone->addWidget(strip_);
    column->addWidget(dropZone_);
    column->addStretch(1);

    rebuildItems();
}

NotchQuickFilesTab::~NotchQuickFilesTab() = default;

void NotchQuickFilesTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

bool NotchQuickFilesTab::carriesFiles(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void NotchQuickFilesTab::dropFiles(const QMimeData& data) {
    std::vector<std::string> dropped;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        // Lexically cleaned, so "/a/b/" and "/a/./b" are the one item "/a/b".
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (!QDir::isAbsolutePath(path)) continue;
        dropped.push_back(path.toStdString());
    }
    if (dropped.empty()) return;
    setCustomFiles(withDroppedQuickFiles(customFiles_, dropped));
}

void NotchQuickFilesTab::removeFile(const std::string& path) {
    std::vector<std::string> kept = customFiles_;
    std::erase(kept, path);
    setCustomFiles(std::move(kept));
}

void NotchQuickFilesTab::reload() {
    const std::vector<std::string> stored = storage_ ? storage_->settings().notchQuickFilePaths : customFiles_;
    setCustomFiles(existingQuickFiles(stored, [](const std::string& path) {
        std::error_code error;
        return fs::path(path).is_absolute() && fs::exists(path, error);
    }));
}

void NotchQuickFilesTab::setCustomFiles(std::vector<std::string> files) {
    const bool changed = files != customFiles_;
    customFiles_ = std::move(files);
    if (changed || items_.size() != customFiles_.size()) rebuildItems();
    // The stored list follows, written (and saved after the settings' usual delay) only when it
    // differs, so a vanished file leaves the settings the next time the tab is shown.
    if (storage_ && storage_->settings().notchQuickFilePaths != customFiles_) {
        storage_->updateSettings([this](AppSettings& settings) { settings.notchQuickFilePaths = customFiles_; });
        storage_->saveSettings();
    }
}

void NotchQuickFilesTab::rebuildItems() {
    for (NotchQuickFileItem* item : items_) item->deleteLater();
    for (NotchQuickFileItem* item : items_) item->hide();
    items_.clear();
    // Icons of paths no longer listed are let go.
    std::erase_if(icons_, [this](const auto& entry) {
        return std::find(customFiles_.begin(), customFiles_.end(), entry.first) == customFiles_.end();
    });
    while (QLayoutItem* leftover = stripRow_->takeAt(0)) delete leftover;
    QWidget* row = strip_->widget();
    for (const std::string& path : customFiles_) {
        auto icon = icons_.find(path);
        if (icon == icons_.end()) icon = icons_.emplace(path, quickFileIcon(path, 2 * kIconSide)).first;
        // Removing rebuilds the strip; the item that asked is deleted only once its menu has ended.
        auto* item = new NotchQuickFileItem(
            path, icon->second, [this](const std::string& removed) { removeFile(removed); }, row);
        connect(item, &QAbstractButton::clicked, this, [this, path] { openItem(path); });
        stripRow_->addWidget(item, 0, Qt::AlignVCenter);
        item->show();
        items_.push_back(item);
    }
    stripRow_->addStretch(1);
    const bool empty = customFiles_.empty();
    hintBox_->setVisible(empty);
    strip_->setVisible(!empty);
    if (!empty) strip_->setFixedHeight(items_.front()->sizeHint().height());
}

void NotchQuickFilesTab::setTargeted(bool targeted) {
    if (targeted == targeted_) return;
    targeted_ = targeted;
    dropZone_->update();
}

void NotchQuickFilesTab::openItem(const std::string& path) {
    if (opener_) openQuickFile(*opener_, path);
}

void NotchQuickFilesTab::openFolder(QStandardPaths::StandardLocation location) {
    // Without a folder for the location nothing is opened.
    const QString folder = QStandardPaths::writableLocation(location);
    openFileURL(opener_.get(), folder.isEmpty() ? std::nullopt : std::optional<fs::path>(folder.toStdString()));
}

}  // namespace corvanta
