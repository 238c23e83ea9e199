#pragma once

#include <optional>

namespace corvanta {

// Whether the desktop's own dictation feature is switched on. Linux desktops have no such
// system-wide switch: its backend answers nullopt ("cannot tell").
class SystemDictation {
public:
    virtual ~SystemDictation() = default;

    // nullopt when the desktop does not say. Cheap, free of side effects.
    virtual std::optional<bool> isEnabled() = 0;
};

}  // namespace corvanta
