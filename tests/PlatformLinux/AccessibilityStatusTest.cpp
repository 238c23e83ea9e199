// GLib's headers use `signals` as a member name: include them before anything from Qt.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "Platform/Linux/AtspiAccessibility.h"
#include "X11TestSupport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// Turns the session's accessibility switch (org.a11y.Status.IsEnabled) on or off through the bus
// launcher, as a desktop's settings panel does. Returns false when the launcher did not answer.
bool setSessionAccessibility(bool enabled) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_error_free(error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(enabled ? TRUE : FALSE)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply != nullptr) g_variant_unref(reply);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return true;
}

TEST(AccessibilityStatusTest, FollowsTheSessionSwitchAsItIsFlipped) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no D-Bus session";
    AtspiAccessibility accessibility;
    ASSERT_TRUE(accessibility.requestTrust()) << "the session's accessibility bus did not answer";
    // Leave the switch on for the tests that follow, whatever happens here.
    struct SwitchBackOn {
        ~SwitchBackOn() { setSessionAccessibility(true); }
    } switchBackOn;

    // Each flip is seen within a second: the state follows the launcher's announcement of the
    // change, it is not read again on a schedule.
    for (const bool enabled : {false, true, false, true}) {
        SCOPED_TRACE(enabled ? "switched on" : "switched off");
        ASSERT_TRUE(setSessionAccessibility(enabled));
        EXPECT_TRUE(testing::waitFor([&] { return accessibility.isTrusted() == enabled; }, 1s));
    }
}

}  // namespace
}  // namespace corvanta
