#pragma once

#include <QLineEdit>

#include <functional>
#include <string>

#include "Foundation/Published.h"

namespace corvanta {

// Keeps a line edit and the text of its model the same both ways: the field shows the model's
// text, and every change of the field's text becomes the model's, whether typed, pasted or set by
// an assistive tool (which sets the text as a program does, without the edit signal that typing
// sends). `refresh` runs after each change of the model's text. The subscription ends the binding
// from the model's side; the field's side ends with the field.
[[nodiscard]] Subscription bindFieldText(QLineEdit& field, Published<std::string>& text, std::function<void()> refresh);

}  // namespace corvanta
