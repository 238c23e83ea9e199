#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta {

// A value a notes script returned: nothing, a text, a date, or a list of values. Numbers and
// other scalar results arrive as their text.
struct ScriptValue {
    enum class Kind { null, string, date, list };

    Kind kind = Kind::null;
    std::string text;                                // Kind::string
    std::chrono::system_clock::time_point date{};    // Kind::date
    std::vector<ScriptValue> items;                  // Kind::list

    static ScriptValue null() { return {}; }
    static ScriptValue string(std::string value) {
        ScriptValue result;
        result.kind = Kind::string;
        result.text = std::move(value);
        return result;
    }
    static ScriptValue dateValue(std::chrono::system_clock::time_point value) {
        ScriptValue result;
        result.kind = Kind::date;
        result.date = value;
        return result;
    }
    static ScriptValue list(std::vector<ScriptValue> values) {
        ScriptValue result;
        result.kind = Kind::list;
        result.items = std::move(values);
        return result;
    }

    // The text of a string value; null for every other kind.
    const std::string* stringValue() const { return kind == Kind::string ? &text : nullptr; }
    // The date of a date value; nullopt for every other kind.
    std::optional<std::chrono::system_clock::time_point> dateOf() const {
        return kind == Kind::date ? std::optional(date) : std::nullopt;
    }

    friend bool operator==(const ScriptValue&, const ScriptValue&) = default;
};

// Why a notes script did not run to the end: a message for the user and, when the script host
// reported one, its error number (the host's "not allowed to control the notes application"
// number is what the notes tab turns into a request to allow access).
struct AppleScriptFailure {
    std::string message;
    std::optional<int> errorNumber;

    friend bool operator==(const AppleScriptFailure&, const AppleScriptFailure&) = default;
};

// Either the value of a notes operation or why it failed.
template <class T>
using ScriptOutcome = std::variant<T, AppleScriptFailure>;

// The host that runs scripts addressed to the desktop's notes application. run() blocks until the
// script has finished. Callers serialise their calls (Notes/AppleNotesBridge.h), so a backend
// never sees two scripts at once.
class NotesScripting {
public:
    virtual ~NotesScripting() = default;

    virtual ScriptOutcome<ScriptValue> run(const std::string& source) = 0;
};

}  // namespace corvanta
