#pragma once

#include "Platform/SystemDictation.h"

namespace corvanta {

// Answers what the test set; nullopt ("cannot tell") by default, as on Linux.
class FakeSystemDictation : public SystemDictation {
public:
    std::optional<bool> isEnabled() override { return enabled_; }
    void setEnabled(std::optional<bool> enabled) { enabled_ = enabled; }

private:
    std::optional<bool> enabled_;
};

}  // namespace corvanta
