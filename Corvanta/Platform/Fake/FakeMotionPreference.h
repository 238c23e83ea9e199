#pragma once

#include "Platform/MotionPreference.h"

namespace corvanta {

// Answers what the test set. Main loop only.
class FakeMotionPreference : public MotionPreference {
public:
    explicit FakeMotionPreference(bool reduced = false) : reduced(reduced) {}
    bool reduceMotion() const override { return reduced; }

    bool reduced;
};

}  // namespace corvanta
