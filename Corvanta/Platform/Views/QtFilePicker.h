#pragma once

#include <QPointer>
#include <QWidget>

#include "Platform/FilePicker.h"

class QFileDialog;

namespace corvanta {

// The file picker on Qt's file dialog, opened window-modal over the active window (never through
// exec(), so the loop keeps running). A new request closes a dialog that is still open, as
// cancelled.
class QtFilePicker : public FilePicker {
public:
    QtFilePicker() = default;
    ~QtFilePicker() override;
    void pickFile(const FilePickerRequest& request, Callback done) override;

    // The open dialog, null when none is open.
    QFileDialog* dialog() const;

private:
    QPointer<QFileDialog> dialog_;
};

}  // namespace corvanta
