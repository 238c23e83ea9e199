#pragma once

namespace corvanta {

// The desktop's accessibility wish for less motion: views that animate on their own keep still while
// it is on. Main loop only.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;

    // Whether the user asked for reduced motion; false when the desktop does not say.
    virtual bool reduceMotion() const = 0;
};

}  // namespace corvanta
