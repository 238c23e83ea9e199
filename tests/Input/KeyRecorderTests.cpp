#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Input/KeyRecorder.h"
#include "Platform/Fake/FakeKeyboardState.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
namespace m = hotkey_modifier;
namespace s = fake_scan;

constexpr KeyCode kK = 40;
constexpr KeyCode kL = 37;
constexpr KeyCode kEscape = 53;
constexpr KeyCode kGrave = 50;

struct Commit {
    HotkeyConfig chord;
    std::chrono::milliseconds at;
    friend bool operator==(const Commit&, const Commit&) = default;
};

std::ostream& operator<<(std::ostream& out, const Commit& commit) {
    return out << "{" << commit.chord.keyCode << ", 0x" << std::hex << commit.chord.modifiers << std::dec << " at "
               << commit.at.count() << "ms}";
}

enum class Act { press, release, repeat, repeatRelease, restart };

struct Step {
    int atMs;
    Act act;
    std::uint32_t scan = 0;
};

// Plays the steps at their times on the virtual clock, then lets 5 s pass. Every event belongs
// to the recording.
void playSteps(ManualMainLoop& loop, KeyRecorder& recorder, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        loop.advance(std::chrono::milliseconds(step.atMs) - loop.now());
        switch (step.act) {
            case Act::press: EXPECT_TRUE(recorder.keyPressed(step.scan)); break;
            case Act::release: EXPECT_TRUE(recorder.keyReleased(step.scan)); break;
            // Auto-repeat as the toolkit reports it: a release marked as repeat, then a press.
            case Act::repeat:
                recorder.keyReleased(step.scan, true);
                recorder.keyPressed(step.scan);
                break;
            case Act::repeatRelease: recorder.keyReleased(step.scan, true); break;
            case Act::restart: recorder.start(); break;
        }
    }
    loop.advance(5s);
}

class KeyRecorderTest : public ::testing::Test {
protected:
    KeyRecorderTest() {
        recorder.onCommit = [this](const HotkeyConfig& chord) {
            commits.push_back({chord, loop.now()});
            return accept;
        };
        recorder.onPreview = [this](const std::optional<HotkeyConfig>& preview) { previews.push_back(preview); };
        recorder.onRefused = [this] { ++refusals; };
    }

    void play(const std::vector<Step>& steps) { playSteps(loop, recorder, steps); }

    ManualMainLoop loop;
    FakeKeyboardState keyboard = FakeKeyboardState::usLayout();
    KeyRecorder recorder{loop, keyboard};
    std::vector<Commit> commits;
    std::vector<std::optional<HotkeyConfig>> previews;
    int refusals = 0;
    bool accept = true;
};

struct Case {
    std::string name;
    bool allowModifiersOnly;
    std::vector<Step> steps;
    std::vector<Commit> expected;
};

TEST_F(KeyRecorderTest, EdgeCasesOfARecording) {
    const std::vector<Case> cases = {
        {"ctrl+K recorded 0.6 s after the last release",
         false,
         {{0, Act::press, s::controlLeft}, {100, Act::press, s::k}, {300, Act::release, s::k},
          {400, Act::release, s::controlLeft}},
         {{{kK, m::command}, 1000ms}}},
        {"K then L while ctrl is held gives ctrl+L",
         false,
         {{0, Act::press, s::controlLeft}, {100, Act::press, s::k}, {200, Act::press, s::l}, {300, Act::release, s::k},
          {350, Act::release, s::l}, {400, Act::release, s::controlLeft}},
         {{{kL, m::command}, 1000ms}}},
        {"grace: ctrl pressed at 0, released at 0.5, K at 1.0 keeps ctrl",
         false,
         {{0, Act::press, s::controlLeft}, {500, Act::release, s::controlLeft}, {1000, Act::press, s::k},
          {1100, Act::release, s::k}},
         {{{kK, m::command}, 1700ms}}},
        {"grace is inclusive: K exactly 1.2 s after ctrl went down",
         false,
         {{0, Act::press, s::controlLeft}, {500, Act::release, s::controlLeft}, {1200, Act::press, s::k},
          {1300, Act::release, s::k}},
         {{{kK, m::command}, 1900ms}}},
        {"grace over: K 1.201 s after ctrl went down is K alone",
         false,
         {{0, Act::press, s::controlLeft}, {500, Act::release, s::controlLeft}, {1201, Act::press, s::k},
          {1300, Act::release, s::k}},
         {{{kK, 0}, 1900ms}}},
        {"grace counts from the press, not the release",
         false,
         {{0, Act::press, s::controlLeft}, {2000, Act::release, s::controlLeft}, {2100, Act::press, s::k},
          {2200, Act::release, s::k}},
         {{{kK, 0}, 2800ms}}},
        {"modifiers alone when allowed",
         true,
         {{0, Act::press, s::altLeft}, {50, Act::press, s::controlLeft}, {300, Act::release, s::altLeft},
          {320, Act::release, s::controlLeft}},
         {{{0, m::option | m::command}, 920ms}}},
        {"modifiers alone are not committed when not allowed",
         false,
         {{0, Act::press, s::altLeft}, {50, Act::press, s::controlLeft}, {300, Act::release, s::altLeft},
          {320, Act::release, s::controlLeft}},
         {}},
        {"a different modifier within 0.6 s replaces the modifier-only chord",
         true,
         {{0, Act::press, s::controlLeft}, {100, Act::release, s::controlLeft}, {500, Act::press, s::altLeft},
          {600, Act::release, s::altLeft}},
         {{{0, m::option}, 1200ms}}},
        {"waiting longer than 0.6 s commits the first modifier",
         true,
         {{0, Act::press, s::controlLeft}, {100, Act::release, s::controlLeft}, {800, Act::press, s::altLeft},
          {900, Act::release, s::altLeft}},
         {{{0, m::command}, 700ms}, {{0, m::option}, 1500ms}}},
        {"a key beats a modifier-only chord",
         true,
         {{0, Act::press, s::shiftLeft}, {100, Act::press, s::k}, {200, Act::release, s::k},
          {300, Act::release, s::shiftLeft}},
         {{{kK, m::shift}, 900ms}}},
        {"Escape is recorded, it does not cancel",
         false,
         {{0, Act::press, s::escape}, {100, Act::release, s::escape}},
         {{{kEscape, 0}, 700ms}}},
        {"auto-repeat releases do not end the hold",
         false,
         {{0, Act::press, s::grave}, {500, Act::repeat, s::grave}, {1000, Act::repeatRelease, s::grave},
          {2000, Act::release, s::grave}},
         {{{kGrave, 0}, 2600ms}}},
        {"Caps Lock, NumLock and AltGr change nothing",
         true,
         {{0, Act::press, s::capsLock}, {10, Act::release, s::capsLock}, {20, Act::press, s::numLock},
          {30, Act::release, s::numLock}, {40, Act::press, s::controlLeft}, {50, Act::press, s::altGr},
          {60, Act::press, s::k}, {70, Act::release, s::k}, {80, Act::release, s::altGr},
          {90, Act::release, s::controlLeft}},
         {{{kK, m::command}, 690ms}}},
        {"the A key is refused and drops the pending chord; recording goes on",
         false,
         {{0, Act::press, s::controlLeft}, {100, Act::press, s::k}, {200, Act::press, s::a}, {300, Act::release, s::a},
          {310, Act::release, s::k}, {320, Act::release, s::controlLeft}, {2000, Act::press, s::l},
          {2100, Act::release, s::l}},
         {{{kL, 0}, 2700ms}}},
        {"a key without a stored code is refused",
         true,
         {{0, Act::press, s::shiftLeft}, {100, Act::press, s::volumeUp}, {200, Act::release, s::volumeUp},
          {300, Act::release, s::shiftLeft}},
         {}},
        {"restarting clears the pending chord and the scheduled commit",
         false,
         {{0, Act::press, s::k}, {100, Act::release, s::k}, {200, Act::restart}, {3000, Act::press, s::l},
          {3100, Act::release, s::l}},
         {{{kL, 0}, 3700ms}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualMainLoop caseLoop;
        FakeKeyboardState caseKeyboard = FakeKeyboardState::usLayout();
        KeyRecorder caseRecorder(caseLoop, caseKeyboard);
        std::vector<Commit> seen;
        caseRecorder.onCommit = [&](const HotkeyConfig& chord) {
            seen.push_back({chord, caseLoop.now()});
            return true;
        };
        caseRecorder.setAllowModifiersOnly(c.allowModifiersOnly);
        caseRecorder.start();
        playSteps(caseLoop, caseRecorder, c.steps);
        EXPECT_EQ(seen, c.expected);
        EXPECT_TRUE(caseRecorder.isRecording());
    }
}

TEST_F(KeyRecorderTest, PreviewFollowsTheHeldChordAndARefusalShowsNone) {
    recorder.setAllowModifiersOnly(false);
    recorder.start();
    ASSERT_EQ(previews, (std::vector<std::optional<HotkeyConfig>>{std::nullopt}));
    EXPECT_EQ(keyboard.reloads, 1);  // the layout is read when recording starts
    previews.clear();
    play({{0, Act::press, s::controlLeft}, {10, Act::press, s::shiftLeft}, {20, Act::press, s::k},
          {30, Act::press, s::a}, {40, Act::release, s::a}, {50, Act::release, s::k}, {60, Act::release, s::shiftLeft},
          {70, Act::release, s::controlLeft}});
    const std::vector<std::optional<HotkeyConfig>> expected = {
        HotkeyConfig{0, m::command},
        HotkeyConfig{0, m::command | m::shift},
        HotkeyConfig{kK, m::command | m::shift},
        std::nullopt,                             // the A key: refused, nothing to show
        HotkeyConfig{0, m::command | m::shift},   // its release: the modifiers still held
        HotkeyConfig{0, m::command | m::shift},   // K released
        HotkeyConfig{0, m::command},
        std::nullopt,
    };
    EXPECT_EQ(previews, expected);
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(commits.empty());
}

TEST_F(KeyRecorderTest, PhysicallyHeldModifiersDelayTheCommitAndJoinTheChord) {
    recorder.start();
    // A modifier that went down before the recording started: the keyboard reports it held.
    keyboard.held = m::control;
    recorder.keyPressed(s::k);
    recorder.keyReleased(s::k);
    loop.advance(2s);
    EXPECT_TRUE(commits.empty());
    keyboard.held = 0;
    recorder.keyReleased(s::superLeft);  // its release reaches the recorder as a modifier change
    loop.advance(599ms);
    EXPECT_TRUE(commits.empty());
    loop.advance(1ms);
    EXPECT_EQ(commits, (std::vector<Commit>{{{kK, m::control}, 2600ms}}));
}

TEST_F(KeyRecorderTest, ARefusedCommitKeepsThePendingChordAndStoppingCancelsTheWait) {
    recorder.start();
    accept = false;
    play({{0, Act::press, s::k}, {100, Act::release, s::k}});
    ASSERT_EQ(commits.size(), 1U);
    accept = true;
    // The next event schedules another attempt with the same chord.
    recorder.keyPressed(s::shiftLeft);
    recorder.keyReleased(s::shiftLeft);
    loop.advance(600ms);
    ASSERT_EQ(commits.size(), 2U);
    EXPECT_EQ(commits[1].chord, (HotkeyConfig{kK, 0}));

    recorder.keyPressed(s::l);
    recorder.keyReleased(s::l);
    recorder.stop();
    loop.advance(5s);
    EXPECT_EQ(commits.size(), 2U);
    EXPECT_FALSE(recorder.keyPressed(s::k));  // not recording: the event is not the recorder's
    EXPECT_EQ(loop.pendingCount(), 0U);
}

TEST_F(KeyRecorderTest, DestroyingTheRecorderCancelsItsScheduledCommit) {
    auto owned = std::make_unique<KeyRecorder>(loop, keyboard);
    bool called = false;
    owned->onCommit = [&](const HotkeyConfig&) { return called = true; };
    owned->start();
    owned->keyPressed(s::k);
    owned->keyReleased(s::k);
    owned.reset();
    loop.advance(5s);
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace corvanta
