#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Base64.h"
#include "Foundation/Dates.h"
#include "Foundation/Identifiers.h"

namespace corvanta {
namespace {

using namespace std::string_literals;

// ---- Base64 ----

TEST(Base64, EncodesTheStandardVectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF"s, "+/+/"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64Encode(bytes), text) << text;
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
}

TEST(Base64, UrlFormUsesTheUrlAlphabetWithoutPadding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff\xbf"s, "-_-_"}, {"\xff\xfe"s, "__4"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(base64UrlEncode(bytes), text) << text;
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (std::size_t length : {0u, 1u, 2u, 3u, 255u, 256u}) {
        const std::string bytes = all.substr(0, length);
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes) << length;
        EXPECT_EQ(base64DecodeLenient(base64Encode(bytes)), bytes) << length;
    }
}

// One table for both decoders, so the difference between them is visible case by case.
TEST(Base64, StrictAndLenientDecodingOfTheSameText) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> strict;
        std::optional<std::string> lenient;
    };
    const std::vector<Case> cases = {
        {"padded", "Zm9vYg==", "foob", "foob"},
        {"empty", "", "", ""},
        {"line breaks inside", "Zm9v\nYmFy\r\n", std::nullopt, "foobar"},
        {"spaces and tabs", " Zm9v\tYmFy ", std::nullopt, "foobar"},
        {"missing padding", "Zm9vYg", std::nullopt, "foob"},
        {"missing one pad", "Zm8", std::nullopt, "fo"},
        {"URL-safe characters", "-_-_", std::nullopt, ""},
        {"padding in the middle", "Zg==Zm8=", std::nullopt, std::nullopt},
        {"three pads", "Z===", std::nullopt, std::nullopt},
        {"only padding", "====", std::nullopt, ""},
        {"only white space", " \n\t", std::nullopt, ""},
        {"dangling single character", "Zm9vY", std::nullopt, std::nullopt},
        {"non-ASCII bytes", "Zm9v\xC3\xA9", std::nullopt, "foo"},
        {"NUL byte", "Zm9v\0"s, std::nullopt, "foo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Decode(c.text), c.strict) << c.name;
        EXPECT_EQ(base64DecodeLenient(c.text), c.lenient) << c.name;
    }
}

// ---- UUID ----

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

TEST(Uuid, HasTheCanonicalUpperCaseVersion4Shape) {
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = makeUuid();
        ASSERT_EQ(uuid.size(), 36u) << uuid;
        for (std::size_t k = 0; k < uuid.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                ASSERT_EQ(uuid[k], '-') << uuid;
            } else {
                ASSERT_TRUE(isUpperHex(uuid[k])) << uuid;
            }
        }
        EXPECT_EQ(uuid[14], '4') << uuid;  // version nibble
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;  // RFC 4122 variant
        EXPECT_EQ(parseUuid(uuid), uuid);
    }
}

TEST(Uuid, AreUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) seen.insert(makeUuid());
    EXPECT_EQ(seen.size(), 10000u);
}

TEST(Uuid, ParsingAcceptsEitherCaseAndRejectsMalformedText) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"", std::nullopt},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", std::nullopt},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", std::nullopt},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", std::nullopt},
        {"E621E1F8-C36C-495A-93FC0-C247A3E6E5F", std::nullopt},
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", std::nullopt},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseUuid(text), expected) << text;
}

TEST(SecureRandom, GivesTheRequestedLength) {
    EXPECT_EQ(secureRandomBytes(0).size(), 0u);
    EXPECT_EQ(secureRandomBytes(33).size(), 33u);
    EXPECT_NE(secureRandomBytes(32), secureRandomBytes(32));
}

// ---- SHA-256 ----

TEST(Sha256, MatchesKnownVectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [input, digest] : vectors) EXPECT_EQ(sha256Hex(input), digest) << input.substr(0, 20);
}

TEST(Sha256, RawDigestIsTheHexDigestsBytes) {
    for (const std::string& input : {""s, "abc"s, std::string(300, 'x')}) {
        const std::string digest = sha256Digest(input);
        ASSERT_EQ(digest.size(), 32u);
        std::string hex;
        for (const unsigned char byte : digest) {
            static constexpr char digits[] = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 0x0f];
        }
        EXPECT_EQ(hex, sha256Hex(input));
    }
}

TEST(Sha256, ByteBuffersAndTextGiveTheSameDigest) {
    const std::vector<std::uint8_t> bytes = {'a', 'b', 'c', 0x00, 0xFF};
    EXPECT_EQ(sha256Hex(std::span<const std::uint8_t>(bytes)), sha256Hex("abc\0\xFF"s));
}

// ---- Dates ----

using std::chrono::system_clock;

TimePoint unixSeconds(std::int64_t seconds) { return TimePoint(std::chrono::seconds(seconds)); }

TEST(Dates, ReferenceSecondsCountFrom2001) {
    const std::vector<std::pair<TimePoint, double>> cases = {
        {unixSeconds(978307200), 0.0},                                            // 2001-01-01T00:00:00Z
        {unixSeconds(0), -978307200.0},                                           // 1970
        {unixSeconds(1700000000) + std::chrono::milliseconds(250), 721692800.25},  // 2023-11-14T22:13:20.25Z
    };
    for (const auto& [time, seconds] : cases) {
        EXPECT_DOUBLE_EQ(toReferenceSeconds(time), seconds);
        EXPECT_EQ(fromReferenceSeconds(seconds), time);
    }
}

TEST(Dates, RoundTripKeepsMicroseconds) {
    const auto now = std::chrono::floor<std::chrono::microseconds>(system_clock::now());
    const auto back = fromReferenceSeconds(toReferenceSeconds(now));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::chrono::round<std::chrono::microseconds>(*back), now);
}

TEST(Dates, NumbersThatAreNoDateReadAsAbsent) {
    for (double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300, 63113904000.0 * 10}) {
        EXPECT_FALSE(fromReferenceSeconds(seconds)) << seconds;
    }
}

TEST(Dates, JsonMembersReadAsDates) {
    const Json object = {{"createdAt", 721692800.25}, {"integral", 0}, {"text", "721692800"}, {"null", nullptr}};
    EXPECT_EQ(getDate(object, "createdAt"), unixSeconds(1700000000) + std::chrono::milliseconds(250));
    EXPECT_EQ(getDate(object, "integral"), unixSeconds(978307200));
    EXPECT_FALSE(getDate(object, "text"));
    EXPECT_FALSE(getDate(object, "null"));
    EXPECT_FALSE(getDate(object, "missing"));

    Json written;
    written["createdAt"] = toReferenceSeconds(unixSeconds(978307260));
    EXPECT_EQ(dumpCompact(written), R"({"createdAt":60.0})");
}

TEST(Dates, FormatsIso8601InUtc) {
    const TimePoint time = unixSeconds(1700000000) + std::chrono::milliseconds(45);
    EXPECT_EQ(formatIso8601(time), "2023-11-14T22:13:20Z");
    EXPECT_EQ(formatIso8601(time, true), "2023-11-14T22:13:20.045Z");
    EXPECT_EQ(formatIso8601(unixSeconds(978307200)), "2001-01-01T00:00:00Z");
    EXPECT_EQ(formatIso8601(unixSeconds(-1) + std::chrono::milliseconds(500), true), "1969-12-31T23:59:59.500Z");
}

}  // namespace
}  // namespace corvanta
