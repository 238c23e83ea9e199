#pragma once

// Animation curves as pure functions of time, so that a frame is a function of the clock and tests
// can step animations on a virtual clock.
namespace corvanta {

// The value `progress` of the way from `from` to `to` (unclamped).
inline double mix(double from, double to, double progress) { return from + (to - from) * progress; }

// Quadratic ease-in-out over 0 … 1, slow at both ends; inputs outside 0 … 1 are clamped.
double easeInOut(double t);

// A repeated, autoreversing ease-in-out animation: 0 at the start, 1 after `legSeconds`, back to 0
// after two legs, and so on; 0 before the start and for a leg that is not positive.
double oscillation(double elapsedSeconds, double legSeconds);

}  // namespace corvanta
