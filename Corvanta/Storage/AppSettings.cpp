#include "Storage/AppSettings.h"

#include <utility>

#include "Foundation/Text.h"
#include "Storage/JsonFields.h"
#include "Storage/Personas.h"

namespace corvanta {

namespace {

// Tags for the members whose C++ type alone does not tell their JSON form.
struct UuidText {};
struct Base64Bytes {};
constexpr UuidText uuidText;
constexpr Base64Bytes base64Bytes;

// Every stored member with its JSON key, in declaration order. Encoding and decoding both walk this
// one list, so a field cannot be saved without also being loaded.
template <class Settings, class Visit>
void forEachField(Settings& s, Visit&& visit) {
    visit("enableAI", s.enableAI);
    visit("enableHistory", s.enableHistory);
    visit("enableLocalLearning", s.enableLocalLearning);
    visit("enableProfileLearning", s.enableProfileLearning);
    visit("enableAgentic", s.enableAgentic);
    visit("enableImagePromptEnhancement", s.enableImagePromptEnhancement);
    visit("aiTimeout", s.aiTimeout);
    visit("maxHistoryEntries", s.maxHistoryEntries);
    visit("soundEffectsEnabled", s.soundEffectsEnabled);
    visit("shareImprovements", s.shareImprovements);
    visit("hasSeenPermissionsGuide", s.hasSeenPermissionsGuide);

    visit("appLanguage", s.appLanguage);
    visit("followSystemLanguage", s.followSystemLanguage);
    visit("dashboardThemeStyle", s.dashboardThemeStyle);
    visit("visionModelPreference", s.visionModelPreference);

    visit("screenshotMode", s.screenshotMode);
    visit("screenshotQuality", s.screenshotQuality);
    visit("maxScreenshotWidth", s.maxScreenshotWidth);

    visit("toggleHotkey", s.toggleHotkey);
    visit("toggleHotkeyEnabled", s.toggleHotkeyEnabled);
    visit("textSelectionHotkey", s.textSelectionHotkey);
    visit("textSelectionHotkeyEnabled", s.textSelectionHotkeyEnabled);
    visit("voiceHotkey", s.voiceHotkey);
    visit("voiceHotkeyEnabled", s.voiceHotkeyEnabled);
    visit("voiceDictationHotkey", s.voiceDictationHotkey);
    visit("voiceDictationHotkeyEnabled", s.voiceDictationHotkeyEnabled);
    visit("cancelHotkey", s.cancelHotkey);
    visit("cancelHotkeyEnabled", s.cancelHotkeyEnabled);
    visit("autoReplyHotkey", s.autoReplyHotkey);
    visit("autoReplyHotkeyEnabled", s.autoReplyHotkeyEnabled);
    visit("toggleAllHotkeysHotkey", s.toggleAllHotkeysHotkey);
    visit("toggleAllHotkeysHotkeyEnabled", s.toggleAllHotkeysHotkeyEnabled);
    visit("dashboardHotkey", s.dashboardHotkey);
    visit("dashboardHotkeyEnabled", s.dashboardHotkeyEnabled);
    visit("videoHotkey", s.videoHotkey);
    visit("videoHotkeyEnabled", s.videoHotkeyEnabled);
    visit("floatingInputHotkey", s.floatingInputHotkey);
    visit("floatingInputHotkeyEnabled", s.floatingInputHotkeyEnabled);
    visit("immersiveHotkey", s.immersiveHotkey);
    visit("immersiveHotkeyEnabled", s.immersiveHotkeyEnabled);
    visit("immersiveScreenshotHotkey", s.immersiveScreenshotHotkey);
    visit("immersiveScreenshotHotkeyEnabled", s.immersiveScreenshotHotkeyEnabled);
    visit("voiceDictationFnLongPressEnabled", s.voiceDictationFnLongPressEnabled);
    visit("hotkeysEnabled", s.hotkeysEnabled);

    visit("voiceInputSilenceTimeoutSeconds", s.voiceInputSilenceTimeoutSeconds);
    visit("voiceDictationSilenceTimeoutSeconds", s.voiceDictationSilenceTimeoutSeconds);
    visit("voiceDictationCorrectionEnabled", s.voiceDictationCorrectionEnabled);
    visit("voiceDictationFormattingEnabled", s.voiceDictationFormattingEnabled);
    visit("voiceDictationPolishEnabled", s.voiceDictationPolishEnabled);
    visit("voiceDictationPreference", s.voiceDictationPreference);

    visit("textInputImageTriggers", s.textInputImageTriggers);
    visit("textInputEditTriggers", s.textInputEditTriggers);
    visit("voiceInputImageTriggers", s.voiceInputImageTriggers);
    visit("voiceInputEditTriggers", s.voiceInputEditTriggers);

    visit("enableCustomPollinations", s.enableCustomPollinations);
    visit("pollinationsBaseURL", s.pollinationsBaseURL);
    visit("pollinationsImageModel", s.pollinationsImageModel);
    visit("pollinationsVisionModel", s.pollinationsVisionModel);
    visit("enableOpenAI", s.enableOpenAI);
    visit("openAITextModel", s.openAITextModel);
    visit("openAIImageModel", s.openAIImageModel);
    visit("enableGemini", s.enableGemini);
    visit("geminiTextModel", s.geminiTextModel);
    visit("geminiImageModel", s.geminiImageModel);
    visit("enableOpenRouter", s.enableOpenRouter);
    visit("openRouterModel", s.openRouterModel);
    visit("enableOllamaVision", s.enableOllamaVision);
    visit("ollamaMode", s.ollamaMode);
    visit("ollamaCloudModel", s.ollamaCloudModel);
    visit("ollamaLocalModel", s.ollamaLocalModel);
    visit("ollamaLocalEndpoint", s.ollamaLocalEndpoint);
    visit("enableNvidiaLocal", s.enableNvidiaLocal);
    visit("nvidiaModel", s.nvidiaModel);
    visit("enableNvidiaThink", s.enableNvidiaThink);
    visit("enableMCP", s.enableMCP);
    visit("mcpServers", s.mcpServers);

    visit("adaptiveSystemPrompt", s.adaptiveSystemPrompt);
    visit("adaptiveSystemPromptUpdatedAt", s.adaptiveSystemPromptUpdatedAt);
    visit("cloneApiBaseURL", s.cloneApiBaseURL);
    visit("cloneRoles", s.cloneRoles);
    visit("activeCloneRoleId", s.activeCloneRoleId, uuidText);
    visit("cloneSystemPrompt", s.cloneSystemPrompt);
    visit("cloneLanguageStyle", s.cloneLanguageStyle);
    visit("cloneLanguageStyleUpdatedAt", s.cloneLanguageStyleUpdatedAt);

    visit("userDisplayName", s.userDisplayName);
    visit("userAvatarData", s.userAvatarData, base64Bytes);
    visit("userLoggedIn", s.userLoggedIn);
    visit("supabaseUserId", s.supabaseUserId);
    visit("supabaseUserEmail", s.supabaseUserEmail);
    visit("supabaseAccessToken", s.supabaseAccessToken);
    visit("supabaseRefreshToken", s.supabaseRefreshToken);
    visit("supabaseTokenExpiresAt", s.supabaseTokenExpiresAt);

    visit("inputHudUsesThemeDefaults", s.inputHudUsesThemeDefaults);
    visit("inputHudBackgroundColorHex", s.inputHudBackgroundColorHex);
    visit("inputHudTextColorHex", s.inputHudTextColorHex);
    visit("inputHudGlowColorHex", s.inputHudGlowColorHex);
    visit("inputHudBackgroundImagePath", s.inputHudBackgroundImagePath);
    visit("inputHudScale", s.inputHudScale);
    visit("inputHudSymbolMode", s.inputHudSymbolMode);
    visit("inputHudSymbolText", s.inputHudSymbolText);
    visit("inputHudSymbolImagePath", s.inputHudSymbolImagePath);
    visit("inputHudTextReady", s.inputHudTextReady);
    visit("inputHudTextTyping", s.inputHudTextTyping);
    visit("inputHudTextListening", s.inputHudTextListening);
    visit("inputHudTextCapturing", s.inputHudTextCapturing);
    visit("inputHudTextThinking", s.inputHudTextThinking);
    visit("inputHudTextAutoReply", s.inputHudTextAutoReply);
    visit("inputHudTextVideoVision", s.inputHudTextVideoVision);
    visit("inputHudTextDone", s.inputHudTextDone);
    visit("inputHudTextError", s.inputHudTextError);
    visit("inputHudTextRefining", s.inputHudTextRefining);
    visit("inputHudTextPreview", s.inputHudTextPreview);

    visit("textSelectionEnabled", s.textSelectionEnabled);
    visit("textSelectionPanelOpacity", s.textSelectionPanelOpacity);
    visit("textSelectionAutoCopyEnabled", s.textSelectionAutoCopyEnabled);
    visit("textSelectionAutoDismissEnabled", s.textSelectionAutoDismissEnabled);
    visit("textSelectionAutoDismissSeconds", s.textSelectionAutoDismissSeconds);
    visit("textSelectionTranslateTarget", s.textSelectionTranslateTarget);
    visit("textSelectionCustomTools", s.textSelectionCustomTools);
    visit("textSelectionCustomToolConfigs", s.textSelectionCustomToolConfigs);
    visit("textSelectionSystemTools", s.textSelectionSystemTools);
    visit("textSelectionPresetOverrides", s.textSelectionPresetOverrides);

    visit("immersiveAutoSendScreenshot", s.immersiveAutoSendScreenshot);
    visit("immersiveBackgroundOpacity", s.immersiveBackgroundOpacity);

    visit("notchIslandEnabled", s.notchIslandEnabled);
    visit("notchAssistantEnabled", s.notchAssistantEnabled);
    visit("notchHotkeysEnabled", s.notchHotkeysEnabled);
    visit("notchQuickFilesEnabled", s.notchQuickFilesEnabled);
    visit("notchNotesEnabled", s.notchNotesEnabled);
    visit("notchHistoryEnabled", s.notchHistoryEnabled);
    visit("notchGalleryEnabled", s.notchGalleryEnabled);
    visit("notchPetEnabled", s.notchPetEnabled);
    visit("notchIslandOpacity", s.notchIslandOpacity);
    visit("notchNotesAutoSyncEnabled", s.notchNotesAutoSyncEnabled);
    visit("notchQuickFilePaths", s.notchQuickFilePaths);
    visit("notchBackgroundImagePath", s.notchBackgroundImagePath);

    visit("coworkWorkspacePath", s.coworkWorkspacePath);
    visit("coworkWorkspaceBookmark", s.coworkWorkspaceBookmark, base64Bytes);
    visit("shadowEnableFileRead", s.shadowEnableFileRead);
    visit("shadowEnableFileWrite", s.shadowEnableFileWrite);
    visit("shadowEnableFileOrganize", s.shadowEnableFileOrganize);
    visit("shadowEnableImageAnalysis", s.shadowEnableImageAnalysis);
    visit("shadowEnableImageEdit", s.shadowEnableImageEdit);
    visit("shadowEnableImageSearch", s.shadowEnableImageSearch);
    visit("shadowEnableWebSearch", s.shadowEnableWebSearch);
    visit("shadowEnableConversions", s.shadowEnableConversions);
    visit("shadowEnableTerminal", s.shadowEnableTerminal);
    visit("shadowEnableBackups", s.shadowEnableBackups);
}

// ---- Encoding: one overload per member type ----

void encodeMember(Json& object, const char* key, bool value) { object[key] = value; }
void encodeMember(Json& object, const char* key, double value) { object[key] = value; }
void encodeMember(Json& object, const char* key, int value) { object[key] = value; }
void encodeMember(Json& object, const char* key, const std::string& value) { object[key] = value; }
void encodeMember(Json& object, const char* key, const std::vector<std::string>& value) { object[key] = value; }
void encodeMember(Json& object, const char* key, const HotkeyConfig& value) { object[key] = toJSON(value); }

void encodeMember(Json& object, const char* key, const std::optional<TimePoint>& value) {
    json_fields::setIfPresent(object, key, value, json_fields::dateToJSON);
}

void encodeMember(Json& object, const char* key, const std::optional<std::string>& value, UuidText) {
    json_fields::setIfPresent(object, key, value, [](const std::string& id) { return Json(id); });
}

void encodeMember(Json& object, const char* key, const std::optional<std::string>& value, Base64Bytes) {
    json_fields::setIfPresent(object, key, value, json_fields::dataToJSON);
}

template <class Record>
void encodeMember(Json& object, const char* key, const std::vector<Record>& records) {
    object[key] = json_fields::listToJSON(records, [](const Record& record) { return toJSON(record); });
}

// ---- Decoding: each overload assigns only what it can read, so the default stays otherwise ----

template <class T>
void assignIfPresent(T& field, std::optional<T> value) {
    if (value) field = std::move(*value);
}

void decodeMember(const Json& value, bool& field) { assignIfPresent(field, asBool(value)); }
void decodeMember(const Json& value, double& field) { assignIfPresent(field, asDouble(value)); }
void decodeMember(const Json& value, int& field) { assignIfPresent(field, asInt<int>(value)); }
void decodeMember(const Json& value, std::string& field) { assignIfPresent(field, asString(value)); }
void decodeMember(const Json& value, HotkeyConfig& field) { assignIfPresent(field, hotkeyConfigFromJSON(value)); }

void decodeMember(const Json& value, std::vector<std::string>& field) {
    assignIfPresent(field, json_fields::asStringList(value));
}

void decodeMember(const Json& value, std::optional<TimePoint>& field) {
    if (std::optional<TimePoint> date = asDate(value)) field = date;
}

void decodeMember(const Json& value, std::optional<std::string>& field, UuidText) {
    if (std::optional<std::string> id = json_fields::asUuid(value)) field = std::move(id);
}

void decodeMember(const Json& value, std::optional<std::string>& field, Base64Bytes) {
    if (std::optional<std::string> bytes = json_fields::asData(value)) field = std::move(bytes);
}

std::optional<CloneRole> decodeRecord(const Json& value, CloneRole*) { return cloneRoleFromJSON(value); }
std::optional<TextSelectionToolboxItem> decodeRecord(const Json& value, TextSelectionToolboxItem*) {
    return textSelectionToolboxItemFromJSON(value);
}
std::optional<TextSelectionCustomToolConfig> decodeRecord(const Json& value, TextSelectionCustomToolConfig*) {
    return textSelectionCustomToolConfigFromJSON(value);
}
std::optional<TextSelectionSystemToolConfig> decodeRecord(const Json& value, TextSelectionSystemToolConfig*) {
    return textSelectionSystemToolConfigFromJSON(value);
}
std::optional<TextSelectionPresetOverride> decodeRecord(const Json& value, TextSelectionPresetOverride*) {
    return textSelectionPresetOverrideFromJSON(value);
}

template <class Record>
void decodeMember(const Json& value, std::vector<Record>& field) {
    assignIfPresent(field, json_fields::asRecordList(value, [](const Json& element) {
                        return decodeRecord(element, static_cast<Record*>(nullptr));
                    }));
}

}  // namespace

std::string defaultAppLanguageRawValue() {
    const std::optional<AppLanguage> system = appLanguageFromLocaleIdentifier(preferredSystemLanguageIdentifier());
    return std::string(rawValue(system.value_or(AppLanguage::en)));
}

const AppSettings& AppSettings::defaultSettings() {
    static const AppSettings defaults;
    return defaults;
}

std::string AppSettings::speechLocaleIdentifier() const {
    if (followSystemLanguage) return preferredSystemLanguageIdentifier();
    const std::optional<AppLanguage> language = appLanguageFromRawValue(appLanguage);
    return std::string(localeIdentifier(language.value_or(AppLanguage::en)));
}

const std::string& AppSettings::inputHudCustomText(InputHudTextKey key) const {
    switch (key) {
        case InputHudTextKey::ready: return inputHudTextReady;
        case InputHudTextKey::typing: return inputHudTextTyping;
        case InputHudTextKey::listening: return inputHudTextListening;
        case InputHudTextKey::capturing: return inputHudTextCapturing;
        case InputHudTextKey::thinking: return inputHudTextThinking;
        case InputHudTextKey::autoReply: return inputHudTextAutoReply;
        case InputHudTextKey::done: return inputHudTextDone;
        case InputHudTextKey::error: return inputHudTextError;
        case InputHudTextKey::refining: return inputHudTextRefining;
        case InputHudTextKey::preview: return inputHudTextPreview;
    }
    return inputHudTextReady;
}

std::string& AppSettings::inputHudCustomText(InputHudTextKey key) {
    return const_cast<std::string&>(std::as_const(*this).inputHudCustomText(key));
}

std::string AppSettings::inputHudText(InputHudTextKey key) const {
    std::string custom = text::trimmed(inputHudCustomText(key));
    if (!custom.empty()) return custom;
    return std::string(defaultText(key, isEnglishInterface(*this)));
}

std::optional<AppLanguage> effectiveLanguage(const AppSettings& settings) {
    if (settings.followSystemLanguage) return appLanguageFromLocaleIdentifier(preferredSystemLanguageIdentifier());
    return appLanguageFromRawValue(settings.appLanguage);
}

AppLanguage effectiveLanguageOrEnglish(const AppSettings& settings) {
    return effectiveLanguage(settings).value_or(AppLanguage::en);
}

bool isEnglishInterface(const AppSettings& settings) { return !isChinese(effectiveLanguageOrEnglish(settings)); }

Json toJSON(const AppSettings& settings) {
    Json object = Json::object();
    forEachField(settings, [&](const char* key, const auto& field, auto... tag) {
        encodeMember(object, key, field, tag...);
    });
    return object;
}

AppSettings appSettingsFromJSON(const Json& value) {
    AppSettings settings = AppSettings::defaultSettings();
    if (!value.is_object()) return settings;
    forEachField(settings, [&](const char* key, auto& field, auto... tag) {
        if (const Json* member = findMember(value, key)) decodeMember(*member, field, tag...);
    });
    return settings;
}

void normalize(AppSettings& settings) { mirrorActiveRoleIfAny(settings); }

}  // namespace corvanta
