#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Notes/AppleNotesBridge.h"
#include "Platform/Fake/FakeNotesScripting.h"
#include "Platform/Linux/UnavailableNotesScripting.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

std::string golden(const std::string& name) {
    std::ifstream file(std::filesystem::path(CORVANTA_NOTES_GOLDEN_DIR) / name, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

template <class T>
const AppleScriptFailure* failureOf(const ScriptOutcome<T>& outcome) {
    return std::get_if<AppleScriptFailure>(&outcome);
}

const std::string kLocalA = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const std::string kLocalB = "0E1A8D4C-2B3F-4A5E-8F60-718293A4B5C6";

TEST(AppleScriptText, EscapesNamesAndQuotesLiterals) {
    EXPECT_EQ(appleScriptEscaped(R"(My "Notes" \ folder)"), R"(My \"Notes\" \\ folder)");
    EXPECT_EQ(appleScriptEscaped(R"(\")"), R"(\\\")");

    struct Case {
        const char* name;
        std::string text;
        std::string literal;
    };
    const std::vector<Case> cases = {
        {"empty", "", R"("")"},
        {"plain", "plain text", R"("plain text")"},
        {"quote and backslash", R"(say "hi" \o/)", R"("say \"hi\" \\o/")"},
        {"CR LF, tab, quote", "a\r\nb\tc\"d", R"("a" & return & "b c\"d")"},
        {"every line break", "1\r2\u20283\u20294\u00855\n6", R"("1" & return & "2" & return & "3" & return & "4" & return & "5" & return & "6")"},
        {"empty lines kept", "a\n\nb\n", R"("a" & return & "" & return & "b" & return & "")"},
        {"control characters and DEL", std::string("x\x01y\x1Bz\x7F\f", 7), R"("x y z  ")"},
        {"non-ASCII untouched", "caf\u00E9 \u00FC\u2014\U0001F600", "\"caf\u00E9 \u00FC\u2014\U0001F600\""},
    };
    for (const Case& c : cases) EXPECT_EQ(appleScriptLiteral(c.text), c.literal) << c.name;
}

TEST(AppleScriptText, ListLiterals) {
    EXPECT_EQ(appleScriptStringList({}), "{}");
    EXPECT_EQ(appleScriptPayloadList({}), "{}");
    EXPECT_EQ(appleScriptStringList({"a", "b\"", "two\nlines"}), R"({"a", "b\"", "two" & return & "lines"})");
    EXPECT_EQ(appleScriptPayloadList({{"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "", "x"}, {kLocalB, "id 2", "y\tz"}}),
              "{{\"" + kLocalA + R"(", "", "x"}, {")" + kLocalB + R"(", "id 2", "y z"}})");
}

TEST(AppleScriptText, ScriptsMatchTheirGoldenTexts) {
    const std::string folder = "Corvanta \"Quick\" \\ Notes";
    const std::vector<AppleNoteSyncPayload> payloads = {
        {kLocalA, "", "Shopping:\r\n\t- \"milk\"\r\n- C:\\temp"},
        {kLocalB, " x-coredata://note/p12 ", std::string("bell\x07 and\x7F DEL\u2028next")},
    };
    struct Case {
        const char* file;
        std::string script;
    };
    const std::vector<Case> cases = {
        {"folder-read.applescript", folderReadScript(folder)},
        {"folder-exclusion-read.applescript", folderExclusionReadScript(folder)},
        {"push.applescript", pushScript(payloads, folder)},
        {"delete.applescript",
         deleteScript({"x-coredata://note/p1", "id \"2\""}, {"old\r\ntext", "tab\there \\ there"}, folder)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.script, golden(c.file)) << c.file;

    // Without a folder to leave out, the exclusion read takes every note.
    EXPECT_TRUE(folderExclusionReadScript("").starts_with("set excludedFolderName to \"\"\n"
                                                          "set preferredAccountName to \"iCloud\"\n"));
}

TEST(AppleScriptResults, SnapshotParser) {
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    using V = ScriptValue;
    EXPECT_TRUE(parseAppleNoteSnapshots(V::null()).empty());
    EXPECT_TRUE(parseAppleNoteSnapshots(V::list({})).empty());
    const V value = V::list({
        V::list({V::string("id1"), V::string("<p>one</p>"), V::dateValue(date)}),
        V::list({V::string("id2"), V::string("two")}),                        // no date
        V::list({V::string("id3"), V::string("three"), V::string("not a date")}),
        V::string("bare"),                                                   // bare string
        V::list({V::string("short")}),                                       // too short
        V::list({V::string("id4"), V::list({})}),                            // body not a string
        V::dateValue(date),                                                  // neither
        V::null(),
    });
    EXPECT_EQ(parseAppleNoteSnapshots(value), (std::vector<AppleNoteSnapshot>{
                                                  {"id1", "<p>one</p>", date},
                                                  {"id2", "two", std::nullopt},
                                                  {"id3", "three", std::nullopt},
                                                  {"", "bare", std::nullopt},
                                              }));
}

TEST(AppleScriptResults, SyncResultParser) {
    using V = ScriptValue;
    const V value = V::list({
        V::list({V::string("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), V::string("note 1")}),
        V::list({V::string("not-a-uuid"), V::string("note 2")}),
        V::list({V::string(kLocalB)}),
        V::list({V::string(kLocalB), V::null()}),
        V::string(kLocalA),
        V::list({V::null(), V::string("note 3")}),
    });
    EXPECT_EQ(parseSyncResults(value), (std::vector<AppleNoteSyncResult>{{kLocalA, "note 1"}, {kLocalB, ""}}));
    EXPECT_TRUE(parseSyncResults(V::null()).empty());
}

TEST(AppleNotesOperations, EmptyPushAndDeleteRunNoScript) {
    auto host = std::make_shared<FakeNotesScripting>();
    AppleNotesBridge bridge(host);
    const auto pushed = bridge.pushNotesToAppleNotes({}, "Corvanta");
    ASSERT_FALSE(failureOf(pushed));
    EXPECT_TRUE(std::get<0>(pushed).empty());
    const auto deleted = bridge.deleteAppleNotes({}, {}, "Corvanta");
    ASSERT_FALSE(failureOf(deleted));
    EXPECT_EQ(std::get<0>(deleted), 0);
    EXPECT_TRUE(host->sources().empty());
}

TEST(AppleNotesOperations, RunTheScriptsAndParseTheirResults) {
    using V = ScriptValue;
    auto host = std::make_shared<FakeNotesScripting>();
    AppleNotesBridge bridge(host);
    const std::vector<AppleNoteSyncPayload> payloads = {{kLocalA, "", "body"}};
    host->answer(V::list({V::list({V::string("n1"), V::string("text")})}));
    host->answer(V::list({V::list({V::string(kLocalA), V::string("n9")})}));
    host->answer(V::string("3"));
    host->answer(V::null());
    host->answer(V::list({}));

    const auto folder = bridge.fetchAppleNotesInFolder("Corvanta");
    EXPECT_EQ(std::get<0>(folder), (std::vector<AppleNoteSnapshot>{{"n1", "text", std::nullopt}}));
    EXPECT_EQ(std::get<0>(bridge.pushNotesToAppleNotes(payloads, "Corvanta")),
              (std::vector<AppleNoteSyncResult>{{kLocalA, "n9"}}));
    EXPECT_EQ(std::get<0>(bridge.deleteAppleNotes({"n1"}, {}, "Corvanta")), 3);
    EXPECT_EQ(std::get<0>(bridge.deleteAppleNotes({}, {"t"}, "Corvanta")), 0);  // nothing returned
    EXPECT_TRUE(std::get<0>(bridge.fetchAppleNotesExcludingFolder(std::nullopt)).empty());

    EXPECT_EQ(host->sources(), (std::vector<std::string>{
                                   folderReadScript("Corvanta"),
                                   pushScript(payloads, "Corvanta"),
                                   deleteScript({"n1"}, {}, "Corvanta"),
                                   deleteScript({}, {"t"}, "Corvanta"),
                                   folderExclusionReadScript(""),
                               }));
}

TEST(AppleNotesOperations, FailuresPassThrough) {
    auto host = std::make_shared<FakeNotesScripting>();
    AppleNotesBridge bridge(host);
    const AppleScriptFailure denied{"Not authorized to send Apple events to Notes.", -1743};
    const AppleScriptFailure plain{"Failed to compile AppleScript.", std::nullopt};
    for (const AppleScriptFailure& failure : {denied, plain}) {
        for (int operation = 0; operation < 4; ++operation) host->answer(failure);
        EXPECT_EQ(*failureOf(bridge.fetchAppleNotesInFolder("Corvanta")), failure);
        EXPECT_EQ(*failureOf(bridge.fetchAppleNotesExcludingFolder("Corvanta")), failure);
        EXPECT_EQ(*failureOf(bridge.pushNotesToAppleNotes({{kLocalA, "", "x"}}, "Corvanta")), failure);
        EXPECT_EQ(*failureOf(bridge.deleteAppleNotes({"n"}, {}, "Corvanta")), failure);
    }
}

TEST(AppleNotesOperations, WorkersNeverOverlapInsideTheHost) {
    auto host = std::make_shared<FakeNotesScripting>();
    host->runTime = 20ms;
    AppleNotesBridge first(host);
    AppleNotesBridge second(host);  // separate bridges share the one-at-a-time rule
    std::vector<std::thread> workers;
    for (AppleNotesBridge* bridge : {&first, &second, &first, &second}) {
        workers.emplace_back([bridge] {
            for (int round = 0; round < 3; ++round) {
                const auto outcome = bridge->fetchAppleNotesInFolder("Corvanta");
                EXPECT_FALSE(failureOf(outcome));
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(host->overlaps(), 0);
    EXPECT_EQ(host->sources().size(), 12u);
}

TEST(AppleNotesOperations, LinuxHostSaysNotesIsNotAvailable) {
    AppleNotesBridge bridge(std::make_shared<UnavailableNotesScripting>());
    const AppleScriptFailure expected{"Apple Notes is not available on this system.", std::nullopt};
    EXPECT_EQ(*failureOf(bridge.fetchAppleNotesInFolder("Corvanta")), expected);
    EXPECT_EQ(*failureOf(bridge.fetchAppleNotesExcludingFolder("Corvanta")), expected);
    EXPECT_EQ(*failureOf(bridge.pushNotesToAppleNotes({{kLocalA, "", "x"}}, "Corvanta")), expected);
    EXPECT_EQ(*failureOf(bridge.deleteAppleNotes({"n"}, {"t"}, "Corvanta")), expected);
}

}  // namespace
}  // namespace corvanta
