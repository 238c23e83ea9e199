#include <gtest/gtest.h>

#include <vector>

#include "Platform/Linux/LinuxSystemPermissions.h"

namespace corvanta {
namespace {

TEST(LinuxSystemPermissions, ScreenRecordingFollowsTheSessionAndTheMicrophoneItsProbe) {
    struct Case {
        DesktopSession::Kind session;
        bool microphone;
        SystemPermissions::Statuses expected;
    };
    using K = DesktopSession::Kind;
    const std::vector<Case> cases{
        {K::x11, true, {false, true, true}},
        {K::xwayland, false, {false, true, false}},
        {K::waylandOnly, true, {false, false, true}},
        {K::none, false, {false, false, false}},
    };
    for (const Case& c : cases) {
        // Without an accessibility bus the first permission is never granted.
        LinuxSystemPermissions permissions(nullptr, c.session, [&] { return c.microphone; });
        EXPECT_EQ(permissions.statuses(), c.expected) << static_cast<int>(c.session);
        permissions.requestAccessibility();  // nothing to ask without a bus
        permissions.requestScreenRecording();
        permissions.requestMicrophone();
    }
}

}  // namespace
}  // namespace corvanta
