#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace corvanta {

// "5 minutes ago", "vor 5 Minuten", "5分钟前": how long ago something happened, in one unit
// (seconds below a minute, then minutes, hours, days, weeks, months, years), written by ICU for a
// locale identifier ("en", "zh-Hans", "zh-Hant", "ja", …). A time in the future counts as now.
// Any thread; an unknown locale falls back to ICU's root rules.
std::string relativeDateText(std::chrono::seconds elapsed, std::string_view localeIdentifier);

}  // namespace corvanta
