#include "Storage/Personas.h"

#include <algorithm>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"

namespace corvanta {

namespace {

// The first role with the id, or nullptr; const or mutable as the list is.
template <class Roles>
auto findRole(Roles& roles, std::string_view id) -> decltype(roles.data()) {
    const auto found = std::find_if(roles.begin(), roles.end(), [&](const CloneRole& role) { return role.id == id; });
    return found == roles.end() ? nullptr : &*found;
}

// Copies the active role into the mirror fields, or empties them when no role is active.
void mirrorActiveRole(AppSettings& settings) {
    if (mirrorActiveRoleIfAny(settings)) return;
    settings.cloneSystemPrompt.clear();
    settings.cloneLanguageStyle.clear();
    settings.cloneLanguageStyleUpdatedAt.reset();
}

}  // namespace

std::optional<CloneRole> activeCloneRole(const AppSettings& settings) {
    if (!settings.activeCloneRoleId) return std::nullopt;
    const CloneRole* active = findRole(settings.cloneRoles, *settings.activeCloneRoleId);
    return active ? std::optional<CloneRole>(*active) : std::nullopt;
}

bool mirrorActiveRoleIfAny(AppSettings& settings) {
    const std::optional<CloneRole> active = activeCloneRole(settings);
    if (!active) return false;
    settings.cloneSystemPrompt = active->systemPrompt;
    settings.cloneLanguageStyle = active->languageStyle;
    settings.cloneLanguageStyleUpdatedAt = active->updatedAt;
    return true;
}

std::string primaryRoleName(const AppSettings& settings) {
    return isEnglishInterface(settings) ? "Primary Role" : "默认角色";
}

void activateCloneRole(AppSettings& settings, std::optional<std::string> id) {
    settings.activeCloneRoleId = std::move(id);
    mirrorActiveRole(settings);
}

void upsertCloneRole(AppSettings& settings, const CloneRole& role, bool activate) {
    if (CloneRole* stored = findRole(settings.cloneRoles, role.id)) {
        *stored = role;
    } else {
        settings.cloneRoles.push_back(role);
    }
    if (activate) {
        activateCloneRole(settings, role.id);
    } else if (settings.activeCloneRoleId == role.id) {
        mirrorActiveRole(settings);  // the active role's persona was replaced
    }
}

void updateCloneRole(AppSettings& settings, const CloneRole& role) {
    CloneRole* stored = findRole(settings.cloneRoles, role.id);
    if (!stored) return;
    *stored = role;
    if (settings.activeCloneRoleId == role.id) mirrorActiveRole(settings);
}

void deleteCloneRole(AppSettings& settings, std::string_view id) {
    std::erase_if(settings.cloneRoles, [&](const CloneRole& role) { return role.id == id; });
    if (settings.activeCloneRoleId == id) {
        settings.activeCloneRoleId = settings.cloneRoles.empty()
                                         ? std::nullopt
                                         : std::optional<std::string>(settings.cloneRoles.front().id);
    }
    mirrorActiveRole(settings);
}

bool ensurePrimaryCloneRole(AppSettings& settings, TimePoint now) {
    if (!settings.cloneRoles.empty()) return false;
    if (text::trimmed(settings.cloneSystemPrompt).empty() && text::trimmed(settings.cloneLanguageStyle).empty()) {
        return false;
    }
    CloneRole role{
        .id = makeUuid(),
        .name = primaryRoleName(settings),
        .systemPrompt = settings.cloneSystemPrompt,
        .languageStyle = settings.cloneLanguageStyle,
        .updatedAt = settings.cloneLanguageStyleUpdatedAt.value_or(now),
    };
    settings.cloneRoles = {role};
    activateCloneRole(settings, role.id);
    return true;
}

void updateActiveCloneRole(AppSettings& settings, std::optional<std::string> systemPrompt,
                           std::optional<std::string> languageStyle, TimePoint updatedAt) {
    CloneRole* active =
        settings.activeCloneRoleId ? findRole(settings.cloneRoles, *settings.activeCloneRoleId) : nullptr;
    if (!active) {
        CloneRole role;
        role.id = makeUuid();
        role.name = primaryRoleName(settings);
        settings.cloneRoles.push_back(std::move(role));
        active = &settings.cloneRoles.back();
        settings.activeCloneRoleId = active->id;
    }
    if (systemPrompt) active->systemPrompt = std::move(*systemPrompt);
    if (languageStyle) active->languageStyle = std::move(*languageStyle);
    active->updatedAt = updatedAt;
    mirrorActiveRole(settings);
}

}  // namespace corvanta
