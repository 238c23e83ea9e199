#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// One entry of a file picker's type menu: its label and the name patterns it shows ("*.pdf").
struct FilePickerFilter {
    std::string label;
    std::vector<std::string> patterns;

    friend bool operator==(const FilePickerFilter&, const FilePickerFilter&) = default;
};

struct FilePickerRequest {
    std::string title;
    std::vector<FilePickerFilter> filters;  // the first one is preselected
};

// The desktop's file-open dialog: the user picks one existing file. Main loop only.
class FilePicker {
public:
    using Callback = std::function<void(std::optional<std::filesystem::path> chosen)>;

    virtual ~FilePicker() = default;
    // Shows the dialog without blocking the loop; `done` runs once on the loop with the chosen
    // file, or nullopt when the dialog was cancelled or failed.
    virtual void pickFile(const FilePickerRequest& request, Callback done) = 0;
};

}  // namespace corvanta
