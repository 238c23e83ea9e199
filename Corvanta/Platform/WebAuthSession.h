#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvanta {

// A web sign-in in the user's own browser: the authorize page is opened there and the flow ends
// when the browser is sent to the redirect address. Main loop only.
//
//   auto redirect = session.prepare();          // where the provider must send the browser back
//   session.start(authorizeURL, [](WebAuthSession::Result result) { ... });
//
// One flow at a time: prepare() ends a flow still pending (as canceled) before it sets up the
// next one.
class WebAuthSession {
public:
    struct Result {
        enum class Kind {
            callback,  // the browser reached the redirect; `callbackURL` is the full address
            canceled,  // cancel(), a newer flow, or no answer in time
            failed,    // the flow broke off; `message` says why (never the callback address)
        };
        Kind kind = Kind::canceled;
        std::string callbackURL;
        std::string message;
    };
    using Completion = std::function<void(Result)>;

    virtual ~WebAuthSession() = default;

    // Gets ready for a flow and returns the redirect address to put in the authorize URL; nullopt
    // when no flow can be set up.
    virtual std::optional<std::string> prepare() = 0;
    // Opens `authorizeURL` and calls `done` once, on the main loop, when the flow ends. False,
    // without calling `done`, when the flow cannot be started (no prepare(), the browser cannot be
    // opened).
    virtual bool start(const std::string& authorizeURL, Completion done) = 0;
    // Ends the pending flow, if any, as canceled.
    virtual void cancel() = 0;
};

}  // namespace corvanta
