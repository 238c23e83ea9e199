#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Dates.h"
#include "Storage/AppSettings.h"
#include "Storage/CloneRole.h"

// The persona operations on the settings record. Each keeps the single-persona mirror fields
// (cloneSystemPrompt, cloneLanguageStyle, cloneLanguageStyleUpdatedAt) equal to the active role,
// or empty with no date when no role is active. They change only the record; the storage manager
// wraps each of them and schedules the settings save afterwards (ensurePrimaryCloneRole() only when
// it reports a change).
namespace corvanta {

// The role of cloneRoles whose id equals activeCloneRoleId; nullopt when the id is absent or names
// no role.
std::optional<CloneRole> activeCloneRole(const AppSettings& settings);

// When the active role exists, copies its system prompt, language style and date into the mirror
// fields and returns true; otherwise changes nothing and returns false.
bool mirrorActiveRoleIfAny(AppSettings& settings);

// "Primary Role", or "默认角色" when the effective interface language is zh or zhHant.
std::string primaryRoleName(const AppSettings& settings);

// Makes `id` the active role id and mirrors that role, or empties the mirror when no role has it.
void activateCloneRole(AppSettings& settings, std::optional<std::string> id);

// Replaces the first role with the same id, or appends the role; with `activate` it also becomes
// the active role. The mirror follows when the role is (or becomes) the active one.
void upsertCloneRole(AppSettings& settings, const CloneRole& role, bool activate);

// Replaces the first role with the same id (nothing when none has it); mirrors it when it is the
// active one.
void updateCloneRole(AppSettings& settings, const CloneRole& role);

// Removes every role with that id. When it was the active one, the first remaining role becomes
// active (none when the list is empty). The mirror then follows the active role.
void deleteCloneRole(AppSettings& settings, std::string_view id);

// For records from before roles existed: when there is no role but a mirror text is non-blank,
// creates the only role from the mirror fields (named primaryRoleName(), dated
// cloneLanguageStyleUpdatedAt or `now`) and activates it. Returns whether it changed anything.
bool ensurePrimaryCloneRole(AppSettings& settings, TimePoint now);

// Writes the given texts (an absent one keeps the role's value) and the date into the active role,
// first creating and activating a role named primaryRoleName() when none is active, and mirrors it.
void updateActiveCloneRole(AppSettings& settings, std::optional<std::string> systemPrompt,
                           std::optional<std::string> languageStyle, TimePoint updatedAt);

}  // namespace corvanta
