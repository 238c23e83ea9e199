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

// The first moment after `elapsedSeconds` at which oscillation(…, legSeconds) lies `step` (above 0,
// below 0.5) away from its value at `elapsedSeconds`, on either side: until then a frame shows no
// change of that size. Across the turn at the end of a leg it is the moment the way back has gone
// that far. A frame clock that waits for it draws only the frames that differ.
double nextOscillationChange(double elapsedSeconds, double legSeconds, double step);

}  // namespace corvanta
