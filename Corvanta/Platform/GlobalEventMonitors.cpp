#include "Platform/GlobalEventMonitors.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "Platform/InjectedKeys.h"

namespace corvanta {

GlobalEventMonitors::GlobalEventMonitors(MainLoop& loop, ClickSettings clicks) : loop_(loop), clicks_(clicks) {}

std::optional<GlobalEventMonitors::Token> GlobalEventMonitors::add(std::uint64_t mask, Handler handler) {
    if (mask == 0 || !handler) return std::nullopt;
    const Token token = nextToken_++;
    observers_.emplace(token, Observer{mask, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void GlobalEventMonitors::remove(Token token) { observers_.erase(token); }

void GlobalEventMonitors::dispatch(std::uint64_t bit, const MonitoredEvent& event) {
    // A handler may add or remove observers: walk a copy, and skip those removed meanwhile.
    std::vector<std::pair<Token, std::shared_ptr<Handler>>> targets;
    for (const auto& [token, observer] : observers_) {
        if ((observer.mask & bit) != 0) targets.emplace_back(token, observer.handler);
    }
    for (const auto& [token, handler] : targets) {
        if (observers_.contains(token)) (*handler)(event);
    }
}

void GlobalEventMonitors::mouseEvent(const GlobalMouseEvent& event) {
    if (event.button != GlobalMouseEvent::Button::left) return;
    const bool inOwnWindow = ownWindow_ && ownWindow_(event.position);
    MonitoredEvent monitored;
    monitored.position = event.position;
    monitored.modifiers = event.modifiers;
    if (event.pressed) {
        const std::chrono::milliseconds now = loop_.now();
        const bool continues = lastPressAt_ && !pressInOwnWindow_ && !inOwnWindow &&
                               now - *lastPressAt_ <= clicks_.doubleClickInterval &&
                               std::abs(event.position.x() - lastPressPosition_.x()) <= clicks_.doubleClickDistance &&
                               std::abs(event.position.y() - lastPressPosition_.y()) <= clicks_.doubleClickDistance;
        clickCount_ = continues ? clickCount_ + 1 : 1;
        lastPressAt_ = now;
        lastPressPosition_ = event.position;
        pressInOwnWindow_ = inOwnWindow;
        pressed_ = true;
        if (inOwnWindow) return;
        monitored.type = MonitoredEvent::Type::leftMouseDown;
        monitored.clickCount = clickCount_;
        dispatch(monitored_event::leftMouseDown, monitored);
        return;
    }
    // A release carries its press's count; one whose press went unseen is a single click.
    const bool pressSeen = std::exchange(pressed_, false);
    if (inOwnWindow) return;
    monitored.type = MonitoredEvent::Type::leftMouseUp;
    monitored.clickCount = pressSeen ? clickCount_ : 1;
    dispatch(monitored_event::leftMouseUp, monitored);
}

void GlobalEventMonitors::keyEvent(const GlobalInputEvent& event) {
    std::uint64_t bit = 0;
    MonitoredEvent monitored;
    switch (event.type) {
        case GlobalInputEvent::Type::keyDown:
            bit = monitored_event::keyDown;
            monitored.type = MonitoredEvent::Type::keyDown;
            break;
        case GlobalInputEvent::Type::keyUp:
            bit = monitored_event::keyUp;
            monitored.type = MonitoredEvent::Type::keyUp;
            break;
        case GlobalInputEvent::Type::flagsChanged:
        case GlobalInputEvent::Type::leftMouseUp: return;
    }
    if (injected_ && injected_->covers()) return;
    monitored.keyCode = event.keyCode;
    monitored.modifiers = event.modifiers;
    monitored.characters = event.characters;
    dispatch(bit, monitored);
}

}  // namespace corvanta
