#pragma once

#include <atspi/atspi.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta::testing {

// An accessible object of an application as an AT-SPI client addresses it on the bus.
struct BusObject {
    DBusConnection* connection = nullptr;
    std::string bus;
    std::string path;

    bool operator==(const BusObject& other) const { return bus == other.bus && path == other.path; }
};

// One accessible object of a read tree with what an assistive tool reads of it first.
struct AccessibleNode {
    BusObject object;
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string name;
    std::string description;
    std::uint64_t states = 0;

    bool has(AtspiStateType state) const { return (states >> state) & 1U; }
};

// Holds the libatspi reference of an object.
struct AtspiUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
using AtspiRef = std::unique_ptr<AtspiAccessible, AtspiUnref>;

// The object's children as the bus lists them now (those it could not hand out left out).
std::vector<AtspiRef> childrenOf(AtspiAccessible* accessible);

// The application on the accessibility bus that process `pid` registered, if it did (needs
// atspi_init()).
AtspiRef applicationWithPid(pid_t pid);

BusObject busObjectOf(AtspiAccessible* accessible);

// The visible part of the tree below `root` (itself included, whether visible or not): every
// object whose state says visible, with its role, name, description and states, nearer levels first. The tree
// is read level by level with all requests of a level sent at once, so reading costs a round trip
// per level of the tree rather than several per object (each of which waits for the application's
// GUI thread). Reading stops after the first level at which `enough` (when given) holds for the
// nodes read so far.
std::vector<AccessibleNode> visibleTree(const BusObject& root,
                                        const std::function<bool(const std::vector<AccessibleNode>&)>& enough = {});

// Every object below `root` (itself included), hidden ones too, read as visibleTree() reads.
std::vector<AccessibleNode> wholeTree(const BusObject& root);

// The first node of `nodes` with `role` and `name`.
std::optional<AccessibleNode> findNode(const std::vector<AccessibleNode>& nodes, AtspiRole role,
                                       const std::string& name);

// The object's states now (0 when it did not answer).
std::uint64_t statesOf(const BusObject& object);
inline bool hasState(const BusObject& object, AtspiStateType state) { return (statesOf(object) >> state) & 1U; }

// Runs the object's first action (press, toggle); whether the application ran it.
bool press(const BusObject& object);

// The object's name now, its parent and its children as the bus lists them.
std::string nameOf(const BusObject& object);
std::optional<BusObject> parentOf(const BusObject& object);
std::vector<BusObject> childObjectsOf(const BusObject& object);

// What the object's Value interface reads: the current value and the bounds, and the value's text
// where the application's bridge carries one.
struct ValueReading {
    double current = 0;
    double minimum = 0;
    double maximum = 0;
    std::optional<std::string> text;
};
std::optional<ValueReading> valueOf(const BusObject& object);
// Sets the current value as an assistive tool does; whether the application took the request.
bool setValue(const BusObject& object, double value);

// Hears, while it lives, one kind of event that objects of the applications on the bus send (such
// as "window:activate" or "object:property-change:accessible-name"), in the order they were sent.
// An application learns of the listener as it starts or soon after: make it before the application
// starts.
class BusEvents {
public:
    explicit BusEvents(std::string event);
    ~BusEvents();
    BusEvents(const BusEvents&) = delete;
    BusEvents& operator=(const BusEvents&) = delete;

    // The sources of the events heard since the last call, in order, up to and including the first
    // one for which `matches` holds, running the bus's events while it waits (up to `timeout`);
    // empty when none matched in time. The events heard are then forgotten.
    std::vector<BusObject> heardUntil(const std::function<bool(const BusObject&)>& matches,
                                      std::chrono::milliseconds timeout);
    // Runs the bus's events that arrived and forgets every event heard.
    void forget();

protected:
    // Runs the bus's events that arrived.
    static void runArrived();

    // Each event's source and its first detail.
    std::vector<std::pair<BusObject, int>> heard_;

private:
    static void received(AtspiEvent* event, void* self);

    std::string event_;
    AtspiEventListener* listener_ = nullptr;
};

// Hears, while it lives, one state (such as "checked" or "selected") that objects of the
// applications on the bus announce as it changes ("object:state-changed:checked"). An application
// learns of the listener as it starts or soon after: make it before the application starts.
class StateChanges : private BusEvents {
public:
    explicit StateChanges(const std::string& state) : BusEvents("object:state-changed:" + state) {}

    // Whether `object` has announced the state as `on` since the last call, running the bus's
    // events while it waits (up to `timeout`); the announcements heard are then forgotten.
    bool heard(const BusObject& object, bool on, std::chrono::milliseconds timeout);
    // The first object for which `matches` holds that has announced the state as `on` since the
    // last call, waiting as heard() does; the announcements heard are then forgotten.
    std::optional<BusObject> heardFrom(const std::function<bool(const BusObject&)>& matches, bool on,
                                       std::chrono::milliseconds timeout);
};

// Hears, while it lives, the children that objects of the applications on the bus announce as
// added ("object:children-changed:add"), as libatspi hands them to assistive tools (it drops an
// event whose form it does not read).
class ChildrenAdded {
public:
    ChildrenAdded();
    ~ChildrenAdded();
    ChildrenAdded(const ChildrenAdded&) = delete;
    ChildrenAdded& operator=(const ChildrenAdded&) = delete;

    // The parent of the first child heard so far for which `matches` holds, running the bus's events
    // while it waits (up to `timeout`).
    std::optional<BusObject> heardParentOf(const std::function<bool(const BusObject&)>& matches,
                                           std::chrono::milliseconds timeout);

private:
    static void received(AtspiEvent* event, void* self);

    AtspiEventListener* listener_ = nullptr;
    // Each child heard with its parent.
    std::vector<std::pair<BusObject, BusObject>> heard_;
};

// Hears, while it lives, several kinds of events (such as "object:state-changed:focused" and
// "object:text-caret-moved") that objects of the applications on the bus send, each with its kind,
// in the order they were sent. An application learns of the listener as it starts or soon after:
// make it before the application starts.
class EventSequence {
public:
    struct Heard {
        std::string kind;
        BusObject source;
        int detail = 0;
        // The text the event carries (a text change's), if any.
        std::string text;
    };

    explicit EventSequence(std::vector<std::string> kinds);
    ~EventSequence();
    EventSequence(const EventSequence&) = delete;
    EventSequence& operator=(const EventSequence&) = delete;

    // The events heard since the last forget(), running the bus's events until `enough` holds for
    // them or `timeout` passes.
    const std::vector<Heard>& heardUntil(const std::function<bool(const std::vector<Heard>&)>& enough,
                                         std::chrono::milliseconds timeout);
    // Runs the bus's events that arrived and forgets every event heard.
    void forget();

private:
    static void received(AtspiEvent* event, void* self);

    std::vector<std::string> kinds_;
    std::vector<AtspiEventListener*> listeners_;
    std::vector<Heard> heard_;
};

// What an object answered a call: the error's name when it refused it (empty when it answered),
// else the answer's arguments written out as text (strings quoted, numbers as printed, a struct or
// an array as its items in brackets, a variant as what it holds).
struct Answer {
    std::string error;
    std::vector<std::string> arguments;
};
// An argument of a call: a string, a 32-bit number with or without a sign, a double, a double or a
// 32-bit number in a variant (as Properties.Set carries a value), or a boolean.
struct InVariant {
    double value = 0;
    friend bool operator==(const InVariant&, const InVariant&) = default;
};
struct WholeInVariant {
    std::int32_t value = 0;
    friend bool operator==(const WholeInVariant&, const WholeInVariant&) = default;
};
struct Boolean {
    // Explicit, so that no string or pointer argument ever turns into one.
    explicit Boolean(bool truth) : value(truth) {}
    bool value = false;
    friend bool operator==(const Boolean&, const Boolean&) = default;
};
using BusArgument = std::variant<std::string, std::int32_t, std::uint32_t, double, InVariant, WholeInVariant, Boolean>;
// Calls `method` of the object's `interface` with `arguments` and waits for the answer (at most the
// call time-out, ten seconds unless given: "no answer" then stands as the error).
Answer call(const BusObject& object, const std::string& interface, const std::string& method,
            const std::vector<BusArgument>& arguments = {},
            std::chrono::milliseconds timeout = std::chrono::seconds(10));

// One call to make.
struct BusCall {
    BusObject object;
    std::string interface;
    std::string method;
    std::vector<BusArgument> arguments;
};
// Sends every call at once, in order, and then waits for their answers (one call time-out in all at
// most): answers in the calls' order.
std::vector<Answer> callAll(const std::vector<BusCall>& calls);

// The properties of the object's `interface` read at once (org.freedesktop.DBus.Properties.GetAll),
// each value written out as `call` writes an answer; none when the object refused.
std::optional<std::map<std::string, std::string>> allPropertiesOf(const BusObject& object,
                                                                  const std::string& interface);

// The object's rectangle on the screen (x, y, width, height), if it answered.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<ScreenRect> extentsOf(const BusObject& object);

}  // namespace corvanta::testing
