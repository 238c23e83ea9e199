#include "Kit/Views/SheetDialog.h"

#include <QVBoxLayout>

#include "Kit/DashboardTheme.h"

namespace corvanta {

QDialog* openSheet(QWidget* parent, QWidget* content, QSize ideal, QSize maximum) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setPalette(windowPalette(currentPalette()));
    dialog->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    dialog->setMaximumSize(maximum);
    dialog->resize(ideal.boundedTo(maximum));
    dialog->open();
    return dialog;
}

}  // namespace corvanta
