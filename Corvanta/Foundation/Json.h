#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/Expected.h"

// A thin layer over nlohmann::json for reading untrusted or stored JSON without exceptions.
//
// Readers never throw: a value of the wrong type, a missing member, a null, a number outside the
// target type's range or a fractional number read as an integer all read as absent (nullopt), or
// as the fallback in the three-argument forms, e.g.
//     const int retries = getInt(reply, "retries", 3);
//     const std::optional<std::string> name = getString(reply, "name");
// Json keeps object members sorted by key; OrderedJson keeps them in insertion order (use it where
// member order is part of a format). Every template here works with both.
namespace corvanta {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

template <class J>
concept JsonValue = std::same_as<J, Json> || std::same_as<J, OrderedJson>;

// An integer type a JSON number can be read into (bool and character types are not).
template <class T>
concept JsonInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                      !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
                      !std::same_as<T, wchar_t>;

// Containers nested deeper than this are refused by the parsers, so no later recursive walk over
// a parsed value (dumping, copying, comparing) can exhaust the stack.
inline constexpr int kMaxJsonDepth = 512;

// Parses a complete JSON text. The failure carries the parser's message (with line and column).
Expected<Json> parseJson(std::string_view text);
Expected<OrderedJson> parseOrderedJson(std::string_view text);

// ---- Reading a value ----

template <JsonValue J>
std::optional<std::string> asString(const J& value) {
    if (!value.is_string()) return std::nullopt;
    return value.template get_ref<const typename J::string_t&>();
}

template <JsonValue J>
std::optional<bool> asBool(const J& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.template get<bool>();
}

// Any finite JSON number, integer or not.
template <JsonValue J>
std::optional<double> asDouble(const J& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.template get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// A JSON number with no fractional part that fits T (2.0 reads as 2; 2.5, 1e300 and -1 for an
// unsigned T read as absent).
template <JsonInteger T, JsonValue J>
std::optional<T> asInt(const J& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.template get<std::uint64_t>();
        if (!std::in_range<T>(number)) return std::nullopt;
        return static_cast<T>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.template get<std::int64_t>();
        if (!std::in_range<T>(number)) return std::nullopt;
        return static_cast<T>(number);
    }
    if (value.is_number_float()) {
        const double number = value.template get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
        // Compare against powers of two, which doubles hold exactly, before converting.
        const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double lowest = std::is_signed_v<T> ? -limit : 0.0;
        if (number < lowest || number >= limit) return std::nullopt;
        return static_cast<T>(number);
    }
    return std::nullopt;
}

// ---- Reading an object member ----

// The member's value, or nullptr when `object` is not an object or has no such member.
template <JsonValue J>
const J* findMember(const J& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

template <JsonValue J>
std::optional<std::string> getString(const J& object, std::string_view key) {
    const J* member = findMember(object, key);
    return member ? asString(*member) : std::nullopt;
}

template <JsonValue J>
std::string getString(const J& object, std::string_view key, std::string fallback) {
    return getString(object, key).value_or(std::move(fallback));
}

template <JsonValue J>
std::optional<bool> getBool(const J& object, std::string_view key) {
    const J* member = findMember(object, key);
    return member ? asBool(*member) : std::nullopt;
}

template <JsonValue J>
bool getBool(const J& object, std::string_view key, bool fallback) {
    return getBool(object, key).value_or(fallback);
}

template <JsonValue J>
std::optional<double> getDouble(const J& object, std::string_view key) {
    const J* member = findMember(object, key);
    return member ? asDouble(*member) : std::nullopt;
}

template <JsonValue J>
double getDouble(const J& object, std::string_view key, double fallback) {
    return getDouble(object, key).value_or(fallback);
}

// getInt(object, "n") reads an int; getInt<std::int64_t>(object, "n") another integer type.
template <JsonInteger T = int, JsonValue J>
std::optional<T> getInt(const J& object, std::string_view key) {
    const J* member = findMember(object, key);
    return member ? asInt<T>(*member) : std::nullopt;
}

// The integer type follows the fallback: getInt(object, "n", 3) reads an int.
template <JsonInteger T, JsonValue J>
T getInt(const J& object, std::string_view key, T fallback) {
    return getInt<T>(object, key).value_or(fallback);
}

// The member when it is an array (getArray) or an object (getObject), else nullptr.
template <JsonValue J>
const J* getArray(const J& object, std::string_view key) {
    const J* member = findMember(object, key);
    return member && member->is_array() ? member : nullptr;
}

template <JsonValue J>
const J* getObject(const J& object, std::string_view key) {
    const J* member = findMember(object, key);
    return member && member->is_object() ? member : nullptr;
}

// ---- Writing ----

// One line, no spaces; text that is not valid UTF-8 is written with U+FFFD in its place instead of
// failing. Non-ASCII characters are written as UTF-8, not escaped.
template <JsonValue J>
std::string dumpCompact(const J& value) {
    return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

// Indented by two spaces, one member or element per line, otherwise like dumpCompact(). A Json
// object's members come out sorted by key; convert an OrderedJson to Json to sort its members.
template <JsonValue J>
std::string dumpPretty(const J& value) {
    return value.dump(2, ' ', false, J::error_handler_t::replace);
}

}  // namespace corvanta
