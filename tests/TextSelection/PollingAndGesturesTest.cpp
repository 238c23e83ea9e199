#include "TextSelection/ToolboxFixture.h"

namespace corvanta::testing {
namespace {

namespace m = hotkey_modifier;

class PollingTest : public ToolboxFixture {};

TEST_F(PollingTest, IdlePollsBackOffToTheCapAndAskAccessibilityAtMostEveryIdleProbeGap) {
    start();
    // The interval after each poll (the first ran at the start): six polls at each step.
    std::vector<milliseconds> seenIntervals;
    for (int poll = 1; poll <= 60; ++poll) {
        seenIntervals.push_back(controller->currentPollInterval());
        loop.advance(controller->currentPollInterval());
    }
    const std::vector<milliseconds> ladder = {250ms, 400ms, 550ms, 700ms, 850ms, 1000ms, 1150ms, 1200ms};
    for (std::size_t k = 0; k < seenIntervals.size(); ++k) {
        EXPECT_EQ(seenIntervals[k], ladder[std::min<std::size_t>((k + 1) / 6, ladder.size() - 1)]) << "poll " << k + 1;
    }
    EXPECT_EQ(controller->currentPollInterval(), 1200ms);
    // 60 polls over about a minute: accessibility was asked at most once per 2.5 s.
    const auto elapsed = loop.now();
    EXPECT_LE(capture->textReads, elapsed / 2500ms + 1);
    EXPECT_GE(capture->textReads, elapsed / 3700ms);  // the first poll 2.5 s after a probe
    EXPECT_EQ(capture->copies, 0);

    // The poll that finds a candidate resets the interval at once.
    capture->text = "found";
    const int reads = capture->textReads;
    while (capture->textReads == reads) loop.advance(1ms);
    EXPECT_EQ(controller->currentPollInterval(), 250ms);
    EXPECT_EQ(controller->idlePollCount(), 0);
}

TEST_F(PollingTest, AVisiblePanelKeepsTheBaseIntervalAndDeepScansKeepTheirCooldown) {
    setSettings([](AppSettings& s) { s.textSelectionAutoDismissEnabled = false; });
    capture->text = "hello world";
    start();
    loop.advance(1000ms);
    ASSERT_TRUE(panel->visible());
    const int reads = capture->textReads;
    const int deep = capture->deepReads;
    loop.advance(5000ms);
    // Every 250 ms a read while the panel shows, a window-wide one at most once a second.
    EXPECT_EQ(capture->textReads - reads, 20);
    EXPECT_LE(capture->deepReads - deep, 5);
    EXPECT_GE(capture->deepReads - deep, 4);
    EXPECT_EQ(controller->currentPollInterval(), 250ms);
}

TEST_F(PollingTest, SkippedApplicationsAreNeverReadThroughAccessibility) {
    const std::vector<ApplicationInfo> skipped = {{"Com.Google.Chrome", "x", 1}, {"other", "WhatsApp Desktop", 2},
                                                  {"net.whatsapp.WhatsApp", "w", 3}};
    capture->text = "text";
    for (const auto& application : skipped) {
        frontmost->setApplication(application);
        start();
        loop.advance(3000ms);
        EXPECT_EQ(capture->textReads, 0) << application.identifier;
    }
}

TEST_F(PollingTest, NothingIsReadWhileSuspendedDisabledOrFrontmost) {
    capture->text = "text";
    controller->setSuspended(true);
    start();
    loop.advance(3000ms);
    controller->setSuspended(false);
    frontmost->setApplication(ApplicationInfo{"Corvanta", "Corvanta", kSelfPid});
    loop.advance(3000ms);
    frontmost->setApplication(ApplicationInfo{"Corvanta", "Corvanta", std::nullopt});
    loop.advance(3000ms);
    frontmost->setApplication(std::nullopt);  // no window has the focus
    loop.advance(3000ms);
    EXPECT_EQ(capture->textReads, 0);
    EXPECT_FALSE(panel->visible());
}

struct GestureCase {
    const char* name;
    std::function<void(ToolboxFixture&)> act;
    std::vector<milliseconds> probeTimes;  // when the debounced probes read accessibility
};

class GestureTest : public ToolboxFixture {};

TEST_F(GestureTest, GesturesRunOneDebouncedProbeEach) {
    const auto k = [](ToolboxFixture& f, KeyCode key, std::uint64_t modifiers) { f.keyUp(key, modifiers); };
    // Probe times are counted from the first gesture.
    const std::vector<GestureCase> cases = {
        {"drag of exactly six points", [](ToolboxFixture& f) { f.drag({100, 100}, {106, 100}); }, {120ms}},
        {"drag of 5.9 points is a click", [](ToolboxFixture& f) { f.drag({100, 100}, {105, 103}); }, {}},
        {"double click", [](ToolboxFixture& f) {
             f.click({100, 100});
             f.click({100, 100});
         }, {120ms}},
        {"release without press", [](ToolboxFixture& f) {
             f.input->sendMouse({GlobalMouseEvent::Button::left, false, {100, 100}, 0});
         }, {}},
        {"ctrl+a", [k](ToolboxFixture& f) { k(f, keys::a, m::command); }, {120ms}},
        {"shift+option+left", [k](ToolboxFixture& f) { k(f, 123, m::shift | m::option); }, {120ms}},
        {"shift alone, right alone, ctrl+c", [k](ToolboxFixture& f) {
             k(f, 56, m::shift);
             k(f, 124, 0);
             k(f, keys::c, m::command);
         }, {}},
        {"second gesture 0.1 s later is ignored", [k](ToolboxFixture& f) {
             k(f, keys::a, m::command);
             f.loop.advance(100ms);
             k(f, 124, m::shift);
         }, {120ms}},
        {"second gesture 0.2 s later replaces the first probe", [k](ToolboxFixture& f) {
             k(f, keys::a, m::command);
             f.loop.advance(100ms);
             f.loop.advance(100ms);
             k(f, 124, m::shift);
         }, {120ms, 320ms}},
        {"gesture 0.1 s after one whose probe is pending", [k](ToolboxFixture& f) {
             k(f, 124, m::shift);
             f.loop.advance(50ms);
             f.drag({0, 0}, {50, 0});
         }, {120ms}},
        {"suspended", [k](ToolboxFixture& f) {
             f.controller->setSuspended(true);
             k(f, keys::a, m::command);
         }, {}},
        {"this program in front", [k](ToolboxFixture& f) {
             f.frontmost->setApplication(ApplicationInfo{"Corvanta", "Corvanta", kSelfPid});
             k(f, keys::a, m::command);
         }, {}},
        {"a drag inside our own window", [](ToolboxFixture& f) {
             f.monitors->setOwnWindowTest([](QPoint at) { return at.y() > 500; });
             f.drag({100, 600}, {300, 600});
         }, {}},
        {"our own synthesized select-all", [](ToolboxFixture& f) {
             const InjectedKeys::Scope marking(f.injected.get());
             f.keyUp(keys::a, m::command);
         }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh start per case, 100 ms before the gesture: the start's own poll spends the idle
        // probe, so only gestures make reads. Within a second after a gesture the poll steps (every
        // 250 ms from the start, so at 150 and 400 ms here) read too; only the probes are collected.
        controller->stopTextSelection();
        controller->setSuspended(false);
        frontmost->setApplication(ApplicationInfo{"gedit", "gedit", 4242});
        monitors->setOwnWindowTest({});
        start();
        loop.advance(100ms);
        const milliseconds origin = loop.now();
        capture->textReadTimes.clear();
        c.act(*this);
        loop.advance(origin + 500ms - loop.now());
        std::vector<milliseconds> probes;
        for (const milliseconds at : capture->textReadTimes) {
            if (at - origin != 150ms && at - origin != 400ms) probes.push_back(at - origin);
        }
        EXPECT_EQ(probes, c.probeTimes);
    }
}

TEST_F(GestureTest, ADragRecordsItsReleasePointAsTheAnchor) {
    start();
    capture->text = "picked";
    drag({300, 400}, {700, 420});
    loop.advance(1000ms);
    ASSERT_TRUE(panel->visible());
    EXPECT_EQ(panel->origin(), QPointF(708, 430));
}

TEST(SelectionKeyTest, RecognisesTheSelectionChords) {
    struct Case {
        KeyCode key;
        std::uint64_t modifiers;
        bool expected;
    };
    const std::vector<Case> cases = {
        {keys::a, m::command, true},           {keys::a, m::command | m::shift, true},
        {keys::a, 0, false},                   {keys::a, m::shift, false},
        {keys::c, m::command, false},          {115, m::shift, true},
        {116, m::shift, true},                 {119, m::shift, true},
        {121, m::shift, true},                 {123, m::shift, true},
        {124, m::shift | m::option, true},     {125, m::shift | m::command, true},
        {126, m::shift, true},                 {124, 0, false},
        {117, m::shift, false},                {56, m::shift, false},
    };
    for (const auto& c : cases) {
        MonitoredEvent event;
        event.keyCode = c.key;
        event.modifiers = c.modifiers;
        EXPECT_EQ(isSelectionKeyEvent(event), c.expected) << c.key << " " << c.modifiers;
    }
}

TEST(FrontmostSelfTest, ComparesTheProcessFirstThenTheIdentifier) {
    struct Case {
        std::optional<ApplicationInfo> frontmost;
        std::optional<std::string> self;
        bool expected;
    };
    const std::vector<Case> cases = {
        {ApplicationInfo{"gedit", "gedit", 7}, "Corvanta", false},
        {ApplicationInfo{"gedit", "gedit", 1000}, "Corvanta", true},  // same process, other class
        {ApplicationInfo{"Corvanta", "Corvanta", 7}, "Corvanta", false},  // same class, other process
        {ApplicationInfo{"Corvanta", "Corvanta", std::nullopt}, "Corvanta", true},
        {std::nullopt, "Corvanta", false},
        {std::nullopt, std::nullopt, true},
        {ApplicationInfo{"", "", std::nullopt}, std::nullopt, true},
    };
    for (const auto& c : cases) EXPECT_EQ(isFrontmostAppSelf(c.frontmost, 1000, c.self), c.expected);
}

}  // namespace
}  // namespace corvanta::testing
