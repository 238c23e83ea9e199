#pragma once

#include <QImage>
#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>

class QMovie;

namespace corvanta::hud {

// An image file decoded for the HUD (a background or a custom symbol). Animated files keep playing
// and announce every new frame; drawing only reads the decoded frame, never the file.
class HudImage : public QObject {
    Q_OBJECT
public:
    explicit HudImage(QObject* parent = nullptr);
    ~HudImage() override;

    // Decodes the file; no file, a missing or an undecodable one leaves no image.
    void load(const std::optional<std::filesystem::path>& file);
    // The current frame; null when there is no image.
    QImage frame() const;

signals:
    void changed();

private:
    QImage still_;
    std::unique_ptr<QMovie> movie_;
};

}  // namespace corvanta::hud
