#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

#include "DesktopAppSupport.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/Task.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/QtPasteboard.h"
#include "Platform/Linux/X11FrontmostApplication.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Platform/Linux/XTestKeySynthesizer.h"
#include "X11TestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::ZenityDialog;

const std::string kOriginal = "original \xE2\x9C\x93";  // "original ✓"
const std::string kPasted = "pasted \xE4\xBD\xA0\xE5\xA5\xBD\xF0\x9F\x98\x80";  // "pasted 你好😀"

std::vector<PasteboardRepresentation> sorted(std::vector<PasteboardRepresentation> representations) {
    std::sort(representations.begin(), representations.end(),
              [](const auto& a, const auto& b) { return a.type < b.type; });
    return representations;
}

#define CORVANTA_REQUIRE_XCB_APPLICATION()                                                             \
    do {                                                                                              \
        CORVANTA_REQUIRE_X11();                                                                       \
        if (testing::xcbApplication() == nullptr)                                                     \
            GTEST_SKIP() << "another Qt platform runs in this process; run this test alone";          \
    } while (false)

TEST(QtPasteboardTest, SavesAndRestoresEveryTypeAndCountsChanges) {
    CORVANTA_REQUIRE_XCB_APPLICATION();
    QtPasteboard board;
    const std::int64_t start = board.changeCount();
    const PasteboardItem item{{{"text/plain;charset=utf-8", "h\xC3\xA9llo"},
                               {"text/html", "<b>h\xC3\xA9llo</b>"},
                               {"application/x-corvanta-test", std::string("\0\x01\xFF", 3)}}};
    board.restoreItems({item});
    EXPECT_TRUE(testing::pumpUntil([&] { return board.changeCount() > start; }, 5s));
    const PasteboardItems saved = board.saveItems();
    ASSERT_EQ(saved.size(), 1u);
    for (const auto& representation : item.representations) {
        EXPECT_NE(std::find(saved[0].representations.begin(), saved[0].representations.end(), representation),
                  saved[0].representations.end())
            << representation.type;
    }
    EXPECT_EQ(board.readString(), "h\xC3\xA9llo");

    // Writing after a clear leaves only what was written: a string next to an image.
    board.clearContents();
    EXPECT_EQ(board.readString(), std::nullopt);
    EXPECT_TRUE(board.saveItems().empty());
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    board.writeImage(image);
    board.writeString("plain");
    EXPECT_EQ(board.readString(), "plain");
    const auto read = board.readImage();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSize(4, 3));
    EXPECT_EQ(read->pixel(1, 1), qRgb(10, 200, 30));

    const std::int64_t beforeRestore = board.changeCount();
    board.restoreItems(saved);
    EXPECT_TRUE(testing::pumpUntil([&] { return board.changeCount() > beforeRestore; }, 5s));
    EXPECT_EQ(sorted(board.saveItems().at(0).representations), sorted(saved[0].representations));
    board.restoreItems({});
    EXPECT_TRUE(board.saveItems().empty());
}

// Another application's copy, a paste of our own with Ctrl+V, and the other application's content
// put back so that it pastes again — all between real programs on the X display.
TEST(DesktopClipboardTest, PastesIntoAGtkEntryAndRestoresTheClipboard) {
    CORVANTA_REQUIRE_XCB_APPLICATION();
    ASSERT_TRUE(testing::zenityAvailable());
    AtspiAccessibility accessibility(AtspiAccessibility::Options{2000ms});
    ASSERT_TRUE(accessibility.requestTrust());
    QtPasteboard board;
    X11FrontmostApplication frontmost;
    XTestKeySynthesizer keys(&frontmost);
    // Selects everything in the focused field and runs `shortcut` until `done`, in case the first
    // keys arrive before the dialog is ready for them.
    auto retry = [&](EditShortcut shortcut, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            keys.pressShortcut(EditShortcut::selectAll);
            keys.pressShortcut(shortcut);
            if (testing::pumpUntil(done, 2s)) return true;
        }
        return false;
    };
    auto focusedValueIs = [&](const std::string& expected) {
        auto element = accessibility.focusedElement();
        return element && element->value() == expected;
    };

    PasteboardItems saved;
    {
        ZenityDialog source({"--entry", "--title=Source", "--entry-text=" + kOriginal});
        ASSERT_TRUE(source.started());
        const std::int64_t before = board.changeCount();
        ASSERT_TRUE(retry(EditShortcut::copy, [&] { return board.changeCount() != before && board.readString() == kOriginal; }))
            << "zenity's copy never reached the clipboard";
        saved = board.saveItems();
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(source.accept(10s), kOriginal);
    }

    ZenityDialog target({"--entry", "--title=Target", "--entry-text=old"});
    ASSERT_TRUE(target.started());
    board.clearContents();
    board.writeString(kPasted);
    ASSERT_TRUE(retry(EditShortcut::paste, [&] { return focusedValueIs(kPasted); }))
        << "our paste never arrived in the entry";

    board.restoreItems(saved);
    ASSERT_TRUE(retry(EditShortcut::paste, [&] { return focusedValueIs(kOriginal); }))
        << "the restored clipboard did not paste the other application's text";
    EXPECT_EQ(target.accept(10s), kOriginal);
}

template <class T>
T runTask(ManualMainLoop& loop, Task<T> task) {
    std::optional<Outcome<T>> outcome;
    spawn(loop, std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
    loop.runUntil([&] { return outcome.has_value(); }, 10s);
    if (!outcome) throw std::runtime_error("task did not finish");
    return std::move(*outcome).take();
}

TEST(DesktopClipboardTest, NamesAndCapturesTheFrontmostGtkWindow) {
    CORVANTA_REQUIRE_X11();
    ASSERT_TRUE(testing::zenityAvailable());
    ZenityDialog dialog({"--entry", "--title=Corvanta frontmost \xE2\x9C\x93"});
    ASSERT_TRUE(dialog.started());
    X11FrontmostApplication frontmost;
    const auto application = frontmost.current();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->identifier, "Zenity");
    EXPECT_EQ(application->processId, dialog.pid());
    EXPECT_EQ(frontmost.focusedWindowTitle(), "Corvanta frontmost \xE2\x9C\x93");

    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    const auto rect = x11::windowRectOnRoot(*connection, dialog.window());
    ASSERT_TRUE(rect);
    ManualMainLoop loop;
    X11ScreenCapture capture;
    // A painted dialog is not a single colour (GTK paints a moment after the window appears).
    auto painted = [](const QImage& image) {
        for (int x = 0; x < image.width(); x += 3) {
            for (int y = 0; y < image.height(); y += 3) {
                if (image.pixel(x, y) != image.pixel(0, 0)) return true;
            }
        }
        return false;
    };
    std::optional<QImage> image;
    EXPECT_TRUE(testing::waitFor(
        [&] {
            image = runTask(loop, capture.captureFocusedWindow());
            return image && painted(*image);
        },
        10s));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), rect->size());
}

}  // namespace
}  // namespace corvanta
