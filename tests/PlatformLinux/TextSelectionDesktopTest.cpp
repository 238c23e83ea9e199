#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

#include <X11/keysym.h>

#include "Capture/ContextCapturer.h"
#include "Capture/CursorLocator.h"
#include "Capture/OutputWriter.h"
#include "DesktopAppSupport.h"
#include "Foundation/Log.h"
#include "Foundation/QtMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Platform/InjectedKeys.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/QtPasteboard.h"
#include "Platform/Linux/X11Compositor.h"
#include "Platform/Linux/X11FrontmostApplication.h"
#include "Platform/Linux/X11GlobalInputSource.h"
#include "Platform/Linux/X11KeyboardState.h"
#include "Platform/Linux/X11PrimarySelection.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Platform/Linux/XTestKeySynthesizer.h"
#include "Storage/StorageManager.h"
#include "TextSelection/ContextSelectionCapture.h"
#include "TextSelection/TextSelectionController.h"
#include "TextSelection/Views/SelectionActionButton.h"
#include "TextSelection/Views/TextSelectionPanel.h"
#include "TextSelection/Views/DesktopGeometry.h"
#include "WindowMoves.h"
#include "X11TestSupport.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::TestKeyboard;
using testing::ZenityDialog;

// Passes every press on to the real synthesizer and counts them.
class CountingKeys final : public KeySynthesizer {
public:
    explicit CountingKeys(std::shared_ptr<KeySynthesizer> inner) : inner_(std::move(inner)) {}
    void pressKey(KeyChord chord) override {
        ++presses;
        inner_->pressKey(chord);
    }
    bool pressShortcut(EditShortcut shortcut) override {
        ++presses;
        return inner_->pressShortcut(shortcut);
    }
    std::atomic<int> presses{0};

private:
    std::shared_ptr<KeySynthesizer> inner_;
};

// The toolbox engine on this display: the session's input through the hotkey listener into the
// event hub, accessibility over the bus, the primary selection, and the floating panel.
class TextSelectionDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        if (testing::xcbApplication() == nullptr) GTEST_SKIP() << "another Qt platform runs in this process";
        ASSERT_TRUE(testing::zenityAvailable());
        ASSERT_TRUE(accessibility->requestTrust()) << "the session's accessibility bus did not answer";
        storage->updateSettings([](AppSettings& s) {
            s.textSelectionEnabled = true;
            s.textSelectionAutoDismissEnabled = false;
        });
        monitors->setOwnWindowTest(isInsideOwnWindow);
        monitors->setInjectedKeys(injected);
        hotkeys.monitors = monitors;
        hotkeys.start(input);
        controller = TextSelectionController::create({
            .loop = loop,
            .storage = storage,
            .capture = std::make_shared<ContextSelectionCapture>(capturer, writer,
                                                                 std::make_shared<CursorLocator>(accessibility)),
            .generator = nullptr,
            .pasteboard = pasteboard,
            .history = nullptr,
            .sceneRouter = std::make_shared<SceneRouter>(),
            .monitors = monitors,
            .pointer = input,
            .keyboard = std::make_shared<X11KeyboardState>(),
            .frontmost = frontmost,
            .primary = primary,
            .screens = std::make_shared<QtScreenLayout>(),
            .panel = panel,
            .selfProcessId = ::getpid(),
            .selfIdentifier = "corvanta_platformlinux_tests",
        });
        controller->startTextSelection();
    }
    void TearDown() override {
        if (controller) controller->stopTextSelection();
        hotkeys.stop();
    }

    // The zenity entry's focused text field, found through accessibility.
    std::shared_ptr<AccessibleElement> focusedEntry(const std::string& value,
                                                    std::chrono::milliseconds within = 20s) {
        std::shared_ptr<AccessibleElement> found;
        testing::pumpUntil(
            [&] {
                auto element = accessibility->focusedElement();
                if (element && element->value() == value) found = element;
                return found != nullptr;
            },
            within);
        return found;
    }

    bool shown(const std::string& text, std::chrono::milliseconds within) {
        return testing::pumpUntil([&] { return panelVisible() && controller->currentSelectionText() == text; },
                                  within);
    }
    // With AI off, focuses the dialog's entry (which starts with `text` selected) and waits until
    // the panel shows that selection on the screen.
    void showPanelFor(ZenityDialog& dialog, const std::string& text) {
        storage->updateSettings([](AppSettings& s) { s.enableAI = false; });
        ASSERT_TRUE(dialog.started());
        // On a loaded machine a window manager that has just started may take the dialog over
        // after it was given the focus, and the focus goes elsewhere: it is given again.
        bool focused = false;
        for (int attempt = 0; attempt < 4 && !focused; ++attempt) {
            dialog.focus();
            focused = focusedEntry(text, 8s) != nullptr;
        }
        ASSERT_TRUE(focused);
        ASSERT_TRUE(shown(text, 20s)) << "the entry's initial selection was never shown";
        ASSERT_TRUE(testing::pumpUntil([&] { return panel->window()->windowHandle()->isExposed(); }, 20s));
        testing::pumpUntil([] { return false; }, 300ms);
    }
    bool panelVisible() const { return panel->window() != nullptr && panel->window()->isVisible(); }
    // The panel's card on the screen.
    QRect panelFrame() const { return QRect(panel->window()->contentOrigin(), panel->size().toSize()); }

    // Prepares the next gesture: the panel hidden, the toolbox's selection state forgotten and
    // the grace after its own keys (its copy of a selection) run out, so that the next keys are
    // the user's. With `collapse`, End first leaves a caret at the end of the focused entry and
    // the toolbox itself hides the panel for it.
    ::testing::AssertionResult prepareGesture(bool collapse) {
        if (collapse) {
            TestKeyboard().tap(XK_End);
            if (!testing::pumpUntil([&] { return !panelVisible(); }, 20s)) {
                return ::testing::AssertionFailure() << "the caret never hid the panel";
            }
        } else {
            panel->hide();
        }
        controller->resetSelectionState();
        if (!testing::pumpUntil([&] { return !injected->covers(); }, 20s)) {
            return ::testing::AssertionFailure() << "the toolbox's own keys never ended";
        }
        return ::testing::AssertionSuccess();
    }

    // Runs a selection gesture on the entry until one attempt meets `passed` (three attempts at
    // most), each after prepareGesture(collapse); returns what each attempt saw when none did.
    // The toolbox gives a gesture about a second to read its selection, and its copy key a moment
    // to answer; on a loaded machine the entry's answers can outlast both, which a fresh attempt
    // survives, while a fault fails every attempt.
    ::testing::AssertionResult gestureShows(const std::string& text, bool collapse, const std::function<void()>& gesture,
                                            const std::function<bool(bool shownText, bool keySent)>& passed) {
        std::string seen;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (auto prepared = prepareGesture(collapse); !prepared) return prepared;
            const int pressesBefore = keys->presses.load();
            gesture();
            const bool shownText = shown(text, 20s);
            const bool keySent = keys->presses.load() != pressesBefore;
            if (passed(shownText, keySent)) return ::testing::AssertionSuccess();
            seen += "attempt " + std::to_string(attempt) +
                    ": shown: " + controller->currentSelectionText().value_or("(nothing)") +
                    (keySent ? ", a key was sent" : ", no key sent") + "\n";
        }
        return ::testing::AssertionFailure() << seen;
    }

    testing::TempDir folder;
    QtMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, nullptr});
    std::shared_ptr<AtspiAccessibility> accessibility =
        std::make_shared<AtspiAccessibility>(AtspiAccessibility::Options{2000ms});
    std::shared_ptr<X11FrontmostApplication> frontmost = std::make_shared<X11FrontmostApplication>();
    std::shared_ptr<InjectedKeys> injected = std::make_shared<InjectedKeys>();
    std::shared_ptr<CountingKeys> keys =
        std::make_shared<CountingKeys>(std::make_shared<XTestKeySynthesizer>(frontmost.get(), injected));
    std::shared_ptr<QtPasteboard> pasteboard = std::make_shared<QtPasteboard>();
    ContextCapturer capturer{accessibility, keys, pasteboard, frontmost, std::make_shared<X11ScreenCapture>()};
    OutputWriter writer{accessibility, keys, pasteboard, frontmost, true, 100ms};
    std::shared_ptr<X11GlobalInputSource> input = std::make_shared<X11GlobalInputSource>(loop);
    std::shared_ptr<GlobalEventMonitors> monitors = std::make_shared<GlobalEventMonitors>(loop);
    std::shared_ptr<X11PrimarySelection> primary = std::make_shared<X11PrimarySelection>(loop, ownsPrimarySelection);
    std::shared_ptr<TextSelectionPanel> panel = std::make_shared<TextSelectionPanel>(makeX11CompositorProbe());
    HotkeyManager hotkeys{loop};
    std::shared_ptr<TextSelectionController> controller;
};

TEST_F(TextSelectionDesktopTest, SelectAllInAnEntryShowsThePanelFromThePrimarySelectionWithoutAKey) {
    const std::string text = "select me please";
    ZenityDialog dialog({"--entry", "--title=Toolbox entry", "--text=Name", "--entry-text=" + text});
    ASSERT_TRUE(dialog.started());
    dialog.focus();
    ASSERT_TRUE(focusedEntry(text)) << "the zenity entry never had focus";
    // The toolbox is awake once it has shown GTK's initial selection of the entry text (the first
    // reads of a freshly started bus can be slow).
    ASSERT_TRUE(shown(text, 20s)) << "the entry's initial selection was never shown";

    const ScopedLogCapture logs;
    TestKeyboard keyboard;
    EXPECT_TRUE(gestureShows(
        text, true, [&] { keyboard.chord({XK_Control_L}, XK_a); },
        [](bool shownText, bool keySent) { return shownText && !keySent; }))
        << "select-all never showed the text from the primary selection without a key";
    for (const std::string& line : logs.lines()) EXPECT_EQ(line.find(text), std::string::npos) << line;
}

TEST_F(TextSelectionDesktopTest, ADragAcrossAnEntryShowsItsText) {
    const std::string text = "drag over these words";
    ZenityDialog dialog({"--entry", "--title=Toolbox drag", "--text=Name", "--entry-text=" + text});
    ASSERT_TRUE(dialog.started());
    dialog.focus();
    auto entry = focusedEntry(text);
    ASSERT_TRUE(entry);
    // The bus may be slow to answer while other tests load the machine: ask a few times.
    std::optional<QRectF> frame;
    for (int attempt = 0; attempt < 10 && !frame; ++attempt) {
        frame = testing::offMainThread([entry] { return entry->frame(); });
    }
    ASSERT_TRUE(frame);
    ASSERT_TRUE(shown(text, 20s)) << "the entry's initial selection was never shown";

    // A drag from the end of the text to its start.
    TestKeyboard pointer;
    const int y = static_cast<int>(frame->center().y());
    const auto drag = [&] {
        pointer.movePointer(static_cast<int>(frame->right()) - 3, y);
        pointer.button(1, true);
        for (int x = static_cast<int>(frame->right()) - 3; x > frame->left() + 1; x -= 20) {
            pointer.movePointer(x, y);
            testing::pumpUntil([] { return false; }, 10ms);
        }
        pointer.movePointer(static_cast<int>(frame->left()) + 1, y);
        pointer.button(1, false);
    };
    EXPECT_TRUE(gestureShows(text, false, drag, [](bool shownText, bool) { return shownText; }))
        << "the drag never showed the text";

    // The panel's window stands beside the selection, on the screen, with its actions (once it
    // has been placed).
    const QRect selection = frame->toAlignedRect();
    const QRect near = selection.adjusted(-360, -260, 360, 260);
    testing::pumpUntil([&] { return near.contains(panelFrame()) && !panelFrame().intersects(selection); }, 20s);
    const QRect card = panelFrame();
    EXPECT_TRUE(near.contains(card)) << "panel at " << card.x() << "," << card.y() << " " << card.width() << "x"
                                     << card.height() << ", selection at " << selection.x() << "," << selection.y();
    EXPECT_FALSE(card.intersects(selection)) << "the panel does not cover the selected text";
    EXPECT_FALSE(panel->view()->actionButtons().empty());
}

TEST_F(TextSelectionDesktopTest, ThePanelKeepsTheFocusWhenShownClickedDraggedAndItsAnswerCopied) {
    const std::string text = "keep my focus";
    ZenityDialog dialog({"--entry", "--title=Toolbox focus", "--text=Name", "--entry-text=" + text});
    ASSERT_NO_FATAL_FAILURE(showPanelFor(dialog, text));
    QWidget* window = panel->window();

    const auto x = x11::Connection::open();
    ASSERT_TRUE(x);
    const x11::WindowId focusBefore = testing::inputFocus(*x);
    const auto activeBefore = testing::windowProperty(*x, x->root(), "_NET_ACTIVE_WINDOW");
    ASSERT_EQ(activeBefore, dialog.window());
    EXPECT_NE(testing::topLevelOf(*x, focusBefore), testing::topLevelOf(*x, window->winId()));

    // Shown again in front: the focus and the active window stay with zenity.
    panel->show();
    testing::pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(testing::inputFocus(*x), focusBefore);
    EXPECT_EQ(testing::windowProperty(*x, x->root(), "_NET_ACTIVE_WINDOW"), activeBefore);

    // A real click on an action button runs the action (here: the disabled-AI answer) and leaves
    // the focus where it was.
    SelectionActionButton* button = panel->view()->actionButtons().front();
    const QPoint centre = button->mapToGlobal(button->rect().center());
    TestKeyboard pointer;
    pointer.movePointer(centre.x(), centre.y());
    pointer.click(1);
    EXPECT_TRUE(testing::pumpUntil([&] { return controller->isPinnedUntilDismiss(); }, 20s))
        << "the click never reached the action handler";
    EXPECT_TRUE(testing::pumpUntil([&] { return controller->model().errorText.value() == "AI is disabled."; }, 20s));
    testing::pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(testing::inputFocus(*x), focusBefore);
    EXPECT_EQ(testing::windowProperty(*x, x->root(), "_NET_ACTIVE_WINDOW"), activeBefore);
    EXPECT_TRUE(panelVisible());
    EXPECT_EQ(panel->size(), QSizeF(320, 210)) << "an error shows the full panel";

    // A drag on the card's background moves the window by the pointer's travel.
    const QPoint before = window->pos();
    const QPoint start = panel->view()->mapToGlobal(QPoint(40, 6));
    pointer.movePointer(start.x(), start.y());
    testing::pumpUntil([] { return false; }, 50ms);
    pointer.button(1, true);
    for (int step = 1; step <= 6; ++step) {
        pointer.movePointer(start.x() + step * 15, start.y() + step * 10);
        testing::pumpUntil([] { return false; }, 30ms);
    }
    pointer.button(1, false);
    EXPECT_TRUE(testing::pumpUntil([&] { return window->pos() == before + QPoint(90, 60); }, 20s))
        << "moved to " << window->pos().x() << "," << window->pos().y() << " from " << before.x() << "," << before.y();
    EXPECT_EQ(testing::inputFocus(*x), focusBefore);

    // The pointer resting on the card is mirrored into the model, which keeps the panel up.
    const QPoint inside = panel->view()->mapToGlobal(QPoint(60, 100));
    pointer.movePointer(inside.x(), inside.y());
    EXPECT_TRUE(testing::pumpUntil([&] { return controller->model().isPointerInside.value(); }, 20s));
    const QPoint away = panel->view()->mapToGlobal(QPoint(-80, -80));
    pointer.movePointer(away.x(), away.y());
    EXPECT_TRUE(testing::pumpUntil([&] { return !controller->model().isPointerInside.value(); }, 20s));

    // An answer is selected by a real drag and copied through its context menu. Selecting there
    // leaves the user's own selection alone (the X primary selection stays theirs), so the panel
    // stays; neither the selection nor the menu moves the panel or the focus.
    const QString answerText = QStringLiteral("Copy this answer");
    controller->model().errorText.set(std::nullopt);
    controller->model().responseText.set(answerText.toStdString());
    QLabel* answer = panel->view()->answerLabel();
    ASSERT_TRUE(testing::pumpUntil([&] { return answer->isVisible(); }, 20s));
    testing::pumpUntil([] { return false; }, 300ms);
    const QPoint panelBefore = window->pos();
    const QFontMetrics metrics(answer->font());
    const int lineY = answer->contentsRect().top() + metrics.height() / 2;
    const QPoint selectFrom = answer->mapToGlobal(QPoint(1, lineY));
    const QPoint selectTo = answer->mapToGlobal(QPoint(metrics.horizontalAdvance(answerText) + 4, lineY));
    const auto settlesVisible = [&] {
        testing::pumpUntil([] { return false; }, 1500ms);
        return panelVisible() && controller->currentSelectionText() == text &&
               !QGuiApplication::clipboard()->ownsSelection();
    };
    pointer.movePointer(selectFrom.x() + 30, selectFrom.y());
    testing::pumpUntil([] { return false; }, 50ms);
    pointer.click(1);
    pointer.click(1);
    EXPECT_TRUE(settlesVisible()) << "a double click on the answer took the primary selection";
    pointer.movePointer(selectFrom.x(), selectFrom.y());
    testing::pumpUntil([] { return false; }, 50ms);
    pointer.button(1, true);
    for (int step = 1; step <= 4; ++step) {
        pointer.movePointer(selectFrom.x() + (selectTo.x() - selectFrom.x()) * step / 4, selectTo.y());
        testing::pumpUntil([] { return false; }, 30ms);
    }
    pointer.button(1, false);
    EXPECT_TRUE(testing::pumpUntil([&] { return answer->selectedText() == answerText; }, 20s))
        << "selected: " << answer->selectedText().toStdString();
    EXPECT_EQ(window->pos(), panelBefore) << "selecting is no drag of the panel";
    EXPECT_TRUE(settlesVisible()) << "selecting in the answer took the primary selection";
    EXPECT_EQ(answer->selectedText(), answerText);

    QGuiApplication::clipboard()->clear();
    pointer.click(3);
    QMenu* menu = nullptr;
    ASSERT_TRUE(testing::pumpUntil(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr && menu->windowHandle() != nullptr && menu->windowHandle()->isExposed();
        },
        20s))
        << "a right click on the answer opened no menu";
    QAction* copy = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Copy")) copy = action;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(testing::inputFocus(*x), focusBefore) << "the open menu took the focus";
    const QPoint copyAt = menu->mapToGlobal(menu->actionGeometry(copy).center());
    testing::pumpUntil([] { return false; }, 300ms);
    pointer.movePointer(copyAt.x(), copyAt.y());
    testing::pumpUntil([] { return false; }, 100ms);
    pointer.click(1);
    EXPECT_TRUE(testing::pumpUntil([&] { return QGuiApplication::clipboard()->text() == answerText; }, 20s))
        << "the menu's Copy never reached the clipboard";
    EXPECT_TRUE(testing::pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }, 20s));
    testing::pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(testing::inputFocus(*x), focusBefore);
    EXPECT_EQ(testing::windowProperty(*x, x->root(), "_NET_ACTIVE_WINDOW"), activeBefore);
    EXPECT_TRUE(panelVisible());
}

// Under a window manager, a click on the card's background leaves it where it is; a drag moves it
// with the pointer (the card follows the pointer itself, so it keeps up exactly).
TEST_F(TextSelectionDesktopTest, TheCardMovesOnlyWhenDragged) {
    if (!testing::openboxInstalled()) GTEST_SKIP() << "openbox is not installed";
    const std::string text = "move me";
    ZenityDialog dialog({"--entry", "--title=Toolbox move", "--text=Name", "--entry-text=" + text});
    ASSERT_TRUE(dialog.started());
    // The window manager comes in before the selection is shown, so its taking over the dialog
    // (which hands the entry the focus again) is over by then.
    const auto x = x11::Connection::open();
    ASSERT_TRUE(x);
    testing::OpenboxSession openbox(*x, folder / "openbox.log");
    ASSERT_TRUE(openbox.started()) << "openbox did not start";
    ASSERT_NO_FATAL_FAILURE(showPanelFor(dialog, text));
    QWidget* window = panel->window();

    const auto frame = [&] { return x11::windowRectOnRoot(*x, static_cast<x11::WindowId>(window->winId())); };
    // A probe the take-over started may still place the card anew: the check starts once it has
    // stayed put for a while.
    std::optional<QRect> last = frame();
    auto stillSince = std::chrono::steady_clock::now();
    testing::pumpUntil(
        [&] {
            if (const std::optional<QRect> now = frame(); now != last) {
                last = now;
                stillSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - stillSince > 2s;
        },
        15s);
    ASSERT_TRUE(panelVisible());
    testing::expectMovesOnlyWhenDragged(frame, panel->view()->mapToGlobal(QPoint(40, 6)), testing::pumpUntil, 1);
    EXPECT_TRUE(panelVisible());
}

TEST_F(TextSelectionDesktopTest, TheWatcherNamesTheEntrysClientAndAClickOnOurWindowIsNoGesture) {
    // The primary selection's new owner belongs to zenity, whose window is active.
    controller->stopTextSelection();
    std::vector<PrimaryOwnerChange> changes;
    X11PrimarySelection watcher(loop);
    ASSERT_TRUE(watcher.start([&](const PrimaryOwnerChange& change) { changes.push_back(change); }));
    const std::string text = "owned by zenity";
    ZenityDialog dialog({"--entry", "--title=Toolbox owner", "--text=Name", "--entry-text=" + text});
    ASSERT_TRUE(dialog.started());
    dialog.focus();
    ASSERT_TRUE(focusedEntry(text));
    TestKeyboard keyboard;
    keyboard.tap(XK_End);
    changes.clear();
    keyboard.chord({XK_Control_L}, XK_a);
    ASSERT_TRUE(testing::pumpUntil([&] { return !changes.empty() && changes.back().owner != 0; }, 20s));
    EXPECT_TRUE(changes.back().ownerIsActiveApplication);
    const auto read = testing::offMainThread([] { return X11PrimarySelection::readTextNow(1 << 20, 10s); });
    EXPECT_EQ(read, text);
    EXPECT_FALSE(testing::offMainThread([] { return X11PrimarySelection::readTextNow(4, 10s); }))
        << "a selection over the byte limit is not read";

    // Clicks: one on a window of ours is dropped by the hub, one elsewhere arrives. The session's
    // input reaches the hub in order, so once the second click is in, the first has been judged.
    std::vector<MonitoredEvent> ups;
    const auto token = monitors->add(monitored_event::leftMouseUp, [&](const MonitoredEvent& e) { ups.push_back(e); });
    QWidget own;
    own.setWindowTitle("Toolbox own window");
    own.setGeometry(600, 500, 200, 120);
    own.show();
    ASSERT_TRUE(testing::pumpUntil([&] { return own.isVisible() && own.windowHandle()->isExposed(); }, 20s));
    TestKeyboard pointer;
    pointer.movePointer(700, 560);
    pointer.click(1);
    pointer.movePointer(40, 40);
    pointer.click(1);
    EXPECT_TRUE(testing::pumpUntil([&] { return !ups.empty(); }, 20s)) << "a click elsewhere never arrived";
    ASSERT_EQ(ups.size(), 1u) << "a click on our own window reached the observers";
    EXPECT_EQ(ups.front().position, QPoint(40, 40));
    if (token) monitors->remove(*token);
    watcher.stop();
}

}  // namespace
}  // namespace corvanta
