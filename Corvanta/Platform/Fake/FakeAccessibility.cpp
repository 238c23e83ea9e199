#include "Platform/Fake/FakeAccessibility.h"

#include <utility>

#include "Foundation/Text.h"

namespace corvanta {

namespace {

// The range as offsets into `value`, when it lies inside it.
std::optional<text::Utf16Range> rangeInside(const std::string& value, const AccessibleTextRange& range) {
    if (range.isNotFound() || range.location < 0 || range.length < 0) return std::nullopt;
    const auto location = static_cast<std::size_t>(range.location);
    const auto length = static_cast<std::size_t>(range.length);
    if (location + length > text::utf16Length(value)) return std::nullopt;
    return text::Utf16Range{location, length};
}

}  // namespace

std::shared_ptr<FakeAccessibleElement> FakeAccessibleElement::textField(
    std::string value, std::optional<AccessibleTextRange> selection) {
    auto field = std::make_shared<FakeAccessibleElement>();
    field->setValue(std::move(value));
    field->setSelectedRange(selection);
    return field;
}

bool FakeAccessibleElement::isPasswordField() {
    std::lock_guard lock(mutex_);
    return password_;
}

std::optional<std::string> FakeAccessibleElement::value() {
    std::lock_guard lock(mutex_);
    ++textReads_;
    return value_;
}

std::optional<AccessibleTextRange> FakeAccessibleElement::selectedRange() {
    std::lock_guard lock(mutex_);
    ++rangeReads_;
    return range_;
}

std::optional<std::string> FakeAccessibleElement::selectedText() {
    std::lock_guard lock(mutex_);
    ++textReads_;
    if (selectedTextOverride_) return selectedTextOverride_;
    return derivedSelectedTextLocked();
}

std::optional<std::string> FakeAccessibleElement::derivedSelectedTextLocked() const {
    if (!value_ || !range_) return std::nullopt;
    const auto inside = rangeInside(*value_, *range_);
    if (!inside) return std::nullopt;
    return text::substringUtf16(*value_, *inside);
}

std::optional<QRectF> FakeAccessibleElement::boundsForRange(AccessibleTextRange range) {
    std::lock_guard lock(mutex_);
    boundsQueries_.push_back(range);
    return rangeBounds_;
}

std::optional<QRectF> FakeAccessibleElement::frame() {
    std::lock_guard lock(mutex_);
    return frame_;
}

bool FakeAccessibleElement::setSelectedText(std::string_view newText) {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (refusesWrites_ || !value_ || !range_) return false;
    const auto inside = rangeInside(*value_, *range_);
    if (!inside) return false;
    const std::size_t start = text::byteOffset(*value_, inside->location);
    const std::size_t end = text::byteOffset(*value_, inside->end());
    value_ = value_->substr(0, start) + std::string(newText) + value_->substr(end);
    range_ = AccessibleTextRange{static_cast<std::int64_t>(inside->location + text::utf16Length(newText)), 0};
    selectedTextOverride_.reset();
    return true;
}

int FakeAccessibleElement::childCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(children_.size());
}

std::shared_ptr<AccessibleElement> FakeAccessibleElement::childAt(int index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

void FakeAccessibleElement::setPasswordField(bool password) {
    std::lock_guard lock(mutex_);
    password_ = password;
}

void FakeAccessibleElement::setValue(std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
}

void FakeAccessibleElement::setSelectedRange(std::optional<AccessibleTextRange> range) {
    std::lock_guard lock(mutex_);
    range_ = range;
}

void FakeAccessibleElement::setSelectedTextOverride(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    selectedTextOverride_ = std::move(text);
}

void FakeAccessibleElement::setRangeBounds(std::optional<QRectF> bounds) {
    std::lock_guard lock(mutex_);
    rangeBounds_ = bounds;
}

void FakeAccessibleElement::setFrame(std::optional<QRectF> frame) {
    std::lock_guard lock(mutex_);
    frame_ = frame;
}

void FakeAccessibleElement::setRefusesWrites(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesWrites_ = refuses;
}

void FakeAccessibleElement::addChild(std::shared_ptr<AccessibleElement> child) {
    std::lock_guard lock(mutex_);
    children_.push_back(std::move(child));
}

std::optional<std::string> FakeAccessibleElement::currentValue() const {
    std::lock_guard lock(mutex_);
    return value_;
}

int FakeAccessibleElement::textReads() const {
    std::lock_guard lock(mutex_);
    return textReads_;
}

int FakeAccessibleElement::rangeReads() const {
    std::lock_guard lock(mutex_);
    return rangeReads_;
}

int FakeAccessibleElement::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<AccessibleTextRange> FakeAccessibleElement::boundsQueries() const {
    std::lock_guard lock(mutex_);
    return boundsQueries_;
}

bool FakeAccessibility::isTrusted() {
    std::lock_guard lock(mutex_);
    return trusted_;
}

std::shared_ptr<AccessibleElement> FakeAccessibility::focusedElement() {
    std::lock_guard lock(mutex_);
    return focusedElement_;
}

std::shared_ptr<AccessibleElement> FakeAccessibility::focusedWindow() {
    std::lock_guard lock(mutex_);
    return focusedWindow_;
}

void FakeAccessibility::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

void FakeAccessibility::setFocusedElement(std::shared_ptr<AccessibleElement> element) {
    std::lock_guard lock(mutex_);
    focusedElement_ = std::move(element);
}

void FakeAccessibility::setFocusedWindow(std::shared_ptr<AccessibleElement> window) {
    std::lock_guard lock(mutex_);
    focusedWindow_ = std::move(window);
}

void FakeAccessibility::readFocusedText(FocusedTextCallback done) {
    {
        std::lock_guard lock(mutex_);
        if (holdReads_) {
            heldReads_.push_back(std::move(done));
            return;
        }
    }
    done(readFocusedTextNow());
}

std::optional<FocusedText> FakeAccessibility::readFocusedTextNow() {
    const auto element = focusedElement();
    if (!element || element->isPasswordField()) return std::nullopt;
    auto value = element->value();
    if (!value) return std::nullopt;
    return FocusedText{std::move(*value), element->selectedRange()};
}

void FakeAccessibility::holdFocusedTextReads(bool hold) {
    std::lock_guard lock(mutex_);
    holdReads_ = hold;
}

int FakeAccessibility::heldFocusedTextReads() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(heldReads_.size());
}

std::vector<Accessibility::FocusedTextCallback> FakeAccessibility::takeHeldReads() {
    std::lock_guard lock(mutex_);
    return std::exchange(heldReads_, {});
}

void FakeAccessibility::answerFocusedTextReads() {
    for (auto& done : takeHeldReads()) done(readFocusedTextNow());
}

void FakeAccessibility::failFocusedTextReads() {
    for (auto& done : takeHeldReads()) done(std::nullopt);
}

}  // namespace corvanta
