#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Kit/Views/BackgroundDrag.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Showcase/ShowcaseModel.h"
#include "Showcase/ShowcaseMotion.h"
#include "Showcase/Views/DemoScenes.h"
#include "Showcase/Views/DemoWidgets.h"

class QScrollArea;

namespace corvanta {
class StorageManager;
}

namespace corvanta::showcase {

// One feature of the sidebar: its two-digit number, title and subtitle; the selected row is
// numbered in accentInk on selectionSoft with a warm outline.
class FeatureRow : public QAbstractButton {
    Q_OBJECT

public:
    FeatureRow(const DemoFeature& feature, QWidget* parent = nullptr);

    int featureId() const { return id_; }
    bool isSelectedRow() const { return selected_; }
    void setSelectedRow(bool selected);
    void setTexts(const DemoFeature& feature);
    QString numberText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int id_;
    bool selected_ = false;
    ShowcaseText* number_;
    ShowcaseText* title_;
    ShowcaseText* subtitle_;
};

// The sidebar: title and subtitle, the nine rows, and the footer, in a 300-wide scrolling panel.
class ShowcaseSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;

    ShowcaseSidebar(Motion motion, std::function<void(int)> pin, QWidget* parent = nullptr);

    void setSelection(int id);
    void refreshTexts();
    const std::vector<FeatureRow*>& rows() const { return rows_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Whether the footer shows "Auto-cycling features" (only with motion).
    bool showsAutoCyclingLine() const { return autoCycling_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Motion motion_;
    QScrollArea* scroll_;
    ShowcaseText* title_;
    ShowcaseText* subtitle_;
    ShowcaseText* autoCycling_ = nullptr;
    ShowcaseText* clickToPin_;
    std::vector<FeatureRow*> rows_;
};

// Holds the current scene at the top-leading corner, at least as tall as the scene wants; what does
// not fit is cut off, so a tall scene never makes the window grow.
class SceneHost : public QWidget {
    Q_OBJECT

public:
    SceneHost(Motion motion, QWidget* parent = nullptr);
    // Shows the scene of `kind`; a new kind replaces the scene, so it starts from the beginning.
    void setKind(DemoKind kind);
    DemoSceneView* scene() const { return scene_; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    QSize sizeHint() const override { return {400, 300}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Motion motion_;
    DemoSceneView* scene_ = nullptr;
};

// The stage: the feature's title, the "Live Demo" badge and its scene.
class ShowcaseStage : public QWidget {
    Q_OBJECT

public:
    ShowcaseStage(Motion motion, QWidget* parent = nullptr);
    void setFeature(const DemoFeature& feature);
    SceneHost* sceneHost() const { return host_; }
    bool motionEnabled() const { return motion_.enabled; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Motion motion_;
    ShowcaseText* title_;
    ShowcaseText* detail_;
    QWidget* badge_;
    ShowcaseText* badgeText_ = nullptr;
    SceneHost* host_;
};

// The feature tour: the still background, the sidebar and the stage, in the look chosen in the
// dashboard (followed while open). It calls no service and stores nothing.
class FeatureShowcaseView : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool allowsMotion = true;
        bool allowAutoAdvance = false;
        bool reduceMotion = false;
    };
    static constexpr int kMinimumWidth = 820;
    static constexpr int kMinimumHeight = 500;

    FeatureShowcaseView(std::shared_ptr<StorageManager> storage, MainLoop& loop, Options options,
                        QWidget* parent = nullptr);
    ~FeatureShowcaseView() override;

    int selection() const { return selection_.selection(); }
    ShowcaseTheme theme() const { return theme_; }
    TourSelection& tour() { return selection_; }
    FrameClock& frameClock() { return *clock_; }
    ShowcaseSidebar* sidebar() const { return sidebar_; }
    ShowcaseStage* stage() const { return stage_; }
    // Times the background picture was drawn (once per size and look).
    std::size_t backgroundBuilds() const { return backgroundBuilds_; }

    // Draws the background picture for a size and look (what the view caches).
    static QPixmap renderBackground(QSize size, qreal pixelRatio, const ShowcasePalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape closes the tour.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applySettings(const std::string& themeStyle);
    void updateShown();
    void showSelection(int id);

    std::shared_ptr<StorageManager> storage_;
    Options options_;
    std::unique_ptr<FrameClock> clock_;
    TourSelection selection_;
    BackgroundDrag drag_;
    ShowcaseTheme theme_ = ShowcaseTheme::mist;
    ShowcaseSidebar* sidebar_ = nullptr;
    ShowcaseStage* stage_ = nullptr;
    QPixmap background_;
    std::size_t backgroundBuilds_ = 0;
    Subscription settingsSubscription_;
};

// A window palette in the tour's colours, so that plain Qt parts (the scroll bar) follow the look.
QPalette showcaseWindowPalette(const ShowcasePalette& palette);

}  // namespace corvanta::showcase
