#include "Input/Views/HudImage.h"

#include <QImageReader>
#include <QMovie>
#include <QString>

namespace corvanta::hud {

HudImage::HudImage(QObject* parent) : QObject(parent) {}

HudImage::~HudImage() = default;

void HudImage::load(const std::optional<std::filesystem::path>& file) {
    still_ = QImage();
    movie_.reset();
    if (file) {
        const QString path = QString::fromStdString(file->string());
        QImageReader reader(path);
        if (reader.supportsAnimation() && reader.imageCount() != 1) {
            auto movie = std::make_unique<QMovie>(path);
            if (movie->isValid()) {
                connect(movie.get(), &QMovie::frameChanged, this, &HudImage::changed);
                movie_ = std::move(movie);
                movie_->start();
            }
        }
        if (!movie_) still_ = reader.read();
    }
    emit changed();
}

QImage HudImage::frame() const { return movie_ ? movie_->currentImage() : still_; }

}  // namespace corvanta::hud
