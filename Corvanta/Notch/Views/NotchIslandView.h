#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Notch/NotchContext.h"
#include "Notch/NotchIslandModel.h"
#include "Notch/NotchTabs.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

class NotchAssistantModel;
class NotchResizeHandle;
class NotchSymbolButton;
class NotchTabButton;

enum class NotchResizeEdge { left, right, bottom };

// What the shell hands back to its controller: resize requests from the handles (unclamped, from
// the size at the start of the drag) and the assistant tab's attachment actions.
struct NotchShellActions {
    std::function<void(const QSizeF&)> onResize;
    std::function<void(std::string bytes)> onAttachImage;
    std::function<void()> onRemoveAttachment;
};

// The island's root view, filling the panel: a capsule with a status bar and two dots while
// collapsed; expanded, a header of module tabs left of the screen's notch and the pin,
// restore-background and open-dashboard controls right of it, above the selected module. The two
// cross-fade while the panel springs between its frames (corner radius and shadow follow the
// panel's size). Hover expands and collapses through the island model (not while the assistant's
// file picker is open), a tap on an empty place toggles the pin, and three edge strips resize the
// expanded island. The look (theme, opacity, modules, background picture) follows the settings;
// a publication that leaves it unchanged redraws nothing. Main thread only.
class NotchIslandView final : public QWidget {
public:
    using TabFactory = std::function<QWidget*(QWidget* parent)>;

    static constexpr double kCollapsedCornerRadius = 15;
    static constexpr double kExpandedCornerRadius = 22;
    static constexpr double kCollapsedShadowRadius = 10;
    static constexpr double kExpandedShadowRadius = 22;
    static constexpr double kHeaderHeight = 56;  // 44 plus the insets above and below
    static constexpr double kNotchGapWidth = 160;
    static constexpr int kBackgroundPixelBound = 1600;

    NotchIslandView(NotchIslandModel& model, NotchAssistantModel& assistantModel, NotchContext context,
                    NotchShellActions actions, QWidget* parent = nullptr);
    ~NotchIslandView() override;

    // The island's outline at a size with a corner radius.
    static QPainterPath islandShape(const QSizeF& size, double cornerRadius);
    // How far the panel is between its collapsed (0) and expanded (1) size.
    double expansionProgress() const;
    double cornerRadius() const;
    QPainterPath currentShape() const { return islandShape(QSizeF(size()), cornerRadius()); }

    NotchIslandModel& model() const { return model_; }
    NotchAssistantModel& assistantModel() const { return assistantModel_; }
    const NotchContext& context() const { return context_; }
    const NotchShellActions& actions() const { return actions_; }
    const NotchAppearance& appearance() const { return appearance_; }

    NotchTab selectedTab() const { return selectedTab_; }
    void selectTab(NotchTab tab);
    bool isImportingAttachment() const { return importingAttachment_; }
    // The assistant tab reports its file picker opening (true) and closing (false).
    void setImportingAttachment(bool importing) { importingAttachment_ = importing; }
    // Replaces a tab's placeholder with its view, made on first show and kept afterwards.
    void setTabContent(NotchTab tab, TabFactory factory);

    // Reads the stored background picture off the GUI thread (skipped when its file is the one
    // shown) and hands it to the island model.
    void loadBackgroundImage();
    // Deletes the stored picture and shows none.
    void restoreDefaultBackground();

    // ---- Parts, for the tests ----
    QWidget* tabButton(NotchTab tab) const;
    QWidget* pinButton() const;
    QWidget* restoreButton() const;
    QWidget* dashboardButton() const;
    QWidget* resizeHandle(NotchResizeEdge edge) const;
    QWidget* expandedLayer() const;
    // The content shown for the selected tab; null when no module is enabled or collapsed.
    QWidget* currentContent() const;
    bool showsNoModules() const;
    // The notch gap in this view's coordinates.
    QRectF notchGapRect() const;
    // The header's status bar (its place in the layout) in this view's coordinates.
    QRectF statusBarRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class ExpandedLayer;
    struct BackgroundKey;

    void applySettings(const struct AppSettings& settings);
    void applyAppearance(const NotchAppearance& appearance, bool initial);
    void rebuildTabButtons();
    void modeChanged(NotchIslandMode mode);
    void layoutParts();
    void showSelectedContent();
    void rebuildLookBoundContents();
    // The picture scaled to fill the area it is drawn in, kept until the picture or area changes.
    const QImage& scaledBackground();

    NotchIslandModel& model_;
    NotchAssistantModel& assistantModel_;
    NotchContext context_;
    NotchShellActions actions_;
    NotchAppearance appearance_;
    bool appearanceSet_ = false;
    AppLanguage contentLanguage_ = AppLanguage::en;  // the interface language the tabs were built in
    NotchTab selectedTab_ = NotchTab::assistant;
    bool importingAttachment_ = false;
    bool wasExpanded_ = false;
    std::optional<QPointF> pressPosition_;

    ExpandedLayer* expanded_ = nullptr;
    std::map<NotchTab, NotchTabButton*> tabButtons_;
    NotchSymbolButton* pin_ = nullptr;
    NotchSymbolButton* restore_ = nullptr;
    NotchSymbolButton* dashboard_ = nullptr;
    std::map<NotchResizeEdge, NotchResizeHandle*> handles_;
    std::map<NotchTab, TabFactory> factories_;
    std::map<NotchTab, QPointer<QWidget>> contents_;
    QImage scaledBackground_;
    std::pair<qint64, QSize> scaledBackgroundKey_;

    std::vector<Subscription> subscriptions_;
    std::shared_ptr<BackgroundKey> backgroundKey_;  // the background queue's own
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    SerialQueue backgroundQueue_{"NotchBackground"};
};

}  // namespace corvanta
