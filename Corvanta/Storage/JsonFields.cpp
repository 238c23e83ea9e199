#include "Storage/JsonFields.h"

#include "Foundation/Base64.h"
#include "Foundation/Identifiers.h"

namespace corvanta::json_fields {

std::optional<std::string> asUuid(const Json& value) {
    const std::optional<std::string> text = asString(value);
    return text ? parseUuid(*text) : std::nullopt;
}

std::optional<std::string> getUuid(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    return member ? asUuid(*member) : std::nullopt;
}

std::optional<std::string> asData(const Json& value) {
    const std::optional<std::string> text = asString(value);
    return text ? base64Decode(*text) : std::nullopt;
}

std::optional<std::string> getData(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    return member ? asData(*member) : std::nullopt;
}

Json dataToJSON(const std::string& bytes) { return base64Encode(bytes); }

Json dateToJSON(TimePoint date) { return toReferenceSeconds(date); }

std::optional<std::vector<std::string>> asStringList(const Json& value) {
    return asRecordList(value, [](const Json& element) { return asString(element); });
}

std::optional<std::vector<std::string>> getStringList(const Json& object, std::string_view key) {
    return getRecordList(object, key, [](const Json& element) { return asString(element); });
}

std::optional<std::vector<std::string>> getUuidList(const Json& object, std::string_view key) {
    return getRecordList(object, key, asUuid);
}

}  // namespace corvanta::json_fields
