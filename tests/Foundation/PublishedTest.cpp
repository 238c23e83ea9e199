#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Published.h"

namespace corvanta {
namespace {

TEST(Published, ANewSubscriberGetsTheCurrentValueThenEveryChange) {
    Published<std::string> title("first");
    std::vector<std::string> seen;
    const Subscription subscription = title.subscribe([&seen](const std::string& value) { seen.push_back(value); });
    title.set("second");
    title.set("second");
    title.set("third");

    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "second", "third"}));
    EXPECT_EQ(title.value(), "third");
}

TEST(Published, DestroyingMovingOrResettingASubscription) {
    Published<int> count(0);
    std::vector<int> seen;
    const auto record = [&seen](const int& value) { seen.push_back(value); };

    { const Subscription dropped = count.subscribe(record); }
    count.set(1);
    EXPECT_EQ(seen, std::vector<int>{0});
    EXPECT_EQ(count.subscriberCount(), 0u);

    Subscription moved;
    {
        Subscription original = count.subscribe(record);
        moved = std::move(original);
    }
    count.set(2);
    moved.reset();
    count.set(3);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(moved);
}

TEST(Published, CallbacksMaySubscribeAndUnsubscribeDuringANotification) {
    Published<int> value(0);
    std::vector<std::string> log;
    Subscription first;
    Subscription second;
    Subscription late;
    first = value.subscribe([&](const int& v) {
        log.push_back("first " + std::to_string(v));
        if (v == 1) {
            first.reset();
            late = value.subscribe([&](const int& v) { log.push_back("late " + std::to_string(v)); });
        }
    });
    second = value.subscribe([&](const int& v) { log.push_back("second " + std::to_string(v)); });

    value.set(1);
    value.set(2);

    EXPECT_EQ(log, (std::vector<std::string>{"first 0", "second 0", "first 1", "late 1", "second 1", "second 2",
                                             "late 2"}));
}

TEST(Published, ASetFromACallbackSupersedesTheNotificationInProgress) {
    Published<int> volume(0);
    std::vector<std::string> log;
    const Subscription clamp = volume.subscribe([&](const int& v) {
        log.push_back("clamp " + std::to_string(v));
        if (v > 10) volume.set(10);
    });
    const Subscription view = volume.subscribe([&](const int& v) { log.push_back("view " + std::to_string(v)); });

    volume.set(50);

    EXPECT_EQ(log, (std::vector<std::string>{"clamp 0", "view 0", "clamp 50", "clamp 10", "view 10"}));
    EXPECT_EQ(volume.value(), 10);
}

TEST(Published, OutlivingOrDestroyingThePublishedIsSafe) {
    auto owner = std::make_unique<Published<int>>(0);
    std::vector<int> seen;
    Subscription destroyer = owner->subscribe([&owner](const int& v) {
        if (v == 1) owner.reset();
    });
    Subscription observer = owner->subscribe([&seen](const int& v) { seen.push_back(v); });

    owner->set(1);

    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    destroyer.reset();
    observer.reset();
}

}  // namespace
}  // namespace corvanta
