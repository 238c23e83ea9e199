#pragma once

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

class QPainter;

namespace corvanta {

struct DashboardThemePalette;

// The circular avatar: the decoded image filling the circle (centre-cropped) with a borderSoft ring
// and a soft shadow, or, when there is no image, a cardTint disc with the "person.fill" symbol at
// 0.42 of the diameter in textMuted.
void paintProfileAvatar(QPainter& painter, const QRectF& circle, const QImage& image,
                        const DashboardThemePalette& palette);

class ProfileAvatarView : public QWidget {
    Q_OBJECT

public:
    ProfileAvatarView(std::optional<std::string> avatarData, double size, QWidget* parent = nullptr);

    void setAvatarData(std::optional<std::string> avatarData);
    // The avatar's circle, centred; the widget keeps room around it for the shadow.
    QRectF circleRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::string> avatarData_;
    double size_;
};

}  // namespace corvanta
