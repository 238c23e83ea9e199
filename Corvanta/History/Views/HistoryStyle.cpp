#include "History/Views/HistoryStyle.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

#include "Dashboard/DashboardTheme.h"
#include "Dashboard/Views/KitPainting.h"

namespace corvanta::historystyle {

QFont headline() { return avenirNextFont(13, QFont::DemiBold); }
QFont body() { return avenirNextFont(13, QFont::Normal); }
QFont callout() { return avenirNextFont(12, QFont::Normal); }
QFont caption() { return avenirNextFont(11, QFont::Normal); }
QFont caption2() { return avenirNextFont(10, QFont::Normal); }

QColor secondary(const QWidget* widget) { return widget->palette().color(QPalette::PlaceholderText); }
QColor accent(const QWidget* widget) { return widget->palette().color(QPalette::Highlight); }

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

namespace {

class SymbolView : public QWidget {
public:
    SymbolView(std::string name, double pixelSize, QColor color, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), pixelSize_(pixelSize), color_(std::move(color)) {
        const int side = static_cast<int>(std::ceil(pixelSize * 1.3));
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(rect()), name_, pixelSize_, QFont::Normal, color_);
    }

private:
    std::string name_;
    double pixelSize_;
    QColor color_;
};

}  // namespace

QWidget* symbol(const std::string& name, double pixelSize, const QColor& color, QWidget* parent) {
    return new SymbolView(name, pixelSize, color, parent);
}

}  // namespace corvanta::historystyle
