#pragma once

#include <QObject>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.h"
#include "Kit/LookWatch.h"
#include "Storage/AppLanguage.h"
#include "TextSelection/CustomToolEditor.h"

namespace corvanta {

struct AppSettings;
class StorageManager;

// What the tool-manager window shows besides its editor: the stored tool list as the editor's list,
// the interface language, the count over the limit, and a revision that rises with every change of
// the dashboard look (the window then rebuilds its content in the new colours). Main loop only.
class TextSelectionToolManagerModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxTools = 9;

    explicit TextSelectionToolManagerModel(std::shared_ptr<StorageManager> storage, QObject* parent = nullptr);

    int themeRevision() const { return themeRevision_; }
    // False for a Simplified or Traditional Chinese interface.
    bool isEnglish() const;
    // The settings' custom tools: written through the store, which keeps the scenarios' tool
    // configurations in step and saves.
    CustomToolList toolList() const;
    // "2/9".
    std::string countText() const;

    // The window came on screen: the stored look becomes the current palette, and the scenarios'
    // configurations are brought in line with the tool list (saved only when that changed them).
    void handleAppear();

signals:
    // The dashboard look changed; the palette is already the new one.
    void themeRevisionChanged();
    // The interface language changed (the texts need a rebuild).
    void interfaceLanguageChanged();

private:
    void observe(const AppSettings& settings);

    std::shared_ptr<StorageManager> storage_;
    int themeRevision_ = 0;
    LookWatch lookWatch_;
    Subscription subscription_;
};

}  // namespace corvanta
