#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "TextSelection/TextSelectionModel.h"

// What the floating toolbox's card derives from its model on every change: whether it is compact,
// the columns and width of its action grid, and its fixed texts. No widgets here.
namespace corvanta {

// Nothing but actions (and perhaps the clipboard notice and the action label) is shown: the answer
// is blank, the error absent or blank, and nothing runs. The card is then as small as its content;
// otherwise it fills the panel's full size.
bool isToolboxCompact(const TextSelectionModel& model);

// Columns of the action grid: the number of actions up to three, and one when there is none.
int actionColumnCount(std::size_t actionCount);

// The grid's minimum width: 0 without actions, else the columns' minimum widths and the spacing
// between them.
double actionGridWidth(std::size_t actionCount, double itemMinWidth, double itemSpacing);

// A label in the interface's script: converted to Traditional Chinese when asked (unchanged when
// the conversion yields nothing). Never used for the model's answer, which is shown as received.
std::string toolboxLocalized(std::string_view text, bool usesTraditionalChinese);

// The progress text while an action runs.
std::string_view toolboxWorkingText(bool isEnglish);

// The entries of the answer's context menu.
std::string_view toolboxCopyText(bool isEnglish);
std::string_view toolboxSelectAllText(bool isEnglish);

}  // namespace corvanta
