#pragma once

#include <QRectF>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// A range reported by an application's accessibility interface, in UTF-16 code units. Reported
// values are passed on as they come: the location may be `notFound`, the length may be negative
// (callers read a negative length as an empty selection).
struct AccessibleTextRange {
    static constexpr std::int64_t notFound = std::numeric_limits<std::int64_t>::max();

    std::int64_t location = 0;
    std::int64_t length = 0;

    bool isNotFound() const { return location == notFound; }
    friend bool operator==(const AccessibleTextRange&, const AccessibleTextRange&) = default;
};

// The focused element's whole text (UTF-8) and its selection or caret, read together.
struct FocusedText {
    std::string value;
    std::optional<AccessibleTextRange> selectedRange;

    friend bool operator==(const FocusedText&, const FocusedText&) = default;
};

// One user-interface element of another application, as its accessibility interface shows it.
//
// Every call is a blocking round trip to the application (the Linux backend: AT-SPI2 over D-Bus,
// bounded by its time-out) and may be made from any thread; callers keep long searches off the
// main loop. A value that cannot be read (no such attribute, time-out, element gone) is nullopt.
// Texts are UTF-8; ranges and offsets count UTF-16 code units.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;

    // The role says this is a password field. Callers never read the text of such an element.
    virtual bool isPasswordField() = 0;

    // The element's whole text. nullopt when the element holds no readable text value.
    virtual std::optional<std::string> value() = 0;
    // The selection, or the caret as a range of length 0.
    virtual std::optional<AccessibleTextRange> selectedRange() = 0;
    virtual std::optional<std::string> selectedText() = 0;

    // Screen rectangle of a text range, in screen coordinates with the origin at the top left of
    // the primary screen.
    virtual std::optional<QRectF> boundsForRange(AccessibleTextRange range) = 0;
    // The element's own position and size, in the same coordinates.
    virtual std::optional<QRectF> frame() = 0;

    // Replaces the selected text (or inserts at the caret). False when the element refuses.
    virtual bool setSelectedText(std::string_view text) = 0;

    // Children in the order the application lists them. childAt() may return null when the child
    // vanished between the two calls.
    virtual int childCount() = 0;
    virtual std::shared_ptr<AccessibleElement> childAt(int index) = 0;
};

// Entry to the accessibility interface of the desktop.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may read and drive other applications through accessibility (on Linux:
    // the accessibility bus answers and is enabled). Asked on the main loop before writes, so it
    // must be cheap: backends answer from a state they keep current.
    virtual bool isTrusted() = 0;

    // The element that has keyboard focus in the frontmost application; null when none is known.
    virtual std::shared_ptr<AccessibleElement> focusedElement() = 0;
    // The frontmost application's focused window; null when none is known.
    virtual std::shared_ptr<AccessibleElement> focusedWindow() = 0;

    // Reads the focused element's text and selection without blocking the caller. `done` is called
    // exactly once, on any thread and possibly before this returns, with what focusedElement()'s
    // value() and selectedRange() would give when asked from the calling thread; nothing when no
    // element has focus, it is a password field, it holds no readable text or a call timed out.
    // The trust is the caller's to check.
    using FocusedTextCallback = std::function<void(std::optional<FocusedText>)>;
    virtual void readFocusedText(FocusedTextCallback done) = 0;
};

}  // namespace corvanta
