#pragma once

#include <string>
#include <vector>

#include "Storage/AppLanguage.h"

namespace corvanta {

// One section of the dashboard's help: a heading (beginning with an emoji) and its bullet lines.
struct HelpSectionText {
    std::string title;
    std::vector<std::string> items;
};

// "How to Use Corvanta", or its Chinese text.
std::string helpTitle(bool isEnglish);

// The ten help sections in English or Chinese. The Chinese texts serve both Chinese scripts as
// written; only the workspace agent's name in the first Dashboard bullet follows
// `interfaceLanguage` itself.
std::vector<HelpSectionText> helpSections(bool isEnglish, AppLanguage interfaceLanguage);

}  // namespace corvanta
