#include "Cowork/Tools/TextExport.h"
#include "Cowork/Tools/CommandRunner.h"

#include "ProgramFixture.h"
#include "WorkspaceFixture.h"

#include <sstream>

namespace corvanta::cowork::testing {
namespace {

// A fake pandoc first on $PATH records its arguments (one per line) and writes the file after "-o".
class ExportTest : public WorkspaceTest {
protected:
    fs::path bin = temp.path() / "bin";
    fs::path log = temp.path() / "args.log";

    void SetUp() override {
        WorkspaceTest::SetUp();
        writeProgram(bin / "pandoc", "#!/bin/sh\n: > '" + log.string() + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                         log.string() +
                                         "'; done\n"
                                         "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then printf doc > \"$2\"; fi; shift; "
                                         "done\n");
        file("notes.md", "# Notes");
        folder("final");
    }

    // The recorded arguments; an output written into a private folder (from where it is renamed
    // into place) reads as the place it ends up.
    std::vector<std::string> lastArguments() const {
        std::vector<std::string> arguments;
        std::istringstream lines(corvanta::testing::TempDir::read(log));
        for (std::string line; std::getline(lines, line);) {
            const fs::path path(line);
            if (path.parent_path().filename().string().starts_with(".cowork-output-")) {
                line = (path.parent_path().parent_path() / path.filename()).string();
            }
            arguments.push_back(line);
        }
        return arguments;
    }
    ToolResult exportWith(const json& arguments, const std::string& action = "export_text") const {
        return dispatchTool(action, arguments, ws, true);
    }
    std::string at(const std::string& relative) const { return (ws / relative).string(); }
    // pandoc's own sandbox, except for the writers that need its data files where the kernel
    // confines it instead.
    static std::vector<std::string> sandboxFor(const std::string& writer) {
        const bool kernelOnly = (writer == "docx" || writer == "pptx") && process::confinementSupport().landlockAbi > 0;
        return kernelOnly ? std::vector<std::string>{} : std::vector<std::string>{"--sandbox"};
    }
};

TEST_F(ExportTest, FormatNames) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> formats = {
        {" Word ", "docx"}, {"doc", "docx"},  {"MSWORD", "docx"}, {"docx", "docx"},  {"ppt", "pptx"},
        {"slides", "pptx"}, {"slide", "pptx"}, {"PowerPoint", "pptx"}, {"pdf", "pdf"}, {"htm", "html"},
        {"html", "html"},   {"rtf", "rtf"},    {"md", std::nullopt}, {"markdown", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, format] : formats) EXPECT_EQ(normalizedExportFormat(text), format) << text;
}

TEST_F(ExportTest, OutputFileAndPandocArguments) {
    ScopedPath path(bin.string());
    const std::string pandoc = (bin / "pandoc").string();
    struct Case {
        json arguments;
        std::string output;
        std::vector<std::string> arguments_;
    };
    const std::vector<Case> cases = {
        {{{"path", "notes.md"}, {"format", "Word"}}, "notes.docx", {"-f", "markdown", "-t", "docx"}},
        {{{"file", "notes.md"}, {"output_path", "final/report.pdf"}}, "final/report.pdf", {"-f", "markdown", "-t", "pdf"}},
        {{{"source", "notes.md"}, {"to", "final/"}, {"type", "html"}}, "final/notes.html", {"-f", "markdown", "-t", "html"}},
        {{{"path", "notes.md"}, {"output", "final"}, {"ext", "rtf"}}, "final/notes.rtf", {"-f", "markdown", "-t", "rtf"}},
        {{{"path", "notes.md"}, {"output", "final/report.txt"}, {"format", "slides"}},
         "final/report.pptx",
         {"-f", "markdown", "-t", "pptx"}},
        {{{"path", "notes.md"}, {"output_dir", "final"}, {"format", "pdf"}}, "final/notes.pdf", {"-f", "markdown", "-t", "pdf"}},
    };
    for (const Case& c : cases) {
        const ToolResult result = exportWith(c.arguments);
        EXPECT_EQ(result.text, "Exported to " + at(c.output) + ".") << c.arguments;
        EXPECT_EQ(result.touchedFiles, std::vector<fs::path>{ws / c.output});
        std::vector<std::string> expected = sandboxFor(c.arguments_.back());
        expected.push_back(at("notes.md"));
        expected.insert(expected.end(), c.arguments_.begin(), c.arguments_.end());
        expected.insert(expected.end(), {"-o", at(c.output)});
        EXPECT_EQ(lastArguments(), expected) << c.arguments;
    }

    file("plain.txt");
    file("data.xyz");
    exportWith({{"path", "plain.txt"}, {"format", "docx"}}, "convert_text_to_doc");
    std::vector<std::string> expected = sandboxFor("docx");
    expected.insert(expected.end(), {at("plain.txt"), "-f", "plain", "-t", "docx", "-o", at("plain.docx")});
    EXPECT_EQ(lastArguments(), expected);
    exportWith({{"path", "data.xyz"}, {"format", "docx"}}, "export_doc");
    expected = sandboxFor("docx");
    expected.insert(expected.end(), {at("data.xyz"), "-t", "docx", "-o", at("data.docx")});
    EXPECT_EQ(lastArguments(), expected);
    for (const std::string action : {"export_docs", "export_document", "convert_markdown_to_docs"}) {
        EXPECT_EQ(exportWith({{"path", "notes.md"}, {"format", "rtf"}}, action).text,
                  "Exported to " + at("notes.rtf") + ".");
    }
}

TEST_F(ExportTest, Refusals) {
    ScopedPath path(bin.string());
    file("report.docx");
    EXPECT_EQ(exportWith({{"format", "docx"}}).text, "Error: Missing path.");
    EXPECT_EQ(exportWith({{"path", "notes.md"}, {"output_path", "final/report"}}).text,
              "Error: Missing or unsupported format.");
    EXPECT_EQ(exportWith({{"path", "notes.md"}, {"format", "markdown"}}).text, "Error: Missing or unsupported format.");
    EXPECT_EQ(exportWith({{"path", "notes.md"}}).text, "Error: Missing or unsupported format.");
    EXPECT_EQ(exportWith({{"path", "gone.md"}, {"format", "pdf"}}).text,
              "Error: File not found at " + at("gone.md") + ".");
    EXPECT_EQ(exportWith({{"path", "report.docx"}, {"format", "docx"}}).text, "Error: Output path matches source file.");
    EXPECT_THROW(exportWith({{"path", "notes.md"}, {"format", "pdf"}, {"output_dir", "../x"}}), CoworkError);
    EXPECT_EQ(exportWith({{"path", "notes.md"}, {"format", "pdf"}, {"output_path", "missing/x.pdf"}}).text,
              "Error: No such file or directory");
    file("Add notes.md");
    EXPECT_EQ(exportWith({{"path", "Add notes.md"}, {"format", "pdf"}}).text, "Error: Command blocked for safety.");
    EXPECT_FALSE(exists("Add notes.pdf"));

    writeProgram(bin / "pandoc", "#!/bin/sh\necho 'pandoc: pdflatex not found. Please select a different --pdf-engine' >&2\nexit 47\n");
    EXPECT_EQ(exportWith({{"path", "notes.md"}, {"format", "pdf"}}).text,
              "Exit 47.\npandoc: pdflatex not found. Please select a different --pdf-engine");
    // pandoc's exit status decides, not the words of its output.
    writeProgram(bin / "pandoc", "#!/bin/sh\nfor a; do last=$a; done\nprintf doc > \"$last\"\necho 'no luck' >&2\nexit 64\n");
    EXPECT_EQ(exportWith({{"path", "notes.md"}, {"format", "html"}}).text, "Exit 64.\nno luck");
    writeProgram(bin / "pandoc", "#!/bin/sh\nfor a; do last=$a; done\nprintf doc > \"$last\"\necho '[WARNING] error-prone' >&2\n");
    EXPECT_EQ(exportWith({{"path", "notes.md"}, {"format", "html"}}).text, "Exported to " + at("notes.html") + ".");
    writeProgram(bin / "pandoc", "#!/bin/sh\necho quiet\n");
    const ToolResult noFile = exportWith({{"path", "notes.md"}, {"format", "pdf"}});
    EXPECT_EQ(noFile.text, "Exit 0.\nquiet");
    EXPECT_TRUE(noFile.touchedFiles.empty());

    fs::remove(bin / "pandoc");
    EXPECT_EQ(exportWith({{"path", "notes.md"}, {"format", "pdf"}}).text,
              "Error: Missing conversion dependency. Install pandoc to enable export.");
}

TEST_F(ExportTest, RealPandocWritesHtml) {
    if (!findExecutable("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    const ToolResult result = exportWith({{"path", "notes.md"}, {"format", "html"}});
    EXPECT_EQ(result.text, "Exported to " + at("notes.html") + ".");
    EXPECT_NE(read("notes.html").find("Notes</h1>"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::cowork::testing
