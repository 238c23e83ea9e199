#pragma once

#include <QWidget>

#include <memory>

#include "Showcase/ShowcaseModel.h"
#include "Showcase/Views/DemoWidgets.h"

// The nine demo scenes of the feature tour: still pictures of a feature at work made of the demo
// widgets and canned texts, with a few looping parts. A scene starts its loops when it appears
// (with motion on) and never ends; a scene built anew starts from the beginning.
namespace corvanta::showcase {

class DemoSceneView : public MovingWidget {
    Q_OBJECT

public:
    DemoSceneView(DemoKind kind, Motion motion, QWidget* parent = nullptr);
    ~DemoSceneView() override;

    DemoKind kind() const { return kind_; }
    // The scene's own loop ("glow" or "pulse"); null for the voice command scene, which has none.
    const LoopFlag* loop() const { return loop_.get(); }
    // The selection toolbox scene's second loop ("float"); null elsewhere.
    const LoopFlag* floatLoop() const { return float_.get(); }

protected:
    void appeared() override;

private:
    void build();

    DemoKind kind_;
    std::unique_ptr<LoopFlag> loop_;
    std::unique_ptr<LoopFlag> float_;
};

// The scene of a kind, built afresh.
DemoSceneView* makeDemoScene(DemoKind kind, Motion motion, QWidget* parent = nullptr);

// The selection toolbox floating over the top-trailing corner of the card under it, shifted 6 to
// the right and by the float offset downward.
class FloatingToolboxGroup : public MovingWidget {
    Q_OBJECT

public:
    FloatingToolboxGroup(QWidget* card, QWidget* toolbox, const LoopFlag* floatLoop, Motion motion,
                         QWidget* parent = nullptr);
    QWidget* toolbox() const { return toolbox_; }
    // The toolbox's offset from its resting place now.
    QPointF toolboxOffset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void onFrame() override;

private:
    void place();

    QWidget* card_;
    QWidget* toolbox_;
    const LoopFlag* float_;
};

}  // namespace corvanta::showcase
