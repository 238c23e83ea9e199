#include "TextSelection/ToolManagerModel.h"

#include "Dashboard/DashboardTheme.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "Storage/TextSelectionConfig.h"

namespace corvanta {

TextSelectionToolManagerModel::TextSelectionToolManagerModel(std::shared_ptr<StorageManager> storage, QObject* parent)
    : QObject(parent),
      storage_(std::move(storage)),
      observedTheme_(storage_->settings().dashboardThemeStyle),
      observedLanguage_(effectiveLanguage(storage_->settings())) {
    subscription_ = storage_->subscribeSettings([this](const AppSettings& settings) { observe(settings); });
}

bool TextSelectionToolManagerModel::isEnglish() const { return isEnglishInterface(storage_->settings()); }

CustomToolList TextSelectionToolManagerModel::toolList() const {
    // The store outlives every window; a request finishing after the window went still writes
    // into the tool it was asked for.
    const std::shared_ptr<StorageManager> storage = storage_;
    return CustomToolList{
        .read = [storage] { return storage->settings().textSelectionCustomTools; },
        .write = [storage](std::vector<TextSelectionToolboxItem> tools) { applyCustomTools(*storage, tools); },
        .observe =
            [storage](std::function<void()> changed) {
                return storage->subscribeSettings([changed = std::move(changed)](const AppSettings&) { changed(); });
            },
    };
}

std::string TextSelectionToolManagerModel::countText() const {
    return std::to_string(storage_->settings().textSelectionCustomTools.size()) + "/" + std::to_string(kMaxTools);
}

void TextSelectionToolManagerModel::handleAppear() {
    applyTheme(*storage_);
    syncCustomToolConfigs(*storage_);
}

void TextSelectionToolManagerModel::observe(const AppSettings& settings) {
    const std::optional<AppLanguage> language = effectiveLanguage(settings);
    if (settings.dashboardThemeStyle != observedTheme_) {
        observedTheme_ = settings.dashboardThemeStyle;
        observedLanguage_ = language;
        applyTheme(*storage_);
        ++themeRevision_;
        emit themeRevisionChanged();  // the rebuild picks up a language change made at the same time
        return;
    }
    if (language != observedLanguage_) {
        observedLanguage_ = language;
        emit interfaceLanguageChanged();
    }
}

}  // namespace corvanta
