#pragma once

#include <optional>

#include "Platform/SystemDictation.h"

namespace corvanta {

// Whether the desktop's own dictation is switched on; nullopt when the desktop does not say
// (always on Linux). Cheap enough to ask at every redraw.
inline std::optional<bool> isSystemDictationEnabled(SystemDictation& probe) {
    return probe.isEnabled();
}

}  // namespace corvanta
