#include "Foundation/Json.h"

#include <unordered_map>
#include <vector>

namespace corvanta {

namespace {

// The deepest nesting of arrays and objects in the text, ignoring brackets inside strings. Stops
// counting once `limit` is passed.
int nestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Builds an OrderedJson from the parser's events as the library's own builder does, except that it
// finds an object's members through an index of their names. The ordered object finds a name by
// comparing it with every member, so building an object of n members took n²/2 comparisons. A
// repeated name keeps its first place and takes the last value, as with the library's builder.
class OrderedJsonBuilder {
public:
    explicit OrderedJsonBuilder(OrderedJson& root) : root_(root) {}

    bool null() { return add(nullptr) != nullptr; }
    bool boolean(bool value) { return add(value) != nullptr; }
    bool number_integer(OrderedJson::number_integer_t value) { return add(value) != nullptr; }
    bool number_unsigned(OrderedJson::number_unsigned_t value) { return add(value) != nullptr; }
    bool number_float(OrderedJson::number_float_t value, const OrderedJson::string_t& /*text*/) {
        return add(value) != nullptr;
    }
    bool string(OrderedJson::string_t& value) { return add(std::move(value)) != nullptr; }
    bool binary(OrderedJson::binary_t& value) { return add(std::move(value)) != nullptr; }

    bool start_object(std::size_t /*size*/) {
        open_.push_back({add(OrderedJson::value_t::object), {}});
        return true;
    }
    bool start_array(std::size_t /*size*/) {
        open_.push_back({add(OrderedJson::value_t::array), {}});
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(OrderedJson::string_t& name) {
        Open& object = open_.back();
        // The ordered object is a vector of members; appending to it directly skips its search.
        auto& members = static_cast<Members&>(object.value->get_ref<OrderedJson::object_t&>());
        const auto [slot, added] = object.index.try_emplace(name, members.size());
        if (added) members.emplace_back(std::move(name), nullptr);
        member_ = &members[slot->second].second;
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
        throw error;
    }

private:
    using Members = OrderedJson::object_t::Container;

    // An array or object being filled, with the places of an object's members by name.
    struct Open {
        OrderedJson* value;
        std::unordered_map<std::string, std::size_t> index;
    };

    // Puts the value where the next one goes: the root, the end of the open array, or the member
    // whose name came last. Returns where it now is.
    template <class Value>
    OrderedJson* add(Value&& value) {
        if (open_.empty()) {
            root_ = OrderedJson(std::forward<Value>(value));
            return &root_;
        }
        OrderedJson& container = *open_.back().value;
        if (container.is_array()) {
            auto& elements = container.get_ref<OrderedJson::array_t&>();
            elements.emplace_back(std::forward<Value>(value));
            return &elements.back();
        }
        *member_ = OrderedJson(std::forward<Value>(value));
        return member_;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    OrderedJson& root_;
    std::vector<Open> open_;
    OrderedJson* member_ = nullptr;
};

OrderedJson parsedInOrder(std::string_view text) {
    OrderedJson result;
    OrderedJsonBuilder builder(result);
    OrderedJson::sax_parse(text.begin(), text.end(), &builder);
    return result;
}

template <JsonValue J>
Expected<J> parse(std::string_view text) {
    if (nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
        return Failure{"JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
    }
    try {
        if constexpr (std::same_as<J, OrderedJson>) {
            return parsedInOrder(text);
        } else {
            return J::parse(text.begin(), text.end());
        }
    } catch (const nlohmann::json::exception& error) {
        return Failure{error.what()};
    }
}

}  // namespace

Expected<Json> parseJson(std::string_view text) { return parse<Json>(text); }

Expected<OrderedJson> parseOrderedJson(std::string_view text) { return parse<OrderedJson>(text); }

}  // namespace corvanta
