#include "Notch/PetSprites.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>

// The sheets live in the core library's resources; a static library registers them on request.
static void registerPetSpriteResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(PetSprites);
        return true;
    }();
    (void)registered;
}

namespace corvanta {

namespace {

struct ActionInfo {
    std::string_view name;
    std::string_view title;
    double fps;
};

constexpr std::array<ActionInfo, 12> kActionInfo = {{
    {"rabbit_idle", "Idle", 7},
    {"rabbit_run", "Run", 14},
    {"rabbit_sleep", "Sleep", 6},
    {"rabbit_eat", "Eat", 8},
    {"rabbit_jump", "Jump", 12},
    {"rabbit_liedown", "Lie Down", 6},
    {"rabbit_love", "Love", 9},
    {"rabbit_sit", "Sit", 6},
    {"rabbit_surprise", "Surprise", 12},
    {"rabbit_walk", "Walk", 10},
    {"rabbit_wave", "Wave", 9},
    {"rabbit_work", "Work", 8},
}};

const ActionInfo& info(RabbitAction action) { return kActionInfo.at(static_cast<std::size_t>(action)); }

}  // namespace

std::string_view rabbitActionName(RabbitAction action) { return info(action).name; }
std::string_view rabbitActionTitle(RabbitAction action) { return info(action).title; }
double rabbitActionFramesPerSecond(RabbitAction action) { return info(action).fps; }

std::optional<RabbitAction> rabbitActionFromName(std::string_view name) {
    for (const RabbitAction action : kAllRabbitActions)
        if (rabbitActionName(action) == name) return action;
    return std::nullopt;
}

bool isOneShotAction(RabbitAction action) {
    return action == RabbitAction::jump || action == RabbitAction::love || action == RabbitAction::surprise ||
           action == RabbitAction::wave;
}

std::vector<QImage> sliceSpriteSheet(const QImage& sheet, const SpriteSheetLayout& layout) {
    std::vector<QImage> frames;
    if (sheet.isNull() || layout.columns < 1 || layout.rows < 1) return frames;
    const int width = sheet.width();
    const int height = sheet.height();
    const int inset = std::max(layout.inset, 0);
    const int cellWidth = std::max((width - 2 * inset) / layout.columns, 1);
    const int cellHeight = std::max((height - 2 * inset) / layout.rows, 1);
    const QRect bounds = sheet.rect();
    frames.reserve(static_cast<std::size_t>(layout.columns * layout.rows));
    for (int band = 1; band <= layout.rows; ++band) {
        for (int column = 0; column < layout.columns; ++column) {
            const QRect cell(inset + column * cellWidth, height - inset - band * cellHeight, cellWidth, cellHeight);
            // QImage::copy pads a rectangle reaching outside with transparent pixels instead of
            // failing: crop only what lies inside, and skip a cell with nothing inside.
            const QRect inside = cell.intersected(bounds);
            if (inside.isEmpty()) continue;
            frames.push_back(sheet.copy(inside));
        }
    }
    return frames;
}

QImage loadSpriteSheet(std::string_view assetName) {
    registerPetSpriteResources();
    const QString path = QStringLiteral(":/pet/") + QString::fromUtf8(assetName.data(), static_cast<qsizetype>(assetName.size())) +
                         QStringLiteral(".png");
    if (!QFile::exists(path)) return {};
    return QImage(path);
}

SpriteSheetCache& SpriteSheetCache::shared() {
    static SpriteSheetCache cache;
    return cache;
}

SpriteSheetCache::SpriteSheetCache(Loader loader, SpriteSheetLayout layout)
    : loader_(std::move(loader)), layout_(layout) {}

const std::vector<QImage>& SpriteSheetCache::frames(RabbitAction action) {
    if (const auto found = cache_.find(action); found != cache_.end()) return found->second;
    auto sliced = sliceSpriteSheet(loader_ ? loader_(rabbitActionName(action)) : QImage(), layout_);
    return cache_.emplace(action, std::move(sliced)).first->second;
}

SpriteSheetAnimator::SpriteSheetAnimator(MainLoop& loop) : loop_(loop) {}

SpriteSheetAnimator::~SpriteSheetAnimator() { stop(); }

void SpriteSheetAnimator::configure(int framesCount, double fps) {
    const double rate = fps <= 0.1 ? 0.1 : fps;
    const int count = std::max(framesCount, 1);
    if (framesCount_ == count && std::abs(fps_ - rate) < 0.01 && timer_) return;
    framesCount_ = count;
    fps_ = rate;
    stop();
    frameIndex_ = 0;
    if (onFrameChanged) onFrameChanged();
    if (framesCount > 1) schedule();
}

void SpriteSheetAnimator::tick() {
    if (framesCount_ < 1) return;
    frameIndex_ = (frameIndex_ + 1) % framesCount_;
    // The callbacks may reconfigure or stop this animator; read nothing of it afterwards.
    if (onFrameChanged) onFrameChanged();
    if (frameIndex_ == 0 && onCycleComplete) onCycleComplete();
}

void SpriteSheetAnimator::stop() {
    if (timer_) loop_.cancel(*timer_);
    timer_.reset();
}

void SpriteSheetAnimator::schedule() {
    const auto interval = std::chrono::milliseconds(std::max<long long>(std::llround(1000.0 / fps_), 1));
    // The timer is cancelled when the animator goes, so the job never outlives it.
    timer_ = loop_.postAfter(interval, [this] {
        timer_.reset();
        schedule();  // rescheduled first: a cycle report may stop or restart the animation
        tick();
    });
}

}  // namespace corvanta
