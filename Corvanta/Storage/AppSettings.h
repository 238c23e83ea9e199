#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Dates.h"
#include "Foundation/Json.h"
#include "Platform/HotkeyConfig.h"
#include "Storage/AppLanguage.h"
#include "Storage/CloneRole.h"
#include "Storage/InputHud.h"
#include "Storage/TextSelectionConfig.h"
#include "Storage/TriggerWords.h"

namespace corvanta {

// The local Ollama chat endpoint used when the user has configured none.
inline constexpr std::string_view kDefaultOllamaLocalEndpoint = "http://localhost:11434/api/chat";

// Command, Option and Shift together (0x1A0000), the chord of most default hotkeys.
inline constexpr std::uint64_t kCommandOptionShift =
    hotkey_modifier::command | hotkey_modifier::option | hotkey_modifier::shift;

// The raw value of the system's language when it is one of the interface languages, else "en".
std::string defaultAppLanguageRawValue();

// The single record of all settings, stored as one JSON object whose members are the field names.
// Every field has a default; a stored record that lacks a member, or holds one of the wrong type,
// takes the default for that member only (see appSettingsFromJSON).
//
// UUIDs are canonical upper-case texts; byte blobs travel as std::string; dates are TimePoints.
struct AppSettings {
    // ---- General and AI ----
    bool enableAI = true;
    bool enableHistory = true;
    bool enableLocalLearning = true;
    bool enableProfileLearning = true;
    bool enableAgentic = false;
    bool enableImagePromptEnhancement = false;
    double aiTimeout = 30.0;  // seconds
    int maxHistoryEntries = 20;
    bool soundEffectsEnabled = true;
    bool shareImprovements = false;
    bool hasSeenPermissionsGuide = false;

    // ---- Language and look ----
    std::string appLanguage = defaultAppLanguageRawValue();  // an AppLanguage raw value
    bool followSystemLanguage = true;
    std::string dashboardThemeStyle = "mist";   // mist, lumen, graphite, ocean, ember, noir
    std::string visionModelPreference = "speed";  // "speed" or "quality"

    // ---- Screenshots ----
    std::string screenshotMode = "focusedWindow";  // "focusedWindow", "fullScreen" or "none"
    double screenshotQuality = 0.7;
    int maxScreenshotWidth = 1920;

    // ---- Hotkeys, each followed by its switch ----
    HotkeyConfig toggleHotkey{50, 0};  // the grave-accent key
    bool toggleHotkeyEnabled = true;
    HotkeyConfig textSelectionHotkey{17, kCommandOptionShift};
    bool textSelectionHotkeyEnabled = true;
    HotkeyConfig voiceHotkey{0, hotkey_modifier::control | hotkey_modifier::option};  // modifiers alone
    bool voiceHotkeyEnabled = true;
    HotkeyConfig voiceDictationHotkey{0, hotkey_modifier::control | hotkey_modifier::shift};  // modifiers alone
    bool voiceDictationHotkeyEnabled = true;
    HotkeyConfig cancelHotkey{53, 0};  // Escape
    bool cancelHotkeyEnabled = true;
    HotkeyConfig autoReplyHotkey{0, kCommandOptionShift};
    bool autoReplyHotkeyEnabled = true;
    HotkeyConfig toggleAllHotkeysHotkey{40, kCommandOptionShift};
    bool toggleAllHotkeysHotkeyEnabled = true;
    HotkeyConfig dashboardHotkey{43, hotkey_modifier::command};  // comma
    bool dashboardHotkeyEnabled = true;
    HotkeyConfig videoHotkey{0, 0};  // not set; nothing listens for it
    bool videoHotkeyEnabled = false;
    HotkeyConfig floatingInputHotkey{0, 0};  // not set; nothing listens for it
    bool floatingInputHotkeyEnabled = false;
    HotkeyConfig immersiveHotkey{34, kCommandOptionShift};
    bool immersiveHotkeyEnabled = true;
    HotkeyConfig immersiveScreenshotHotkey{1, kCommandOptionShift};
    bool immersiveScreenshotHotkeyEnabled = true;
    bool voiceDictationFnLongPressEnabled = false;
    bool hotkeysEnabled = true;  // master switch of all hotkeys but toggle-all

    // ---- Voice input and dictation ----
    double voiceInputSilenceTimeoutSeconds = 1.0;  // 0 or less: no automatic stop
    double voiceDictationSilenceTimeoutSeconds = 1.0;
    bool voiceDictationCorrectionEnabled = true;
    bool voiceDictationFormattingEnabled = true;
    bool voiceDictationPolishEnabled = false;
    std::string voiceDictationPreference = "speed";

    // ---- Trigger words (plain words or "user:" + word, see Storage/TriggerWords.h) ----
    std::vector<std::string> textInputImageTriggers = normalizedWords(builtInImageTriggers());
    std::vector<std::string> textInputEditTriggers = normalizedWords(builtInEditTriggers());
    std::vector<std::string> voiceInputImageTriggers = normalizedWords(builtInImageTriggers());
    std::vector<std::string> voiceInputEditTriggers = normalizedWords(builtInEditTriggers());

    // ---- Providers (their API keys live in the user defaults, never here) ----
    bool enableCustomPollinations = false;
    std::string pollinationsBaseURL;
    std::string pollinationsImageModel;
    std::string pollinationsVisionModel;
    bool enableOpenAI = false;
    std::string openAITextModel = "gpt-5.2";
    std::string openAIImageModel = "gpt-image-1.5";
    bool enableGemini = false;
    std::string geminiTextModel = "gemini-3-pro-preview";
    std::string geminiImageModel = "gemini-3-pro-image-preview";
    bool enableOpenRouter = false;
    std::string openRouterModel = "google/gemini-3-pro-image-preview";
    bool enableOllamaVision = false;
    std::string ollamaMode = "cloud";
    std::string ollamaCloudModel;
    std::string ollamaLocalModel = "genmini-3-flash-preview";
    std::string ollamaLocalEndpoint = std::string(kDefaultOllamaLocalEndpoint);
    bool enableNvidiaLocal = false;
    std::string nvidiaModel;
    bool enableNvidiaThink = false;
    bool enableMCP = false;
    std::string mcpServers;

    // ---- Learning and personas ----
    std::string adaptiveSystemPrompt;
    std::optional<TimePoint> adaptiveSystemPromptUpdatedAt;
    std::string cloneApiBaseURL;  // blank: the built-in scrape server
    std::vector<CloneRole> cloneRoles;
    std::optional<std::string> activeCloneRoleId;
    // Mirror of the active role (empty and no date when no role is active); see Storage/Personas.h.
    std::string cloneSystemPrompt;
    std::string cloneLanguageStyle;
    std::optional<TimePoint> cloneLanguageStyleUpdatedAt;

    // ---- Account ----
    std::string userDisplayName = "Corvanta User";
    std::optional<std::string> userAvatarData;  // the image file's bytes as imported
    bool userLoggedIn = false;
    std::string supabaseUserId;
    std::string supabaseUserEmail;
    std::string supabaseAccessToken;   // secret, see kAppSettingsSecretKeys
    std::string supabaseRefreshToken;  // secret, see kAppSettingsSecretKeys
    std::optional<TimePoint> supabaseTokenExpiresAt;

    // ---- Input HUD ----
    bool inputHudUsesThemeDefaults = true;
    std::string inputHudBackgroundColorHex = "#F8FBFFCC";
    std::string inputHudTextColorHex = "#0E1218";
    std::string inputHudGlowColorHex = "#F3C26B";
    std::string inputHudBackgroundImagePath;  // file name in the application-support folder
    double inputHudScale = 1.0;               // kept as stored; the HUD clamps it to 0.6…1.6
    std::string inputHudSymbolMode = "system";  // an InputHudSymbolMode raw value
    std::string inputHudSymbolText;
    std::string inputHudSymbolImagePath;  // file name in the application-support folder
    std::string inputHudTextReady;
    std::string inputHudTextTyping;
    std::string inputHudTextListening;
    std::string inputHudTextCapturing;
    std::string inputHudTextThinking;
    std::string inputHudTextAutoReply;
    std::string inputHudTextVideoVision;  // no InputHudTextKey maps to it
    std::string inputHudTextDone;
    std::string inputHudTextError;
    std::string inputHudTextRefining;
    std::string inputHudTextPreview;

    // ---- Text-selection toolbox ----
    bool textSelectionEnabled = true;
    double textSelectionPanelOpacity = 0.6;
    bool textSelectionAutoCopyEnabled = false;
    bool textSelectionAutoDismissEnabled = true;
    double textSelectionAutoDismissSeconds = 3.0;
    std::string textSelectionTranslateTarget = "system";  // "system" or blank: the system language
    std::vector<TextSelectionToolboxItem> textSelectionCustomTools;
    std::vector<TextSelectionCustomToolConfig> textSelectionCustomToolConfigs = defaultCustomToolConfigs();
    std::vector<TextSelectionSystemToolConfig> textSelectionSystemTools = defaultSystemToolConfigs();
    std::vector<TextSelectionPresetOverride> textSelectionPresetOverrides;

    // ---- Immersive chat panel ----
    bool immersiveAutoSendScreenshot = false;
    double immersiveBackgroundOpacity = 0.6;  // kept as stored; limited to 0.2…1.0 when drawn

    // ---- Notch island ----
    bool notchIslandEnabled = false;
    bool notchAssistantEnabled = true;
    bool notchHotkeysEnabled = true;
    bool notchQuickFilesEnabled = true;
    bool notchNotesEnabled = true;
    bool notchHistoryEnabled = true;
    bool notchGalleryEnabled = true;
    bool notchPetEnabled = true;
    double notchIslandOpacity = 0.9;
    bool notchNotesAutoSyncEnabled = false;
    std::vector<std::string> notchQuickFilePaths;
    std::string notchBackgroundImagePath;  // file name in the application-support folder

    // ---- Vodiro workspace agent ----
    std::string coworkWorkspacePath;  // may begin with "~"; empty: no workspace chosen
    std::optional<std::string> coworkWorkspaceBookmark;
    bool shadowEnableFileRead = true;
    bool shadowEnableFileWrite = true;
    bool shadowEnableFileOrganize = true;
    bool shadowEnableImageAnalysis = true;
    bool shadowEnableImageEdit = true;
    bool shadowEnableImageSearch = true;
    bool shadowEnableWebSearch = true;
    bool shadowEnableConversions = true;
    bool shadowEnableTerminal = true;
    bool shadowEnableBackups = true;

    // The shared record of default values, built once on first use. A default-constructed record
    // differs from it only in the UUIDs of the per-scenario toolbox configurations.
    static const AppSettings& defaultSettings();

    // With followSystemLanguage, preferredSystemLanguageIdentifier(); otherwise the locale of
    // appLanguage ("en_US", "zh_CN", "zh_Hant", "ja_JP", "ko_KR", "es_ES"), "en_US" for an unknown
    // value.
    std::string speechLocaleIdentifier() const;

    // The HUD's status text for a key: the key's custom text trimmed, or the built-in text in English
    // or Chinese by isEnglishInterface() when that is empty.
    std::string inputHudText(InputHudTextKey key) const;

    // The custom-text field of a key (inputHudTextReady for ready, …).
    const std::string& inputHudCustomText(InputHudTextKey key) const;
    std::string& inputHudCustomText(InputHudTextKey key);

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The effective interface language: with followSystemLanguage, the language of
// preferredSystemLanguageIdentifier(), else that of appLanguage's raw value; nullopt when neither
// names one of the six.
std::optional<AppLanguage> effectiveLanguage(const AppSettings& settings);

// effectiveLanguage(), en when it is none.
AppLanguage effectiveLanguageOrEnglish(const AppSettings& settings);

// True unless the effective interface language is zh or zhHant.
bool isEnglishInterface(const AppSettings& settings);

// The members of the settings JSON that hold secrets. The storage keeps their values out of the
// clear (Secret Service, else the owner-only defaults file) and never logs them.
inline constexpr std::array<std::string_view, 2> kAppSettingsSecretKeys = {"supabaseAccessToken",
                                                                           "supabaseRefreshToken"};

// The whole record as a JSON object; optional fields without a value are left out.
Json toJSON(const AppSettings& settings);

// Never throws. Starts from AppSettings::defaultSettings() and takes every member it can read;
// unknown members are ignored, a missing member or one of the wrong type keeps the default, and a
// list keeps the elements it can read. A value that is not an object gives all defaults.
AppSettings appSettingsFromJSON(const Json& value);

// Load-time normalisation, for the storage to call once after appSettingsFromJSON(): when the
// active role exists, the single-persona mirror fields are set to its values. Nothing else is
// changed: opacities, the HUD scale and the trigger lists are kept as stored, and a persona held
// only in the mirror fields of an older record stays there until ensurePrimaryCloneRole().
void normalize(AppSettings& settings);

}  // namespace corvanta
