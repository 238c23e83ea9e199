#pragma once

#include <QTransform>

#include <QRectF>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/AppLanguage.h"
#include "Storage/HistoryEntry.h"

// What the island's history and gallery tabs show of the recorded interactions.
namespace corvanta {

// The shell hands the newest entries to the tabs: at most 8 to the history tab and at most 12 to
// the gallery; the history tab shows rows for the first five it receives.
inline constexpr std::size_t kNotchHistoryEntryLimit = 8;
inline constexpr std::size_t kNotchGalleryEntryLimit = 12;
inline constexpr std::size_t kNotchHistoryRowLimit = 5;
inline constexpr std::size_t kNotchInstructionPreviewLength = 50;

// The first `limit` entries (all of them when there are fewer), in their order.
std::vector<HistoryEntry> firstEntries(const std::vector<HistoryEntry>& entries, std::size_t limit);

// A row's instruction: its first 50 characters (grapheme clusters), line breaks shown as spaces so
// the row keeps to one line.
std::string instructionPreview(std::string_view inputText);

// What a row's copy button puts on the pasteboard: the answer, or the instruction when the answer
// is empty.
const std::string& copiedHistoryText(const HistoryEntry& entry);

// The ICU locale the relative times of the interface language are written in.
std::string_view relativeTimeLocale(AppLanguage language);
// "5 minutes ago" in the interface language, for an entry recorded at `timestamp`.
std::string historyTimeText(TimePoint timestamp, TimePoint now, AppLanguage language);
// How long until a relative time written `elapsed` after the event reads differently (the next
// whole unit, or the switch to a larger unit); at least one second.
std::chrono::seconds untilRelativeTextChanges(std::chrono::seconds elapsed);

// ---- The gallery strip ----------------------------------------------------------------------------

inline constexpr double kGallerySlotSide = 160;
inline constexpr double kGalleryCardSide = 140;
inline constexpr double kGalleryStripInset = 100;  // empty space before the first and after the last slot
// The window x where a slot's left edge makes its card face the viewer.
inline constexpr double kGalleryFacingX = 200;
inline constexpr double kGalleryDegreesPerSlot = -20;
inline constexpr double kGalleryShrinkDistance = 1000;  // points of distance per 100 % of shrink
inline constexpr double kGalleryPerspective = 0.5;

struct GalleryCardTurn {
    double degrees = 0;  // about the vertical axis; negative for slots right of the facing point
    double scale = 1;
};

// The turn and scale of a card whose slot's left edge stands at `slotLeftInWindow` (window
// coordinates) with the slot `slotWidth` wide: 20 degrees per slot width from the facing point and
// 10 % smaller per 100 points of distance.
GalleryCardTurn galleryCardTurn(double slotLeftInWindow, double slotWidth = kGallerySlotSide);

// The card's drawing transform: rotated about the vertical line through the centre of `card` seen
// from a viewer at (larger side ÷ perspective) in front of it, then scaled about the centre. With
// a negative angle the card's right edge recedes (drawn shorter), with a positive one its left edge.
QTransform galleryCardTransform(const QRectF& card, const GalleryCardTurn& turn,
                                double perspective = kGalleryPerspective);

}  // namespace corvanta
