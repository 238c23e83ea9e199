#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/MainLoop.h"
#include "Platform/UrlOpener.h"
#include "Platform/WebAuthSession.h"

namespace corvanta {

// The browser sign-in on Linux: the authorize page opens in the user's own browser (xdg-open), and
// the provider sends the browser back to a listener on 127.0.0.1 at an ephemeral port.
//
// prepare() binds the listener and returns "http://127.0.0.1:<port>/auth/callback". The listener
// runs on a worker thread with poll(): it answers only a GET of that exact path, with a fixed
// page that echoes nothing, and hands the full callback address to the main loop; any other
// request gets 404 and the flow goes on. It serves one flow, then closes its socket. A flow with
// no callback within the time-out ends as canceled. Nothing here logs the callback address.
// Main loop only.
class LoopbackWebAuthSession final : public WebAuthSession {
public:
    static constexpr std::string_view kCallbackPath = "/auth/callback";
    static constexpr std::chrono::milliseconds kDefaultTimeout{5 * 60 * 1000};

    LoopbackWebAuthSession(MainLoop& loop, std::shared_ptr<UrlOpener> opener,
                           std::chrono::milliseconds timeout = kDefaultTimeout);
    ~LoopbackWebAuthSession() override;
    LoopbackWebAuthSession(const LoopbackWebAuthSession&) = delete;
    LoopbackWebAuthSession& operator=(const LoopbackWebAuthSession&) = delete;

    std::optional<std::string> prepare() override;
    bool start(const std::string& authorizeURL, Completion done) override;
    void cancel() override;

    // The port of the prepared listener (0 when none).
    int port() const;

private:
    struct Flow;
    static void finishFlow(const std::shared_ptr<Flow>& flow, Result result);

    MainLoop& loop_;
    std::shared_ptr<UrlOpener> opener_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<Flow> flow_;
};

}  // namespace corvanta
