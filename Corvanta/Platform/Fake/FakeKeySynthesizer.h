#pragma once

#include "Platform/InjectedKeys.h"
#include "Platform/KeySynthesizer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvanta {

class MainLoop;

// Records every synthesized press in order, stamped with the main loop's (virtual) clock. A test
// can make the "focused application" react to a press (copy its selection onto a fake pasteboard
// on Ctrl+C, ...) and can take shortcuts away, as a terminal has no select-all. Main loop only.
class FakeKeySynthesizer : public KeySynthesizer {
public:
    struct Press {
        KeyChord chord;
        std::optional<EditShortcut> shortcut;  // set when sent through pressShortcut()
        std::chrono::milliseconds at{0};

        friend bool operator==(const Press&, const Press&) = default;
    };
    using Reaction = std::function<void(const Press&)>;

    explicit FakeKeySynthesizer(MainLoop& loop) : loop_(loop) {}

    void pressKey(KeyChord chord) override;
    // Records standardChord(shortcut), unless the shortcut was taken away.
    bool pressShortcut(EditShortcut shortcut) override;

    // Marked around each press (and its reaction), as the real synthesizer marks its injections.
    void setInjectedKeys(std::shared_ptr<InjectedKeys> marker) { injected_ = std::move(marker); }

    // Runs after each recorded press.
    void setReaction(Reaction reaction) { reaction_ = std::move(reaction); }
    void setShortcutUnavailable(EditShortcut shortcut, bool unavailable = true);

    const std::vector<Press>& presses() const { return presses_; }
    std::vector<KeyChord> chords() const;
    void clear() { presses_.clear(); }

private:
    void record(Press press);

    MainLoop& loop_;
    std::shared_ptr<InjectedKeys> injected_;
    Reaction reaction_;
    std::set<EditShortcut> unavailable_;
    std::vector<Press> presses_;
};

}  // namespace corvanta
