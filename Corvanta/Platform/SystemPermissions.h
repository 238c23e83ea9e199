#pragma once

namespace corvanta {

// The three system permissions the application needs, as the settings page shows and requests
// them. Reads may block (a bus or device probe): callers ask from a worker thread, once each
// time the page is shown. Requests return at once.
class SystemPermissions {
public:
    struct Statuses {
        bool accessibility = false;
        bool screenRecording = false;
        bool microphone = false;

        // True while any of the three is missing.
        bool anyMissing() const { return !accessibility || !screenRecording || !microphone; }
        friend bool operator==(const Statuses&, const Statuses&) = default;
    };

    virtual ~SystemPermissions() = default;

    // Any thread.
    virtual Statuses statuses() = 0;

    // Main loop. Each asks for the permission where the desktop has a way to ask; opening the
    // settings page that goes with it is the caller's.
    virtual void requestAccessibility() = 0;
    virtual void requestScreenRecording() = 0;
    virtual void requestMicrophone() = 0;
};

}  // namespace corvanta
