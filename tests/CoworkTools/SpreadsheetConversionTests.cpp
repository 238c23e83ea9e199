#include "Cowork/Tools/SpreadsheetConversion.h"

#include "Foundation/Subprocess.h"
#include "ProgramFixture.h"
#include "WorkspaceFixture.h"

#include <map>

namespace corvanta::cowork::testing {
namespace {

constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Sheets of a workbook: its name and the part it points at (or a relationship id without part).
struct SheetEntry {
    std::string name;
    std::optional<std::string> sheetXml;
};

class SpreadsheetTest : public WorkspaceTest {
protected:
    // Writes a ZIP archive with the given members (python's zipfile does the packing).
    void writeZip(const fs::path& file, const std::map<std::string, std::string>& members) const {
        process::SpawnRequest request;
        request.argv = {"python3", "-c",
                        "import json, sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    for name, data in json.loads(sys.argv[2]).items(): z.writestr(name, data)\n",
                        file.string(), json(members).dump()};
        const auto outcome = process::spawnAndWait(request);
        ASSERT_TRUE(outcome && outcome->status == 0);
    }

    fs::path workbook(const std::string& name, const std::vector<SheetEntry>& sheets,
                      const std::optional<std::string>& sharedStrings = std::nullopt) const {
        std::map<std::string, std::string> members;
        std::string list;
        std::string relationships;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string id = "rId" + std::to_string(i + 1);
            list += "<x:sheet name=\"" + sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" +
                    id + "\"/>";
            if (!sheets[i].sheetXml) continue;
            const std::string part = "worksheets/sheet" + std::to_string(i + 1) + ".xml";
            relationships += "<Relationship Id=\"" + id + "\" Type=\"worksheet\" Target=\"" + part + "\"/>";
            members["xl/" + part] = "<worksheet xmlns=\"" + std::string(kMainNamespace) + "\"><sheetData>" +
                                    *sheets[i].sheetXml + "</sheetData></worksheet>";
        }
        members["xl/workbook.xml"] = "<x:workbook xmlns:x=\"" + std::string(kMainNamespace) + "\" xmlns:r=\"" +
                                     kRelationshipNamespace + "\"><x:sheets>" + list + "</x:sheets></x:workbook>";
        members["xl/_rels/workbook.xml.rels"] =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + relationships +
            "</Relationships>";
        if (sharedStrings) {
            members["xl/sharedStrings.xml"] =
                "<sst xmlns=\"" + std::string(kMainNamespace) + "\">" + *sharedStrings + "</sst>";
        }
        const fs::path file = ws / name;
        writeZip(file, members);
        return file;
    }
};

TEST_F(SpreadsheetTest, ConvertsEverySheetToCsv) {
    const std::string sales =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>3.5</v></c><c r="C1" t="s"><v>7</v></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><f>B1*2</f><v>7</v></c>)"
        R"(<c r="C2" t="inlineStr"><is><t>multi)"
        "\n"
        R"(line</t></is></c><c r="D2" t="b"><v>1</v></c></row>)"
        R"(<row r="3"><c r="A3" t="s"><v>2</v></c><c r="B3"><v>45292</v></c><c r="D3" t="s"><v>x</v></c>)"
        R"(<c r="a9"><v>lower</v></c><c><v>no reference</v></c><c r="B3"><v>45293</v></c></row>)";
    const fs::path book = workbook("book.xlsx",
                                   {{"Sales 2024", sales},
                                    {"Q1/Q2", R"(<row r="3"><c r="C3"><v>9</v></c></row>)"},
                                    {"Orphan", std::nullopt},
                                    {"Empty", ""}},
                                   R"(<si><t>Name</t></si><si><r><t>Bo</t></r><r><t>b</t></r></si><si><t>a,"q"</t></si>)");
    for (const std::string action : {"convert_excel_to_csv", "xlsx_to_csv", "excel_to_csv"}) {
        const ToolResult result = dispatchTool(action, {{"file", "book.xlsx"}}, ws, true);
        EXPECT_EQ(result.text, "Converted book.xlsx to 3 CSV file(s) in " + ws.string() + ".\nFiles:\n" +
                                   (ws / "Sales_2024.csv").string() + "\n" + (ws / "Q1_Q2.csv").string() + "\n" +
                                   (ws / "Empty.csv").string());
        EXPECT_EQ(relativeTouched(result), (std::vector<std::string>{"Sales_2024.csv", "Q1_Q2.csv", "Empty.csv"}));
    }
    EXPECT_EQ(read("Sales_2024.csv"), "Name,3.5,,\r\nBob,7,\"multi\nline\",1\r\n\"a,\"\"q\"\"\",45293,,\r\n");
    EXPECT_EQ(read("Q1_Q2.csv"), ",,\r\n,,\r\n,,9\r\n");
    EXPECT_EQ(read("Empty.csv"), "\"\"\r\n");
    EXPECT_TRUE(fs::exists(book));
}

TEST_F(SpreadsheetTest, ManySheetsAndCollidingNames) {
    std::vector<SheetEntry> sheets;
    for (int i = 1; i <= 12; ++i) sheets.push_back({"S" + std::to_string(i), ""});
    sheets.push_back({"\xC3\xA9", ""});
    sheets.push_back({"\xC3\xBC", ""});
    workbook("many.xlsx", sheets);
    const ToolResult result = dispatchTool("xlsx_to_csv", {{"path", "many.xlsx"}, {"output_dir", "out/csv"}}, ws, true);
    ASSERT_EQ(result.touchedFiles.size(), 14u);
    EXPECT_TRUE(result.text.starts_with("Converted many.xlsx to 14 CSV file(s) in " + (ws / "out/csv").string() +
                                        ".\nFiles:\n" + (ws / "out/csv/S1.csv").string() + "\n"));
    EXPECT_TRUE(result.text.ends_with((ws / "out/csv/S10.csv").string() + "\n... (4 more)"));
    EXPECT_EQ(result.touchedFiles[12], ws / "out/csv/sheet.csv");
    EXPECT_EQ(result.touchedFiles[13], ws / "out/csv/sheet_2.csv");
}

TEST_F(SpreadsheetTest, Failures) {
    EXPECT_EQ(dispatchTool("convert_excel_to_csv", json::object(), ws, true).text, "Error: Missing path.");
    EXPECT_EQ(dispatchTool("convert_excel_to_csv", {{"path", "none.xlsx"}}, ws, true).text,
              "Error: File not found at " + (ws / "none.xlsx").string() + ".");
    EXPECT_THROW(dispatchTool("convert_excel_to_csv", {{"path", "../x.xlsx"}}, ws, true), CoworkError);

    file("plain.xlsx", "not a zip");
    const ToolResult notZip = dispatchTool("convert_excel_to_csv", {{"path", "plain.xlsx"}}, ws, true);
    EXPECT_TRUE(notZip.text.starts_with("Error: Traceback")) << notZip.text;
    EXPECT_NE(notZip.text.find("BadZipFile"), std::string::npos);
    EXPECT_TRUE(notZip.touchedFiles.empty());

    workbook("nosheets.xlsx", {{"Lost", std::nullopt}});
    EXPECT_EQ(dispatchTool("convert_excel_to_csv", {{"path", "nosheets.xlsx"}}, ws, true).text,
              "Error: No sheets found in workbook.");

    file("blocker", "a file where the folder should be");
    EXPECT_TRUE(convertExcelToCSV(ws / "plain.xlsx", ws / "blocker/out").text.starts_with("Error: "));
}

TEST_F(SpreadsheetTest, InterpreterOutputIsReadBack) {
    const fs::path bin = folder("bin");
    file("a.csv");
    file("book.xlsx");
    writeProgram(bin / "python3", "#!/bin/sh\n"
                                  "printf 'FILE:%s/a.csv\\nnote one\\n   \\n\\nFILE:%s/gone.csv\\n' \"$4\" \"$4\"\n"
                                  "printf 'careful\\n' >&2\n");
    {
        ScopedPath path(bin.string());
        EXPECT_EQ(convertExcelToCSV(ws / "book.xlsx", ws).text,
                  "Converted book.xlsx to 1 CSV file(s) in " + ws.string() + ".\nFiles:\n" + (ws / "a.csv").string() +
                      "\nNotes:\nnote one\nWarnings:\ncareful\n");
    }
    writeProgram(bin / "python3", "#!/bin/sh\nexit 2\n");
    {
        ScopedPath path(bin.string());
        EXPECT_EQ(convertExcelToCSV(ws / "book.xlsx", ws).text, "Error: Failed to run python3.");
    }
    writeProgram(bin / "python3", "#!/bin/sh\nprintf 'FILE:%s/a.csv\\n\\377' \"$4\"\n");
    {
        ScopedPath path(bin.string());
        EXPECT_EQ(convertExcelToCSV(ws / "book.xlsx", ws).text,
                  "Converted book.xlsx to 0 CSV file(s) in " + ws.string() + ".");
    }
    {
        ScopedPath path(ws.string() + "/nothing-here");
        const std::string text = convertExcelToCSV(ws / "book.xlsx", ws).text;
        EXPECT_TRUE(text.starts_with("Error: ") && text.find("python3") != std::string::npos) << text;
    }
}

}  // namespace
}  // namespace corvanta::cowork::testing
