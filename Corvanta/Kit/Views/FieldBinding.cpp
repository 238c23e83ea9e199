#include "Kit/Views/FieldBinding.h"

#include <utility>

namespace corvanta {

Subscription bindFieldText(QLineEdit& field, Published<std::string>& text, std::function<void()> refresh) {
    // Set from the model, the field's change comes back equal and is not set again.
    QObject::connect(&field, &QLineEdit::textChanged, &field, [&text](const QString& shown) {
        std::string now = shown.toStdString();
        if (now != text.value()) text.set(std::move(now));
    });
    return text.subscribe([&field, refresh = std::move(refresh)](const std::string& now) {
        if (field.text().toStdString() != now) field.setText(QString::fromStdString(now));
        if (refresh) refresh();
    });
}

}  // namespace corvanta
