#include "App/AppState.h"

#include <unistd.h>
#include "Input/HotkeySettings.h"
#include <QGuiApplication>
#include <QScreen>

#include <exception>
#include <utility>

#include "App/ProviderStartup.h"
#include "Cowork/CoworkErrorText.h"
#include "Cowork/WorkspaceBackupService.h"
#include "Cowork/Tools/CommandRunner.h"
#include "Cowork/Tools/TerminalHome.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Immersive/ImmersiveModeController.h"
#include "Immersive/Views/ImmersiveModeView.h"
#include "Input/AgenticRunnerAdapter.h"
#include "Input/HotkeyWrites.h"
#include "Input/InputServiceAdapters.h"
#include "Input/Views/HotkeyToastController.h"
#include "Input/Views/InputHudController.h"
#include "Learning/LearnerInputs.h"
#include "Localization/UIText.h"
#include "Notch/NotchAssistantGateway.h"
#include "Notch/Views/NotchIslandWindowController.h"
#include "Platform/Views/QtScreenProvider.h"
#include "Storage/AppLanguage.h"
#include "TextSelection/ContextSelectionCapture.h"
#include "TextSelection/HeadlessPanelHost.h"
#include "TextSelection/Views/DesktopGeometry.h"
#include "TextSelection/Views/TextSelectionPanel.h"
#include "TextSelection/Views/ToolManagerWindow.h"

namespace corvanta {

namespace {

using NotchWorkspaceReport = std::function<void(bool ok, std::string text)>;

// Reports a backup or restore of the shared service to the notch on the loop: its result, or the
// error's user-facing description. A cancelled operation (the loop shutting down) reports nothing.
void reportWorkspaceOperation(MainLoop& loop, Task<std::string> work, NotchWorkspaceReport done) {
    spawn(loop, std::move(work), [done = std::move(done)](Outcome<std::string> outcome) {
        if (outcome.cancelled()) return;
        if (outcome.succeeded()) {
            done(true, std::move(outcome).take());
        } else {
            done(false, cowork::describeCoworkError(outcome.error()));
        }
    });
}

using CoworkRunner = std::function<cowork::CoworkResult(const cowork::CoworkRunRequest&, std::stop_token)>;

// How every Vodiro run starts, from the immersive panel or the notch: on a worker, with the
// settings its panel read on the loop, holding the shared workspace guard while it works so that no
// backup or restore from either panel copies under it.
CoworkRunner heldCoworkRun(cowork::CoworkService* cowork, std::shared_ptr<StorageManager> storage,
                           std::shared_ptr<cowork::WorkspaceBackupService> backups) {
    return [cowork, storage = std::move(storage), backups = std::move(backups)](
               const cowork::CoworkRunRequest& request, std::stop_token stop) {
        auto hold = backups->holdWorkspace();
        return cowork->run(request, *storage, std::move(stop));
    };
}

// The toolbox switches (the island's and the settings page's) over the toolbox controller: its own
// start and stop sequences. A second start leaves one poll task and one monitor (the controller
// replaces its own), so a switch and the settings observer may both start it.
class ToolboxTextSelectionControl final : public TextSelectionControl {
public:
    explicit ToolboxTextSelectionControl(std::weak_ptr<TextSelectionController> toolbox)
        : toolbox_(std::move(toolbox)) {}

    void startTextSelection() override {
        if (const auto controller = toolbox_.lock()) controller->startTextSelection();
    }
    void stopTextSelection() override {
        if (const auto controller = toolbox_.lock()) controller->stopTextSelection();
    }

private:
    std::weak_ptr<TextSelectionController> toolbox_;
};

constexpr int kHistoryMaxEntries = 20;
constexpr int kMaxQuickNotes = 200;
constexpr int kMaxImportedNotes = 500;
constexpr std::chrono::milliseconds kPostPasteDelay{100};
// Samples per update of each learner.
constexpr int kLearningInterval = 40;

// The settings that decide the interface language and the speech locale.
struct LanguageKey {
    AppLanguage language;
    std::string speechLocale;

    friend bool operator==(const LanguageKey&, const LanguageKey&) = default;
};

LanguageKey languageKey(const AppSettings& settings) {
    return {effectiveLanguageOrEnglish(settings), settings.speechLocaleIdentifier()};
}

// The start-up task: the account session is renewed before the rest of start-up goes on. It holds
// the service, not the state, and goes on only while the state exists.
Task<void> renewSessionAtStartup(std::shared_ptr<SupabaseService> service, std::weak_ptr<AppState*> state,
                                 std::function<void(AppState&)> then) {
    co_await service->refreshSessionIfNeeded();
    if (const auto alive = state.lock()) then(**alive);
}

}  // namespace

AppState::AppState(PlatformServices platform)
    : platform_(std::move(platform)), self_(std::make_shared<AppState*>(this)) {
    MainLoop& loop = platform_.loop;

    // 1. The settings store: the stored settings and scenes.
    storageManager_ = std::make_shared<StorageManager>(StorageManager::Dependencies{
        platform_.paths, loop, platform_.secretStore, [] { return defaultScenes(); }});
    record("storageManager");
    // 2. The hotkey listener with its built-in hotkeys until the stored ones are copied in; it
    // feeds the observers of the session's mouse and keys.
    hotkeyManager_ = std::make_unique<HotkeyManager>(loop);
    if (platform_.eventMonitors) {
        hotkeyManager_->monitors = platform_.eventMonitors;
    } else {
        platform_.eventMonitors = hotkeyManager_->monitors;
    }
    record("hotkeyManager");
    // 3.-5. Capture, scene routing, output.
    contextCapturer_ = std::make_unique<ContextCapturer>(platform_.accessibility, platform_.keys, platform_.pasteboard,
                                                         platform_.frontmost, platform_.screens);
    record("contextCapturer");
    sceneRouter_ = std::make_shared<SceneRouter>();
    record("sceneRouter");
    outputWriter_ = std::make_unique<OutputWriter>(platform_.accessibility, platform_.keys, platform_.pasteboard,
                                                   platform_.frontmost, true, kPostPasteDelay);
    record("outputWriter");
    // 6. History, 20 entries.
    historyManager_ = std::make_shared<HistoryManager>(storageManager_->applicationSupportFolder(),
                                                       kHistoryMaxEntries, loop);
    record("historyManager");
    // 7. The notes store: 200 quick notes, 500 imported notes.
    notesManager_ = std::make_shared<NotesManager>(storageManager_->applicationSupportFolder(), kMaxQuickNotes,
                                                   kMaxImportedNotes, loop);
    record("notesManager");
    // 8. Speech recognition in the system locale; the language step below corrects it.
    speechRecognizer_ = std::make_shared<SpeechRecognizer>(loop, platform_.speech, platform_.systemLocaleIdentifier);
    record("speechRecognizer");
    // 10.-12. The custom-tool manager window's owner is made on first use
    // (textSelectionToolManagerWindowController()); the hotkeys toast.
    if (platform_.withWindows) {
        hotkeyStatusHUDController_ = std::make_unique<HotkeyToastController>(loop);
        record("hotkeyStatusHUDController");
    }
    // 13. The account service, configured from the user defaults (nothing is built in).
    supabaseService_ = std::make_shared<SupabaseService>(SupabaseService::Dependencies{
        .loop = loop,
        .storage = storageManager_,
        .configuration = SupabaseConfiguration::fromUserDefaults(storageManager_->userDefaults()),
        .webAuth = platform_.webAuth,
    });
    activationPush_ = std::make_unique<ActivationPush>(loop, *supabaseService_, storageManager_);
    record("supabaseService");
    // 14.-15. The model gateway with the configured keys, then the provider settings.
    buildGateway();
    // 16. The workspace agent over the workspace tools.
    searxngService_ = std::make_unique<SearxngService>();
    cowork::ToolServices toolServices;
    toolServices.gateway = pollinationsService_.get();
    toolServices.searxng = searxngService_.get();
    toolServices.applicationSupportFolder = storageManager_->applicationSupportFolder();
    toolServices.configurationFolder = storageManager_->paths().configFolder;
    // The terminal's /tmp of each workspace starts empty, as after a restart, and the layers of
    // commands a killed Corvanta cut off are dropped; what was there is removed off this thread.
    cowork::emptyTerminalTemporaryFolders(toolServices.applicationSupportFolder);
    cowork::removeLeftoverLayers(toolServices.applicationSupportFolder);
    workspaceTools_ = std::make_unique<cowork::WorkspaceTools>(loop, std::move(toolServices));
    coworkService_ = std::make_unique<cowork::CoworkService>(*pollinationsService_, *workspaceTools_);
    record("coworkService");
    // 17. The persona service, with the scrape server the settings name at start-up.
    cloneService_ = std::make_shared<CloneService>(pollinationsService_, storageManager_->settings().cloneApiBaseURL);
    record("cloneService");
    // 18.-19. The learners; the prompt learner seeds itself once the history has loaded.
    adaptivePromptLearner_ = std::make_shared<AdaptivePromptLearner>(AdaptivePromptLearner::Dependencies{
        loop, storageManager_, pollinationsService_, historyManager_, kLearningInterval,
        storageManager_->applicationSupportFolder()});
    record("adaptivePromptLearner");
    adaptiveCloneLearner_ = std::make_shared<AdaptiveCloneLearner>(AdaptiveCloneLearner::Dependencies{
        loop, storageManager_, cloneService_, kLearningInterval, storageManager_->applicationSupportFolder()});
    record("adaptiveCloneLearner");
    // 20. Request orchestration.
    aiService_ = std::make_shared<WrenfoldAIService>(pollinationsService_, sceneRouter_, platform_.vision);
    record("aiService");
    // 21. The input state machine with its own video recorder, then the speech recognizer.
    const std::shared_ptr<const WrenfoldAIService> ai = aiService_;
    inputStateMachine_ = InputStateMachine::create(InputStateMachine::Services{
        .loop = loop,
        .storageManager = storageManager_,
        .historyManager = historyManager_,
        .contextCapturer = std::make_shared<ContextCapturerFieldReader>(*contextCapturer_, loop),
        .outputWriter = std::make_shared<OutputWriterAnswerWriter>(*outputWriter_, platform_.keys),
        .aiService = std::make_shared<WrenfoldRequestGenerator>(ai),
        .inputMethod = platform_.inputMethod,
        .agenticRunner = std::make_shared<WrenfoldAgenticRunner>(ai),
        .agenticOutputWriter = nullptr,
        .learners = std::make_shared<LearnerInputs>(adaptivePromptLearner_, adaptiveCloneLearner_),
        .videoRecorder = std::make_shared<WindowVideoRecorder>(loop, *contextCapturer_),
    });
    inputStateMachine_->attachSpeechRecognizer(speechRecognizer_);
    record("inputStateMachine");
    // The History page's replies and attachment reads run here, so that they outlive the page
    // and stop when the application does.
    historyConversations_ = std::make_shared<HistoryConversationService>(
        loop, historyManager_, storageManager_, std::make_shared<WrenfoldRequestGenerator>(ai));
    // 22. The input HUD and the status icon state.
    if (platform_.withWindows) {
        inputHUDController_ =
            std::make_unique<InputHudController>(loop, makeInputHudModel(inputStateMachine_), storageManager_);
        record("inputHUDController");
    }
    // 23. The mini chat panel with its model (its window is built on the first show).
    buildImmersivePanel();
    record("immersiveModeController");
    // 24. The text-selection toolbox (started by its settings observer below).
    buildTextSelection();

    // 25.-26. Interface language and speech locale, then the observer that keeps them current
    // (its first delivery, at subscription, does step 25).
    installLanguageObserver();
    // 27. The start-up task: the account session is renewed first, then the rest of start-up.
    startupTask_ = spawn(loop, renewSessionAtStartup(supabaseService_, self_, [](AppState& app) { app.startupRefreshDone(); }));
    // 28. The state machine drives the text-input and cancel hotkeys; the stored hotkeys.
    hotkeyManager_->stateMachine = inputStateMachine_;
    copyHotkeys();
    // 29. The ten callbacks, with the learners' update checks between the first and the rest.
    installHotkeyCallbacks();
    // 30. Screenshot settings of context capture.
    applyCaptureSettings();
    // 31.-32. The toolbox start and the observers.
    installObservers();
}

AppState::~AppState() {
    startupTask_.cancel();
    if (immersiveModeController_) immersiveModeController_->hideImmersivePanel();
    cancellables_.clear();
    notchIslandController_.reset();
    if (textSelectionController_) textSelectionController_->stopTextSelection();
    hotkeyManager_->stop();
}

NotchIslandWindowController* AppState::notchIslandController() {
    if (notchIslandController_ || !platform_.withWindows) return notchIslandController_.get();
    if (!screenProvider_) {
        screenProvider_ = platform_.screenProvider ? platform_.screenProvider : std::make_shared<QtScreenProvider>();
    }
    NotchContext context;
    context.loop = &platform_.loop;
    context.storage = storageManager_;
    context.hotkeys = hotkeyManager_.get();
    context.screens = screenProvider_;
    context.compositingActive = platform_.compositingActive;
    context.openDashboard = [this] { postOpenDashboard(); };
    context.assistant = makeNotchAssistantServices(aiService_, pollinationsService_, historyManager_);
    context.assistant.runCowork = heldCoworkRun(coworkService_.get(), storageManager_, workspaceBackups_);
    context.assistant.describeError = [](const std::exception& error) { return cowork::describeCoworkError(error); };
    // Backup and Redo go through the immersive panel's service: one serial queue for both.
    context.backupWorkspace = [&loop = platform_.loop, backups = workspaceBackups_](NotchWorkspaceReport done) {
        reportWorkspaceOperation(loop, backups->backup(), std::move(done));
    };
    context.restoreWorkspace = [&loop = platform_.loop, backups = workspaceBackups_](std::string backupPath,
                                                                                     NotchWorkspaceReport done) {
        reportWorkspaceOperation(loop, backups->restore(std::move(backupPath)), std::move(done));
    };
    context.workspaceBusy = [backups = workspaceBackups_] { return backups->isWorkspaceHeld(); };
    context.notesManager = notesManager_;
    context.notesScripting = platform_.notesScripting;
    context.pasteboard = platform_.pasteboard;
    context.urlOpener = platform_.urlOpener;
    context.history = historyManager_;
    context.showHotkeyStatus = [this](bool enabled) {
        if (hotkeyStatusHUDController_) hotkeyStatusHUDController_->showHotkeyStatus(enabled);
    };
    context.textSelection = textSelectionControl();
    context.immersivePanel = immersivePanel();
    notchIslandController_ = std::make_unique<NotchIslandWindowController>(std::move(context));
    return notchIslandController_.get();
}

TextSelectionControl* AppState::textSelectionControl() {
    if (!textSelectionControl_) {
        textSelectionControl_ = std::make_unique<ToolboxTextSelectionControl>(textSelectionController_);
    }
    return textSelectionControl_.get();
}

TextSelectionToolManagerWindowController* AppState::textSelectionToolManagerWindowController() {
    if (textSelectionToolManagerWindowController_ || !platform_.withWindows) {
        return textSelectionToolManagerWindowController_.get();
    }
    // Definitions are asked for on a worker; the request stops when the application does.
    const std::shared_ptr<const WrenfoldAIService> ai = aiService_;
    TextSelectionToolManagerContext context;
    context.storage = storageManager_;
    context.loop = &platform_.loop;
    context.generatePrompt = toolPromptGeneratorOnWorker(
        [ai](const std::string& toolName, bool isEnglish, std::stop_token stop) {
            return ai->suggestToolPrompt(toolName, isEnglish, std::move(stop));
        },
        applicationStop_.get_token());
    textSelectionToolManagerWindowController_ = std::make_unique<TextSelectionToolManagerWindowController>(std::move(context));
    return textSelectionToolManagerWindowController_.get();
}

void AppState::clearNotchConversations() {
    if (NotchIslandWindowController* notch = notchIslandController()) notch->assistantModel().clearAllConversations();
}

void AppState::afterStartupRefresh(std::function<void()> action) {
    if (startupRefreshFinished_) {
        action();
        return;
    }
    afterStartupRefresh_.push_back(std::move(action));
}

void AppState::startupRefreshDone() {
    startupRefreshFinished_ = true;
    for (auto& action : std::exchange(afterStartupRefresh_, {})) action();
}

void AppState::buildGateway() {
    const StorageManager::UserDefaults& defaults = storageManager_->userDefaults();
    GatewaySettings base = platform_.gatewayBase;
    const std::optional<std::string> defaultServiceKey =
        defaults.string(StorageManager::kDefaultServiceKeyEntry);
    if (defaultServiceKey) base.builtInPollinationsApiKey = text::trimmed(*defaultServiceKey);
    pollinationsService_ = std::make_shared<PollinationsService>(
        std::move(base), defaultServiceKey, defaults.string(StorageManager::kGLMKeyEntry), std::nullopt);
    record("pollinationsService");
    makeProviderSwitchesExclusive(*storageManager_);
    applyProviderSettings(storageManager_->settings(), defaults, *pollinationsService_);
}

void AppState::applyLanguageAndSpeechLocale(const AppSettings& settings) {
    const std::string locale = settings.speechLocaleIdentifier();
    if (locale == speechRecognizer_->activeLocaleIdentifier()) return;
    if (speechRecognizer_->isRecording().value()) speechRecognizer_->cancelRecording();
    speechRecognizer_->setLocale(locale);
}

void AppState::installLanguageObserver() {
    auto previous = std::make_shared<std::optional<LanguageKey>>();
    std::weak_ptr<AppState*> weakSelf = self_;
    cancellables_.push_back(storageManager_->subscribeSettings([previous, weakSelf](const AppSettings& settings) {
        const LanguageKey key = languageKey(settings);
        if (*previous == key) return;
        *previous = key;
        uitext::setCurrentLanguage(key.language);
        if (const auto self = weakSelf.lock()) (*self)->applyLanguageAndSpeechLocale(settings);
    }));
}

void AppState::copyHotkeys() { applyHotkeySettings(*hotkeyManager_, storageManager_->settings()); }

void AppState::later(std::function<void(AppState&)> action) {
    platform_.loop.post([weakSelf = std::weak_ptr<AppState*>(self_), action = std::move(action)] {
        if (const auto self = weakSelf.lock()) action(**self);
    });
}

void AppState::installHotkeyCallbacks() {
    HotkeyManager& h = *hotkeyManager_;
    h.onVoiceHotkeyPressed = [this] { later([](AppState& app) { app.inputStateMachine_->toggleVoice(); }); };
    adaptivePromptLearner_->scheduleUpdateIfNeeded();
    adaptiveCloneLearner_->scheduleUpdateIfNeeded();
    h.onVoiceDictationHotkeyPressed = [this] {
        later([](AppState& app) { app.inputStateMachine_->toggleVoiceDictation(); });
    };
    h.onAutoReplyHotkeyPressed = [this] { later([](AppState& app) { app.inputStateMachine_->triggerAutoReply(); }); };
    h.onTextSelectionHotkeyPressed = [this] { later([](AppState& app) { app.toggleTextSelectionSetting(); }); };
    h.onToggleAllHotkeysPressed = [this] { later([](AppState& app) { app.toggleAllHotkeys(); }); };
    h.onDashboardHotkeyPressed = [this] { later([](AppState& app) { app.postOpenDashboard(); }); };
    h.onImmersiveHotkeyPressed = [this] {
        later([](AppState& app) { app.immersiveModeController_->toggleImmersivePanel(); });
    };
    h.onImmersiveScreenshotHotkeyPressed = [this] {
        later([](AppState& app) { app.immersiveModeController_->captureScreenshotToChat(); });
    };
}

std::shared_ptr<ImmersivePanelControl> AppState::immersivePanel() const { return immersiveModeController_; }

void AppState::buildImmersivePanel() {
    MainLoop& loop = platform_.loop;
    workspaceBackups_ = std::make_shared<cowork::WorkspaceBackupService>(loop, storageManager_);
    ImmersiveServices services;
    services.loop = &loop;
    services.storage = storageManager_;
    services.generate = [ai = std::shared_ptr<const WrenfoldAIService>(aiService_)](const GenerationRequest& request,
                                                                                   std::stop_token stop) {
        return ai->generate(request, std::move(stop));
    };
    services.searchWeb = [ai = std::shared_ptr<const WrenfoldAIService>(aiService_)](const std::string& query, int limit,
                                                                                    std::stop_token stop) {
        return ai->searchWeb(query, limit, std::move(stop));
    };
    services.runCowork = heldCoworkRun(coworkService_.get(), storageManager_, workspaceBackups_);
    services.captureContext = [capturer = contextCapturer_.get()](std::string input) {
        return capturer->captureExternalContext(std::move(input));
    };
    services.styleSummary = [history = historyManager_](int limit) { return history->styleSummary(limit); };
    services.noteFrontmost = [frontmost = platform_.frontmost] {
        if (frontmost) (void)frontmost->lastExternal();
    };
    services.captureRegion = [capturer = contextCapturer_.get()] { return capturer->captureInteractiveScreenshot(); };
    services.screenPermission = platform_.screenCapturePermission;
    services.pasteboard = platform_.pasteboard;
    if (platform_.withWindows) {
        services.makeWindow = [this](ImmersiveModeController& controller) -> std::unique_ptr<ImmersivePanelWindow> {
            ImmersiveViewContext context;
            context.controller = controller.shared_from_this();
            context.loop = &platform_.loop;
            context.backups = immersive::WorkspaceBackupAccess{
                [backups = workspaceBackups_] { return backups->backup(); },
                [backups = workspaceBackups_](std::string path) { return backups->restore(std::move(path)); },
                [backups = workspaceBackups_] { return backups->isWorkspaceHeld(); }};
            context.openPath = [opener = platform_.urlOpener](const std::filesystem::path& path) {
                if (opener) opener->openPath(path);
            };
            context.copyText = [pasteboard = platform_.pasteboard](const std::string& text) {
                pasteboard->clearContents();
                pasteboard->writeString(text);
            };
            context.copyImage = [pasteboard = platform_.pasteboard](const std::string& imageData) {
                if (auto image = decodeImage(imageData)) {
                    pasteboard->clearContents();
                    pasteboard->writeImage(*image);
                }
            };
            if (auto sticky = platform_.stickyWindows) {
                context.makeSticky = [sticky](QWidget& window) { sticky->makeSticky(window.winId()); };
            }
            return std::make_unique<ImmersiveModeView>(std::move(context));
        };
        services.availableGeometry = []() -> std::optional<QRect> {
            const QScreen* screen = QGuiApplication::primaryScreen();
            if (screen == nullptr) return std::nullopt;
            return screen->availableGeometry();
        };
    }
    immersiveModeController_ = ImmersiveModeController::create(std::move(services));
}

void AppState::toggleTextSelectionSetting() {
    storageManager_->updateSettings([](AppSettings& s) { s.textSelectionEnabled = !s.textSelectionEnabled; });
    storageManager_->saveSettings();
}

void AppState::toggleAllHotkeys() {
    const bool enabled = !storageManager_->settings().hotkeysEnabled;
    HotkeyWrites(*storageManager_, *hotkeyManager_).setHotkeysEnabled(enabled);
    if (hotkeyStatusHUDController_) hotkeyStatusHUDController_->showHotkeyStatus(enabled);
}

void AppState::applyCaptureSettings() {
    const AppSettings& s = storageManager_->settings();
    ScreenshotSettings screenshot;
    screenshot.mode = storageManager_->screenshotModeSetting();
    screenshot.quality = s.screenshotQuality;
    screenshot.maxWidth = static_cast<double>(s.maxScreenshotWidth);
    contextCapturer_->setScreenshotSettings(screenshot);
}

void AppState::buildTextSelection() {
    MainLoop& loop = platform_.loop;
    if (!platform_.screenLayout) platform_.screenLayout = std::make_shared<QtScreenLayout>();
    // The toolbox's window where windows exist, else a host that only keeps the panel's state.
    if (!platform_.selectionPanel && platform_.withWindows) {
        platform_.selectionPanel = std::make_shared<TextSelectionPanel>(platform_.compositingActive);
    }
    if (!platform_.selectionPanel) platform_.selectionPanel = std::make_shared<HeadlessPanelHost>();
    const std::shared_ptr<const WrenfoldAIService> ai = aiService_;
    textSelectionController_ = TextSelectionController::create(TextSelectionController::Services{
        .loop = loop,
        .storage = storageManager_,
        .capture = std::make_shared<ContextSelectionCapture>(*contextCapturer_, *outputWriter_,
                                                             std::make_shared<CursorLocator>(platform_.accessibility)),
        .generator = std::make_shared<WrenfoldRequestGenerator>(ai),
        .pasteboard = platform_.pasteboard,
        .history = historyManager_,
        .sceneRouter = sceneRouter_,
        .monitors = platform_.eventMonitors,
        .pointer = platform_.globalInput,
        .keyboard = platform_.keyboardState,
        .frontmost = platform_.frontmost,
        .primary = platform_.primarySelection,
        .screens = platform_.screenLayout,
        .panel = platform_.selectionPanel,
        .selfProcessId = platform_.selfProcessId != 0 ? platform_.selfProcessId : static_cast<std::int64_t>(::getpid()),
        .selfIdentifier = platform_.selfIdentifier,
    });
    record("textSelectionController");
}

void AppState::installObservers() {
    // The storage relay: views observing this object redraw after settings or scenes change.
    cancellables_.push_back(storageManager_->subscribeChanges([this] {
        later([](AppState& app) { app.changes_.notify(); });
    }));
    // While the input pipeline works, the toolbox detects nothing and forgets what it showed.
    const std::weak_ptr<TextSelectionController> toolbox = textSelectionController_;
    cancellables_.push_back(inputStateMachine_->currentStatePublisher().subscribe([toolbox](const InputState& state) {
        if (const auto controller = toolbox.lock()) controller->setSuspended(!state.isAtRest());
    }));
    // The toolbox follows its switch; the first delivery starts it when it is on.
    auto previous = std::make_shared<std::optional<bool>>();
    cancellables_.push_back(storageManager_->subscribeSettings([toolbox, previous](const AppSettings& settings) {
        if (*previous == settings.textSelectionEnabled) return;
        *previous = settings.textSelectionEnabled;
        const auto controller = toolbox.lock();
        if (!controller) return;
        if (settings.textSelectionEnabled) {
            controller->startTextSelection();
        } else {
            controller->stopTextSelection();
        }
    }));
    installNotchObserver();
}

void AppState::installNotchObserver() {
    if (!platform_.withWindows) return;
    // Each distinct value of the switch, the first at start-up. Hiding an island that was never
    // built leaves it unbuilt.
    auto previous = std::make_shared<std::optional<bool>>();
    cancellables_.push_back(storageManager_->subscribeSettings([this, previous](const AppSettings& settings) {
        const bool enabled = settings.notchIslandEnabled;
        if (*previous == enabled) return;
        *previous = enabled;
        if (!enabled && !notchIslandController_) return;
        notchIslandController()->setNotchIslandVisible(enabled);
    }));
}

bool AppState::startHotkeyListener() {
    if (hotkeyListenerStarted_) return true;
    try {
        hotkeyManager_->start(platform_.globalInput);
        hotkeyListenerStarted_ = true;
    } catch (const std::exception& error) {
        log("", std::string("Failed to start hotkey listener: ") + error.what());
    }
    return hotkeyListenerStarted_;
}

void AppState::applyStoredScenes() { sceneRouter_->updateScenes(storageManager_->scenes()); }

std::vector<std::string> AppState::flushForTermination() {
    std::vector<std::string> steps;
    // Work a window left running (a background generation) stops before anything is written.
    applicationStop_.request_stop();
    // The tool edits typed last join the settings before they are written.
    if (textSelectionToolManagerWindowController_) textSelectionToolManagerWindowController_->writePendingEdits();
    storageManager_->flushSettings();
    steps.emplace_back("settings");
    historyManager_->flushEntries();
    steps.emplace_back("history");
    // The notes tab's edit still waiting for its autosave joins the notes before they are written.
    if (notchIslandController_) notchIslandController_->commitNotesEdit();
    steps.emplace_back("notes tab");
    notesManager_->flushPendingSaves();
    steps.emplace_back("notes");
    if (notchIslandController_) {
        notchIslandController_->terminateRequests();
        notchIslandController_->assistantModel().flushPendingSave();
    }
    steps.emplace_back("notch");
    hotkeyManager_->stop();
    steps.emplace_back("hotkeys");
    return steps;
}

Subscription AppState::subscribeOpenDashboard(std::function<void()> handler) {
    return openDashboardRequests_.subscribe(std::move(handler));
}

void AppState::postOpenDashboard() { openDashboardRequests_.notify(); }

Subscription AppState::subscribeChanges(std::function<void()> handler) { return changes_.subscribe(std::move(handler)); }

}  // namespace corvanta
