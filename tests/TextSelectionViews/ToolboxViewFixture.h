#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <string>
#include <vector>

#include "TextSelection/TextSelectionModel.h"
#include "TextSelection/Views/TextSelectionView.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {

using Preset = TextSelectionPresetAction;

// The system palettes the card is looked at in: a light and a dark desktop theme.
inline QPalette toolboxPalette(bool dark) {
    QPalette palette(dark ? QColor(0x3A, 0x3A, 0x3E) : QColor(0xE4, 0xE4, 0xE8));
    palette.setColor(QPalette::Window, dark ? QColor(0x2A, 0x2A, 0x2E) : QColor(0xF2, 0xF2, 0xF4));
    palette.setColor(QPalette::WindowText, dark ? QColor(0xF5, 0xF5, 0xF7) : QColor(0x1D, 0x1D, 0x1F));
    return palette;
}

inline std::vector<TextSelectionAction> presets(std::size_t count) {
    std::vector<TextSelectionAction> actions;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < kAllTextSelectionPresetActions.size()) {
            actions.push_back(TextSelectionAction::preset(kAllTextSelectionPresetActions[i]));
        } else {
            actions.push_back(TextSelectionAction::custom(
                {"tool-" + std::to_string(i), "Tool " + std::to_string(i), "", "Do {text}", {}, false}));
        }
    }
    return actions;
}

// Delivers the posted layout requests, so the card measures and reports.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Draws `source` (with what lies behind it, its shadow included) over a flat desktop colour, the
// way the user sees it, and saves the picture.
class Backdrop final : public QWidget {
public:
    Backdrop(QWidget& source, bool dark) : source_(source), dark_(dark) {
        resize(source.size() + QSize(32, 32));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient desktop(0, 0, width(), height());
        desktop.setColorAt(0, dark_ ? QColor(0x20, 0x30, 0x48) : QColor(0xC8, 0xD6, 0xE8));
        desktop.setColorAt(1, dark_ ? QColor(0x10, 0x14, 0x1C) : QColor(0xE8, 0xEC, 0xF2));
        painter.fillRect(rect(), desktop);
        source_.render(&painter, QPoint(16, 16), QRegion(), QWidget::DrawChildren);
    }

private:
    QWidget& source_;
    bool dark_;
};

}  // namespace corvanta::testing
