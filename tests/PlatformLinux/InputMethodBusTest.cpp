// GLib's headers use `signals` as a member name: include them before anything from Qt.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <mutex>
#include <thread>

#include "Platform/Linux/DBusInputMethod.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using Type = KeyboardInputSource::Type;

// Sets an environment variable (or unsets it with nullptr) while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An input-method framework of the test on the session bus: owns `busName` and answers at
// `path` with the engine name it is told, through a method (fcitx5) or a property (IBus). Serves
// from a thread of its own.
class FakeInputMethodService {
public:
    enum class Kind { fcitx5, ibus };

    FakeInputMethodService(Kind kind, std::string engine) : kind_(kind), engine_(std::move(engine)) {
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { serve(ready); });
        started_ = started.get();
    }
    ~FakeInputMethodService() {
        if (loop_ != nullptr) {
            g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            }, loop_);
        }
        thread_.join();
    }

    bool started() const { return started_; }
    void setEngine(std::string engine) {
        std::lock_guard lock(mutex_);
        engine_ = std::move(engine);
    }

private:
    std::string engine() {
        std::lock_guard lock(mutex_);
        return engine_;
    }

    void serve(std::promise<bool>& ready) {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        const bool fcitx = kind_ == Kind::fcitx5;
        const char* xml = fcitx ? "<node><interface name='org.fcitx.Fcitx.Controller1'>"
                                  "<method name='CurrentInputMethod'><arg type='s' direction='out'/></method>"
                                  "</interface></node>"
                                : "<node><interface name='org.freedesktop.IBus'>"
                                  "<property name='GlobalEngine' type='v' access='read'/></interface></node>";
        GDBusNodeInfo* node = bus != nullptr ? g_dbus_node_info_new_for_xml(xml, &error) : nullptr;
        static const GDBusInterfaceVTable vtable{&FakeInputMethodService::onCall, &FakeInputMethodService::onGet,
                                                 nullptr, {}};
        guint registration = 0;
        bool owned = false;
        if (node != nullptr) {
            registration = g_dbus_connection_register_object(bus, fcitx ? "/controller" : "/org/freedesktop/IBus",
                                                             node->interfaces[0], &vtable, this, nullptr, &error);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", fcitx ? "org.fcitx.Fcitx5" : "org.freedesktop.IBus", 4u /* do not queue */),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
            guint32 result = 0;
            if (reply != nullptr) {
                g_variant_get(reply, "(u)", &result);
                g_variant_unref(reply);
            }
            owned = result == 1;  // primary owner
        }
        if (error != nullptr) g_error_free(error);
        loop_ = g_main_loop_new(context_, FALSE);
        ready.set_value(registration != 0 && owned);
        g_main_loop_run(loop_);
        if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
        if (node != nullptr) g_dbus_node_info_unref(node);
        if (bus != nullptr) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer self) {
        const std::string name = static_cast<FakeInputMethodService*>(self)->engine();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", name.c_str()));
    }

    static GVariant* onGet(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError** error,
                           gpointer self) {
        const std::string name = static_cast<FakeInputMethodService*>(self)->engine();
        if (name.empty()) {
            g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "No global engine.");
            return nullptr;
        }
        // IBus's serialized engine description: type name, attachments, then name, long name, ...
        GVariantBuilder attachments;
        g_variant_builder_init(&attachments, G_VARIANT_TYPE("a{sv}"));
        return g_variant_new_variant(g_variant_new("(sa{sv}ssss)", "IBusEngineDesc", &attachments, name.c_str(),
                                                   "Long name", "Description", "zh"));
    }

    Kind kind_;
    std::mutex mutex_;
    std::string engine_;
    std::thread thread_;
    bool started_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
};

class DBusInputMethodBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no D-Bus session";
    }
    // Never the IBus of the machine the tests run on.
    ScopedEnv noAddress_{"IBUS_ADDRESS", nullptr};
    testing::TempDir dir_;
};

TEST_F(DBusInputMethodBusTest, WithoutAFrameworkTheLayoutIsPlain) {
    ScopedEnv noFile("IBUS_ADDRESS_FILE", (dir_.path() / "missing").c_str());
    DBusInputMethod inputMethod;
    const auto source = inputMethod.currentKeyboardInputSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type, Type::keyboardLayout);
}

TEST_F(DBusInputMethodBusTest, FollowsTheEngineOfFcitx5AndIBus) {
    struct Case {
        FakeInputMethodService::Kind kind;
        const char* layout;
        const char* inputMethod;
    };
    const Case cases[] = {{FakeInputMethodService::Kind::fcitx5, "keyboard-us", "pinyin"},
                          {FakeInputMethodService::Kind::ibus, "xkb:us::eng", "anthy"}};
    // IBus is found through its address file, which names the session bus and this process.
    const auto file = dir_.write("ibus-address", std::string("IBUS_ADDRESS=") + std::getenv("DBUS_SESSION_BUS_ADDRESS") +
                                                     "\nIBUS_DAEMON_PID=" + std::to_string(getpid()) + "\n");
    ScopedEnv addressFile("IBUS_ADDRESS_FILE", file.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputMethod);
        FakeInputMethodService service(c.kind, c.layout);
        ASSERT_TRUE(service.started());
        DBusInputMethod inputMethod(DBusInputMethod::Options{std::chrono::milliseconds(2000)});
        EXPECT_EQ(inputMethod.currentKeyboardInputSource()->type, Type::keyboardLayout);
        service.setEngine(c.inputMethod);
        EXPECT_EQ(inputMethod.currentKeyboardInputSource(),
                  (KeyboardInputSource{Type::inputMethodWithoutModes, false}));
        service.setEngine("");  // IBus without an engine, fcitx5 without a focused field
        EXPECT_EQ(inputMethod.currentKeyboardInputSource()->type, Type::keyboardLayout);
    }
}

}  // namespace
}  // namespace corvanta
