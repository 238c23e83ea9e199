#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <string>

class QLabel;

// The History page's type sizes and colours: text styles as a fixed table of pixel sizes, the
// "secondary" colour as the palette's placeholder text and the accent as its highlight.
namespace corvanta::historystyle {

QFont headline();  // 13 semibold
QFont body();      // 13
QFont callout();   // 12
QFont caption();   // 11
QFont caption2();  // 10

QColor secondary(const QWidget* widget);
QColor accent(const QWidget* widget);

// A label in a font and a colour of its own.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// A painted symbol of a fixed size.
QWidget* symbol(const std::string& name, double pixelSize, const QColor& color, QWidget* parent);

}  // namespace corvanta::historystyle
