#include "TextSelection/ToolManagerModel.h"

#include "Kit/DashboardTheme.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "Storage/TextSelectionConfig.h"

namespace corvanta {

TextSelectionToolManagerModel::TextSelectionToolManagerModel(std::shared_ptr<StorageManager> storage, QObject* parent)
    : QObject(parent),
      storage_(std::move(storage)),
      lookWatch_(storage_->settings()) {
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
    switch (lookWatch_.observe(settings)) {
        // The window is built again for a new look, which picks up a new language with it.
        case LookWatch::Change::look:
        case LookWatch::Change::lookAndLanguage:
            applyTheme(*storage_);
            ++themeRevision_;
            emit themeRevisionChanged();
            return;
        case LookWatch::Change::language: emit interfaceLanguageChanged(); return;
        case LookWatch::Change::none: return;
    }
}

}  // namespace corvanta
