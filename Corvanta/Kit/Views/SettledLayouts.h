#pragma once

class QWidget;

namespace corvanta {

// Lays out now what Qt would lay out over the next turns of the event loop, so that where `widget`
// shows its content is final when this returns. Qt lays a change out one level a turn: a label
// hidden in a card has the card laid out at its old height first (what the label took shared out
// among the others), then the card's column, then the page; a scroll area shows or hides a scroll
// bar a turn after its range changed, which narrows or widens everything in it (a multi-line
// editor's lines wrapped anew). Between the change and the last of these turns, what the widget
// shows, and what assistive tools read of it (where each character lies, which characters a line
// holds), sits at places that are not yet final and differ from turn to turn.
//
// This delivers the layout requests waiting in the queue, has the layouts from the widget up to its
// window take the sizes of what they hold, and has every scroll area among them (the widget itself
// too) resize its content and place its scroll bars, over and over until none of them moves. Each
// is a step the application would take anyway, taken sooner; nothing for a hidden widget.
void settleLayouts(QWidget& widget);

}  // namespace corvanta
