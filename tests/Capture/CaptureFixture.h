#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "Foundation/ManualMainLoop.h"
#include "Foundation/Task.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeFrontmostApplication.h"
#include "Platform/Fake/FakeKeySynthesizer.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeScreenCapture.h"

namespace corvanta::testing {

using std::chrono::milliseconds;

// A desktop of fakes on a manual main loop, and a way to run a task to its end on virtual time.
class CaptureFixture : public ::testing::Test {
protected:
    // Runs the loop until `done` holds: due jobs run at once; while the only thing awaited is a
    // worker thread (nothing queued), waits for its result in real time; otherwise moves the
    // virtual clock one millisecond at a time, so every timer fires at its exact due time.
    void driveUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 200000 && !done(); ++step) {
            loop.runUntilIdle();
            if (done()) return;
            if (loop.pendingCount() == 0) {
                ASSERT_TRUE(loop.runUntil([&] { return done() || loop.pendingCount() > 0; }, milliseconds(10000)))
                    << "nothing left to run";
            } else {
                loop.advance(milliseconds(1));
            }
        }
        ASSERT_TRUE(done());
    }

    // Spawns `task` and drives the loop until it ends; returns how it ended.
    template <class T>
    Outcome<T> run(Task<T> task) {
        std::optional<Outcome<T>> outcome;
        spawn<T>(loop, std::move(task), [&outcome](Outcome<T> result) { outcome.emplace(std::move(result)); });
        driveUntil([&] { return outcome.has_value(); });
        if (!outcome) return Outcome<T>::failure(std::make_exception_ptr(std::runtime_error("task did not end")));
        return std::move(*outcome);
    }

    ManualMainLoop loop;
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeKeySynthesizer> keys = std::make_shared<FakeKeySynthesizer>(loop);
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeFrontmostApplication> frontmost = std::make_shared<FakeFrontmostApplication>();
    std::shared_ptr<FakeScreenCapture> screens = std::make_shared<FakeScreenCapture>();
};

inline KeyChord ctrl(KeyCode key) { return {key, Modifier::ctrl}; }
inline KeyChord plain(KeyCode key) { return {key, {}}; }

}  // namespace corvanta::testing
