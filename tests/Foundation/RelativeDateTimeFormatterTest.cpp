#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Foundation/RelativeDateTimeFormatter.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

TEST(RelativeDateText, PicksTheLargestWholeUnitInEachLanguage) {
    struct Case {
        std::chrono::seconds elapsed;
        const char* locale;
        std::string expected;
    };
    const Case cases[] = {
        {5s, "en", "5 seconds ago"},
        {59s, "en", "59 seconds ago"},
        {60s, "en", "1 minute ago"},
        {125min, "en", "2 hours ago"},
        {3 * 24h, "en", "3 days ago"},
        {15 * 24h, "en", "2 weeks ago"},
        {400 * 24h, "en", "1 year ago"},
        {-30s, "en", "0 seconds ago"},  // a clock set back: now
        {5min, "zh-Hans", "5分钟前"},
        {5min, "zh-Hant", "5 分鐘前"},
        {2h, "ja", "2 時間前"},
        {3 * 24h, "es", "hace 3 días"},
        {1min, "ko", "1분 전"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativeDateText(c.elapsed, c.locale), c.expected) << c.locale << " " << c.elapsed.count();
    EXPECT_FALSE(relativeDateText(5min, "not a locale!").empty());
}

}  // namespace
}  // namespace corvanta
