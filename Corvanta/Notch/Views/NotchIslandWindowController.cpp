#include "Notch/Views/NotchIslandWindowController.h"

#include "Notch/Views/NotchAssistantView.h"
#include "Platform/Pasteboard.h"
#include "Platform/UrlOpener.h"

#include "Input/HotkeyManager.h"
#include "Notch/Views/NotchIslandPanel.h"
#include "Notch/Views/NotchHistoryTabs.h"
#include "Notch/Views/NotchHotkeysTab.h"
#include "Notch/Views/NotchIslandView.h"
#include "Notch/Views/NotchNotesTab.h"
#include "Notch/Views/NotchPetTab.h"
#include "Notch/Views/NotchQuickFilesTab.h"
#include "Platform/Keys.h"
#include "Platform/ScreenProvider.h"
#include "Providers/ImageCompressor.h"
#include "Storage/StorageManager.h"

namespace corvanta {

NotchIslandWindowController::NotchIslandWindowController(NotchContext context)
    : context_(std::move(context)),
      assistantModel_(std::make_unique<NotchAssistantModel>(context_.storage->applicationSupportFolder(),
                                                            *context_.loop)),
      hotkeysModel_(NotchHotkeyServices{context_.storage.get(), context_.hotkeys, context_.showHotkeyStatus,
                                        context_.textSelection, context_.immersivePanel.get()}),
      springAnimator_(*context_.loop, context_.clock) {
    pipeline_ = std::make_unique<NotchAssistantPipeline>(*context_.loop, *assistantModel_, model_, context_.storage,
                                                         context_.notesManager.get(), context_.assistant);
    modeSubscription_ = model_.mode.subscribe([this](NotchIslandMode mode) {
        positionNotchWindow(mode, true);
        updateEscapeMonitor(mode);
    });
}

NotchIslandWindowController::~NotchIslandWindowController() {
    escapeObserver_.reset();
    screenSubscription_.reset();
    modeSubscription_.reset();
    springAnimator_.stop();
    delete panel_.data();
}

void NotchIslandWindowController::commitNotesEdit() {
    if (notesTab_) notesTab_->commitPendingSave();
}

NotchIslandPanel* NotchIslandWindowController::panel() const { return panel_.data(); }
NotchNotesTab* NotchIslandWindowController::notesTab() const { return notesTab_.data(); }
NotchIslandView* NotchIslandWindowController::view() const { return view_.data(); }

void NotchIslandWindowController::setNotchIslandVisible(bool visible) {
    if (visible) {
        buildNotchWindow();
        panel_->refreshCompositing();
        positionNotchWindow(model_.mode.value(), false);
        panel_->show();
        return;
    }
    model_.mode.set(NotchIslandMode::collapsed);
    if (panel_) panel_->hide();
}

void NotchIslandWindowController::positionNotchWindow(NotchIslandMode mode, bool animated) {
    if (!panel_ || !context_.screens) return;
    const std::optional<QRectF> screen = context_.screens->mainScreenFrame();
    if (!screen) return;
    const QSizeF size = resolvedExpandedSize(*screen);
    const QRectF frame = layoutEngine_.notchFrame(mode, *screen, size);
    if (animated) {
        springAnimator_.animate(panel_->frameWindow(), frame);
    } else {
        springAnimator_.stop();
        panel_->setFrame(frame);
    }
}

QSizeF NotchIslandWindowController::resolvedExpandedSize(const QRectF& screen) {
    const QSizeF stored = model_.expandedSize.value();
    if (NotchLayoutEngine::isStoredSize(stored)) {
        const QSizeF clamped = layoutEngine_.clampExpandedSize(stored, screen);
        if (clamped != stored) model_.expandedSize.set(clamped);
        return clamped;
    }
    const QSizeF size = NotchLayoutEngine::defaultExpandedSize(screen);
    model_.expandedSize.set(size);
    return size;
}

void NotchIslandWindowController::applyResize(const QSizeF& requested) {
    if (!panel_ || !context_.screens) return;
    const std::optional<QRectF> screen = context_.screens->mainScreenFrame();
    if (!screen) return;
    const QSizeF size = layoutEngine_.clampExpandedSize(requested, *screen);
    model_.expandedSize.set(size);
    // A spring still running would pull the panel back to its old target.
    springAnimator_.stop();
    panel_->setFrame(layoutEngine_.notchFrame(model_.mode.value(), *screen, size));
}

void NotchIslandWindowController::attachImage(std::string_view bytes) {
    assistantModel_->pendingImageData.set(makeSharedBytes(
        compressImageData(bytes, kAttachmentMaxBytes, kAttachmentMaxPixelSize, kAttachmentJpegQuality)));
}

void NotchIslandWindowController::removeAttachment() { assistantModel_->pendingImageData.set(nullptr); }

void NotchIslandWindowController::sendAssistantMessage() { pipeline_->send(); }

void NotchIslandWindowController::terminateRequests() { pipeline_->terminate(); }

void NotchIslandWindowController::updateEscapeMonitor(NotchIslandMode mode) {
    if (mode != NotchIslandMode::expandedPinned) {
        escapeObserver_.reset();
        return;
    }
    if (escapeObserver_ || context_.hotkeys == nullptr) return;
    // The session's key stream also carries keys typed into the island itself: those belong to
    // its fields, so Escape collapses only while the panel is not the active window.
    escapeObserver_ = context_.hotkeys->observeKeyDown([this](const GlobalInputEvent& event) {
        if (event.keyCode != keys::escape) return;
        if (panel_ && panel_->isActiveWindow()) return;
        model_.mode.set(NotchIslandMode::collapsed);
    });
}

void NotchIslandWindowController::installTabContents(NotchIslandView& view) {
    QPointer<NotchIslandView> weakView(&view);
    view.setTabContent(NotchTab::hotkeys, [this, weakView](QWidget* parent) -> QWidget* {
        const bool isEnglish = weakView ? weakView->appearance().isEnglish : true;
        return new NotchHotkeysTab(hotkeysModel_, isEnglish, parent);
    });
    view.setTabContent(NotchTab::quickFiles, [this, weakView](QWidget* parent) -> QWidget* {
        const bool isEnglish = weakView ? weakView->appearance().isEnglish : true;
        return new NotchQuickFilesTab(context_.storage, context_.urlOpener, isEnglish, parent);
    });
    if (context_.notesManager) {
        view.setTabContent(NotchTab::notes, [this, weakView](QWidget* parent) -> QWidget* {
            const bool isEnglish = weakView ? weakView->appearance().isEnglish : true;
            NotchNotesServices services{context_.notesManager, context_.loop, context_.notesScripting,
                                        [storage = context_.storage] {
                                            return storage && storage->settings().notchNotesAutoSyncEnabled;
                                        }};
            auto* tab = new NotchNotesTab(std::move(services), isEnglish, parent);
            notesTab_ = tab;
            return tab;
        });
    }
    if (context_.loop != nullptr) {
        view.setTabContent(NotchTab::history, [this, weakView](QWidget* parent) -> QWidget* {
            const bool isEnglish = weakView ? weakView->appearance().isEnglish : true;
            return new NotchHistoryTab(context_.history, context_.pasteboard, *context_.loop, isEnglish, {}, parent);
        });
        view.setTabContent(NotchTab::gallery, [this, weakView](QWidget* parent) -> QWidget* {
            const bool isEnglish = weakView ? weakView->appearance().isEnglish : true;
            return new NotchGalleryTab(context_.history, *context_.loop, isEnglish, parent);
        });
        view.setTabContent(NotchTab::pet, [this](QWidget* parent) -> QWidget* {
            return new NotchPetTab(petModel_, *context_.loop, SpriteSheetCache::shared(),
                                   [this](RabbitAction current) { return randomPetAction(current, petRandom_); },
                                   parent);
        });
    }
}

void NotchIslandWindowController::buildNotchWindow() {
    if (panel_) return;
    auto* panel = new NotchIslandPanel(context_.compositingActive);
    NotchShellActions actions{
        .onResize = [this](const QSizeF& size) { applyResize(size); },
        .onAttachImage = [this](std::string bytes) { attachImage(bytes); },
        .onRemoveAttachment = [this] { removeAttachment(); },
    };
    auto* view = new NotchIslandView(model_, *assistantModel_, context_, std::move(actions));
    panel->setContent(view);
    QPointer<NotchIslandView> shell(view);
    view->setTabContent(NotchTab::assistant, [this, shell](QWidget* parent) -> QWidget* {
        NotchAssistantViewActions actions{
            .onSend = [this] { sendAssistantMessage(); },
            .onAttachImage = [this](std::string bytes) { attachImage(bytes); },
            .onRemoveAttachment = [this] { removeAttachment(); },
            .onImportingChange =
                [shell](bool importing) {
                    if (shell) shell->setImportingAttachment(importing);
                },
            .copyText =
                [pasteboard = context_.pasteboard](const std::string& text) {
                    if (!pasteboard) return;
                    pasteboard->clearContents();
                    pasteboard->writeString(text);
                },
            .openPath =
                [opener = context_.urlOpener](const std::filesystem::path& path) {
                    if (opener) opener->openPath(path);
                },
            .importer = context_.imageImporter,
            .backupWorkspace = {},
            .restoreWorkspace = {},
            .workspaceBusy = context_.workspaceBusy,
        };
        if (context_.backupWorkspace && context_.restoreWorkspace) {
            actions.backupWorkspace = [backup = context_.backupWorkspace](NotchWorkspaceDone done) {
                backup([done](bool ok, std::string text) { done({ok, std::move(text)}); });
            };
            actions.restoreWorkspace = [restore = context_.restoreWorkspace](std::string path, NotchWorkspaceDone done) {
                restore(std::move(path), [done](bool ok, std::string text) { done({ok, std::move(text)}); });
            };
        }
        const bool english = shell ? shell->appearance().isEnglish : true;
        return new NotchAssistantView(*assistantModel_, english, std::move(actions), parent);
    });
    installTabContents(*view);
    QPointer<NotchIslandView> weakView(view);
    panel->setShapeProvider([weakView](const QSizeF& size) {
        return weakView ? NotchIslandView::islandShape(size, weakView->cornerRadius()) : QPainterPath();
    });
    panel_ = panel;
    view_ = view;
    if (context_.screens) {
        screenSubscription_ = context_.screens->subscribeChanges([this] {
            if (panel_) panel_->refreshCompositing();
            positionNotchWindow(model_.mode.value(), false);
        });
    }
}

}  // namespace corvanta
