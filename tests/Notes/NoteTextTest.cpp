#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Identifiers.h"
#include "Foundation/Json.h"
#include "Foundation/Text.h"
#include "Notes/NoteEntry.h"

namespace corvanta {
namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string normalized;
};

TEST(NoteText, NormalizesMarkupSpacesAndAttachments) {
    const std::vector<TextCase> cases = {
        {"bold markup", "<b>Hi</b>", "Hi"},
        {"paragraphs keep their line break", "<div>one</div><div>two &amp; three</div>", "one\ntwo & three"},
        {"markup surrounded by blanks", "  \n<p>Hi</p>\n ", "Hi"},
        {"a line of typed code stays", "if (a < b && c > d) { run(); }", "if (a < b && c > d) { run(); }"},
        {"a comparison stays", "x < y", "x < y"},
        {"text ending in a tag is not markup", "see <b>", "see <b>"},
        {"text starting with a tag is not markup", "<b> then text", "<b> then text"},
        {"no-break space becomes a space", "a\u00A0b", "a b"},
        {"attachment character disappears", "photo:\uFFFC done", "photo: done"},
        {"attachment alone is blank", " \uFFFC ", ""},
        {"blank text", " \t\n\u2028 ", ""},
        {"empty text", "", ""},
        {"inner line breaks stay", "one\n\ntwo", "one\n\ntwo"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(normalizedNoteText(c.input), c.normalized) << c.name;
        // Deterministic: the same input gives the same text every time.
        EXPECT_EQ(normalizedNoteText(c.input), normalizedNoteText(c.input)) << c.name;
    }
}

// A note full of no-break spaces and attachment characters, each of which was replaced by moving
// the rest of the text.
TEST(NoteText, ManyNoBreakSpacesAndAttachmentsNormalizeInOnePass) {
    constexpr int kRuns = 100'000;
    std::string note = "start";
    std::string expected = "start";
    for (int index = 0; index < kRuns; ++index) {
        note += "\u00A0\uFFFCx";
        expected += " x";
    }
    EXPECT_EQ(normalizedNoteText(note), expected);
}

TEST(NoteText, PlainTextReadsOnlyMarkup) {
    EXPECT_EQ(plainTextFromHTML("a <b> c"), "a <b> c");
    EXPECT_EQ(plainTextFromHTML("1 < 2"), "1 < 2");
    EXPECT_EQ(text::trimmed(plainTextFromHTML("<p>caf&eacute; &lt;tag&gt;</p>")), "café <tag>");
    EXPECT_EQ(text::trimmed(plainTextFromHTML("<div>a&nbsp;b</div>")), "a\u00A0b");
}

TEST(NoteText, ContentHashIsOfTheNormalizedText) {
    EXPECT_EQ(contentHash(""), "");
    EXPECT_EQ(contentHash(" \n\t "), "");
    EXPECT_EQ(contentHash("<p></p>"), "");
    EXPECT_EQ(contentHash("word"), sha256Hex("word"));
    EXPECT_EQ(contentHash("  word\n"), contentHash("word"));
    EXPECT_EQ(contentHash("<b>word</b>"), contentHash("word"));
    EXPECT_EQ(contentHash("a\u00A0b"), contentHash("a b"));
    EXPECT_NE(contentHash("word"), contentHash("Word"));
    EXPECT_EQ(contentHash("word").size(), 64u);
    EXPECT_EQ(contentHash("word").find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(NoteText, CanonicallyEquivalentTextsAreEqual) {
    EXPECT_TRUE(text::canonicallyEqual("caf\u00E9", "cafe\u0301"));
    EXPECT_FALSE(text::canonicallyEqual("cafe", "caf\u00E9"));
    EXPECT_EQ(text::canonicallyComposed("cafe\u0301"), "caf\u00E9");
    EXPECT_EQ(text::canonicallyComposed("Stra\u00DFe"), "Stra\u00DFe");  // case kept
}

TEST(NoteEntryJson, RoundTripKeepsTheExactKeySet) {
    const NoteEntry bare{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", TimePoint(std::chrono::milliseconds(1'700'000'000'500)),
                         "text", std::nullopt, std::nullopt, std::nullopt};
    NoteEntry full = bare;
    full.rtfdData = std::string("rich\0bytes", 10);
    full.lastAppleNotesHash = contentHash("text");
    full.appleNoteID = "x-coredata://note/p1";

    struct Case {
        const NoteEntry* entry;
        std::vector<std::string> keys;
    };
    for (const Case& c : {Case{&bare, {"content", "createdAt", "id"}},
                          Case{&full, {"appleNoteID", "content", "createdAt", "id", "lastAppleNotesHash", "rtfdData"}}}) {
        const std::string encoded = dumpCompact(toJSON(*c.entry));
        const Json parsed = parseJson(encoded).value();
        std::vector<std::string> keys;
        for (const auto& item : parsed.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, c.keys) << encoded;
        EXPECT_EQ(noteEntryFromJSON(parsed), *c.entry) << encoded;
    }
    const Json encoded = parseJson(dumpCompact(toJSON(full))).value();
    EXPECT_DOUBLE_EQ(encoded["createdAt"].get<double>(), 1'700'000'000.5 - 978'307'200);
    EXPECT_EQ(encoded["rtfdData"], "cmljaABieXRlcw==");
}

TEST(NoteEntryJson, DecodingRules) {
    const std::string id = R"("id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f")";
    struct Case {
        const char* name;
        std::string json;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"minimal, lower-case id", "{" + id + R"(,"createdAt":1.5,"content":"a"})", true},
        {"nulls read as absent, unknown keys ignored",
         "{" + id + R"(,"createdAt":1,"content":"a","rtfdData":null,"appleNoteID":null,"extra":[1]})", true},
        {"missing content", "{" + id + R"(,"createdAt":1})", false},
        {"missing createdAt", "{" + id + R"(,"content":"a"})", false},
        {"missing id", R"({"createdAt":1,"content":"a"})", false},
        {"id not a UUID", R"({"id":"abc","createdAt":1,"content":"a"})", false},
        {"createdAt as text", "{" + id + R"(,"createdAt":"1","content":"a"})", false},
        {"content as number", "{" + id + R"(,"createdAt":1,"content":3})", false},
        {"hash of wrong type", "{" + id + R"(,"createdAt":1,"content":"a","lastAppleNotesHash":5})", false},
        {"rich bytes not Base64", "{" + id + R"(,"createdAt":1,"content":"a","rtfdData":"%%"})", false},
        {"not an object", "[1]", false},
    };
    for (const Case& c : cases) {
        const std::optional<NoteEntry> entry = noteEntryFromJSON(parseJson(c.json).value());
        EXPECT_EQ(entry.has_value(), c.decodes) << c.name;
        if (entry) {
            EXPECT_EQ(entry->id, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F") << c.name;
            EXPECT_FALSE(entry->rtfdData) << c.name;
            EXPECT_FALSE(entry->appleNoteID) << c.name;
        }
    }
    // Empty rich bytes are stored as absent.
    EXPECT_FALSE(noteEntryFromJSON(parseJson("{" + id + R"(,"createdAt":1,"content":"a","rtfdData":""})").value())
                     ->rtfdData);
}

}  // namespace
}  // namespace corvanta
