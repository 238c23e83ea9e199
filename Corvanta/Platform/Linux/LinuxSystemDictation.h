#pragma once

#include "Platform/SystemDictation.h"

namespace corvanta {

// Linux desktops keep no system-wide dictation switch, so the answer is always "cannot tell".
class LinuxSystemDictation final : public SystemDictation {
public:
    std::optional<bool> isEnabled() override { return std::nullopt; }
};

}  // namespace corvanta
