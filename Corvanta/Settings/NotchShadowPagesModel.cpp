#include "Settings/NotchShadowPagesModel.h"

#include <algorithm>

#include "Cowork/Tools/WorkspaceAccessResolver.h"
#include "Dashboard/DashboardModel.h"
#include "Foundation/Text.h"
#include "Kit/DashboardTheme.h"
#include "Localization/UIText.h"
#include "Notch/NotchTabs.h"
#include "Notes/NotesAccess.h"
#include "Settings/ImageImport.h"
#include "Settings/PageTexts.h"
#include "Settings/PageWork.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

// Emits `changed` on every settings publish after the first (the value the subscription starts
// with).
template <class Model>
Subscription relayPublishes(StorageManager& storage, Model* model) {
    bool first = true;
    return storage.subscribeSettings([model, first](const AppSettings&) mutable {
        if (std::exchange(first, false)) return;
        emit model->changed();
    });
}

void writeFlag(StorageManager& storage, bool AppSettings::*flag, bool on) {
    storage.updateSettings([flag, on](AppSettings& s) { s.*flag = on; });
    storage.saveSettings();
}

}  // namespace

// ---- Notch island page ------------------------------------------------------------------------

std::shared_ptr<NotchIslandPageModel> NotchIslandPageModel::create(std::shared_ptr<StorageManager> storage,
                                                                   MainLoop& loop,
                                                                   std::shared_ptr<NotesAccess> notesAccess) {
    return std::shared_ptr<NotchIslandPageModel>(
        new NotchIslandPageModel(std::move(storage), loop, std::move(notesAccess)));
}

NotchIslandPageModel::NotchIslandPageModel(std::shared_ptr<StorageManager> storage, MainLoop& loop,
                                           std::shared_ptr<NotesAccess> notesAccess)
    : storage_(std::move(storage)), loop_(loop), notesAccess_(std::move(notesAccess)) {
    subscription_ = relayPublishes(*storage_, this);
}

const AppSettings& NotchIslandPageModel::settings() const { return storage_->settings(); }

bool NotchIslandPageModel::isEnglish() const { return isEnglishInterface(settings()); }

DashboardThemeStyle NotchIslandPageModel::themeStyle() const { return themeStyleOrMist(settings().dashboardThemeStyle); }

std::array<FlagCardSpec, 6> NotchIslandPageModel::moduleCards() {
    using S = AppSettings;
    return {{
        {"assistant", tabTitle(NotchTab::assistant), inlineText("Chat with image support", "支持图片对话"),
         "sparkles", {0.6, 0.85, 0.95}, &S::notchAssistantEnabled},
        {"hotkeys", tabTitle(NotchTab::hotkeys), inlineText("Quick enable/disable", "快捷启停"),
         "command.square.fill", {0.5, 0.78, 0.98}, &S::notchHotkeysEnabled},
        {"quickFiles", tabTitle(NotchTab::quickFiles), inlineText("Open folders fast", "快速打开文件夹"),
         "folder.fill", {0.85, 0.7, 0.4}, &S::notchQuickFilesEnabled},
        {"notes", tabTitle(NotchTab::notes), uitext::quickNotesForNotchAI(), "note.text", {0.7, 0.85, 0.55},
         &S::notchNotesEnabled},
        {"history", tabTitle(NotchTab::history), inlineText("Recent prompts", "最近记录"), "clock.arrow.circlepath",
         {0.6, 0.9, 0.8}, &S::notchHistoryEnabled},
        {"gallery", tabTitle(NotchTab::gallery), inlineText("Generated images", "生成图片"), "photo.on.rectangle",
         {0.88, 0.6, 0.95}, &S::notchGalleryEnabled},
    }};
}

void NotchIslandPageModel::setFlag(bool AppSettings::*flag, bool on) { writeFlag(*storage_, flag, on); }

double NotchIslandPageModel::opacity() const { return settings().notchIslandOpacity; }

void NotchIslandPageModel::setOpacity(double opacity) {
    const double stored = std::min(std::max(opacity, minimumOpacity), maximumOpacity);
    storage_->updateSettings([stored](AppSettings& s) { s.notchIslandOpacity = stored; });
    storage_->saveSettings();
}

bool NotchIslandPageModel::islandEnabled() const { return settings().notchIslandEnabled; }

bool NotchIslandPageModel::notesSectionEnabled() const {
    return settings().notchIslandEnabled && settings().notchNotesEnabled;
}

void NotchIslandPageModel::requestNotesAccess() {
    if (requesting_) return;
    requesting_ = true;
    message_.reset();
    const bool english = isEnglish();
    emit changed();
    emit bringToFront();
    std::weak_ptr<NotchIslandPageModel> weak = weak_from_this();
    using Failure = std::optional<std::pair<std::string, std::optional<int>>>;
    runOffLoop<Failure>(
        loop_,
        [access = notesAccess_]() -> Failure {
            if (!access) return std::pair<std::string, std::optional<int>>{"Notes access is not available.", std::nullopt};
            const std::optional<AppleScriptFailure> failure = access->checkAccess(kNotesFolderName);
            if (!failure) return std::nullopt;
            return std::pair{failure->message, failure->errorNumber};
        },
        [weak, english](Failure failure) {
            if (auto self = weak.lock()) self->finishCheck(std::move(failure), english);
        });
}

void NotchIslandPageModel::finishCheck(std::optional<std::pair<std::string, std::optional<int>>> failure,
                                       bool isEnglish) {
    requesting_ = false;
    if (!failure) {
        status_ = NotesPermissionStatus::granted;
        message_ = uitext::appleNotesAccessGranted();
    } else if (failure->second == kNotAuthorizedErrorNumber) {
        status_ = NotesPermissionStatus::denied;
        message_ = byIsEnglish(isEnglish, "Allow Corvanta to access Apple Notes in System Settings.",
                               "请在系统设置中允许 Corvanta 访问 Apple Notes。");
    } else {
        status_ = NotesPermissionStatus::error;
        message_ = failure->first;
    }
    emit changed();
}

bool NotchIslandPageModel::hasBackgroundImage() const { return !text::trimmed(settings().notchBackgroundImagePath).empty(); }

void NotchIslandPageModel::restoreDefaultBackground() { storage_->removeNotchBackgroundImage(); }

void NotchIslandPageModel::importBackground(const std::filesystem::path& file) {
    // The store outlives any page, so a read that finishes after the page has gone still lands.
    std::shared_ptr<StorageManager> storage = storage_;
    runOffLoop<std::optional<std::string>>(
        loop_, [file] { return readImportedFile(file); },
        [storage](std::optional<std::string> bytes) {
            if (bytes) storage->saveNotchBackgroundImage(*bytes);
        });
}

// ---- Vodiro page ------------------------------------------------------------------------------

std::shared_ptr<ShadowPageModel> ShadowPageModel::create(std::shared_ptr<StorageManager> storage, MainLoop& loop,
                                                         std::function<bool(const std::filesystem::path&)> accessTest) {
    if (!accessTest) accessTest = [](const std::filesystem::path& folder) { return cowork::isWorkspaceFolderAccessible(folder); };
    return std::shared_ptr<ShadowPageModel>(new ShadowPageModel(std::move(storage), loop, std::move(accessTest)));
}

ShadowPageModel::ShadowPageModel(std::shared_ptr<StorageManager> storage, MainLoop& loop,
                                 std::function<bool(const std::filesystem::path&)> accessTest)
    : storage_(std::move(storage)), loop_(loop), accessTest_(std::move(accessTest)) {
    subscription_ = relayPublishes(*storage_, this);
}

const AppSettings& ShadowPageModel::settings() const { return storage_->settings(); }

std::array<FlagCardSpec, 10> ShadowPageModel::featureCards() {
    using S = AppSettings;
    namespace t = uitext;
    return {{
        {"file_read", t::fileReading(), t::readAndSearchFiles(), "doc.text.magnifyingglass", {0.4, 0.72, 0.95},
         &S::shadowEnableFileRead},
        {"file_write", t::fileEditing(), t::generateOrEditText(), "square.and.pencil", {0.5, 0.78, 0.6},
         &S::shadowEnableFileWrite},
        {"file_organize", t::fileOrganization(), t::moveCopyDeleteAndOrganizeFiles(), "folder.fill",
         {0.85, 0.7, 0.4}, &S::shadowEnableFileOrganize},
        {"image_analysis", t::imageAnalysis(), t::describeAndClassifyImages(), "eye", {0.6, 0.85, 0.95},
         &S::shadowEnableImageAnalysis},
        {"image_edit", t::imageEditing(), t::generateOrEditImages(), "paintbrush.fill", {0.9, 0.55, 0.55},
         &S::shadowEnableImageEdit},
        {"image_search", t::imageSearch(), t::searchAndSaveImages(), "photo.on.rectangle.angled",
         {0.72, 0.6, 0.92}, &S::shadowEnableImageSearch},
        {"web_search", t::webResearch(), t::searchAndFetchWebPages(), "globe", {0.52, 0.7, 0.98},
         &S::shadowEnableWebSearch},
        {"conversion", t::documentConversion(), t::convertDocumentsToMarkdown(), "doc.text.arrow.right",
         {0.55, 0.8, 0.72}, &S::shadowEnableConversions},
        {"terminal", t::terminalCommands(), t::runSafeCommandsInsideWorkspace(), "terminal.fill",
         {0.65, 0.65, 0.78}, &S::shadowEnableTerminal},
        {"backups", t::backupAndRestore(), t::listAndRestoreWorkspaceBackups(), "clock.arrow.circlepath",
         {0.6, 0.9, 0.8}, &S::shadowEnableBackups},
    }};
}

void ShadowPageModel::setFlag(bool AppSettings::*flag, bool on) { writeFlag(*storage_, flag, on); }

bool ShadowPageModel::hasCustomWorkspace() const { return !text::trimmed(settings().coworkWorkspacePath).empty(); }

std::string ShadowPageModel::workspaceDisplayName() const {
    const std::string path = text::trimmed(settings().coworkWorkspacePath);
    if (!path.empty()) return path;
    return inlineText("Default (App workspace)", "默认（应用工作区）");
}

void ShadowPageModel::chooseWorkspace(const std::filesystem::path& folder) {
    storage_->setCoworkWorkspace(folder);
    std::weak_ptr<ShadowPageModel> weak = weak_from_this();
    runOffLoop<bool>(
        loop_, [test = accessTest_, folder] { return test(folder); },
        [weak](bool accessible) {
            if (accessible) return;
            auto self = weak.lock();
            if (!self) return;
            // The message first, then the alert, so the alert never shows an older text.
            self->message_ = accessFailureMessage();
            self->showAlert_ = true;
            emit self->changed();
        });
}

void ShadowPageModel::resetWorkspace() { storage_->setCoworkWorkspace(std::nullopt); }

std::string ShadowPageModel::alertText() const {
    if (message_) return *message_;
    return inlineText("Please reselect the folder to grant access.", "请重新选择文件夹以授予权限。");
}

void ShadowPageModel::dismissAlert() {
    showAlert_ = false;
    emit changed();
}

std::string ShadowPageModel::pageTitle() {
    return agentName(uitext::currentLanguage());
}

std::string ShadowPageModel::accessFailureMessage() {
    return uitext::resolve("Vodiro couldn't access this folder. Please reselect to grant permission.",
                           "剪影无法访问该文件夹，请重新选择以授予权限。",
                           "シャドウはこのフォルダにアクセスできませんでした。権限を付与するために再選択してください。",
                           "섀도우가 이 폴더에 접근할 수 없습니다. 권한을 부여하려면 다시 선택하세요.",
                           "Sombra no pudo acceder a esta carpeta. Vuelva a seleccionarla para conceder permiso.",
                           uitext::currentLanguage());
}

}  // namespace corvanta
