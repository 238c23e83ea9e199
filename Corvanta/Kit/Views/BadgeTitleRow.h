#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>

namespace corvanta {

// A symbol in a tinted circle with a glow, beside a title and subtitle (the cards' headers).
class BadgeTitleRow : public QWidget {
    Q_OBJECT

public:
    BadgeTitleRow(std::string icon, QColor tint, const QString& title, const QString& subtitle, int badgeSize,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    QColor tint_;
    int badgeSize_;
};

}  // namespace corvanta
