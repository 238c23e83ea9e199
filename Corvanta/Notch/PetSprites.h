#pragma once

#include <QImage>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/MainLoop.h"

namespace corvanta {

// The pet's actions, in the order menus and grids list them. Each has one sprite sheet.
enum class RabbitAction { idle, run, sleep, eat, jump, liedown, love, sit, surprise, walk, wave, work };

inline constexpr std::array<RabbitAction, 12> kAllRabbitActions = {
    RabbitAction::idle, RabbitAction::run,     RabbitAction::sleep,    RabbitAction::eat,
    RabbitAction::jump, RabbitAction::liedown, RabbitAction::love,     RabbitAction::sit,
    RabbitAction::surprise, RabbitAction::walk, RabbitAction::wave,    RabbitAction::work};

// The sheet's asset name ("rabbit_idle" …), which is also the action's stored name.
std::string_view rabbitActionName(RabbitAction action);
// The action of an asset name; nullopt for anything but the twelve names.
std::optional<RabbitAction> rabbitActionFromName(std::string_view name);
// The English title of the desktop pet's menu ("Idle", "Lie Down" …), in every language.
std::string_view rabbitActionTitle(RabbitAction action);
// Frames shown per second.
double rabbitActionFramesPerSecond(RabbitAction action);
// Actions that play once and then return to idle: jump, love, surprise, wave.
bool isOneShotAction(RabbitAction action);

struct SpriteSheetLayout {
    int columns = 10;
    int rows = 10;
    int inset = 2;  // pixels left out at each edge; negative counts as 0
};

// Cuts a sheet into cells of one size ((extent − 2·inset) / count, truncated, at least 1 px),
// band by band from the bottom, each band left to right: frame 0 is the bottom-left cell.
// Leftover pixels beyond the last full cell are not used; a cell outside the image is skipped.
std::vector<QImage> sliceSpriteSheet(const QImage& sheet, const SpriteSheetLayout& layout);

// The sheet of an action from the application's resources; a null image when there is none.
QImage loadSpriteSheet(std::string_view assetName);

// The frames of each action, cut once per process and kept; a missing sheet is remembered as an
// empty list and not looked up again. Main-loop only.
class SpriteSheetCache {
public:
    using Loader = std::function<QImage(std::string_view assetName)>;

    // The one cache of the application, reading the bundled sheets.
    static SpriteSheetCache& shared();

    explicit SpriteSheetCache(Loader loader = loadSpriteSheet, SpriteSheetLayout layout = {});

    const std::vector<QImage>& frames(RabbitAction action);

private:
    Loader loader_;
    SpriteSheetLayout layout_;
    std::map<RabbitAction, std::vector<QImage>> cache_;
};

// Advances a frame index on the main loop at a frame rate and reports each completed cycle.
// The timer runs only between configure() (with more than one frame) and stop().
class SpriteSheetAnimator {
public:
    explicit SpriteSheetAnimator(MainLoop& loop);
    ~SpriteSheetAnimator();
    SpriteSheetAnimator(const SpriteSheetAnimator&) = delete;
    SpriteSheetAnimator& operator=(const SpriteSheetAnimator&) = delete;

    int frameIndex() const { return frameIndex_; }
    int framesCount() const { return framesCount_; }
    double fps() const { return fps_; }
    bool isRunning() const { return timer_.has_value(); }

    // Called each time the index wraps to 0.
    std::function<void()> onCycleComplete;
    // Called after every change of the index.
    std::function<void()> onFrameChanged;

    // Starts or restarts: the rate is at least 0.1 and the count at least 1. The same count and
    // rate while running keep the running index and timer. Restarting sets the index to 0; with
    // one frame or none there is no timer.
    void configure(int framesCount, double fps);
    // One frame further, wrapping to 0 (with a cycle report).
    void tick();
    // Drops the timer; the index keeps its value.
    void stop();

private:
    void schedule();

    MainLoop& loop_;
    int frameIndex_ = 0;
    int framesCount_ = 0;
    double fps_ = 0;
    std::optional<MainLoop::TimerId> timer_;
};

}  // namespace corvanta
