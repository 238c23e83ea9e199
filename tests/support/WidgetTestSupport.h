#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <string>

// Helpers of the widget tests (they link Qt Widgets through corvanta_app).
namespace corvanta::testing {

// The widget application the views need; made once, offscreen, for the whole test program.
inline void ensureWidgetApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "corvanta_widget_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// What `widget` draws, over an opaque `backdrop` (what shows through a translucent window).
inline QImage grabOver(QWidget& widget, const QColor& backdrop) {
    const QImage drawn = widget.grab().toImage();
    QImage image(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(drawn.devicePixelRatio());
    image.fill(backdrop);
    QPainter painter(&image);
    painter.drawImage(QPoint(0, 0), drawn);
    return image;
}

// Saves `image` as <name>.png under $CORVANTA_SCREENSHOT_DIR, else under "screenshots" in the
// working folder (the build's tests folder under CTest).
inline void saveScreenshot(const QImage& image, const std::string& name) {
    const char* configured = std::getenv("CORVANTA_SCREENSHOT_DIR");
    const QString folder = configured != nullptr ? QString::fromUtf8(configured) : QDir::current().filePath("screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(QDir(folder).filePath(QString::fromStdString(name) + ".png"))) << name;
}

// Saves what `widget` draws the same way; with a backdrop, drawn over it.
inline QImage saveScreenshot(QWidget& widget, const std::string& name, std::optional<QColor> backdrop = std::nullopt) {
    const QImage image = backdrop ? grabOver(widget, *backdrop) : widget.grab().toImage();
    saveScreenshot(image, name);
    return image;
}

// A tooltip's text as Qt's tooltip label shows it: a text that looks like markup is read as rich
// text.
inline QString toolTipAsShown(const QString& tip) {
    QTextDocument shown;
    if (Qt::mightBeRichText(tip)) {
        shown.setHtml(tip);
    } else {
        shown.setPlainText(tip);
    }
    return shown.toPlainText();
}

}  // namespace corvanta::testing
