#pragma once

namespace corvanta {

// Starts and stops the text-selection toolbox with its own sequences (panel built once, state
// synced and reset, polling and a single global monitor; or everything torn down). Implemented
// over the toolbox controller by the composition root; the island's switch calls it right after
// writing the setting. Main loop only.
class TextSelectionControl {
public:
    virtual ~TextSelectionControl() = default;
    virtual void startTextSelection() = 0;
    virtual void stopTextSelection() = 0;
};

}  // namespace corvanta
