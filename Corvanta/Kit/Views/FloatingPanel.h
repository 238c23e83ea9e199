#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// Shared by the floating panels (the input HUD, the hotkeys toast, the notch island, the text
// toolbox): their window setup and the screen they are placed on.
namespace corvanta::hud {

// Makes `widget` a frameless, translucent, always-on-top tool window that never takes focus, never
// activates the application and lets every click through to the window below.
void configureFloatingPanel(QWidget& widget);

// Makes `widget` a frameless, translucent, always-on-top tool window on every workspace that
// receives clicks and pointer moves but never takes the keyboard focus nor activates the
// application: the window system never focuses it and the toolkit never asks it to be activated.
void configureInteractiveFloatingPanel(QWidget& widget);

// Makes `widget` a frameless, translucent, always-on-top tool window on every workspace that is
// shown without activating the application but may take the keyboard focus (its text fields ask
// for it when clicked) and receives the pointer, including moves without a button held.
void configureFocusableFloatingPanel(QWidget& widget);

// The whole-pixel window geometry for a frame: origin and size each rounded, so a panel keeps its
// size wherever it is placed.
QRect pixelRect(const QRectF& frame);

// The visible frame (the available geometry) of the screen under the mouse pointer; none when
// there is no screen at all.
using ScreenLocator = std::function<std::optional<QRectF>()>;
std::optional<QRectF> visibleFrameUnderPointer();

// Index of the first frame containing `point` (a point on a frame's right or bottom edge is
// outside); none when no frame contains it.
std::optional<std::size_t> frameIndexContaining(const QPointF& point, const std::vector<QRectF>& frames);

}  // namespace corvanta::hud
