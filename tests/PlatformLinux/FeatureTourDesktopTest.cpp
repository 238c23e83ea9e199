#include <gtest/gtest.h>

#include <gio/gio.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "PlatformLinux/DesktopProcess.h"
#include "PlatformLinux/X11TestSupport.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWatcherXml =
    "<node>"
    "  <interface name='org.kde.StatusNotifierWatcher'>"
    "    <method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "    <method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "    <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "    <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "    <property name='ProtocolVersion' type='i' access='read'/>"
    "  </interface>"
    "</node>";

// A status-notifier watcher with a host, as a desktop's panel provides it, on the session bus:
// applications started after it put their tray icon and its menu on the bus and register the icon
// here. Runs its own GLib loop on a thread.
class TrayHost {
public:
    TrayHost() {
        std::promise<bool> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        ok_ = started.get();
    }
    ~TrayHost() {
        if (loop_ != nullptr) g_main_loop_quit(loop_);
        thread_.join();
    }
    bool ok() const { return ok_; }

    // The bus name of the first registered tray icon, once one registered.
    std::optional<std::string> item() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        return items_.front();
    }

private:
    void run(std::promise<bool>& ready) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        GError* error = nullptr;
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        GDBusNodeInfo* node = connection_ != nullptr ? g_dbus_node_info_new_for_xml(kWatcherXml, &error) : nullptr;
        bool registered = false;
        if (node != nullptr) {
            static const GDBusInterfaceVTable vtable = {&TrayHost::onMethod, &TrayHost::onProperty, nullptr, {}};
            registered = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                                           &vtable, this, nullptr, &error) != 0;
        }
        if (registered) {
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            guint32 answer = 0;
            if (reply != nullptr) {
                g_variant_get(reply, "(u)", &answer);
                g_variant_unref(reply);
            }
            registered = answer == 1;  // the primary owner
        }
        if (error != nullptr) g_error_free(error);
        ready.set_value(registered);
        if (registered) g_main_loop_run(loop_);
        if (node != nullptr) g_dbus_node_info_unref(node);
        if (connection_ != nullptr) g_object_unref(connection_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void onMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* host = static_cast<TrayHost*>(self);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            std::lock_guard lock(host->mutex_);
            host->items_.emplace_back(service != nullptr && service[0] != '/' ? service : sender);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                GError**, gpointer) {
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        return g_variant_new_strv(nullptr, 0);
    }

    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    bool ok_ = false;
    std::mutex mutex_;
    std::vector<std::string> items_;
};

// The id of the menu entry labelled `label` in a dbusmenu layout ((ia{sv}av)); -1 when absent.
int findMenuItem(GVariant* layout, const std::string& label) {
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
    int found = -1;
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &text) && label == text) found = id;
    for (gsize i = 0; found < 0 && i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        found = findMenuItem(child, label);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
    return found;
}

// Clicks the entry `label` of the tray icon's menu exported by `service`, as a panel does.
bool clickTrayMenuItem(const std::string& service, const std::string& label) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) return false;
    bool clicked = false;
    GVariant* reply = g_dbus_connection_call_sync(bus, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply != nullptr) {
        GVariant* layout = g_variant_get_child_value(reply, 1);
        const int id = findMenuItem(layout, label);
        g_variant_unref(layout);
        g_variant_unref(reply);
        if (id >= 0) {
            GVariant* answer = g_dbus_connection_call_sync(
                bus, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, &error);
            clicked = answer != nullptr;
            if (answer != nullptr) g_variant_unref(answer);
        }
    }
    if (error != nullptr) g_error_free(error);
    g_object_unref(bus);
    return clicked;
}

QImage grabWindow(x11::Connection& connection, x11::WindowId window, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    XImage* shot = XGetImage(connection.display(), window, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (shot == nullptr) return {};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y)));
    }
    XDestroyImage(shot);
    return image;
}

// The started application's tray menu opens the feature tour in a second window of 860 × 520,
// drawn (saved as a screenshot under the build folder).
TEST(FeatureTourDesktopTest, TheTrayMenusFeatureDemoOpensTheTour) {
    CORVANTA_REQUIRE_X11();
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no D-Bus session";
    TrayHost host;
    ASSERT_TRUE(host.ok()) << "could not act as the status-notifier watcher";
    TempDir home;
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection);
    DesktopProcess app({CORVANTA_EXECUTABLE}, applicationEnvironment(home.path()), home.path() / "stdout.txt");
    ASSERT_TRUE(waitFor([&] { return mappedWindowsOfClass(*connection, "Corvanta").size() == 1; }, 30s))
        << "the dashboard window did not appear";
    ASSERT_TRUE(waitFor([&] { return host.item().has_value(); }, 10s)) << "no tray icon registered";
    ASSERT_TRUE(clickTrayMenuItem(*host.item(), "Feature Demo"));

    x11::WindowId tour = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (x11::WindowId window : mappedWindowsOfClass(*connection, "Corvanta")) {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(connection->display(), window, &attributes) != 0 && attributes.width == 860 &&
                    attributes.height == 520)
                    tour = window;
            }
            return tour != 0;
        },
        15s))
        << "the tour window did not appear";
    std::this_thread::sleep_for(1s);  // the first frames are drawn
    const QImage image = grabWindow(*connection, tour, 860, 520);
    ASSERT_FALSE(image.isNull());
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("feature-tour-xvfb.png"))));
    // Not a blank window: the sidebar's panel and the stage's differ from the background between them.
    EXPECT_NE(image.pixel(150, 300), image.pixel(331, 300));

    // A second request keeps the one tour window.
    ASSERT_TRUE(clickTrayMenuItem(*host.item(), "Feature Demo"));
    // Checks that no second window comes: a short bounded wait in which one would be mapped.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(mappedWindowsOfClass(*connection, "Corvanta").size(), 2u);
    EXPECT_EQ(app.stop(SIGTERM, 15), 0);
}

}  // namespace
}  // namespace corvanta::testing
