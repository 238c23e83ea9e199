#include <gtest/gtest.h>

#include "Foundation/Log.h"

namespace corvanta {
namespace {

TEST(Log, LinesCarryTheTagAndStayOnOneLine) {
    ScopedLogCapture capture;
    log("AIService", "request failed:\nline two\r\nend");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "[AIService] request failed: line two  end");
}

TEST(Log, CaptureRestoresThePreviousSink) {
    ScopedLogCapture outer;
    {
        ScopedLogCapture inner;
        log("Inner", "x");
        EXPECT_TRUE(inner.contains("[Inner] x"));
    }
    log("Outer", "y");
    EXPECT_FALSE(outer.contains("[Inner]"));
    EXPECT_TRUE(outer.contains("[Outer] y"));
}

}  // namespace
}  // namespace corvanta
