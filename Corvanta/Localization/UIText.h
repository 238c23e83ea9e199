#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/AppLanguage.h"

// The interface texts of the dashboard, its settings pages, the notch island, the toolbox windows
// and the feature tour, resolved in the interface language the user chose.
//
// Each accessor holds an English and a Simplified Chinese text and resolves them like this:
//   en      -> the English text
//   zh      -> the Simplified Chinese text
//   zhHant  -> the Simplified text through ICU's "Simplified-Traditional" transform
//   ja/ko/es-> the translation table's entry for the English text, else the English text
// A few accessors carry their own Japanese, Korean and Spanish texts and skip the table.
// Nothing is cached: every call resolves in the language current at that moment.
namespace corvanta::uitext {

// ---- The interface language ----------------------------------------------------------------

// The process-wide interface language; en until the application shell sets it. Reads and writes
// are atomic, so any thread may read it; only the shell is expected to write it.
AppLanguage currentLanguage();
void setCurrentLanguage(AppLanguage language);

// The translation table's text for an English text in ja, ko or es; nullopt when the English text
// is no key of the table (exact match: case-sensitive, no trimming) and always for en, zh and
// zhHant. The table is built once, at the first call, from any thread.
std::optional<std::string> localizedText(std::string_view english, AppLanguage language);

// The English keys of the translation table, in the order they are defined.
std::vector<std::string_view> translationKeys();

// Resolves an English / Simplified Chinese pair in the given language by the rule above. Views that
// show a text without an accessor of its own call this with currentLanguage().
std::string resolve(std::string_view english, std::string_view simplifiedChinese, AppLanguage language);

// Resolves a text that carries all six languages: the table is not consulted.
std::string resolve(std::string_view english, std::string_view simplifiedChinese, std::string_view japanese,
                    std::string_view korean, std::string_view spanish, AppLanguage language);

// "Step c/t" (zh "步骤 c/t"), resolved in the current language.
std::string stepProgress(int current, int total);

// ---- Accessors ------------------------------------------------------------------------------

#define CORVANTA_UI_TEXT(name, english, chinese) std::string name();
#define CORVANTA_UI_TEXT6(name, english, chinese, japanese, korean, spanish) std::string name();
#include "Localization/UITextList.h"
#undef CORVANTA_UI_TEXT
#undef CORVANTA_UI_TEXT6

// ---- The catalogue --------------------------------------------------------------------------

// One accessor: its name, its literals and the function itself. The Japanese, Korean and Spanish
// literals are empty for the accessors that resolve those languages through the table.
struct Accessor {
    std::string_view name;
    std::string_view english;
    std::string_view simplifiedChinese;
    std::string_view japanese;
    std::string_view korean;
    std::string_view spanish;
    std::string (*text)();

    bool carriesSixLanguages() const { return !japanese.empty(); }
};

// Every parameterless accessor, in the order they are defined.
const std::vector<Accessor>& allAccessors();

}  // namespace corvanta::uitext
