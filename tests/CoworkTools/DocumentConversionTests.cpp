#include "Cowork/Tools/DocumentConversion.h"
#include "Foundation/DocumentText.h"

#include "ProgramFixture.h"
#include "WorkspaceFixture.h"
#include "support/TestPdf.h"

#include <sstream>

namespace corvanta::cowork::testing {
namespace {

// Fake pandoc, soffice and pdftotext first on $PATH: each appends its argument vector (one line
// per argument, then "--") to a log, and does the work a real run leaves behind when asked to.
class ConversionTest : public WorkspaceTest {
protected:
    fs::path bin = temp.path() / "bin";
    fs::path log = temp.path() / "calls.log";

    void fake(const std::string& name, const std::string& behaviour) const {
        writeProgram(bin / name, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
                                     "'; done\necho -- >> '" + log.string() + "'\n" + behaviour);
    }
    // Writes "$2" into the file after "-o".
    void fakePandoc() const {
        fake("pandoc", "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then printf 'converted' > \"$2\"; fi; shift; done\n");
    }
    // Writes <outdir>/<base>.txt for the last argument (the folder follows --outdir, the fifth).
    void fakeSoffice() const {
        fake("soffice", "for last; do :; done\nbase=${last##*/}; printf 'office text' > \"$5/${base%.*}.txt\"\n");
    }
    void fakePdftotext() const { fake("pdftotext", "printf 'pdf text' > \"$2\"\n"); }

    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> result(1);
        std::istringstream lines(fs::exists(log) ? corvanta::testing::TempDir::read(log) : std::string());
        for (std::string line; std::getline(lines, line);) {
            if (line == "--") {
                result.emplace_back();
            } else {
                result.back().push_back(line);
            }
        }
        result.pop_back();
        return result;
    }

    // The calls with every private output folder (where the programs write before their files are
    // renamed into place) taken out of the paths, so they read as the places the outputs end up.
    std::vector<std::vector<std::string>> placedCalls() const {
        std::vector<std::vector<std::string>> result = calls();
        for (std::vector<std::string>& call : result) {
            for (std::string& argument : call) {
                const fs::path path(argument);
                if (path.filename().string().starts_with(".cowork-output-")) {
                    argument = path.parent_path().string();
                } else if (path.parent_path().filename().string().starts_with(".cowork-output-")) {
                    argument = (path.parent_path().parent_path() / path.filename()).string();
                }
            }
        }
        return result;
    }

    ToolResult convert(const json& arguments) const { return dispatchTool("convert_docs_to_markdown", arguments, ws, true); }
    std::string md(const std::string& relative) const { return (ws / relative).string(); }
};

TEST_F(ConversionTest, SimpleFormatsAreReadHere) {
    ScopedPath path(bin.string());
    file("notes.txt", "plain text");
    const ToolResult converted = convert({{"path", "notes.txt"}});
    EXPECT_EQ(converted.text, "Converted to " + md("notes.md") + ".");
    EXPECT_EQ(converted.touchedFiles, std::vector<fs::path>{ws / "notes.md"});
    EXPECT_EQ(read("notes.md"), "plain text");

    file("big.json", std::string(200001, 'j'));
    convert({{"file", "big.json"}, {"output_dir", "out"}});
    EXPECT_EQ(read("out/big.md"), std::string(200000, 'j') + "\n... (truncated)");

    file("page.html", "<html><head><title>T</title><style>p{}</style></head><body><h1>Head</h1>"
                      "<p>One  <b>two</b>\n three</p><ul><li>a</li><li>b</li></ul><script>x()</script>caf\xC3\xA9</body></html>");
    convert({{"path", "page.html"}});
    EXPECT_EQ(read("page.md"), "Head\nOne two three\n\xE2\x80\xA2 a\n\xE2\x80\xA2 b\ncaf\xC3\xA9");

    file("letter.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
                       "\\f0 Dear \\b Bob\\b0 ,\\par caf\\'e9 \\u8364? \\{x\\}\\tab end}");
    convert({{"path", "letter.rtf"}});
    EXPECT_EQ(read("letter.md"), "Dear Bob,\ncaf\xC3\xA9 \xE2\x82\xAC {x}\tend");

    file("pack.rtfd/TXT.rtf", "{\\rtf1 packaged}");
    convert({{"path", "pack.rtfd"}});
    EXPECT_EQ(read("pack.md"), "packaged");

    file("bad.rtf", "plain, not rtf");
    EXPECT_THROW(convert({{"path", "bad.rtf"}}), std::runtime_error);
    EXPECT_TRUE(calls().empty());
}

TEST_F(ConversionTest, RefusalsAndMissingSources) {
    ScopedPath path(bin.string());
    fakePandoc();
    file("budget.xlsx");
    file("image.png");
    file("Makefile");
    file("notes.md", "# notes");
    EXPECT_EQ(convert(json::object()).text, "Error: Missing path.");
    EXPECT_EQ(convert({{"path", "none.docx"}}).text, "Error: File not found at " + md("none.docx") + ".");
    EXPECT_EQ(convert({{"path", "budget.xlsx"}}).text, "Error: Use convert_excel_to_csv for .xlsx files.");
    EXPECT_EQ(convert({{"path", "image.png"}}).text, "Error: Unsupported file type png.");
    EXPECT_EQ(convert({{"path", "Makefile"}}).text, "Error: Unsupported file type .");
    EXPECT_EQ(convert({{"path", "notes.md"}}).text, "Error: Output path matches source file.");
    EXPECT_EQ(read("notes.md"), "# notes");
    EXPECT_EQ(convert({{"path", "notes.md"}, {"to", "copy"}}).text, "Converted to " + md("copy/notes.md") + ".");
    EXPECT_THROW(convert({{"path", "notes.md"}, {"output", "/elsewhere"}}), CoworkError);
    EXPECT_TRUE(calls().empty());
}

TEST_F(ConversionTest, OfficeFormatsGoToPandocThenSoffice) {
    ScopedPath path(bin.string());
    file("slides.pptx");
    file("letter.doc");
    file("paper.tex");
    fakePandoc();
    fakeSoffice();

    const ToolResult viaPandoc = convert({{"path", "slides.pptx"}, {"output_dir", "md"}});
    EXPECT_EQ(viaPandoc.text, "Converted to " + md("md/slides.md") + ".");
    EXPECT_EQ(viaPandoc.touchedFiles, std::vector<fs::path>{ws / "md/slides.md"});
    convert({{"path", "paper.tex"}});
    const ToolResult viaSoffice = convert({{"path", "letter.doc"}});
    EXPECT_EQ(viaSoffice.text, "Converted to " + md("letter.md") + ".");
    EXPECT_EQ(read("letter.md"), "office text");
    EXPECT_EQ(placedCalls(), (std::vector<std::vector<std::string>>{
                           {(bin / "pandoc").string(), "--sandbox", md("slides.pptx"), "-f", "pptx", "-t", "markdown",
                            "-o", md("md/slides.md")},
                           {(bin / "pandoc").string(), "--sandbox", md("paper.tex"), "-f", "latex", "-t", "markdown", "-o",
                            md("paper.md")},
                           {(bin / "soffice").string(), "--headless", "--convert-to", "txt", "--outdir", ws.string(),
                            md("letter.doc")},
                       }));

    fs::remove(bin / "pandoc");
    fs::remove(log);
    EXPECT_EQ(convert({{"path", "slides.pptx"}}).text, "Converted to " + md("slides.md") + ".");
    EXPECT_EQ(read("slides.md"), "office text");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0][0], (bin / "soffice").string());

    fs::remove(bin / "soffice");
    EXPECT_EQ(convert({{"path", "slides.pptx"}}).text,
              "Error: Missing conversion dependency. Install pandoc or LibreOffice (soffice) to enable conversion.");
    fake("soffice", "");
    EXPECT_EQ(convert({{"path", "letter.doc"}, {"output_dir", "fresh"}}).text,
              "Error: Missing conversion dependency. Install pandoc or LibreOffice (soffice) to enable conversion.");
}

TEST_F(ConversionTest, ProgramReportsWithErrorsAreTheResult) {
    ScopedPath path(bin.string());
    file("a.docx");
    file("b.doc");
    fake("pandoc", "echo 'pandoc: Error reading docx' >&2; exit 1\n");
    fake("soffice", "echo 'error: source file could not be loaded'\n");
    EXPECT_EQ(convert({{"path", "a.docx"}}).text, "Exit 1.\npandoc: Error reading docx");
    EXPECT_EQ(convert({{"path", "b.doc"}}).text, "Exit 0.\nerror: source file could not be loaded");
    EXPECT_TRUE(convert({{"path", "b.doc"}}).touchedFiles.empty());
}

TEST_F(ConversionTest, PandocIsJudgedByItsExitStatus) {
    ScopedPath path(bin.string());
    file("a.docx");
    // A failure whose message lacks the word "error" is still a failure...
    fake("pandoc", "echo 'pandoc: Could not find data file reference.docx' >&2; exit 97\n");
    const ToolResult failed = convert({{"path", "a.docx"}});
    EXPECT_EQ(failed.text, "Exit 97.\npandoc: Could not find data file reference.docx");
    EXPECT_TRUE(failed.touchedFiles.empty());
    // ...and a success that warns about an "error" is a success.
    fake("pandoc", "echo '[WARNING] Skipped error-prone field' >&2\n"
                   "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then printf ok > \"$2\"; fi; shift; done\n");
    EXPECT_EQ(convert({{"path", "a.docx"}}).text, "Converted to " + md("a.md") + ".");
    fake("pandoc", "kill -9 $$\n");
    EXPECT_EQ(convert({{"path", "a.docx"}}).text, "Exit 9.");
}

TEST_F(ConversionTest, FileNamesNeverBecomeShellSyntax) {
    ScopedPath path(bin.string());
    fakePandoc();
    fakeSoffice();
    const std::string tricky = "q\"uote $(touch pwned) `x`.docx";
    file(tricky);
    EXPECT_EQ(convert({{"path", tricky}}).text, "Converted to " + md("q\"uote $(touch pwned) `x`.md") + ".");
    EXPECT_FALSE(exists("pwned"));
    EXPECT_EQ(calls().at(0).at(2), md(tricky));

    // The filter still reads the displayed line: "Add notes" holds the fragment "dd ".
    file("Add notes.docx");
    file("Add notes.doc");
    file("Add notes.txt", "kept");
    EXPECT_EQ(convert({{"path", "Add notes.docx"}}).text, "Error: Command blocked for safety.");
    EXPECT_EQ(convert({{"path", "Add notes.doc"}}).text, "Error: Command blocked for safety.");
    EXPECT_EQ(convert({{"path", "Add notes.txt"}}).text, "Converted to " + md("Add notes.md") + ".");
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ConversionTest, PdfWithoutTextGoesToPdftotext) {
    ScopedPath path(bin.string());
    file("scan.pdf", "%PDF-1.4 not really");
    EXPECT_EQ(convert({{"path", "scan.pdf"}}).text,
              "Error: Unable to read PDF content. Try installing poppler (pdftotext) for better PDF extraction.");
    fakePdftotext();
    EXPECT_EQ(convert({{"path", "scan.pdf"}, {"dest", "out"}}).text, "Converted to " + md("out/scan.md") + ".");
    EXPECT_EQ(read("out/scan.md"), "pdf text");
    EXPECT_EQ(read("out/scan.txt"), "pdf text");
    EXPECT_EQ(placedCalls().back(),
              (std::vector<std::string>{(bin / "pdftotext").string(), md("scan.pdf"), md("out/scan.txt")}));

    fake("pdftotext", "echo 'Syntax Error: broken' >&2; printf x > \"$2\"\n");
    EXPECT_EQ(convert({{"path", "scan.pdf"}}).text,
              "Error: Unable to read PDF content. Try installing poppler (pdftotext) for better PDF extraction.");
    file("Add notes.pdf", "%PDF-1.4");
    fakePdftotext();
    EXPECT_EQ(convert({{"path", "Add notes.pdf"}}).text,
              "Error: Unable to read PDF content. Try installing poppler (pdftotext) for better PDF extraction.");
}

TEST(ConversionNamesTest, PandocReaders) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> readers = {
        {"md", "markdown"}, {"MARKDOWN", "markdown"}, {"txt", "plain"}, {"htm", "html"}, {"html", "html"},
        {"Rtf", "rtf"},     {"docx", "docx"},         {"pptx", "pptx"}, {"tex", "latex"}, {"rst", "rst"},
        {"pdf", "pdf"},     {"doc", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& [extension, reader] : readers) EXPECT_EQ(pandocInputFormat(extension), reader) << extension;
}

// The real programs installed by the setup convert a fixture each.
class RealProgramTest : public ConversionTest {};

TEST_F(RealProgramTest, PandocConvertsWord) {
    if (!findExecutable("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    file("source.md", "# Title\n\nSome *text*.\n");
    const CommandSetting setting = settingIn(ws);
    const std::string pandoc = findExecutable("pandoc")->string();
    ASSERT_EQ(runCommand("pandoc", {pandoc, md("source.md"), "-o", md("made.docx")}, setting), "Exit 0.");
    const ToolResult result = dispatchTool("convert_docs_to_markdown", {{"path", "made.docx"}}, ws, true);
    EXPECT_EQ(result.text, "Converted to " + md("made.md") + ".");
    EXPECT_NE(read("made.md").find("# Title"), std::string::npos);
    EXPECT_NE(read("made.md").find("*text*"), std::string::npos);
}

TEST_F(RealProgramTest, PdftotextReadsAPdf) {
    if (!findExecutable("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    // A one-page PDF whose text layer says "Hello PDF".
    const std::string pdf = corvanta::testing::textPdf({"Hello PDF"});
    file("hello.pdf", pdf);

    EXPECT_NE(pdfPlainText(ws / "hello.pdf").value_or("").find("Hello PDF"), std::string::npos);
    const CommandSetting setting = settingIn(ws);
    const std::string program = findExecutable("pdftotext")->string();
    EXPECT_EQ(runCommand("pdftotext", {program, md("hello.pdf"), md("hello.txt")}, setting), "Exit 0.");
    EXPECT_NE(read("hello.txt").find("Hello PDF"), std::string::npos);
    const ToolResult converted = dispatchTool("convert_doc_to_markdown", {{"path", "hello.pdf"}}, ws, true);
    EXPECT_EQ(converted.text, "Converted to " + md("hello.md") + ".");
    EXPECT_NE(read("hello.md").find("Hello PDF"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::cowork::testing
