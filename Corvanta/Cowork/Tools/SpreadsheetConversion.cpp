#include "Cowork/Tools/SpreadsheetConversion.h"

#include "Cowork/Tools/ConversionArguments.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Subprocess.h"
#include "Foundation/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace corvanta::cowork {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kListedFiles = 10;
constexpr std::size_t kMaxWarningChars = 800;

// Reads the workbook's parts with the standard library only: shared strings, the sheet list and its
// relationships, then every cell with a usable reference into a grid that starts at A1. Values
// are written exactly as stored (numbers, cached formula results, date serials, booleans).
constexpr std::string_view kScript = R"PY(import csv, os, re, sys, zipfile
import xml.etree.ElementTree as ET

def local(tag):
    return tag.split('}', 1)[1] if '}' in tag else tag

def safe_name(name, used):
    base = re.sub(r'[^A-Za-z0-9._-]+', '_', name).strip('_') or 'sheet'
    candidate, n = base, 2
    while candidate in used:
        candidate, n = '%s_%d' % (base, n), n + 1
    used.add(candidate)
    return candidate + '.csv'

def column_index(letters):
    index = 0
    for letter in letters:
        index = index * 26 + (ord(letter) - 64)
    return index - 1

def cell_value(cell, shared):
    kind = cell.get('t')
    v = next((child for child in cell if local(child.tag) == 'v'), None)
    raw = (v.text or '') if v is not None else ''
    if kind == 's':
        if not re.fullmatch(r'[+-]?[0-9]+', raw):
            return ''
        index = int(raw)
        return shared[index] if 0 <= index < len(shared) else ''
    if kind == 'inlineStr':
        t = next((e for e in cell.iter() if local(e.tag) == 't'), None)
        return (t.text or '') if t is not None else raw
    return raw

def main():
    book, out = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(book) as archive:
        members = set(archive.namelist())
        shared = []
        if 'xl/sharedStrings.xml' in members:
            for si in ET.fromstring(archive.read('xl/sharedStrings.xml')).iter():
                if local(si.tag) == 'si':
                    shared.append(''.join(t.text or '' for t in si.iter() if local(t.tag) == 't'))
        workbook = ET.fromstring(archive.read('xl/workbook.xml'))
        relationships = ET.fromstring(archive.read('xl/_rels/workbook.xml.rels'))
        targets = {}
        for rel in relationships.iter():
            if local(rel.tag) == 'Relationship' and rel.get('Id') and rel.get('Target'):
                targets[rel.get('Id')] = 'xl/' + rel.get('Target')
        sheets = []
        for sheet in workbook.iter():
            if local(sheet.tag) != 'sheet':
                continue
            rid = next((value for key, value in sheet.attrib.items() if key.endswith('}id')), None)
            target = targets.get(rid)
            if target is not None and target in members:
                sheets.append((sheet.get('name', 'sheet'), target))
        if not sheets:
            sys.exit('No sheets found in workbook.')
        os.makedirs(out, exist_ok=True)
        used = set()
        for name, target in sheets:
            cells, last_row, last_col = {}, 0, 0
            for cell in ET.fromstring(archive.read(target)).iter():
                if local(cell.tag) != 'c' or not cell.get('r'):
                    continue
                ref = re.match(r'([A-Z]+)([0-9]+)', cell.get('r'))
                if not ref:
                    continue
                row, col = int(ref.group(2)) - 1, column_index(ref.group(1))
                cells[(row, col)] = cell_value(cell, shared)
                last_row, last_col = max(last_row, row), max(last_col, col)
            path = os.path.join(out, safe_name(name, used))
            with open(path, 'w', encoding='utf-8', newline='') as handle:
                writer = csv.writer(handle, lineterminator='\r\n')
                for row in range(last_row + 1):
                    writer.writerow([cells.get((row, col), '') for col in range(last_col + 1)])
            sys.stdout.buffer.write(('FILE:' + path + '\n').encode('utf-8', 'surrogateescape'))
            sys.stdout.flush()

main()
)PY";

std::string validUtf8OrEmpty(std::string bytes) { return text::isValidUtf8(bytes) ? std::move(bytes) : std::string(); }

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string joined(const std::vector<std::string>& items, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < items.size(); ++i) {
        if (i > 0) text += "\n";
        text += items[i];
    }
    return text;
}

// Where a file the script reports ends up: a file it wrote into the scratch folder is renamed into
// the output folder (replacing only a regular file there); nullopt when there is no such file.
// Throws when the file cannot be placed (a link or a folder at its name).
std::optional<fs::path> placedFile(const WorkspaceDir& folder, const WorkspaceDir::ScratchFolder& scratch,
                                   const fs::path& outputFolder, const fs::path& reported) {
    const fs::path file = standardizedPath(reported);
    if (file.parent_path() != scratch.path()) return folder.exists(file) ? std::optional<fs::path>(file) : std::nullopt;
    const std::string name = file.filename().string();
    const fs::path target = standardizedPath(outputFolder) / name;
    struct stat info {};
    if (::fstatat(scratch.descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
        folder.moveInto(scratch.descriptor(), name, target, true);
        return target;
    }
    return folder.exists(target) ? std::optional<fs::path>(target) : std::nullopt;
}

ToolResult successReport(const WorkspaceDir& folder, const WorkspaceDir::ScratchFolder& scratch,
                         const fs::path& workbook, const fs::path& outputFolder, const std::string& output,
                         const std::string& errors) {
    std::vector<fs::path> files;
    std::vector<std::string> paths;
    std::vector<std::string> notes;
    for (const std::string_view line : nonEmptyLines(output)) {
        if (line.starts_with("FILE:")) {
            if (const std::optional<fs::path> file = placedFile(folder, scratch, outputFolder, fs::path(line.substr(5)))) {
                files.push_back(*file);
                paths.push_back(shownPath(*file));
            }
        } else if (!text::trimmed(line).empty()) {
            notes.emplace_back(line);
        }
    }
    std::string report = "Converted " + shownPath(workbook.filename()) + " to " + std::to_string(files.size()) +
                         " CSV file(s) in " + shownPath(outputFolder) + ".";
    if (!files.empty()) {
        report += "\nFiles:\n" + joined(paths, kListedFiles);
        if (files.size() > kListedFiles) report += "\n... (" + std::to_string(files.size() - kListedFiles) + " more)";
    }
    if (!notes.empty()) report += "\nNotes:\n" + truncatedText(joined(notes, notes.size()), kMaxToolOutputChars);
    if (!text::trimmed(errors).empty()) report += "\nWarnings:\n" + truncatedText(errors, kMaxWarningChars);
    return ToolResult{std::move(report), std::move(files)};
}

}  // namespace

std::string_view spreadsheetConversionScript() { return kScript; }

ToolResult convertExcelToCSV(const fs::path& workbook, const fs::path& outputFolder, const fs::path& workspace) {
    std::error_code error;
    if (!fs::exists(workbook, error)) return errorResult("File not found at " + shownPath(workbook) + ".");
    // The script writes into a fresh private folder inside the output folder; each sheet's file is
    // renamed into place from there, so a link at a CSV's name is never written through.
    const WorkspaceDir folder(workspace.empty() ? standardizedPath(workbook).parent_path() : workspace);
    std::optional<WorkspaceDir::ScratchFolder> scratch;
    try {
        folder.makeFolders(outputFolder);
        scratch.emplace(folder, outputFolder);
    } catch (const fs::filesystem_error& failure) {
        return errorResult(failure.code().message());
    }

    process::SpawnRequest request;
    request.argv = {"/usr/bin/env", "python3", "-c", std::string(kScript), workbook.string(), scratch->path().string()};
    request.captureStandardError = true;
    const Expected<process::SpawnOutcome> outcome = process::spawnAndWait(request);
    if (!outcome) return errorResult(outcome.error().message);

    const std::string output = validUtf8OrEmpty(outcome->standardOutput);
    const std::string errors = validUtf8OrEmpty(outcome->standardError);
    if (outcome->end == process::SpawnOutcome::End::exited && outcome->status == 0) {
        try {
            return successReport(folder, *scratch, workbook, outputFolder, output, errors);
        } catch (const std::exception& failure) {
            return errorResult(describeFailure(failure));
        }
    }
    std::string detail = text::trimmed(output + "\n" + errors);
    if (detail.empty()) detail = "Failed to run python3.";
    return errorResult(truncatedText(detail, kMaxToolOutputChars));
}

ToolResult convertExcelToCSVTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> source = firstStringArgument(arguments, kSourceKeys);
    if (!source) return errorResult("Missing path.");
    const std::optional<std::string> folder = firstStringArgument(arguments, kOutputFolderKeys);
    const fs::path workbook = resolvePathArgument(*source, workspace);
    const fs::path outputFolder = resolvePathArgument(folder.value_or(workbook.parent_path().string()), workspace);
    return convertExcelToCSV(workbook, outputFolder, workspace);
}

}  // namespace corvanta::cowork
