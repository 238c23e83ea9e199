#include "History/Views/HistoryStyle.h"

#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta::historystyle {

QFont headline() { return avenirNextFont(13, QFont::DemiBold); }
QFont body() { return avenirNextFont(13, QFont::Normal); }
QFont callout() { return avenirNextFont(12, QFont::Normal); }
QFont caption() { return avenirNextFont(11, QFont::Normal); }
QFont caption2() { return avenirNextFont(10, QFont::Normal); }

QColor secondary(const QWidget* widget) { return widget->palette().color(QPalette::PlaceholderText); }
QColor accent(const QWidget* widget) { return widget->palette().color(QPalette::Highlight); }

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    return colouredLabel(text, font, color, parent);
}

QWidget* symbol(const std::string& name, double pixelSize, const QColor& color, QWidget* parent) {
    auto* glyph = new SymbolGlyph(name, pixelSize, color, parent);
    // Presses and hover go to the row the symbol sits in.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    return glyph;
}

}  // namespace corvanta::historystyle
