#include <gtest/gtest.h>

#include <QFileDialog>

#include "Platform/Views/QtFilePicker.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {
namespace {

TEST(QtFilePickerTest, OpensWithoutBlockingAndAnswersOnce) {
    ensureWidgetApplication();
    TempDir folder;
    const auto file = folder.write("notes.txt", "x");
    QtFilePicker picker;
    std::vector<std::optional<std::filesystem::path>> answers;
    const FilePickerRequest request{"Attach", {{"Text", {"*.txt"}}, {"PDF", {"*.pdf"}}}};

    picker.pickFile(request, [&](std::optional<std::filesystem::path> chosen) { answers.push_back(chosen); });
    QFileDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr) << "open() returned at once with the dialog up";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->nameFilters(), QStringList({"Text (*.txt)", "PDF (*.pdf)"}));
    dialog->reject();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.back(), std::nullopt);

    picker.pickFile(request, [&](std::optional<std::filesystem::path> chosen) { answers.push_back(chosen); });
    emit picker.dialog()->fileSelected(QString::fromStdString(file.string()));
    static_cast<QDialog*>(picker.dialog())->accept();
    ASSERT_EQ(answers.size(), 2u) << "one answer per dialog";
    EXPECT_EQ(answers.back(), file);

    // A new request closes a dialog still open, as cancelled.
    picker.pickFile(request, [&](std::optional<std::filesystem::path> chosen) { answers.push_back(chosen); });
    picker.pickFile(request, [&](std::optional<std::filesystem::path> chosen) { answers.push_back(chosen); });
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers.back(), std::nullopt);
}

}  // namespace
}  // namespace corvanta::testing
