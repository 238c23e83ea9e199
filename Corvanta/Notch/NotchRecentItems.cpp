#include "Notch/NotchRecentItems.h"

#include <algorithm>
#include <cmath>

#include "Foundation/RelativeDateTimeFormatter.h"
#include "Foundation/Text.h"

namespace corvanta {

std::vector<HistoryEntry> firstEntries(const std::vector<HistoryEntry>& entries, std::size_t limit) {
    return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min(limit, entries.size()))};
}

std::string instructionPreview(std::string_view inputText) {
    const std::string cut = text::graphemePrefix(inputText, kNotchInstructionPreviewLength);
    std::string line;
    line.reserve(cut.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const char c = cut[i];
        if (c == '\r' && i + 1 < cut.size() && cut[i + 1] == '\n') continue;  // CR LF is one break
        line.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    return line;
}

const std::string& copiedHistoryText(const HistoryEntry& entry) {
    return entry.outputText.empty() ? entry.inputText : entry.outputText;
}

std::string_view relativeTimeLocale(AppLanguage language) {
    switch (language) {
        case AppLanguage::en: return "en";
        case AppLanguage::zh: return "zh-Hans";
        case AppLanguage::zhHant: return "zh-Hant";
        case AppLanguage::ja: return "ja";
        case AppLanguage::ko: return "ko";
        case AppLanguage::es: return "es";
    }
    return "en";
}

std::string historyTimeText(TimePoint timestamp, TimePoint now, AppLanguage language) {
    return relativeDateText(std::chrono::duration_cast<std::chrono::seconds>(now - timestamp),
                            relativeTimeLocale(language));
}

std::chrono::seconds untilRelativeTextChanges(std::chrono::seconds elapsed) {
    // The units of the relative text, each used from its own length up to the next unit's.
    static constexpr long long kUnits[] = {1, 60, 3600, 86400, 7 * 86400, 30 * 86400, 365 * 86400};
    const long long seconds = std::max<long long>(elapsed.count(), 0);
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && seconds >= kUnits[unit + 1]) ++unit;
    long long next = (seconds / kUnits[unit] + 1) * kUnits[unit];
    if (unit + 1 < std::size(kUnits)) next = std::min(next, kUnits[unit + 1]);
    return std::chrono::seconds(std::max<long long>(next - seconds, 1));
}

GalleryCardTurn galleryCardTurn(double slotLeftInWindow, double slotWidth) {
    const double distance = slotLeftInWindow - kGalleryFacingX;
    GalleryCardTurn turn;
    turn.degrees = slotWidth > 0 ? distance / slotWidth * kGalleryDegreesPerSlot : 0;
    turn.scale = 1 - std::abs(distance) / kGalleryShrinkDistance;
    return turn;
}

QTransform galleryCardTransform(const QRectF& card, const GalleryCardTurn& turn, double perspective) {
    // A point x right of the centre line turns to depth z = x·sin(a) (towards the viewer) and
    // width x·cos(a); the viewer at distance d sees it at x·cos(a)·d / (d − z). As a projective
    // matrix: x' = x·cos(a) / w, y' = y / w with w = 1 − x·sin(a)/d.
    const double radians = turn.degrees * M_PI / 180.0;
    const double side = std::max(card.width(), card.height());
    const double distance = perspective > 0 && side > 0 ? side / perspective : 0;
    const double depth = distance > 0 ? -std::sin(radians) / distance : 0;
    const QTransform turned(std::cos(radians), 0, depth, 0, 1, 0, 0, 0, 1);
    const QPointF centre = card.center();
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * turned * QTransform::fromScale(turn.scale, turn.scale) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

}  // namespace corvanta
