#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "Account/ActivationPush.h"
#include "Account/SupabaseService.h"
#include "AI/SceneRouter.h"
#include "AI/SearxngService.h"
#include "AI/WrenfoldAIService.h"
#include "Capture/ContextCapturer.h"
#include "Capture/OutputWriter.h"
#include "Capture/SpeechRecognizer.h"
#include "Cowork/CoworkService.h"
#include "Cowork/Tools/WorkspaceTools.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "History/HistoryConversation.h"
#include "Immersive/ImmersivePanelControl.h"
#include "Input/HotkeyManager.h"
#include "Input/InputStateMachine.h"
#include "Learning/AdaptiveCloneLearner.h"
#include "Learning/AdaptivePromptLearner.h"
#include "Learning/CloneService.h"
#include "Notch/TextSelectionControl.h"
#include "Notes/NotesManager.h"
#include "Platform/Accessibility.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/GlobalEventMonitors.h"
#include "Platform/GlobalInputSource.h"
#include "Platform/InputMethod.h"
#include "Platform/KeySynthesizer.h"
#include "Platform/KeyboardState.h"
#include "Platform/MotionPreference.h"
#include "Platform/NotesScripting.h"
#include "Platform/Pasteboard.h"
#include "Platform/PrimarySelection.h"
#include "Platform/ScreenCapture.h"
#include "Platform/ScreenLayout.h"
#include "Platform/ScreenProvider.h"
#include "Platform/ScreenCapturePermission.h"
#include "Platform/StickyWindows.h"
#include "Platform/SecretStore.h"
#include "Platform/SpeechEngine.h"
#include "Platform/SystemDictation.h"
#include "Platform/SystemPermissions.h"
#include "Platform/UrlOpener.h"
#include "Platform/VisionAnalyzer.h"
#include "Platform/WebAuthSession.h"
#include "Providers/PollinationsService.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"
#include "TextSelection/SelectionPanelHost.h"
#include "TextSelection/TextSelectionController.h"

namespace corvanta {

class InputHudController;
class HotkeyToastController;
class NotchIslandWindowController;
class ImmersiveModeController;
class TextSelectionToolManagerWindowController;
namespace cowork {
class WorkspaceBackupService;
}

// What the composition root needs of the machine it runs on: the main loop, where files live, and
// the platform services (Linux backends in the application, fakes in tests).
struct PlatformServices {
    PlatformServices(MainLoop& mainLoop, StoragePaths storagePaths) : loop(mainLoop), paths(std::move(storagePaths)) {}

    MainLoop& loop;
    StoragePaths paths;
    std::shared_ptr<SecretStore> secretStore;  // may be null
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<KeySynthesizer> keys;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<FrontmostApplication> frontmost;
    std::shared_ptr<ScreenCapture> screens;
    std::shared_ptr<SpeechEngine> speech;
    std::shared_ptr<InputMethod> inputMethod;
    std::shared_ptr<GlobalInputSource> globalInput;
    std::shared_ptr<KeyboardState> keyboardState;  // read by the dashboard's hotkey recorder
    std::shared_ptr<UrlOpener> urlOpener;
    // Whether the desktop's own dictation is on (the dictation page's badge); may be null.
    std::shared_ptr<SystemDictation> systemDictation;
    // Runs the scripts that keep the quick notes in step with the desktop's notes application.
    std::shared_ptr<NotesScripting> notesScripting;
    std::shared_ptr<const VisionAnalyzer> vision;  // may be null
    // The desktop's reduced-motion wish; may be null (motion is then not reduced).
    std::shared_ptr<MotionPreference> motionPreference;
    // The browser sign-in of the account; may be null (browser sign-in is then refused).
    std::shared_ptr<WebAuthSession> webAuth;
    // The one hub of the session's observed mouse and keys (the hotkey listener feeds it); made
    // here when absent.
    std::shared_ptr<GlobalEventMonitors> eventMonitors;
    // The desktop's primary selection; may be null.
    std::shared_ptr<PrimarySelection> primarySelection;
    // The screens; the toolkit's when absent.
    std::shared_ptr<ScreenLayout> screenLayout;
    // The text-selection toolbox's window; when absent, the floating panel with windows and a
    // window-less host without.
    std::shared_ptr<SelectionPanelHost> selectionPanel;
    // Who this program is when it is the frontmost application: its process (0: this process)
    // and its application identifier.
    std::int64_t selfProcessId = 0;
    std::string selfIdentifier = "Corvanta";
    // The accessibility, screen and microphone permissions the settings page shows; may be null
    // (shown as granted).
    std::shared_ptr<SystemPermissions> permissions;
    // Endpoints and time-outs of the model gateway (tests point them at a loopback server).
    GatewaySettings gatewayBase;
    // The system locale the speech recognizer starts with ("en_US").
    std::string systemLocaleIdentifier = "en_US";
    // Whether screenshots may be taken (checked before the mini chat's region capture); may be
    // null (always allowed).
    std::shared_ptr<ScreenCapturePermission> screenCapturePermission;
    // Keeps the mini chat on every workspace; may be null.
    std::shared_ptr<StickyWindows> stickyWindows;
    // Whether the input HUD, the hotkeys toast, the notch island, the mini chat and the toolbox get
    // windows (off where no display exists).
    bool withWindows = true;
    // The screens floating panels are placed on; the application's own screens when null.
    std::shared_ptr<ScreenProvider> screenProvider;
    // Whether a compositing manager runs (translucent window corners need one); null: assume one.
    std::function<bool()> compositingActive;
};

// The composition root: creates, owns and connects every long-lived service and controller, in a
// fixed order, applies the stored settings to the services that keep their own copies, sets the
// interface language and the speech locale, and installs the hotkey callbacks and the settings
// observers. Main loop only; lives as long as the application.
//
// Services of parts of the application that do not exist yet (the immersive panel) have their
// place marked in the construction order; their hotkeys are recognised and do nothing. The notch
// island is made on first use.
class AppState {
public:
    explicit AppState(PlatformServices platform);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // ---- Services, in declaration order ----
    StorageManager& storageManager() { return *storageManager_; }
    // The same store for holders that may outlive a window (the dashboard's context).
    const std::shared_ptr<StorageManager>& sharedStorageManager() const { return storageManager_; }
    HotkeyManager& hotkeyManager() { return *hotkeyManager_; }
    ContextCapturer& contextCapturer() { return *contextCapturer_; }
    SceneRouter& sceneRouter() { return *sceneRouter_; }
    OutputWriter& outputWriter() { return *outputWriter_; }
    HistoryManager& historyManager() { return *historyManager_; }
    const std::shared_ptr<HistoryManager>& sharedHistoryManager() const { return historyManager_; }
    // Replies to recorded conversations and attachment reads of the History page.
    const std::shared_ptr<HistoryConversationService>& historyConversations() const { return historyConversations_; }
    NotesManager& notesManager() { return *notesManager_; }
    SpeechRecognizer& speechRecognizer() { return *speechRecognizer_; }
    SupabaseService& supabaseService() { return *supabaseService_; }
    const std::shared_ptr<SupabaseService>& sharedSupabaseService() const { return supabaseService_; }
    // The profile push the application shell runs when the application becomes active.
    ActivationPush& activationPush() { return *activationPush_; }
    PollinationsService& pollinationsService() { return *pollinationsService_; }
    // The same gateway for work that may outlive a window (the dashboard's model-list loads).
    const std::shared_ptr<PollinationsService>& sharedPollinationsService() const { return pollinationsService_; }
    // The desktop's dictation probe; null when the platform gave none.
    SystemDictation* systemDictation() const { return platform_.systemDictation.get(); }
    WrenfoldAIService& aiService() { return *aiService_; }
    cowork::CoworkService& coworkService() { return *coworkService_; }
    // The persona service, shared with the persona sheets (their work may outlive a sheet).
    const std::shared_ptr<CloneService>& cloneService() const { return cloneService_; }
    AdaptivePromptLearner& adaptivePromptLearner() { return *adaptivePromptLearner_; }
    AdaptiveCloneLearner& adaptiveCloneLearner() { return *adaptiveCloneLearner_; }
    InputStateMachine& inputStateMachine() { return *inputStateMachine_; }
    InputHudController* inputHUDController() { return inputHUDController_.get(); }
    HotkeyToastController* hotkeyStatusHUDController() { return hotkeyStatusHUDController_.get(); }
    TextSelectionController& textSelectionController() { return *textSelectionController_; }
    // The toolbox's start and stop sequences, as the island's and the settings page's switches
    // use them.
    TextSelectionControl* textSelectionControl();
    GlobalEventMonitors& eventMonitors() { return *platform_.eventMonitors; }
    // Fired at the start of the termination flush: work started by a window stops then.
    std::stop_token applicationStop() const { return applicationStop_.get_token(); }
    // The floating mini chat and its panel.
    ImmersiveModeController& immersiveModeController() { return *immersiveModeController_; }
    // The mini chat panel as the settings pages see it (shown or not, show, hide).
    std::shared_ptr<ImmersivePanelControl> immersivePanel() const;
    // Backups and restores of the Vodiro workspace from the chat panels.
    cowork::WorkspaceBackupService& workspaceBackups() { return *workspaceBackups_; }
    const PlatformServices& platform() const { return platform_; }
    // Whether the desktop asks for reduced motion (read now); false without a probe.
    bool reduceMotion() const { return platform_.motionPreference && platform_.motionPreference->reduceMotion(); }
    // The notch island, made on first use; none without windows.
    NotchIslandWindowController* notchIslandController();
    // The owner of the custom-tool manager window, made on first use; none without windows.
    TextSelectionToolManagerWindowController* textSelectionToolManagerWindowController();
    // Empties the notch assistant's history (the settings page's control); returns once the file
    // holds the single new conversation.
    void clearNotchConversations();

    // The services in the order they were built (names of the fields above).
    const std::vector<std::string>& constructionOrder() const { return constructionOrder_; }

    // ---- Launch and termination ----

    // Starts the hotkey listener on the session's event source. On failure prints "Failed to start
    // hotkey listener: " with the reason and returns false; the listener is not tried again.
    bool startHotkeyListener();
    // Hands the stored scenes to the scene router.
    void applyStoredScenes();
    // Writes every store at once and stops the hotkey listener, in the order: settings, history,
    // notes tab (its pending edit, when the island exists), notes, notch (the assistant's
    // conversations, when the island exists), hotkeys. Returns the steps taken, in order.
    std::vector<std::string> flushForTermination();

    // Runs `action` once the start-up task has renewed the account session (or found nothing to
    // renew); at once when that already happened. The rest of start-up waits for it this way.
    void afterStartupRefresh(std::function<void()> action);
    bool startupRefreshFinished() const { return startupRefreshFinished_; }

    // ---- Notifications ----

    // "openDashboard": asks the application to open or front the dashboard window.
    [[nodiscard]] Subscription subscribeOpenDashboard(std::function<void()> handler);
    void postOpenDashboard();
    // Relayed, on the loop, after every change of the settings or the scenes.
    [[nodiscard]] Subscription subscribeChanges(std::function<void()> handler);

private:
    void record(const char* name) { constructionOrder_.emplace_back(name); }
    void buildGateway();
    void applyLanguageAndSpeechLocale(const AppSettings& settings);
    void installLanguageObserver();
    void copyHotkeys();
    void installHotkeyCallbacks();
    void applyCaptureSettings();
    void buildTextSelection();
    void installObservers();
    void installNotchObserver();
    // Posts `action` to the loop; it runs only while this AppState exists.
    void later(std::function<void(AppState&)> action);
    void toggleAllHotkeys();
    void toggleTextSelectionSetting();
    void startupRefreshDone();
    void buildImmersivePanel();

    PlatformServices platform_;
    std::vector<std::string> constructionOrder_;
    std::shared_ptr<AppState*> self_;

    std::shared_ptr<StorageManager> storageManager_;
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    std::unique_ptr<ContextCapturer> contextCapturer_;
    std::shared_ptr<SceneRouter> sceneRouter_;
    std::unique_ptr<OutputWriter> outputWriter_;
    std::shared_ptr<HistoryManager> historyManager_;
    std::shared_ptr<NotesManager> notesManager_;
    std::shared_ptr<SpeechRecognizer> speechRecognizer_;
    std::shared_ptr<PollinationsService> pollinationsService_;
    std::shared_ptr<WrenfoldAIService> aiService_;
    std::unique_ptr<SearxngService> searxngService_;
    std::unique_ptr<cowork::WorkspaceTools> workspaceTools_;
    std::unique_ptr<cowork::CoworkService> coworkService_;
    std::shared_ptr<CloneService> cloneService_;
    std::shared_ptr<AdaptivePromptLearner> adaptivePromptLearner_;
    std::shared_ptr<AdaptiveCloneLearner> adaptiveCloneLearner_;
    std::shared_ptr<InputStateMachine> inputStateMachine_;
    std::shared_ptr<HistoryConversationService> historyConversations_;
    std::unique_ptr<InputHudController> inputHUDController_;
    std::unique_ptr<HotkeyToastController> hotkeyStatusHUDController_;
    std::shared_ptr<ScreenProvider> screenProvider_;
    // The island's and the settings page's toolbox switches drive the toolbox through this; it
    // outlives both.
    std::unique_ptr<TextSelectionControl> textSelectionControl_;
    std::unique_ptr<NotchIslandWindowController> notchIslandController_;
    std::unique_ptr<TextSelectionToolManagerWindowController> textSelectionToolManagerWindowController_;
    std::shared_ptr<TextSelectionController> textSelectionController_;
    std::stop_source applicationStop_;
    std::shared_ptr<cowork::WorkspaceBackupService> workspaceBackups_;
    std::shared_ptr<ImmersiveModeController> immersiveModeController_;
    std::shared_ptr<SupabaseService> supabaseService_;
    std::unique_ptr<ActivationPush> activationPush_;
    TaskHandle startupTask_;
    bool startupRefreshFinished_ = false;
    std::vector<std::function<void()>> afterStartupRefresh_;

    Notifier openDashboardRequests_;
    Notifier changes_;
    std::vector<Subscription> cancellables_;
    bool hotkeyListenerStarted_ = false;
};

}  // namespace corvanta
