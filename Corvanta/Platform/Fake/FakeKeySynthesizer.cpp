#include "Platform/Fake/FakeKeySynthesizer.h"

#include "Foundation/MainLoop.h"

namespace corvanta {

void FakeKeySynthesizer::pressKey(KeyChord chord) {
    record({chord, std::nullopt, loop_.now()});
}

bool FakeKeySynthesizer::pressShortcut(EditShortcut shortcut) {
    if (unavailable_.contains(shortcut)) return false;
    record({standardChord(shortcut), shortcut, loop_.now()});
    return true;
}

void FakeKeySynthesizer::setShortcutUnavailable(EditShortcut shortcut, bool unavailable) {
    if (unavailable) {
        unavailable_.insert(shortcut);
    } else {
        unavailable_.erase(shortcut);
    }
}

std::vector<KeyChord> FakeKeySynthesizer::chords() const {
    std::vector<KeyChord> result;
    result.reserve(presses_.size());
    for (const auto& press : presses_) result.push_back(press.chord);
    return result;
}

void FakeKeySynthesizer::record(Press press) {
    const InjectedKeys::Scope marking(injected_.get());
    presses_.push_back(press);
    if (reaction_) reaction_(presses_.back());
}

}  // namespace corvanta
