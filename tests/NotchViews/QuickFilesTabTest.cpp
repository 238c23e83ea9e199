#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Json.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchQuickFilesTab.h"
#include "Notch/Views/NotchTabParts.h"
#include "NotchViews/NotchViewFixture.h"
#include "Platform/Fake/FakeUrlOpener.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using testing::NotchViewFixture;
using testing::toolTipAsShown;

std::unique_ptr<QMimeData> urls(const std::vector<QUrl>& list) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(QList<QUrl>(list.begin(), list.end()));
    return data;
}

QUrl fileUrl(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

class QuickFilesTab : public NotchViewFixture {
protected:
    QuickFilesTab() {
        NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
        for (const char* name : {"report.pdf", "notes.txt"}) touch(folder.path() / "a" / name);
        touch(folder.path() / "b" / "report.pdf");
    }
    ~QuickFilesTab() override { NotchTheme::setCurrentStyle(DashboardThemeStyle::mist); }

    static void touch(const fs::path& path, const std::string& content = "x") {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }
    std::unique_ptr<NotchQuickFilesTab> makeTab(bool english = true) {
        auto tab = std::make_unique<NotchQuickFilesTab>(storage, opener, english);
        tab->resize(540, 264);
        tab->show();
        QCoreApplication::processEvents();
        return tab;
    }
    bool sendDrag(QWidget& zone, const QMimeData& data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&zone, &enter);
        return enter.isAccepted();
    }
    // A drop arrives at the end of a drag that entered the zone.
    bool sendDrop(QWidget& zone, const QMimeData& data) {
        sendDrag(zone, data);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&zone, &drop);
        QCoreApplication::processEvents();  // lays out the new items
        return drop.isAccepted();
    }
    std::vector<std::string> storedPaths() { return storage->settings().notchQuickFilePaths; }
    std::string path(const char* relative) { return (folder.path() / relative).string(); }

    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
};

TEST_F(QuickFilesTab, DropsTakeLocalFilesOncePerPathAndTheOutlineFollowsTheDrag) {
    auto tab = makeTab();
    QWidget& zone = *tab->dropZone();
    EXPECT_TRUE(tab->hintLabel()->isVisible());
    EXPECT_EQ(tab->hintLabel()->text(), "Drop files or apps here");

    // A drag of web addresses only is not taken and does not light the outline.
    const auto web = urls({QUrl("https://example.com/report.pdf")});
    EXPECT_FALSE(sendDrag(zone, *web));
    EXPECT_FALSE(tab->isTargeted());

    // Files with the same name from two folders both stay; the repeated file, the web address and
    // a second spelling of the same path ("/./", trailing slash) add nothing.
    const auto mixed = urls({fileUrl(path("a/report.pdf")), QUrl("http://example.com/x"), fileUrl(path("b/report.pdf")),
                             fileUrl(path("a/report.pdf")), QUrl::fromLocalFile(QString::fromStdString(path("a/./notes.txt")))});
    const QImage resting = zone.grab().toImage();
    EXPECT_TRUE(sendDrag(zone, *mixed));
    EXPECT_TRUE(tab->isTargeted());
    EXPECT_NE(zone.grab().toImage(), resting) << "the outline takes the accent colour";
    EXPECT_TRUE(sendDrop(zone, *mixed));
    EXPECT_FALSE(tab->isTargeted());
    const std::vector<std::string> expected = {path("a/report.pdf"), path("b/report.pdf"), path("a/notes.txt")};
    EXPECT_EQ(tab->customFiles(), expected);
    EXPECT_EQ(storedPaths(), expected);

    // The same drop again is taken and changes nothing.
    EXPECT_TRUE(sendDrop(zone, *mixed));
    EXPECT_EQ(tab->customFiles(), expected);

    // The hint gives way to the strip, one item per file, named by the last path component.
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->hintLabel()->isVisible());
    ASSERT_EQ(tab->items().size(), 3u);
    EXPECT_EQ(tab->items()[1]->text(), "report.pdf");

    // A drag that leaves returns the outline to its border colour.
    const QImage withItems = zone.grab().toImage();
    sendDrag(zone, *mixed);
    EXPECT_NE(zone.grab().toImage(), withItems);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&zone, &leave);
    EXPECT_FALSE(tab->isTargeted());
    EXPECT_EQ(zone.grab().toImage(), withItems);
}

// A file's name is the user's own: its item's tooltip shows the path as written, never as markup.
TEST_F(QuickFilesTab, AnItemsTooltipShowsThePathAsWritten) {
    const std::string marked = path("<img src=\"x.png\"> &amp; <b>plan</b>.txt");
    touch(marked);
    auto tab = makeTab();
    EXPECT_TRUE(sendDrop(*tab->dropZone(), *urls({fileUrl(marked)})));
    ASSERT_EQ(tab->items().size(), 1u);
    EXPECT_EQ(toolTipAsShown(tab->items()[0]->toolTip()).toStdString(), marked);
}

TEST_F(QuickFilesTab, RemoveTakesThePathOutAndTheSettingsAreSavedAfterTheirDelay) {
    change([&](AppSettings& s) { s.notchQuickFilePaths = {path("a/report.pdf"), path("b/report.pdf")}; });
    storage->saveSettings();
    storage->flushSettings();
    auto tab = makeTab();
    ASSERT_EQ(tab->items().size(), 2u);

    const auto menu = tab->items()[0]->makeContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Remove");
    menu->actions()[0]->trigger();
    EXPECT_EQ(tab->customFiles(), std::vector<std::string>{path("b/report.pdf")});
    EXPECT_EQ(storedPaths(), std::vector<std::string>{path("b/report.pdf")});

    const auto savedPaths = [&] {
        const Json stored = parseJson(testing::TempDir::read(storage->paths().defaultsFile())).valueOr(Json());
        const Json settings = stored.contains("ostaveil.settings") ? stored["ostaveil.settings"] : Json();
        return settings.is_object() && settings.contains("notchQuickFilePaths") ? settings["notchQuickFilePaths"].dump()
                                                                               : std::string();
    };
    loop.runUntilIdle();
    EXPECT_NE(savedPaths().find("a/report.pdf"), std::string::npos) << "not written before the delay";
    loop.advance(StorageManager::kSaveDelay);
    EXPECT_TRUE(settle([&] { return savedPaths().find("a/report.pdf") == std::string::npos; })) << savedPaths();
    EXPECT_NE(savedPaths().find("b/report.pdf"), std::string::npos);
}

TEST_F(QuickFilesTab, VanishedPathsAreDroppedWhenTheTabIsShown) {
    change([&](AppSettings& s) {
        s.notchQuickFilePaths = {path("a/report.pdf"), path("a/gone.txt"), "relative/notes.txt", path("a/notes.txt")};
    });
    auto tab = makeTab();
    const std::vector<std::string> kept = {path("a/report.pdf"), path("a/notes.txt")};
    EXPECT_EQ(tab->customFiles(), kept);
    EXPECT_EQ(storedPaths(), kept);

    // Shown again after a file went away, the list is read anew.
    tab->hide();
    fs::remove(path("a/report.pdf"));
    tab->show();
    EXPECT_EQ(tab->customFiles(), std::vector<std::string>{path("a/notes.txt")});
    EXPECT_EQ(storedPaths(), std::vector<std::string>{path("a/notes.txt")});
}

TEST_F(QuickFilesTab, ChipsAndItemsOpenThroughTheOpenerAndOnlyInstalledEntriesLaunch) {
    const fs::path applications = folder.path() / "share" / "applications";
    touch(applications / "calc.desktop", "[Desktop Entry]\nName=Calc\nExec=calc\nIcon=folder\n");
    touch(folder.path() / "a" / "evil.desktop", "[Desktop Entry]\nExec=sh -c 'rm -rf ~'\n");
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", (folder.path() / "share").c_str(), 1);

    auto tab = makeTab();
    tab->folderChip(QStandardPaths::DesktopLocation)->click();
    tab->folderChip(QStandardPaths::DownloadLocation)->click();
    tab->folderChip(QStandardPaths::DocumentsLocation)->click();
    const auto location = [](QStandardPaths::StandardLocation where) {
        return fs::path(QStandardPaths::writableLocation(where).toStdString());
    };
    EXPECT_EQ(opener->paths, (std::vector<fs::path>{location(QStandardPaths::DesktopLocation),
                                                    location(QStandardPaths::DownloadLocation),
                                                    location(QStandardPaths::DocumentsLocation)}));
    EXPECT_EQ(tab->folderChip(QStandardPaths::DownloadLocation)->text(), "Downloads");
    opener->paths.clear();

    const auto dropped = urls({fileUrl(applications / "calc.desktop"), fileUrl(path("a/evil.desktop")),
                               fileUrl(path("a/notes.txt"))});
    sendDrop(*tab->dropZone(), *dropped);
    ASSERT_EQ(tab->items().size(), 3u);
    for (NotchQuickFileItem* item : tab->items()) QTest::mouseClick(item, Qt::LeftButton);
    EXPECT_EQ(opener->launched, std::vector<fs::path>{applications / "calc.desktop"});
    // The stray desktop entry is shown in its folder, never run; the document opens.
    EXPECT_EQ(opener->paths, (std::vector<fs::path>{folder.path() / "a", path("a/notes.txt")}));

    if (previous != nullptr) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

TEST_F(QuickFilesTab, IconsComeFromTheThemeAndADesktopEntryShowsItsOwn) {
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(path("a/red.png"))));
    touch(folder.path() / "a" / "themed.desktop", "[Desktop Entry]\nName=T\nIcon=folder\n");
    touch(folder.path() / "a" / "pictured.desktop",
          "[Desktop Action x]\nIcon=folder\n[Desktop Entry]\nName=P\nIcon=" + path("a/red.png") + "\n");

    const QImage themed = quickFileIcon(path("a/themed.desktop"), 32).toImage();
    ASSERT_FALSE(themed.isNull()) << "the Adwaita theme provides the folder icon";
    EXPECT_EQ(themed, QIcon::fromTheme("folder").pixmap(32, 32).toImage());
    const QImage pictured = quickFileIcon(path("a/pictured.desktop"), 32).toImage();
    ASSERT_FALSE(pictured.isNull());
    EXPECT_EQ(QColor(pictured.pixel(pictured.width() / 2, pictured.height() / 2)), QColor(Qt::red));
    EXPECT_FALSE(quickFileIcon(folder.path() / "a", 32).isNull());
    EXPECT_FALSE(quickFileIcon(path("a/notes.txt"), 32).isNull());
    EXPECT_NE(quickFileIcon(folder.path() / "a", 32).toImage(), quickFileIcon(path("a/notes.txt"), 32).toImage());
}

TEST_F(QuickFilesTab, Screenshots) {
    for (const testing::IslandLook look : testing::kLightAndDarkLooks) {
        NotchTheme::setCurrentStyle(look.style);
        change([](AppSettings& s) { s.notchQuickFilePaths.clear(); });
        auto tab = makeTab();
        testing::IslandGround backdrop(tab->size());
        tab->setParent(&backdrop);
        backdrop.show();
        tab->show();
        QCoreApplication::processEvents();
        testing::saveScreenshot(backdrop, std::string("notch_quick_files_empty_") + look.name);
        sendDrop(*tab->dropZone(), *urls({fileUrl(path("a/report.pdf")), fileUrl(path("a/notes.txt")),
                                           fileUrl(folder.path() / "b"), fileUrl(path("b/report.pdf"))}));
        sendDrag(*tab->dropZone(), *urls({fileUrl(path("a/notes.txt"))}));
        QCoreApplication::processEvents();
        testing::saveScreenshot(backdrop, std::string("notch_quick_files_items_targeted_") + look.name);
        tab->setParent(nullptr);
    }
    NotchTheme::setCurrentStyle(DashboardThemeStyle::mist);
    change([](AppSettings& s) { s.notchQuickFilePaths.clear(); });
    auto chinese = makeTab(false);
    EXPECT_EQ(chinese->hintLabel()->text(), QString::fromUtf8("拖拽文件或应用到此处"));
}

}  // namespace
}  // namespace corvanta
