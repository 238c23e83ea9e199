#include "Storage/CloneRole.h"

#include "Storage/JsonFields.h"

namespace corvanta {

Json toJSON(const CloneRole& role) {
    Json object = {
        {"id", role.id},
        {"name", role.name},
        {"systemPrompt", role.systemPrompt},
        {"languageStyle", role.languageStyle},
    };
    json_fields::setIfPresent(object, "updatedAt", role.updatedAt, json_fields::dateToJSON);
    return object;
}

std::optional<CloneRole> cloneRoleFromJSON(const Json& value) {
    std::optional<std::string> id = json_fields::getUuid(value, "id");
    if (!id) return std::nullopt;
    return CloneRole{
        .id = std::move(*id),
        .name = getString(value, "name", ""),
        .systemPrompt = getString(value, "systemPrompt", ""),
        .languageStyle = getString(value, "languageStyle", ""),
        .updatedAt = getDate(value, "updatedAt"),
    };
}

}  // namespace corvanta
