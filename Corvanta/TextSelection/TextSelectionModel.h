#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.h"
#include "TextSelection/TextSelectionAction.h"

namespace corvanta {

// What the floating toolbox shows: the action buttons, the answer, error or progress of the last
// action, and the panel's look. The controller writes it, the panel paints it and writes back
// whether the pointer rests on it. Main loop only.
struct TextSelectionModel {
    Published<bool> isProcessing{false};
    Published<std::string> responseText{std::string()};
    Published<std::optional<std::string>> errorText{std::nullopt};
    Published<std::optional<std::string>> lastActionLabel{std::nullopt};
    Published<bool> isEnglish{true};
    Published<bool> usesTraditionalChinese{false};
    Published<std::string> selection{std::string()};
    Published<std::vector<TextSelectionAction>> availableActions{{}};
    Published<std::optional<std::string>> clipboardNotice{std::nullopt};
    Published<double> panelOpacity{0.45};
    Published<bool> isPointerInside{false};
};

// Sets a published field only when the value differs: a published field notifies on every set,
// and the panel would repaint for nothing.
template <class T>
void assignIfChanged(Published<T>& field, T value) {
    if (!(field.value() == value)) field.set(std::move(value));
}

}  // namespace corvanta
