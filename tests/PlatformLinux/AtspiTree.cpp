#include "AtspiTree.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <utility>

namespace corvanta::testing {
namespace {

constexpr int kCallTimeoutMs = 10000;
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

// A request sent and not yet answered.
class Pending {
public:
    Pending() = default;
    Pending(const BusObject& object, const char* interface, const char* method,
            const std::function<void(DBusMessageIter&)>& arguments = {}, int timeoutMs = kCallTimeoutMs) {
        DBusMessage* call = dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(), interface, method);
        if (call == nullptr) return;
        if (arguments) {
            DBusMessageIter iterator;
            dbus_message_iter_init_append(call, &iterator);
            arguments(iterator);
        }
        if (!dbus_connection_send_with_reply(object.connection, call, &pending_, timeoutMs)) pending_ = nullptr;
        dbus_message_unref(call);
    }
    Pending(Pending&& other) noexcept : pending_(std::exchange(other.pending_, nullptr)) {}
    Pending& operator=(Pending&& other) noexcept {
        std::swap(pending_, other.pending_);
        return *this;
    }
    ~Pending() {
        if (pending_ != nullptr) dbus_pending_call_unref(pending_);
    }

    // Waits for the answer and hands its arguments to `read`; whether an answer (not an error) came.
    // The error's name goes to `error` when given ("no answer" when none came at all).
    bool answer(const std::function<void(DBusMessageIter&)>& read, std::string* error = nullptr) {
        if (error != nullptr) *error = "no answer";
        if (pending_ == nullptr) return false;
        dbus_pending_call_block(pending_);
        DBusMessage* reply = dbus_pending_call_steal_reply(pending_);
        dbus_pending_call_unref(std::exchange(pending_, nullptr));
        if (reply == nullptr) return false;
        const bool answered = dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        if (error != nullptr) {
            const char* name = dbus_message_get_error_name(reply);
            *error = answered ? "" : name != nullptr ? name : "no answer";
        }
        DBusMessageIter iterator;
        if (answered && dbus_message_iter_init(reply, &iterator)) read(iterator);
        dbus_message_unref(reply);
        return answered;
    }

private:
    DBusPendingCall* pending_ = nullptr;
};

// Asks for a property of one of the object's interfaces.
Pending askProperty(const BusObject& object, const char* interface, const char* property) {
    return Pending(object, DBUS_INTERFACE_PROPERTIES, "Get", [interface, property](DBusMessageIter& arguments) {
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &interface);
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &property);
    });
}

// Asks for a string property of the Accessible interface ("Name", "Description").
Pending askText(const BusObject& object, const char* property) { return askProperty(object, kAccessible, property); }

std::string readString(DBusMessageIter& iterator) {
    if (dbus_message_iter_get_arg_type(&iterator) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&iterator, &inner);
        return readString(inner);
    }
    if (dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_STRING) return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&iterator, &text);
    return text != nullptr ? text : "";
}

std::uint64_t readStates(DBusMessageIter& iterator) {
    if (dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_ARRAY) return 0;
    DBusMessageIter words;
    dbus_message_iter_recurse(&iterator, &words);
    std::uint64_t states = 0;
    for (int shift = 0; shift < 64 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32; shift += 32) {
        dbus_uint32_t word = 0;
        dbus_message_iter_get_basic(&words, &word);
        states |= static_cast<std::uint64_t>(word) << shift;
        dbus_message_iter_next(&words);
    }
    return states;
}

// The (bus name, path) reference of an (so) struct, unless it is the null object.
std::optional<BusObject> readReference(DBusMessageIter& reference, DBusConnection* connection) {
    if (dbus_message_iter_get_arg_type(&reference) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&reference, &fields);
    const char* bus = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&fields, &bus);
    dbus_message_iter_next(&fields);
    if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_OBJECT_PATH) dbus_message_iter_get_basic(&fields, &path);
    if (bus == nullptr || path == nullptr || std::string_view(path) == "/org/a11y/atspi/null") return std::nullopt;
    return BusObject{connection, bus, path};
}

// The (bus name, path) references of an a(so) answer.
std::vector<BusObject> readReferences(DBusMessageIter& iterator, DBusConnection* connection) {
    std::vector<BusObject> objects;
    if (dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_ARRAY) return objects;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&iterator, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_STRUCT) {
        if (std::optional<BusObject> object = readReference(entries, connection)) objects.push_back(std::move(*object));
        dbus_message_iter_next(&entries);
    }
    return objects;
}

// A double, or a variant holding one.
std::optional<double> readDouble(DBusMessageIter& iterator) {
    if (dbus_message_iter_get_arg_type(&iterator) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&iterator, &inner);
        return readDouble(inner);
    }
    if (dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_DOUBLE) return std::nullopt;
    double value = 0;
    dbus_message_iter_get_basic(&iterator, &value);
    return value;
}

constexpr const char* kValue = "org.a11y.atspi.Value";

// A value as text: strings quoted, numbers as printed, containers in brackets with their items
// separated by commas (a variant as what it holds); "?" for the kinds the bridge does not answer with.
std::string writtenOut(DBusMessageIter& iterator) {
    const int type = dbus_message_iter_get_arg_type(&iterator);
    if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH || type == DBUS_TYPE_SIGNATURE) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&iterator, &text);
        return type == DBUS_TYPE_STRING ? "\"" + std::string(text) + "\"" : std::string(text);
    }
    DBusBasicValue value{};
    if (type == DBUS_TYPE_BOOLEAN || type == DBUS_TYPE_INT32 || type == DBUS_TYPE_UINT32 || type == DBUS_TYPE_DOUBLE) {
        dbus_message_iter_get_basic(&iterator, &value);
    }
    if (type == DBUS_TYPE_BOOLEAN) return value.bool_val != 0 ? "true" : "false";
    if (type == DBUS_TYPE_INT32) return std::to_string(value.i32);
    if (type == DBUS_TYPE_UINT32) return std::to_string(value.u32);
    if (type == DBUS_TYPE_DOUBLE) return std::to_string(value.dbl);
    if (!dbus_type_is_container(type)) return "?";
    DBusMessageIter inner;
    dbus_message_iter_recurse(&iterator, &inner);
    if (type == DBUS_TYPE_VARIANT) return writtenOut(inner);
    std::string text = type == DBUS_TYPE_ARRAY ? "[" : "(";
    for (bool first = true; dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID; first = false) {
        if (!first) text += ", ";
        text += writtenOut(inner);
        dbus_message_iter_next(&inner);
    }
    return text + (type == DBUS_TYPE_ARRAY ? "]" : ")");
}

}  // namespace

std::vector<AtspiRef> childrenOf(AtspiAccessible* accessible) {
    std::vector<AtspiRef> children;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(accessible, &error);
    g_clear_error(&error);
    for (gint i = 0; i < count; ++i) {
        AtspiRef child(atspi_accessible_get_child_at_index(accessible, i, &error));
        g_clear_error(&error);
        if (child) children.push_back(std::move(child));
    }
    return children;
}

AtspiRef applicationWithPid(pid_t pid) {
    AtspiRef desktop(atspi_get_desktop(0));
    if (!desktop) return {};
    for (AtspiRef& application : childrenOf(desktop.get())) {
        GError* error = nullptr;
        const guint owner = atspi_accessible_get_process_id(application.get(), &error);
        g_clear_error(&error);
        if (static_cast<pid_t>(owner) == pid) return std::move(application);
    }
    return {};
}

BusObject busObjectOf(AtspiAccessible* accessible) {
    const AtspiObject& object = accessible->parent;
    return {object.app->bus, object.app->bus_name, object.path};
}

namespace {

// The tree below `root` read level by level, of every object or only of the visible ones.
std::vector<AccessibleNode> readTree(const BusObject& root,
                                     const std::function<bool(const std::vector<AccessibleNode>&)>& enough,
                                     bool onlyVisible) {
    std::vector<AccessibleNode> nodes;
    std::vector<BusObject> level{root};
    bool isRoot = true;
    while (!level.empty()) {
        // Every question about the level goes out before the first answer is awaited.
        struct Questions {
            Pending role, name, description, states, children;
        };
        std::vector<Questions> questions;
        questions.reserve(level.size());
        for (const BusObject& object : level) {
            questions.push_back({Pending(object, kAccessible, "GetRole"), askText(object, "Name"),
                                 askText(object, "Description"), Pending(object, kAccessible, "GetState"),
                                 Pending(object, kAccessible, "GetChildren")});
        }
        std::vector<BusObject> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            AccessibleNode node;
            node.object = level[i];
            Questions& asked = questions[i];
            asked.role.answer([&](DBusMessageIter& answer) {
                if (dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_UINT32) return;
                dbus_uint32_t role = 0;
                dbus_message_iter_get_basic(&answer, &role);
                node.role = static_cast<AtspiRole>(role);
            });
            asked.name.answer([&](DBusMessageIter& answer) { node.name = readString(answer); });
            asked.description.answer([&](DBusMessageIter& answer) { node.description = readString(answer); });
            asked.states.answer([&](DBusMessageIter& answer) { node.states = readStates(answer); });
            std::vector<BusObject> children;
            asked.children.answer(
                [&](DBusMessageIter& answer) { children = readReferences(answer, node.object.connection); });
            if (isRoot || !onlyVisible || node.has(ATSPI_STATE_VISIBLE)) {
                next.insert(next.end(), children.begin(), children.end());
                nodes.push_back(std::move(node));
            }
        }
        if (enough && enough(nodes)) break;
        level = std::move(next);
        isRoot = false;
    }
    return nodes;
}

}  // namespace

std::vector<AccessibleNode> visibleTree(const BusObject& root,
                                        const std::function<bool(const std::vector<AccessibleNode>&)>& enough) {
    return readTree(root, enough, true);
}

std::vector<AccessibleNode> wholeTree(const BusObject& root) { return readTree(root, {}, false); }

std::optional<AccessibleNode> findNode(const std::vector<AccessibleNode>& nodes, AtspiRole role,
                                       const std::string& name) {
    const auto found = std::find_if(nodes.begin(), nodes.end(),
                                    [&](const AccessibleNode& node) { return node.role == role && node.name == name; });
    if (found == nodes.end()) return std::nullopt;
    return *found;
}

std::uint64_t statesOf(const BusObject& object) {
    std::uint64_t states = 0;
    Pending(object, kAccessible, "GetState").answer([&](DBusMessageIter& answer) { states = readStates(answer); });
    return states;
}

bool press(const BusObject& object) {
    bool done = false;
    Pending(object, "org.a11y.atspi.Action", "DoAction", [](DBusMessageIter& arguments) {
        const dbus_int32_t first = 0;
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &first);
    }).answer([&](DBusMessageIter& answer) {
        if (dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_BOOLEAN) return;
        dbus_bool_t ran = FALSE;
        dbus_message_iter_get_basic(&answer, &ran);
        done = ran != FALSE;
    });
    return done;
}

std::string nameOf(const BusObject& object) {
    std::string name;
    askText(object, "Name").answer([&](DBusMessageIter& answer) { name = readString(answer); });
    return name;
}

std::optional<BusObject> parentOf(const BusObject& object) {
    std::optional<BusObject> parent;
    askProperty(object, kAccessible, "Parent").answer([&](DBusMessageIter& answer) {
        // A variant holding one (so) reference.
        if (dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_VARIANT) return;
        DBusMessageIter inner;
        dbus_message_iter_recurse(&answer, &inner);
        parent = readReference(inner, object.connection);
    });
    return parent;
}

std::vector<BusObject> childObjectsOf(const BusObject& object) {
    std::vector<BusObject> children;
    Pending(object, kAccessible, "GetChildren").answer([&](DBusMessageIter& answer) {
        children = readReferences(answer, object.connection);
    });
    return children;
}

std::optional<ValueReading> valueOf(const BusObject& object) {
    Pending current = askProperty(object, kValue, "CurrentValue");
    Pending minimum = askProperty(object, kValue, "MinimumValue");
    Pending maximum = askProperty(object, kValue, "MaximumValue");
    Pending text = askProperty(object, kValue, "Text");
    std::optional<double> values[3];
    Pending* asked[3] = {&current, &minimum, &maximum};
    for (int i = 0; i < 3; ++i) asked[i]->answer([&](DBusMessageIter& answer) { values[i] = readDouble(answer); });
    ValueReading reading;
    text.answer([&](DBusMessageIter& answer) {
        DBusMessageIter inner;
        if (dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_VARIANT) return;
        dbus_message_iter_recurse(&answer, &inner);
        if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_STRING) reading.text = readString(inner);
    });
    if (!values[0] || !values[1] || !values[2]) return std::nullopt;
    reading.current = *values[0];
    reading.minimum = *values[1];
    reading.maximum = *values[2];
    return reading;
}

bool setValue(const BusObject& object, double value) {
    return call(object, DBUS_INTERFACE_PROPERTIES, "Set", {std::string(kValue), "CurrentValue", InVariant{value}})
        .error.empty();
}

namespace {

// The call, sent.
Pending sent(const BusCall& call, int timeoutMs = kCallTimeoutMs) {
    return Pending(
        call.object, call.interface.c_str(), call.method.c_str(),
        [&](DBusMessageIter& appended) {
            for (const BusArgument& argument : call.arguments) {
                if (const auto* text = std::get_if<std::string>(&argument)) {
                    const char* characters = text->c_str();
                    dbus_message_iter_append_basic(&appended, DBUS_TYPE_STRING, &characters);
                } else if (const auto* number = std::get_if<std::int32_t>(&argument)) {
                    dbus_message_iter_append_basic(&appended, DBUS_TYPE_INT32, number);
                } else if (const auto* natural = std::get_if<std::uint32_t>(&argument)) {
                    dbus_message_iter_append_basic(&appended, DBUS_TYPE_UINT32, natural);
                } else if (const auto* real = std::get_if<double>(&argument)) {
                    dbus_message_iter_append_basic(&appended, DBUS_TYPE_DOUBLE, real);
                } else if (const auto* boxed = std::get_if<InVariant>(&argument)) {
                    DBusMessageIter variant;
                    dbus_message_iter_open_container(&appended, DBUS_TYPE_VARIANT, DBUS_TYPE_DOUBLE_AS_STRING,
                                                     &variant);
                    dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &boxed->value);
                    dbus_message_iter_close_container(&appended, &variant);
                } else if (const auto* whole = std::get_if<WholeInVariant>(&argument)) {
                    DBusMessageIter variant;
                    dbus_message_iter_open_container(&appended, DBUS_TYPE_VARIANT, DBUS_TYPE_INT32_AS_STRING, &variant);
                    dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &whole->value);
                    dbus_message_iter_close_container(&appended, &variant);
                } else if (const auto* truth = std::get_if<Boolean>(&argument)) {
                    const dbus_bool_t value = truth->value ? TRUE : FALSE;
                    dbus_message_iter_append_basic(&appended, DBUS_TYPE_BOOLEAN, &value);
                }
            }
        },
        timeoutMs);
}

Answer answerOf(Pending& pending) {
    Answer answer;
    pending.answer(
        [&](DBusMessageIter& read) {
            do {
                answer.arguments.push_back(writtenOut(read));
            } while (dbus_message_iter_next(&read));
        },
        &answer.error);
    return answer;
}

}  // namespace

Answer call(const BusObject& object, const std::string& interface, const std::string& method,
            const std::vector<BusArgument>& arguments, std::chrono::milliseconds timeout) {
    Pending pending = sent(BusCall{object, interface, method, arguments}, static_cast<int>(timeout.count()));
    return answerOf(pending);
}

std::vector<Answer> callAll(const std::vector<BusCall>& calls) {
    std::vector<Pending> pending;
    pending.reserve(calls.size());
    for (const BusCall& one : calls) pending.push_back(sent(one));
    std::vector<Answer> answers;
    answers.reserve(calls.size());
    for (Pending& one : pending) answers.push_back(answerOf(one));
    return answers;
}

std::optional<std::map<std::string, std::string>> allPropertiesOf(const BusObject& object,
                                                                  const std::string& interface) {
    std::optional<std::map<std::string, std::string>> properties;
    const char* name = interface.c_str();
    Pending(object, DBUS_INTERFACE_PROPERTIES, "GetAll", [&](DBusMessageIter& appended) {
        dbus_message_iter_append_basic(&appended, DBUS_TYPE_STRING, &name);
    }).answer([&](DBusMessageIter& read) {
        if (dbus_message_iter_get_arg_type(&read) != DBUS_TYPE_ARRAY) return;
        properties.emplace();
        DBusMessageIter entries;
        dbus_message_iter_recurse(&read, &entries);
        for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
            DBusMessageIter entry;
            dbus_message_iter_recurse(&entries, &entry);
            const std::string key = readString(entry);
            dbus_message_iter_next(&entry);
            (*properties)[key] = writtenOut(entry);
        }
    });
    return properties;
}

namespace {

// A listener to `event` that hands each event to `received` with `self`.
AtspiEventListener* listen(AtspiEventListenerCB received, void* self, const char* event) {
    AtspiEventListener* listener = atspi_event_listener_new(received, self, nullptr);
    GError* error = nullptr;
    atspi_event_listener_register(listener, event, &error);
    g_clear_error(&error);
    return listener;
}

void stopListening(AtspiEventListener* listener, const char* event) {
    GError* error = nullptr;
    atspi_event_listener_deregister(listener, event, &error);
    g_clear_error(&error);
    g_object_unref(listener);
}

void runBusEvents() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Runs the bus's events until `found` gives an object for one of the things heard (`heard()` of them
// so far, looked at in order) or `timeout` passes.
std::optional<BusObject> awaitHeard(const std::function<std::size_t()>& heard,
                                    const std::function<std::optional<BusObject>(std::size_t)>& found,
                                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<BusObject> object;
    std::size_t looked = 0;
    while (!object && std::chrono::steady_clock::now() < deadline) {
        runBusEvents();
        for (; !object && looked < heard(); ++looked) object = found(looked);
        if (!object) g_usleep(5000);
    }
    return object;
}

}  // namespace

BusEvents::BusEvents(std::string event)
    : event_(std::move(event)), listener_(listen(&BusEvents::received, this, event_.c_str())) {}

BusEvents::~BusEvents() { stopListening(listener_, event_.c_str()); }

void BusEvents::received(AtspiEvent* event, void* self) {
    if (event->source != nullptr) {
        static_cast<BusEvents*>(self)->heard_.emplace_back(busObjectOf(event->source), event->detail1);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void BusEvents::runArrived() { runBusEvents(); }

void BusEvents::forget() {
    runArrived();
    heard_.clear();
}

std::vector<BusObject> BusEvents::heardUntil(const std::function<bool(const BusObject&)>& matches,
                                             std::chrono::milliseconds timeout) {
    std::vector<BusObject> sources;
    const bool found = awaitHeard([&] { return heard_.size(); },
                                  [&](std::size_t i) -> std::optional<BusObject> {
                                      sources.push_back(heard_[i].first);
                                      if (matches(heard_[i].first)) return heard_[i].first;
                                      return std::nullopt;
                                  },
                                  timeout)
                           .has_value();
    heard_.clear();
    if (!found) sources.clear();
    return sources;
}

bool StateChanges::heard(const BusObject& object, bool on, std::chrono::milliseconds timeout) {
    return heardFrom([&](const BusObject& source) { return source == object; }, on, timeout).has_value();
}

std::optional<BusObject> StateChanges::heardFrom(const std::function<bool(const BusObject&)>& matches, bool on,
                                                 std::chrono::milliseconds timeout) {
    const std::optional<BusObject> found = awaitHeard([&] { return heard_.size(); },
                                                      [&](std::size_t i) -> std::optional<BusObject> {
                                                          if ((heard_[i].second != 0) == on && matches(heard_[i].first))
                                                              return heard_[i].first;
                                                          return std::nullopt;
                                                      },
                                                      timeout);
    heard_.clear();
    return found;
}

EventSequence::EventSequence(std::vector<std::string> kinds) : kinds_(std::move(kinds)) {
    for (const std::string& kind : kinds_) listeners_.push_back(listen(&EventSequence::received, this, kind.c_str()));
}

EventSequence::~EventSequence() {
    for (std::size_t i = 0; i < listeners_.size(); ++i) stopListening(listeners_[i], kinds_[i].c_str());
}

void EventSequence::received(AtspiEvent* event, void* self) {
    if (event->source != nullptr && event->type != nullptr) {
        const char* text = G_VALUE_HOLDS_STRING(&event->any_data) ? g_value_get_string(&event->any_data) : nullptr;
        static_cast<EventSequence*>(self)->heard_.push_back(
            {event->type, busObjectOf(event->source), event->detail1, text != nullptr ? text : ""});
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

const std::vector<EventSequence::Heard>& EventSequence::heardUntil(
    const std::function<bool(const std::vector<Heard>&)>& enough, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runBusEvents();
        if (enough(heard_) || std::chrono::steady_clock::now() >= deadline) return heard_;
        g_usleep(5000);
    }
}

void EventSequence::forget() {
    runBusEvents();
    heard_.clear();
}

namespace {
constexpr const char* kChildAdded = "object:children-changed:add";
}  // namespace

ChildrenAdded::ChildrenAdded() : listener_(listen(&ChildrenAdded::received, this, kChildAdded)) {}

ChildrenAdded::~ChildrenAdded() { stopListening(listener_, kChildAdded); }

void ChildrenAdded::received(AtspiEvent* event, void* self) {
    if (event->source != nullptr && G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE)) {
        auto* child = static_cast<AtspiAccessible*>(g_value_get_object(&event->any_data));
        if (child != nullptr) {
            static_cast<ChildrenAdded*>(self)->heard_.emplace_back(busObjectOf(event->source), busObjectOf(child));
        }
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

std::optional<BusObject> ChildrenAdded::heardParentOf(const std::function<bool(const BusObject&)>& matches,
                                                      std::chrono::milliseconds timeout) {
    return awaitHeard([&] { return heard_.size(); },
                      [&](std::size_t i) -> std::optional<BusObject> {
                          if (matches(heard_[i].second)) return heard_[i].first;
                          return std::nullopt;
                      },
                      timeout);
}

std::optional<ScreenRect> extentsOf(const BusObject& object) {
    std::optional<ScreenRect> rect;
    Pending(object, "org.a11y.atspi.Component", "GetExtents", [](DBusMessageIter& arguments) {
        const dbus_uint32_t screen = ATSPI_COORD_TYPE_SCREEN;
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &screen);
    }).answer([&](DBusMessageIter& answer) {
        if (dbus_message_iter_get_arg_type(&answer) != DBUS_TYPE_STRUCT) return;
        DBusMessageIter fields;
        dbus_message_iter_recurse(&answer, &fields);
        dbus_int32_t values[4] = {0, 0, 0, 0};
        for (dbus_int32_t& value : values) {
            if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32) return;
            dbus_message_iter_get_basic(&fields, &value);
            dbus_message_iter_next(&fields);
        }
        rect = ScreenRect{values[0], values[1], values[2], values[3]};
    });
    return rect;
}

}  // namespace corvanta::testing
