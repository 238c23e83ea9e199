#include "App/LinuxPlatform.h"

#include <QGuiApplication>
#include <QLocale>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Foundation/Log.h"

#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/DBusInputMethod.h"
#include "Platform/Linux/QtPasteboard.h"
#include "Platform/Linux/UnavailableNotesScripting.h"
#include "Platform/Linux/EngineModules.h"
#include "Platform/Linux/GSettingsMotionPreference.h"
#include "Platform/Linux/LibsecretSecretStore.h"
#include "Platform/Linux/LinuxSystemDictation.h"
#include "Platform/Linux/LinuxSystemPermissions.h"
#include "Platform/Linux/X11FrontmostApplication.h"
#include "Platform/Linux/X11Compositor.h"
#include "Platform/Linux/X11GlobalInputSource.h"
#include "Platform/Linux/X11KeyboardState.h"
#include "Platform/Linux/X11PrimarySelection.h"
#include "Platform/Linux/X11ScreenCapture.h"
#include "Platform/Linux/X11StickyWindows.h"
#include "Platform/Linux/XTestKeySynthesizer.h"
#include "Platform/Linux/LoopbackWebAuthSession.h"
#include "Platform/Linux/XdgUrlOpener.h"
#include "Platform/InjectedKeys.h"
#include "TextSelection/Views/DesktopGeometry.h"

namespace corvanta {

namespace {

// How long a grabbed hotkey press waits for the application's answer. Tests that drive the real
// application on a machine whose every core is busy give it longer through
// CORVANTA_TEST_HOTKEY_DECISION_MS (whole milliseconds, at most a minute), so that a main loop
// slowed by the load still answers before the press is passed on.
std::chrono::milliseconds hotkeyDecisionTimeout() {
    const char* value = std::getenv("CORVANTA_TEST_HOTKEY_DECISION_MS");
    if (value == nullptr || *value == '\0') return X11GlobalInputSource::defaultDecisionTimeout;
    int milliseconds = 0;
    const char* end = value + std::strlen(value);
    const auto [stopped, error] = std::from_chars(value, end, milliseconds);
    if (error != std::errc() || stopped != end || milliseconds <= 0 || milliseconds > 60000) {
        return X11GlobalInputSource::defaultDecisionTimeout;
    }
    return std::chrono::milliseconds(milliseconds);
}

}  // namespace

PlatformServices makeLinuxPlatform(MainLoop& loop, const DesktopSession& session,
                                   std::shared_ptr<SecretStore> secretStore) {
    auto frontmost = std::make_shared<X11FrontmostApplication>();
    PlatformServices platform(loop, StoragePaths::fromProcessEnvironment());
    platform.secretStore = secretStore ? std::move(secretStore) : std::make_shared<LibsecretSecretStore>();
    // Reading and writing other applications' fields needs the session's accessibility switch on,
    // as a hotkey tool asks for on any desktop; toolkits that follow the switch turn their bridge on.
    auto accessibility = std::make_shared<AtspiAccessibility>();
    // The first window does not wait for the bus: the request runs on the accessibility thread.
    if (session.kind != DesktopSession::Kind::none) {
        accessibility->requestTrustInBackground([](bool trusted) {
            if (!trusted) log("App", "the accessibility bus is not reachable: fields are read through the clipboard");
        });
    }
    platform.accessibility = accessibility;
    platform.permissions = std::make_shared<LinuxSystemPermissions>(accessibility, session.kind);
    // Our own key presses are marked, so the observers of the session's keys can leave them out.
    auto injectedKeys = std::make_shared<InjectedKeys>();
    platform.keys = std::make_shared<XTestKeySynthesizer>(frontmost.get(), injectedKeys);
    platform.pasteboard = std::make_shared<QtPasteboard>();
    platform.frontmost = frontmost;
    platform.screens = std::make_shared<X11ScreenCapture>();
    platform.screenCapturePermission = std::make_shared<X11ScreenCapturePermission>();
    platform.stickyWindows = std::make_shared<X11StickyWindows>();
    // Speech and vision load their engines (and the libraries behind them) on first use.
    platform.speech = makeLazySpeechEngine();
    platform.inputMethod = std::make_shared<DBusInputMethod>();
    platform.globalInput = std::make_shared<X11GlobalInputSource>(loop, X11GlobalInputSource::Observation::automatic,
                                                                hotkeyDecisionTimeout());
    platform.keyboardState = std::make_shared<X11KeyboardState>();
    platform.eventMonitors = std::make_shared<GlobalEventMonitors>(loop, toolkitClickSettings());
    platform.eventMonitors->setOwnWindowTest(isInsideOwnWindow);
    platform.eventMonitors->setInjectedKeys(injectedKeys);
    platform.primarySelection = std::make_shared<X11PrimarySelection>(loop, ownsPrimarySelection);
    platform.screenLayout = std::make_shared<QtScreenLayout>();
    if (QGuiApplication::instance() != nullptr) platform.selfIdentifier = QGuiApplication::applicationName().toStdString();
    platform.urlOpener = std::make_shared<XdgUrlOpener>();
    platform.systemDictation = std::make_shared<LinuxSystemDictation>();
    platform.notesScripting = std::make_shared<UnavailableNotesScripting>();
    platform.webAuth = std::make_shared<LoopbackWebAuthSession>(loop, platform.urlOpener);
    platform.vision = makeLazyVisionAnalyzer();
    platform.motionPreference = std::make_shared<GSettingsMotionPreference>();
    platform.systemLocaleIdentifier = QLocale::system().name().toStdString();
    platform.withWindows = session.kind != DesktopSession::Kind::none;
    if (session.kind == DesktopSession::Kind::x11) platform.compositingActive = makeX11CompositorProbe();
    return platform;
}

}  // namespace corvanta
