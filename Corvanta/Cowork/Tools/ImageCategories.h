#pragma once

// Image categories for sorting pictures: a keyword scan that turns an image analysis into one of
// five categories, and the organisation that moves analysed images into category folders when a
// run ends without moving them itself.

#include "Cowork/CoworkShared.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::cowork {

// "person", "landscape", "document", "object", "other".
std::string_view rawValue(ImageCategory category);
// The category whose raw value is exactly `raw` (case-sensitive); nullopt for any other text.
std::optional<ImageCategory> imageCategoryFromRawValue(std::string_view raw);
// The category folder's name in the run's language ("People" / "人物", ...).
std::string_view categoryFolderName(ImageCategory category, bool isEnglish);

// The first keyword group (document, person, landscape, object, other) with a hit anywhere in the
// text: Chinese keywords as written, English ones in the lower-cased text (so also inside longer
// words). nullopt without a hit.
std::optional<ImageCategory> imageCategoryFromText(std::string_view text);

// The category an analysis reply names: the first line mentioning a category ("category",
// "label", "类别", "分类") that yields one decides, else the whole reply; nullopt for a blank reply
// or one without any keyword.
std::optional<ImageCategory> imageCategoryFromAnalysis(std::string_view analysis);

// Moves each analysed image (path text -> category, in map order) that resolves inside the
// workspace, exists and has an image extension into <base>/<category folder>, where the base is
// the images' common folder, or the workspace when they lie in several. Nothing is replaced: a
// clash takes a free numbered name. Failures are listed in the summary, never thrown. nullopt when
// there is nothing to organise.
std::optional<OrganizedImages> autoOrganizeImages(const std::map<std::string, ImageCategory>& categories,
                                                  const std::filesystem::path& workspace, bool isEnglish);

}  // namespace corvanta::cowork
