#pragma once

#include <optional>
#include <string>

#include "Foundation/Dates.h"
#include "Foundation/Json.h"

namespace corvanta {

// A persona: a system prompt and a language style under a name. The active one is mirrored into
// the single-persona fields of AppSettings (see Storage/Personas.h).
struct CloneRole {
    std::string id;  // UUID, canonical upper-case text
    std::string name;
    std::string systemPrompt;
    std::string languageStyle;
    std::optional<TimePoint> updatedAt;

    friend bool operator==(const CloneRole&, const CloneRole&) = default;
};

// {"id", "name", "systemPrompt", "languageStyle", "updatedAt"}; "updatedAt" only when present.
Json toJSON(const CloneRole& role);

// nullopt when "id" is not a UUID; the other members fall back to empty (no date) when missing or
// mistyped.
std::optional<CloneRole> cloneRoleFromJSON(const Json& value);

}  // namespace corvanta
