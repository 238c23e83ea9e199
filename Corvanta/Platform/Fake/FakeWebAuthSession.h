#pragma once

#include "Platform/WebAuthSession.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvanta {

// A web sign-in that tests finish by hand. prepare() hands out the application's own callback
// address; start() records the authorize URL and keeps the flow pending until finish(),
// finishCanceled() or cancel(). Main loop only.
class FakeWebAuthSession : public WebAuthSession {
public:
    static constexpr const char* kRedirect = "ostaveil://auth/callback";

    std::optional<std::string> prepare() override {
        cancel();
        ++prepareCount;
        if (!canPrepare) return std::nullopt;
        return std::string(kRedirect);
    }
    bool start(const std::string& authorizeURL, Completion done) override {
        if (!canStart) return false;
        startedURLs.push_back(authorizeURL);
        pending_ = std::move(done);
        return true;
    }
    void cancel() override {
        if (pending_) ++cancelCount;
        finishWith({Result::Kind::canceled, {}, {}});
    }

    bool pending() const { return static_cast<bool>(pending_); }
    // The browser came back to `callbackURL`.
    void finish(std::string callbackURL) { finishWith({Result::Kind::callback, std::move(callbackURL), {}}); }
    void fail(std::string message) { finishWith({Result::Kind::failed, {}, std::move(message)}); }

    bool canPrepare = true;
    bool canStart = true;
    int prepareCount = 0;
    int cancelCount = 0;
    std::vector<std::string> startedURLs;

private:
    void finishWith(Result result) {
        if (!pending_) return;
        Completion done = std::exchange(pending_, nullptr);
        done(std::move(result));
    }

    Completion pending_;
};

}  // namespace corvanta
