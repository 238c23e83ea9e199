#pragma once

#include "Platform/Accessibility.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// A scriptable accessible element for tests: a text field (value and selection, UTF-16 ranges), a
// password field, or a container with children. Its selected text follows from the value and the
// selected range unless a test sets it directly. Writing replaces the selection and leaves the
// caret after the new text, as a real field does. Counts every read so tests can see what a
// caller looked at. Thread-safe.
class FakeAccessibleElement : public AccessibleElement {
public:
    FakeAccessibleElement() = default;
    // A text field holding `value` with the selection (or caret) at `selection`.
    static std::shared_ptr<FakeAccessibleElement> textField(std::string value,
                                                            std::optional<AccessibleTextRange> selection);

    // ---- AccessibleElement ----
    bool isPasswordField() override;
    std::optional<std::string> value() override;
    std::optional<AccessibleTextRange> selectedRange() override;
    std::optional<std::string> selectedText() override;
    std::optional<QRectF> boundsForRange(AccessibleTextRange range) override;
    std::optional<QRectF> frame() override;
    bool setSelectedText(std::string_view text) override;
    int childCount() override;
    std::shared_ptr<AccessibleElement> childAt(int index) override;

    // ---- scripting ----
    void setPasswordField(bool password);
    void setValue(std::optional<std::string> value);
    void setSelectedRange(std::optional<AccessibleTextRange> range);
    // Overrides the selected text that would follow from value and range (nullopt: derive again).
    void setSelectedTextOverride(std::optional<std::string> text);
    // Every range reports these bounds; nullopt makes the query fail.
    void setRangeBounds(std::optional<QRectF> bounds);
    void setFrame(std::optional<QRectF> frame);
    // Refuse setSelectedText() (as fields without an editable text interface do).
    void setRefusesWrites(bool refuses);
    void addChild(std::shared_ptr<AccessibleElement> child);

    // ---- inspection ----
    std::optional<std::string> currentValue() const;  // without counting a read
    int textReads() const;  // value() and selectedText() calls
    int rangeReads() const;
    int writeCount() const;
    std::vector<AccessibleTextRange> boundsQueries() const;

private:
    std::optional<std::string> derivedSelectedTextLocked() const;

    mutable std::mutex mutex_;
    bool password_ = false;
    std::optional<std::string> value_;
    std::optional<AccessibleTextRange> range_;
    std::optional<std::string> selectedTextOverride_;
    std::optional<QRectF> rangeBounds_;
    std::optional<QRectF> frame_;
    bool refusesWrites_ = false;
    std::vector<std::shared_ptr<AccessibleElement>> children_;
    int textReads_ = 0;
    int rangeReads_ = 0;
    int writes_ = 0;
    std::vector<AccessibleTextRange> boundsQueries_;
};

// The desktop's accessibility interface for tests: trusted or not, with a focused element and a
// focused window set by the test. It hands out its elements even when untrusted, so tests can
// see that callers check the trust first and read nothing. Thread-safe.
//
// readFocusedText() answers at once on the calling thread, from the focused element as it is
// then; while reads are held, each read waits until the test answers it.
class FakeAccessibility : public Accessibility {
public:
    bool isTrusted() override;
    std::shared_ptr<AccessibleElement> focusedElement() override;
    std::shared_ptr<AccessibleElement> focusedWindow() override;
    void readFocusedText(FocusedTextCallback done) override;

    void setTrusted(bool trusted);
    void setFocusedElement(std::shared_ptr<AccessibleElement> element);
    void setFocusedWindow(std::shared_ptr<AccessibleElement> window);

    // Makes later reads wait (true) or answer at once (false; reads already waiting keep waiting).
    void holdFocusedTextReads(bool hold);
    int heldFocusedTextReads() const;
    // Answers every waiting read from the focused element as it is now.
    void answerFocusedTextReads();
    // Answers every waiting read with nothing, as a read that timed out.
    void failFocusedTextReads();

private:
    std::optional<FocusedText> readFocusedTextNow();
    std::vector<FocusedTextCallback> takeHeldReads();

    mutable std::mutex mutex_;
    bool trusted_ = true;
    std::shared_ptr<AccessibleElement> focusedElement_;
    std::shared_ptr<AccessibleElement> focusedWindow_;
    bool holdReads_ = false;
    std::vector<FocusedTextCallback> heldReads_;
};

}  // namespace corvanta
