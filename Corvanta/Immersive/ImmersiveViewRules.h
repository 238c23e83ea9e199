#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Immersive/ImmersiveModel.h"
#include "Storage/AppLanguage.h"

// What the mini chat's views show, without widgets: texts by language, the enabled states, the
// card's opacity, the busy border's values and the Vodiro guide's ticking state.
namespace corvanta::immersive {

// The card's background opacity: the stored value limited to 0.2 ... 1.0.
double backgroundOpacity(double stored);
std::string inputPlaceholder(bool coworkEnabled, bool isEnglish);
bool isSendDisabled(bool isProcessing, const std::string& inputText, const std::optional<ImmersiveAttachment>& attachment);

struct ChipTexts {
    std::string text;
    std::string tooltip;
};
// The Vodiro switch by the interface language (six languages); the web switch by isEnglish.
ChipTexts vodiroChip(AppLanguage language);
ChipTexts webChip(bool isEnglish);
std::string panelTitle(bool isEnglish);
std::string emptyListText(bool isEnglish);

// The guide beside the chat in Vodiro mode.
struct GuideTexts {
    std::string title;
    std::vector<std::string> steps;  // four
    std::vector<std::string> demoLines;  // three
    std::string liveDemo;
    std::string hint;
};
GuideTexts guideTexts(bool isEnglish, AppLanguage language);

// Highlights one step after another and rotates the demo line every 2.4 s, only while started
// (shown): a hidden guide schedules nothing. Main loop only.
class CoworkGuideModel {
public:
    static constexpr std::chrono::milliseconds kTick{2400};

    explicit CoworkGuideModel(MainLoop& loop);
    ~CoworkGuideModel();
    CoworkGuideModel(const CoworkGuideModel&) = delete;
    CoworkGuideModel& operator=(const CoworkGuideModel&) = delete;

    // Shown anew: back to the first step and line, first tick one period later.
    void start();
    void stop();
    bool isRunning() const { return timer_.has_value(); }

    Published<int> activeStep{0};
    Published<int> demoIndex{0};

private:
    void schedule();

    MainLoop& loop_;
    std::optional<MainLoop::TimerId> timer_;
};

// One frame of the busy border at t seconds since 2001-01-01.
struct BorderFrame {
    double energy = 0;
    double spark = 0;
    double glow = 0;
    double strokeWidth = 0;
    double strokeOpacity = 0;
    double pinkShadowOpacity = 0;
    double cyanShadowOpacity = 0;
    double cyanShadowRadius = 0;
};
BorderFrame borderFrame(double t, double lineWidth);
// Seconds since 2001-01-01 00:00:00 UTC of a wall-clock time.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point time);

// A chat bubble's derived values: the report when its file exists; whether the workspace row shows.
std::optional<std::string> existingReportPath(const ImmersiveChatMessage& message);
bool hasWorkspace(const ImmersiveChatMessage& message);

// What a screen reader reads for a message: who wrote it ("You", "Corvanta") and what it shows (its
// text, else its file's name, else that it is an image).
std::string spokenMessage(const ImmersiveChatMessage& message, bool e);
// The name of the message list for a screen reader.
std::string messageListName(bool e);

struct BubbleTexts {
    static std::string openReport(bool e);
    static std::string backup(bool e);
    static std::string redo(bool e);
    static std::string backingUp(bool e);
    static std::string backupCreated(bool e);
    static std::string backupFailed(bool e);
    static std::string restoring(bool e);
    static std::string restoreFailed(bool e);
    static std::string backupFirst(bool e);
    static std::string busyWorkspace(bool e);
    static std::string copyText(bool e);
    static std::string copyImage(bool e);
};

}  // namespace corvanta::immersive
