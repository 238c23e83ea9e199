#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Json.h"

namespace corvanta {

// An inclusive range of lengths; stored as [lower, upper].
struct LengthRange {
    int lower = 0;
    int upper = 0;

    friend bool operator==(const LengthRange&, const LengthRange&) = default;
};

// The constraints on a scene's output; every field may be absent, and a contract with all five
// absent carries no constraint.
struct OutputContract {
    std::optional<std::vector<std::string>> requiredFields;
    std::optional<std::vector<std::string>> prohibitedTerms;
    std::optional<LengthRange> lengthRange;
    std::optional<std::string> tone;
    std::optional<std::string> format;

    friend bool operator==(const OutputContract&, const OutputContract&) = default;
};

// One routing scene, as stored in scenes.json.
struct SceneConfig {
    std::string id;  // UUID
    std::string name;
    bool isEnabled = true;
    int priority = 0;  // higher first
    std::vector<std::string> appBundleIDs;
    std::vector<std::string> windowTitleKeywords;
    std::vector<std::string> domainPatterns;
    OutputContract outputContract;
    bool allowScreenshot = true;
    bool allowShare = false;

    friend bool operator==(const SceneConfig&, const SceneConfig&) = default;
};

// Absent contract fields are left out of the JSON.
Json toJSON(const OutputContract& contract);
Json toJSON(const SceneConfig& scene);
Json toJSON(const std::vector<SceneConfig>& scenes);

// Never fails: a contract member that is missing, mistyped or (for the range) not [lower, upper]
// with lower ≤ upper reads as absent.
OutputContract outputContractFromJSON(const Json& value);

// nullopt when "id" is not a UUID; other members fall back to the defaults above when missing or
// mistyped.
std::optional<SceneConfig> sceneConfigFromJSON(const Json& value);

// The contents of scenes.json. nullopt when the value is not an array or any element cannot be
// read, so that the caller can keep the file aside instead of saving over scenes it lost.
std::optional<std::vector<SceneConfig>> sceneConfigsFromJSON(const Json& value);

}  // namespace corvanta
