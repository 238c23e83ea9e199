#pragma once

#include <QString>
#include <QWidget>

#include <string>

#include "Kit/Views/KitPainting.h"

namespace corvanta {

// A symbol in a tinted circle with a glow, beside a title and subtitle (the cards' headers).
class BadgeTitleRow : public QWidget {
    Q_OBJECT

public:
    BadgeTitleRow(std::string icon, TextColor tint, const QString& title, const QString& subtitle, int badgeSize,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string icon_;
    TextColor tint_;
    int badgeSize_;
};

}  // namespace corvanta
