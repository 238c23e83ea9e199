#pragma once

#include <vector>

#include "TextSelection/SelectionPanelHost.h"

namespace corvanta {

// A panel host without a window: it keeps what a window would show (built, visible, origin, size)
// and how often it was shown, and can press the panel's buttons. The program uses it where no
// toolbox window exists; tests read it. Main loop only.
class HeadlessPanelHost final : public SelectionPanelHost {
public:
    void build(TextSelectionModel& model, Callbacks callbacks, QSizeF initialSize) override {
        model_ = &model;
        callbacks_ = std::move(callbacks);
        size_ = initialSize;
        ++builds;
    }
    bool isBuilt() const override { return model_ != nullptr; }
    void moveTo(QPointF origin) override { origin_ = origin; }
    void show() override {
        visible_ = true;
        ++shows;
    }
    void hide() override { visible_ = false; }
    void resize(QSizeF size) override { size_ = size; }
    QSizeF size() const override { return size_; }

    bool visible() const { return visible_; }
    QPointF origin() const { return origin_; }
    TextSelectionModel* model() const { return model_; }

    // What the panel's buttons would do.
    void press(const TextSelectionAction& action) const {
        if (callbacks_.action) callbacks_.action(action);
    }
    void pressClose() const {
        if (callbacks_.close) callbacks_.close();
    }
    void measure(QSizeF size) const {
        if (callbacks_.sizeChanged) callbacks_.sizeChanged(size);
    }
    // What a drag by the user would do.
    void dragTo(QPointF origin) {
        origin_ = origin;
        if (callbacks_.moved) callbacks_.moved(origin);
    }

    int builds = 0;
    int shows = 0;

private:
    TextSelectionModel* model_ = nullptr;
    Callbacks callbacks_;
    QSizeF size_;
    QPointF origin_;
    bool visible_ = false;
};

}  // namespace corvanta
