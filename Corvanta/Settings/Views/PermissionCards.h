#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitPainting.h"

class QHBoxLayout;

namespace corvanta {

// A capsule button on the accent → accentSoft gradient with white bold caption text; optionally
// outlined in white at 0.45 and casting an accent shadow (its widget keeps room for that shadow).
class GradientCapsuleButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        int horizontalPadding = 14;
        int verticalPadding = 6;
        bool outlined = true;
        bool shadowed = false;
    };
    GradientCapsuleButton(const QString& text, Look look, QWidget* parent = nullptr);

    QRectF capsuleRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QMargins shadowRoom() const;
    Look look_;
};

// One permission: name, why it is needed (at most two lines) and either the "Granted" badge or the
// grant button, which calls `action` on every press.
class PermissionCard : public GlassCardBackground {
    Q_OBJECT

public:
    PermissionCard(const QString& title, const QString& description, bool isEnglish, bool isGranted,
                   std::function<void()> action, QWidget* parent = nullptr);

    bool isGranted() const { return granted_; }
    // Status reads update the card in place.
    void setGranted(bool granted);
    GradientCapsuleButton* grantButton() const { return grantButton_; }
    ShrinkingLabel* grantedBadge() const { return badge_; }

private:
    std::function<void()> action_;
    bool granted_;
    GradientCapsuleButton* grantButton_;
    ShrinkingLabel* badge_;
};

// One step of the permissions guide.
struct GuideStep {
    std::string icon;
    QString title;
    QString description;
    std::function<void()> action;
};

// The circle behind a guide step's symbol, breathing between 0.94 (opacity 0.7) and 1.05 (opacity
// 1) in 1.2 s ease-in-out swings while shown; the symbol itself stays still. Its timer runs only
// while the widget is visible, and wakes only when the circle's edge has moved a quarter of a
// device pixel.
class PulsingSymbol : public QWidget {
    Q_OBJECT

public:
    explicit PulsingSymbol(std::string icon, QWidget* parent = nullptr);

    void setIcon(std::string icon);
    void setClock(KitClock clock);
    bool isPulsing() const { return timer_.isActive(); }
    // The wait before the next frame, in milliseconds.
    int frameInterval() const { return timer_.interval(); }
    // 0 (small, faint) … 1 (large, opaque) now.
    double pulseLevel() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleFrame();

    std::string icon_;
    KitClock clock_;
    QTimer timer_;
    std::optional<double> startedAt_;
};

// Swaps one picture of a widget for another: the old one fades out moving toward the leading edge,
// the new one fades in from the trailing edge, eased in and out over `duration` seconds. It lies over
// the widget, takes no clicks, and its timer runs only while it moves; hidden mid-move, it finishes.
class SlideTransition : public QWidget {
    Q_OBJECT

public:
    explicit SlideTransition(QWidget* parent = nullptr, double duration = 0.2);

    void setClock(KitClock clock);
    // Starts over `area` (parent coordinates); finished() follows once the move is done.
    void start(const QRect& area, QPixmap outgoing, QPixmap incoming);
    bool isRunning() const { return timer_.isActive(); }
    double progress() const;

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double duration_;
    KitClock clock_;
    QTimer timer_;
    double startedAt_ = 0;
    QPixmap outgoing_;
    QPixmap incoming_;
};

// The three-step walk-through of the permissions (accessibility, screen recording, microphone) with
// a step counter, the step's open-settings button and back / next / finish. Texts come from the
// interface language; finish calls `onDismiss` and changes nothing else. To assistive tools the step
// is a group named by its title and described by its text, and a step change by Back or Next is
// announced.
class PermissionsGuideCard : public GlassCardBackground {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onDismiss;
        std::function<void()> onAccessibility;
        std::function<void()> onScreenRecording;
        std::function<void()> onMicrophone;
    };
    PermissionsGuideCard(bool isEnglish, Actions actions, int stepIndex = 0, QWidget* parent = nullptr);
    ~PermissionsGuideCard() override;

    static constexpr int kStepCount = 3;
    std::array<GuideStep, kStepCount> steps() const;
    // The step at stepIndex clamped to 0 … 2.
    GuideStep currentStep() const;
    int stepIndex() const { return stepIndex_; }

    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* nextButton() const { return next_; }
    QAbstractButton* finishButton() const { return finish_; }
    QAbstractButton* openSettingsButton() const { return openSettings_; }
    PulsingSymbol* pulse() const { return pulse_; }
    QWidget* stepBlock() const { return stepBlock_; }
    SlideTransition* transition() const { return transition_; }
    QString counterText() const;
    // What assistive tools hear as the step changes: the counter, the step's title and its text.
    QString stepAnnouncement() const;
    // The clock of the pulse and of the step transition.
    void setClock(KitClock clock);

private:
    void showStep();
    // Moves to another step, sliding the step block across.
    void goToStep(int index);

    Actions actions_;
    int stepIndex_;
    QWidget* stepBlock_;
    SlideTransition* transition_;
    ShrinkingLabel* counter_;
    PulsingSymbol* pulse_;
    ShrinkingLabel* stepTitle_;
    WrappedLabel* stepDescription_;
    GradientCapsuleButton* openSettings_;
    QAbstractButton* back_;
    GradientCapsuleButton* next_;
    GradientCapsuleButton* finish_;
};

}  // namespace corvanta
