#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Dates.h"
#include "Foundation/Json.h"

// Readers and writers for the member types the stored records share (UUIDs, byte blobs, dates and
// lists), on top of the typed readers of Foundation/Json.h. Readers never throw: a missing or
// mistyped value reads as nullopt so the caller can keep its default. The as… forms read a value,
// the get… forms an object's member.
namespace corvanta::json_fields {

// A UUID text, returned in canonical upper-case form.
std::optional<std::string> asUuid(const Json& value);
std::optional<std::string> getUuid(const Json& object, std::string_view key);

// Bytes stored as standard Base64 text.
std::optional<std::string> asData(const Json& value);
std::optional<std::string> getData(const Json& object, std::string_view key);
Json dataToJSON(const std::string& bytes);

// A date stored as seconds since the reference date (1 January 2001).
Json dateToJSON(TimePoint date);

// Arrays: nullopt when the value is not an array; elements that cannot be read are skipped, so one
// damaged element does not cost the user the others.
template <class Decode>
auto asRecordList(const Json& value, Decode decode)
    -> std::optional<std::vector<typename decltype(decode(value))::value_type>> {
    using Record = typename decltype(decode(value))::value_type;
    if (!value.is_array()) return std::nullopt;
    std::vector<Record> records;
    for (const Json& element : value) {
        if (std::optional<Record> record = decode(element)) records.push_back(std::move(*record));
    }
    return records;
}

template <class Decode>
auto getRecordList(const Json& object, std::string_view key, Decode decode) {
    const Json* member = findMember(object, key);
    return member ? asRecordList(*member, decode) : std::nullopt;
}

std::optional<std::vector<std::string>> asStringList(const Json& value);
std::optional<std::vector<std::string>> getStringList(const Json& object, std::string_view key);
std::optional<std::vector<std::string>> getUuidList(const Json& object, std::string_view key);

template <class T, class Encode>
Json listToJSON(const std::vector<T>& values, Encode encode) {
    Json array = Json::array();
    for (const T& value : values) array.push_back(encode(value));
    return array;
}

// Writes an optional member only when it holds a value.
template <class T, class Encode>
void setIfPresent(Json& object, const char* key, const std::optional<T>& value, Encode encode) {
    if (value) object[key] = encode(*value);
}

}  // namespace corvanta::json_fields
