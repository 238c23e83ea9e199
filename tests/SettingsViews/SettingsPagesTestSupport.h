#pragma once

#include <QApplication>
#include <QWidget>

#include <memory>

#include "Dashboard/DashboardContext.h"
#include "Dashboard/SettingsChangeRelay.h"
#include "Input/HotkeyManager.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Platform/Fake/FakeKeyboardState.h"
#include "Platform/Fake/FakeSystemDictation.h"
#include "Platform/Fake/FakeUrlOpener.h"
#include "support/DashboardFixture.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta::testing {

// The services the settings pages reach, on the manual loop, and a window to show a page in.
class SettingsPageTest : public SurfaceViewTest, public DashboardFixture {
protected:
    SettingsPageTest() { hotkeys.start(source); }

    DashboardContext context() {
        DashboardContext context;
        context.storage = storage;
        context.hotkeys = &hotkeys;
        context.gateway = sharedGateway.get();
        context.sharedGateway = sharedGateway;
        context.keyboardState = keyboard;
        context.urlOpener = urlOpener;
        context.loop = &loop;
        context.changes = changes;
        context.systemDictation = dictation;
        return context;
    }
    // Shows `page` in a top-level window of the dashboard's page size.
    template <class Page>
    std::unique_ptr<Page> shown(Page* page, QSize size = QSize(760, 900)) {
        page->resize(size);
        page->show();
        QApplication::processEvents();
        return std::unique_ptr<Page>(page);
    }
    // Lets the change relay and the deferred deletes run.
    void settle() {
        loop.runUntilIdle();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Shown or hidden rows re-lay the column, then the scroll area takes the new height.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    std::shared_ptr<PollinationsService> sharedGateway = std::make_shared<PollinationsService>();
    HotkeyManager hotkeys{loop};
    std::shared_ptr<FakeGlobalInputSource> source = std::make_shared<FakeGlobalInputSource>();
    std::shared_ptr<FakeKeyboardState> keyboard =
        std::make_shared<FakeKeyboardState>(FakeKeyboardState::usLayout());
    std::shared_ptr<FakeSystemDictation> dictation = std::make_shared<FakeSystemDictation>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<SettingsChangeRelay> changes = std::make_shared<SettingsChangeRelay>(*storage, loop);
};

}  // namespace corvanta::testing
