#include "Platform/Views/QtFilePicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <memory>

namespace corvanta {

namespace {

QString filterText(const FilePickerFilter& filter) {
    QStringList patterns;
    for (const std::string& pattern : filter.patterns) patterns << QString::fromStdString(pattern);
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.label), patterns.join(QLatin1Char(' ')));
}

}  // namespace

QtFilePicker::~QtFilePicker() { delete dialog_.data(); }

QFileDialog* QtFilePicker::dialog() const { return dialog_.data(); }

void QtFilePicker::pickFile(const FilePickerRequest& request, Callback done) {
    if (dialog_) dialog_->reject();
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QString::fromStdString(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (const FilePickerFilter& filter : request.filters) filters << filterText(filter);
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    // The callback runs once: on the chosen file or on the dialog's close, whichever comes first.
    auto pending = std::make_shared<Callback>(std::move(done));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [pending](const QString& file) {
        if (auto callback = std::exchange(*pending, nullptr)) callback(std::filesystem::path(file.toStdString()));
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [pending](int) {
        if (auto callback = std::exchange(*pending, nullptr)) callback(std::nullopt);
    });
    dialog_ = dialog;
    dialog->open();
}

}  // namespace corvanta
