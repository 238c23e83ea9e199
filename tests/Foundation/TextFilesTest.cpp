#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "Foundation/DocumentText.h"
#include "Foundation/TextFiles.h"
#include "support/TempDir.h"
#include "support/TestPdf.h"

namespace corvanta {
namespace {

using namespace std::string_literals;
using testing::TempDir;

TEST(TextFilesTest, DecodingRules) {
    struct Case {
        const char* name;
        std::string bytes;
        bool cutShort;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"ASCII", "plain, text\n", false, "plain, text\n"},
        {"UTF-8", "Grüße 你好", false, "Grüße 你好"},
        {"UTF-8 mark dropped", "\xEF\xBB\xBFhi", false, "hi"},
        {"UTF-8 mark, then invalid", "\xEF\xBB\xBF\xFF\xFE\x00", false, std::nullopt},
        {"UTF-16LE with mark", "\xFF\xFEh\0i\0"s, false, "hi"},
        {"UTF-16BE with mark", "\xFE\xFF\0h\0i\x4F\x60"s, false, "hi你"},
        {"UTF-16 lone surrogate", "\xFF\xFE\x00\xD8h\0"s, false, std::nullopt},
        {"UTF-16 odd length", "\xFF\xFEh\0i"s, false, std::nullopt},
        {"UTF-16 odd length, cut short", "\xFF\xFEh\0i"s, true, "h"},
        {"UTF-16 surrogate cut in half", "\xFF\xFEh\0\x3D\xD8"s, true, "h"},
        {"UTF-16 without mark is not guessed", "h\0i\0"s, false, std::nullopt},
        {"UTF-16 with a NUL", "\xFF\xFEh\0\0\0"s, false, std::nullopt},
        {"UTF-16 emoji", "\xFF\xFE\x3D\xD8\x00\xDE"s, false, "\U0001F600"},
        {"Latin-1 text", "caf\xE9 cr\xE8me", false, "café crème"},
        {"Latin-1 with a NUL", "caf\xE9\0"s, false, std::nullopt},
        {"binary", "\x89PNG\r\n\x1A\n\x01\x02\x03\x04\x05\x06\x07\x08\x81\x82\x83"s, false, std::nullopt},
        {"mostly controls", "\x01\x02\x03\x04 abc\xE9", false, std::nullopt},
        {"UTF-8 cut inside a character", "ab\xE4\xBD", true, "ab"},
        {"UTF-8 cut, not cut short", "ab\xE4\xBD", false, "ab\xC3\xA4\xC2\xBD"},  // then it is Latin-1
        {"empty", "", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeTextBytes(c.bytes, c.cutShort), c.expected) << c.name;
}

TEST(TextFilesTest, LenientDecodingTakesAnyBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"UTF-8 mark dropped", "\xEF\xBB\xBFhi", "hi"},
        {"UTF-8 with a NUL", "a\0b"s, "a\0b"s},
        {"UTF-16 with mark and a NUL", "\xFF\xFEh\0\0\0"s, "h\0"s},
        {"UTF-16LE without mark", "h\0\xE9\0"s, "hé"},
        {"UTF-16BE without mark, as little-endian a lone surrogate", "\0\xD8\0h"s, "Øh"},
        {"marked UTF-16 of odd length is Latin-1", "\xFF\xFEh", "ÿþh"},
        {"UTF-8 mark, then neither UTF-8 nor UTF-16", "\xEF\xBB\xBF\xE9!", "ï»¿é!"},
        {"binary is Latin-1", "\x89\x01\x02", "\xC2\x89\x01\x02"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeTextBytes(c.bytes, false, TextDecoding::lenient), c.expected) << c.name;
    }
}

TEST(TextFilesTest, ReadsABoundedPrefix) {
    TempDir folder;
    std::string big(3000, 'a');
    big += "\xE4\xBD\xA0";  // a character across the cut at 3001 bytes
    const auto file = folder.write("big.txt", big);
    TextFileOptions options;
    options.maxBytes = 3001;
    Expected<TextFileContents> read = readTextFile(file, options);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_TRUE(read->truncated);
    EXPECT_EQ(read->text, std::string(3000, 'a'));

    options.maxBytes = 3003;
    read = readTextFile(file, options);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->truncated);
    EXPECT_EQ(read->text, big);

    Expected<FilePrefix> prefix = readFilePrefix(file, 10);
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->bytes, std::string(10, 'a'));

    EXPECT_EQ(readTextFile(folder / "missing.txt").error().errorNumber, ENOENT);
    EXPECT_EQ(readTextFile(folder.path()).error().errorNumber, EISDIR);
    const auto binary = folder.write("blob.bin", "\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0"s);
    EXPECT_EQ(readTextFile(binary).error().errorNumber, EILSEQ);
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(readTextFile(folder / "pipe").error().errorNumber, EINVAL) << "a pipe is not waited on";
}

TEST(TextFilesTest, RichTextBundles) {
    TempDir folder;
    folder.write("Note.rtfd/TXT.rtf", "{\\rtf1\\ansi Hello\\par bundle}");
    folder.write("Note.rtfd/picture.png", "png");
    Expected<TextFileContents> read = readRtfdText(folder / "Note.rtfd");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->text, "Hello\nbundle");

    folder.write("Empty.rtfd/other.txt", "x");
    EXPECT_EQ(readRtfdText(folder / "Empty.rtfd").error().errorNumber, ENOENT);
    folder.write("Bad.rtfd/TXT.rtf", "not rtf");
    EXPECT_EQ(readRtfdText(folder / "Bad.rtfd").error().errorNumber, EILSEQ);
    EXPECT_EQ(readRtfdText(folder / "Note.rtfd" / "TXT.rtf").error().errorNumber, ENOTDIR);
}

TEST(TextFilesTest, PdfReadingStopsPastTheCharacterLimit) {
    TempDir folder;
    const std::string filler(3000, 'x');
    const auto file = folder.write("long.pdf", testing::textPdf({"ONE" + filler, "TWO" + filler, "THREE" + filler}));
    const auto pagesIn = [](const std::optional<std::string>& text) {
        std::string pages;
        for (const char* name : {"ONE", "TWO", "THREE"})
            if (text && text->find(name) != std::string::npos) pages += name;
        return pages;
    };
    EXPECT_EQ(pagesIn(pdfPlainText(file)), "ONETWOTHREE");
    // Past 4000 characters after the second page: the third is not read.
    EXPECT_EQ(pagesIn(pdfPlainText(file, 4000)), "ONETWO");
    EXPECT_EQ(pagesIn(pdfPlainText(file, 9500)), "ONETWOTHREE");
    EXPECT_EQ(pagesIn(pdfPlainText(file, 0)), "ONE");
    EXPECT_EQ(pdfPlainText(folder.write("no.pdf", "%PDF-1.4 broken")), std::nullopt);
}

}  // namespace
}  // namespace corvanta
