// GLib's headers use `signals` as a member name: include them before anything from Qt.
#include <gio/gio.h>

#include "Platform/Linux/DBusInputMethod.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace corvanta {

namespace {

struct VariantUnref {
    void operator()(GVariant* variant) const {
        if (variant != nullptr) g_variant_unref(variant);
    }
};
using VariantRef = std::unique_ptr<GVariant, VariantUnref>;

struct ObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};

// A call whose reply is returned, or null on any error (the error itself is dropped).
VariantRef callSync(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                    const char* method, GVariant* arguments, const GVariantType* replyType, int timeoutMs) {
    GError* error = nullptr;
    VariantRef reply(g_dbus_connection_call_sync(bus, name, path, interface, method, arguments, replyType,
                                                 G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &error));
    if (error != nullptr) g_error_free(error);
    return reply;
}

bool nameHasOwner(GDBusConnection* bus, const char* name, int timeoutMs) {
    auto reply = callSync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), timeoutMs);
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned != FALSE;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

std::string machineId() {
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        std::string id = readFile(path);
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (!id.empty()) return id;
    }
    return {};
}

// The address file IBus writes for the X display: ~/.config/ibus/bus/<machine-id>-<host>-<display>.
std::optional<std::filesystem::path> ibusAddressFile() {
    if (const char* file = std::getenv("IBUS_ADDRESS_FILE"); file != nullptr && *file != '\0') return file;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return std::nullopt;
    const std::string_view name(display);
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string host(name.substr(0, colon));
    if (host.empty()) host = "unix";
    std::string number(name.substr(colon + 1));
    number = number.substr(0, number.find('.'));
    return std::filesystem::path(g_get_user_config_dir()) / "ibus" / "bus" / (machineId() + "-" + host + "-" + number);
}

// The name inside IBus's serialized engine description: ("IBusEngineDesc", {attachments}, name, ...).
std::optional<std::string> engineName(GVariant* value) {
    VariantRef current(g_variant_ref(value));
    while (current && g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT)) {
        current.reset(g_variant_get_variant(current.get()));
    }
    if (!current || !g_variant_is_container(current.get()) || g_variant_n_children(current.get()) < 3) return std::nullopt;
    VariantRef name(g_variant_get_child_value(current.get(), 2));
    if (!g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
    return std::string(g_variant_get_string(name.get(), nullptr));
}

}  // namespace

struct DBusInputMethod::Buses {
    // The session bus, connected on the first question (not at start-up).
    GDBusConnection* sessionBus() {
        if (!sessionTried) {
            sessionTried = true;
            GError* error = nullptr;
            if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
                session.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
            }
            if (error != nullptr) g_error_free(error);
        }
        return session.get();
    }

    std::unique_ptr<GDBusConnection, ObjectUnref> session;
    bool sessionTried = false;
    std::unique_ptr<GDBusConnection, ObjectUnref> ibus;
    std::string ibusAddress;
};

DBusInputMethod::DBusInputMethod(Options options) : options_(options), buses_(std::make_unique<Buses>()) {}

DBusInputMethod::DBusInputMethod() : DBusInputMethod(Options{}) {}

DBusInputMethod::~DBusInputMethod() = default;

KeyboardInputSource DBusInputMethod::sourceForEngine(std::string_view engine) {
    const bool layout = engine.empty() || engine.starts_with("xkb:") || engine.starts_with("keyboard-");
    if (layout) return {KeyboardInputSource::Type::keyboardLayout, std::nullopt};
    return {KeyboardInputSource::Type::inputMethodWithoutModes, false};
}

std::optional<std::string> DBusInputMethod::ibusAddressFromFile(std::string_view contents) {
    std::optional<std::string> address;
    long pid = 0;
    std::istringstream lines{std::string(contents)};
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("IBUS_ADDRESS=")) address = line.substr(std::string_view("IBUS_ADDRESS=").size());
        if (line.starts_with("IBUS_DAEMON_PID=")) pid = std::strtol(line.c_str() + 16, nullptr, 10);
    }
    if (!address || address->empty() || pid <= 0 || kill(static_cast<pid_t>(pid), 0) != 0) return std::nullopt;
    return address;
}

std::optional<KeyboardInputSource> DBusInputMethod::currentKeyboardInputSource() {
    if (auto engine = fcitxInputMethod()) return sourceForEngine(*engine);
    if (auto engine = ibusEngine()) return sourceForEngine(*engine);
    return sourceForEngine({});
}

std::optional<std::string> DBusInputMethod::fcitxInputMethod() {
    GDBusConnection* bus = buses_->sessionBus();
    const int timeout = static_cast<int>(options_.callTimeout.count());
    if (bus == nullptr || !nameHasOwner(bus, "org.fcitx.Fcitx5", timeout)) return std::nullopt;
    auto reply = callSync(bus, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1", "CurrentInputMethod",
                          nullptr, G_VARIANT_TYPE("(s)"), timeout);
    if (!reply) return std::nullopt;
    const gchar* name = nullptr;
    g_variant_get(reply.get(), "(&s)", &name);
    return std::string(name != nullptr ? name : "");
}

std::optional<std::string> DBusInputMethod::ibusEngine() {
    std::optional<std::string> address;
    if (const char* given = std::getenv("IBUS_ADDRESS"); given != nullptr && *given != '\0') {
        address = given;
    } else if (auto file = ibusAddressFile()) {
        address = ibusAddressFromFile(readFile(*file));
    }
    if (!address) return std::nullopt;
    if (!buses_->ibus || buses_->ibusAddress != *address || g_dbus_connection_is_closed(buses_->ibus.get())) {
        GError* error = nullptr;
        buses_->ibus.reset(g_dbus_connection_new_for_address_sync(
            address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        if (error != nullptr) g_error_free(error);
        buses_->ibusAddress = *address;
    }
    if (!buses_->ibus) return std::nullopt;
    const int timeout = static_cast<int>(options_.callTimeout.count());
    auto reply = callSync(buses_->ibus.get(), "org.freedesktop.IBus", "/org/freedesktop/IBus",
                          "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.freedesktop.IBus", "GlobalEngine"), G_VARIANT_TYPE("(v)"),
                          timeout);
    // IBus answers with an error while no engine is set: the plain layout.
    if (!reply) return std::string();
    VariantRef value(g_variant_get_child_value(reply.get(), 0));
    return engineName(value.get()).value_or(std::string());
}

}  // namespace corvanta
