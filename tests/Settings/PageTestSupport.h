#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Foundation/Published.h"
#include "Storage/StorageManager.h"

namespace corvanta::testing {

namespace fs = std::filesystem;

// Counts the settings publishes after construction.
struct PublishCounter {
    explicit PublishCounter(StorageManager& storage) {
        subscription = storage.subscribeSettings([this](const AppSettings&) { ++count; });
        count = 0;
    }
    int count = 0;
    Subscription subscription;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline std::string pngBytes(int width = 8, int height = 4) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace corvanta::testing
