#include "Kit/Views/KitAccessibility.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Kit/DashboardTheme.h"

#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/SettingCards.h"

namespace corvanta {
namespace {

constexpr const char* kHeadingProperty = "corvantaHeading";
constexpr const char* kPageTabProperty = "corvantaPageTab";
constexpr const char* kTabSelectedProperty = "corvantaTabSelected";
constexpr const char* kKeyboardFocusProperty = "corvantaKeyboardFocus";
constexpr const char* kToggleButtonProperty = "corvantaToggleButton";
constexpr const char* kChoiceButtonProperty = "corvantaChoiceButton";
constexpr const char* kNamedWindowProperty = "corvantaNamedWindow";
constexpr const char* kGroupProperty = "corvantaGroup";

// Whether Qt's own widgets stand between `object` and QAbstractButton (a push button, a check box
// and the like have their own interfaces); the kit's buttons derive from it directly.
bool paintsItsOwnButton(const QObject& object) {
    for (const QMetaObject* type = object.metaObject(); type != nullptr; type = type->superClass()) {
        if (type == &QAbstractButton::staticMetaObject) return true;
        if (QByteArrayView(type->className()).startsWith("Q")) return false;
    }
    return false;
}

// The reader of a text that a widget outside the kit paints, kept as the widget's child.
class PaintedTextSource : public QObject {
public:
    PaintedTextSource(QWidget* widget, std::function<QString()> text) : QObject(widget), text(std::move(text)) {}

    const std::function<QString()> text;
};

// The name and press of a painted widget outside the kit that acts on a click, kept as the widget's
// child; it also presses the widget on Space, Return and Enter.
class PressSource : public QObject {
public:
    PressSource(QWidget* widget, std::function<QString()> name, std::function<void()> press)
        : QObject(widget), name(std::move(name)), press(std::move(press)) {
        widget->installEventFilter(this);
    }

    const std::function<QString()> name;
    const std::function<void()> press;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) return false;
        if (!key->isAutoRepeat() && static_cast<QWidget*>(watched)->isEnabled() && press) press();
        return true;
    }
};

// A painted widget outside the kit that acts on a click: a push button.
class ClickableAccessible : public PressableAccessible {
public:
    ClickableAccessible(QWidget* widget, const PressSource* source)
        : PressableAccessible(widget, QAccessible::Button), source_(source) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() && source_->name ? source_->name() : name;
        }
        return QAccessibleWidget::text(kind);
    }

protected:
    bool isCheckable() const override { return false; }
    bool isChecked() const override { return false; }
    void press() override {
        if (source_->press) source_->press();
    }

private:
    const PressSource* source_;
};

// The rows of a list exposed through exposeAsList(), kept as the list widget's child.
class ListRowsSource : public QObject {
public:
    ListRowsSource(QWidget* list, std::function<QString()> name, ListRows rows)
        : QObject(list), name(std::move(name)), rows(std::move(rows)) {}

    const std::function<QString()> name;
    const ListRows rows;
};

// One row of such a list, made or not: a list item named by the row, holding the controls of the
// row's widget while it is made.
class ListRowAccessible : public QAccessibleInterface {
public:
    ListRowAccessible(QWidget* list, const ListRowsSource* source, int index)
        : list_(list), source_(source), index_(index) {}

    bool isValid() const override { return list_ != nullptr && index_ < source_->rows.count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ != nullptr ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> found = controls();
        if (index < 0 || index >= static_cast<int>(found.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(found[static_cast<std::size_t>(index)]);
    }
    int childCount() const override { return static_cast<int>(controls().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QWidget*> found = controls();
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (child != nullptr && child->object() == found[i]) return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* control : controls()) {
            if (QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(control);
        }
        return nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid()) return {};
        return source_->rows.name(index_);
    }
    void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = source_->rows.place(index_);
        return QRect(list_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !list_->isVisible();
        state.offscreen = !list_->visibleRegion().intersects(source_->rows.place(index_));
        state.readOnly = true;
        return state;
    }

private:
    // The controls (Tab stops) of the row's widget while it is made.
    std::vector<QWidget*> controls() const {
        std::vector<QWidget*> found;
        QWidget* row = isValid() ? source_->rows.widget(index_) : nullptr;
        if (row == nullptr) return found;
        for (QWidget* child : row->findChildren<QWidget*>()) {
            if (!child->isHidden() && (child->focusPolicy() & Qt::TabFocus) != 0) found.push_back(child);
        }
        return found;
    }

    QPointer<QWidget> list_;
    const ListRowsSource* source_;
    int index_;
};

// A list exposed through exposeAsList(): its items are its rows.
class RowsListAccessible : public QAccessibleWidget {
public:
    RowsListAccessible(QWidget* list, const ListRowsSource* source)
        : QAccessibleWidget(list, QAccessible::List), source_(source) {}
    ~RowsListAccessible() override {
        for (const QAccessible::Id id : rows_) QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && source_->name) return source_->name();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return source_->rows.count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        while (static_cast<int>(rows_.size()) <= index) {
            const int next = static_cast<int>(rows_.size());
            rows_.push_back(QAccessible::registerAccessibleInterface(
                new ListRowAccessible(widget(), source_, next)));
        }
        return QAccessible::accessibleInterface(rows_[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < rows_.size() && static_cast<int>(i) < childCount(); ++i) {
            if (QAccessible::accessibleInterface(rows_[i]) == child) return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (source_->rows.place(i).contains(local)) return child(i);
        }
        return nullptr;
    }

private:
    const ListRowsSource* source_;
    // The rows' interfaces, made on first use and registered with Qt's accessibility cache.
    mutable std::vector<QAccessible::Id> rows_;
};

// The notification that announce() shows anew for each text.
class Announcement : public QWidget {
public:
    explicit Announcement(QWidget* host) : QWidget(host) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
    }

    QString text;
};

class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(Announcement* announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<Announcement*>(widget())->text;
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* kitAccessibleFactory(const QString& /*className*/, QObject* object) {
    if (auto* announcement = dynamic_cast<Announcement*>(object)) return new AnnouncementAccessible(announcement);
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        for (QObject* child : widget->children()) {
            if (auto* source = dynamic_cast<ListRowsSource*>(child)) return new RowsListAccessible(widget, source);
            if (auto* source = dynamic_cast<PaintedTextSource*>(child))
                return new PaintedTextAccessible(widget, source->text);
            if (auto* source = dynamic_cast<PressSource*>(child)) return new ClickableAccessible(widget, source);
        }
    }
    if (auto* label = qobject_cast<ShrinkingLabel*>(object)) {
        return new PaintedTextAccessible(label, [label] { return label->text(); });
    }
    if (auto* label = qobject_cast<WrappedLabel*>(object)) {
        return new PaintedTextAccessible(label, [label] { return label->text(); });
    }
    if (auto* control = qobject_cast<SegmentedControl*>(object)) return new SegmentedControlAccessible(control);
    if (auto* slider = qobject_cast<ValueSlider*>(object)) return new ValueSliderAccessible(slider);
    if (auto* swatch = qobject_cast<ThemeSwatchCard*>(object)) return new ThemeSwatchAccessible(swatch);
    if (auto* sheet = qobject_cast<SheetOverlay*>(object)) return new QAccessibleWidget(sheet, QAccessible::Dialog);
    if (auto* window = qobject_cast<QWidget*>(object); window != nullptr && window->property(kNamedWindowProperty).toBool())
        return new QAccessibleWidget(window, QAccessible::Window);
    if (auto* group = qobject_cast<QWidget*>(object); group != nullptr && group->property(kGroupProperty).toBool())
        return new QAccessibleWidget(group, QAccessible::Grouping);
    if (auto* button = qobject_cast<QAbstractButton*>(object);
        button != nullptr && (paintsItsOwnButton(*button) || button->property(kToggleButtonProperty).toBool())) {
        return new PaintedButtonAccessible(button);
    }
    return nullptr;
}

// Keeps a column of items one Tab stop and moves the focus among them with Up and Down.
class OneTabStop : public QObject {
public:
    OneTabStop(std::vector<QAbstractButton*> items, QObject* parent) : QObject(parent) {
        for (QAbstractButton* item : items) {
            items_.emplace_back(item);
            item->installEventFilter(this);
        }
        QAbstractButton* stop = nullptr;
        for (QAbstractButton* item : items) {
            if (item->property(kTabSelectedProperty).toBool()) stop = item;
        }
        if (stop == nullptr && !items.empty()) stop = items.front();
        makeStop(stop);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An item being destroyed is no button any more by the time its last events arrive.
        auto* item = qobject_cast<QAbstractButton*>(watched);
        if (item == nullptr) return false;
        if (event->type() == QEvent::FocusIn) makeStop(item);
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return false;
        const auto at = std::find(items_.begin(), items_.end(), item);
        if (at == items_.end()) return false;
        const int step = key->key() == Qt::Key_Down ? 1 : -1;
        const auto count = static_cast<int>(items_.size());
        for (int i = static_cast<int>(at - items_.begin()) + step; i >= 0 && i < count; i += step) {
            QAbstractButton* next = items_[static_cast<std::size_t>(i)];
            if (next != nullptr && next->isVisible() && next->isEnabled()) {
                giveFocus(*next, true);
                break;
            }
        }
        return true;
    }

private:
    // Only `stop` takes Tab; the others take the focus from a click and the arrows.
    void makeStop(QAbstractButton* stop) {
        for (const QPointer<QAbstractButton>& item : items_) {
            if (item != nullptr) item->setFocusPolicy(item == stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }

    std::vector<QPointer<QAbstractButton>> items_;
};

// Clicks a button on Return and Enter (QAbstractButton itself answers Space only).
class ReturnClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat()) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || !button->isEnabled()) return false;
        button->click();
        return true;
    }
};

// The ring's layer: a transparent child laid over the whole widget and raised above the widget's
// own children (an avatar, a native field), shown while the ring shows. It takes no input, and as
// a focus frame Qt keeps it out of what assistive tools read.
class FocusRingLayer : public QFocusFrame {
public:
    FocusRingLayer(QWidget* widget, const std::function<QPainterPath()>& shape) : QFocusFrame(widget), shape_(shape) {
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainterPath path;
        if (shape_) {
            path = shape_();
        } else {
            const QRectF bounds(rect());
            const double radius = std::min(10.0, bounds.height() / 2);
            path.addRoundedRect(bounds, radius, radius);
        }
        QPainter painter(this);
        paintFocusRing(painter, path);
    }

private:
    const std::function<QPainterPath()>& shape_;
};

// Shows the focus ring over its widget (its parent) while the widget holds the focus the keyboard
// gave it.
class FocusRing : public QObject {
public:
    FocusRing(QWidget* widget, std::function<QPainterPath()> shape) : QObject(widget), shape(std::move(shape)) {
        widget->installEventFilter(this);
    }

    std::function<QPainterPath()> shape;
    // The widget the ring is drawn over when it is not the focused one (a frame round it).
    QPointer<QWidget> host;
    // Off for a widget that paints its own ring.
    bool paints = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // Focus that leaves and comes back with the window keeps what it was.
                if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
                const bool byKeyboard = event->type() == QEvent::FocusIn &&
                                        (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                         reason == Qt::ShortcutFocusReason);
                setKeyboardFocus(*widget, byKeyboard);
                return false;
            }
            case QEvent::MouseButtonPress:
                setKeyboardFocus(*widget, false);
                return false;
            case QEvent::Resize:
                if (layer_ != nullptr) layer_->setGeometry(layer_->parentWidget()->rect());
                return false;
            default:
                return false;
        }
    }

public:
    // Shows or hides the ring for focus that the keyboard gave `widget` (its parent).
    void setKeyboardFocus(QWidget& widget, bool byKeyboard) {
        if (widget.property(kKeyboardFocusProperty).toBool() == byKeyboard) return;
        widget.setProperty(kKeyboardFocusProperty, byKeyboard);
        widget.update();
        if (!paints) return;
        if (byKeyboard) {
            if (layer_ == nullptr) layer_ = new FocusRingLayer(host != nullptr ? host.data() : &widget, shape);
            layer_->setGeometry(layer_->parentWidget()->rect());
            layer_->raise();
            layer_->show();
        } else if (layer_ != nullptr) {
            layer_->hide();
        }
    }

private:
    QPointer<FocusRingLayer> layer_;
};

// One segment of a segmented control; it has no widget of its own.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(SegmentedControl* control, int index) : control_(control), index_(index) {}

    bool isValid() const override { return control_ != nullptr && index_ < control_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return control_ != nullptr ? control_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(control_); }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || control_ == nullptr) return {};
        return control_->title(index_);
    }
    void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}
    QRect rect() const override {
        if (control_ == nullptr) return {};
        const QRect local = control_->segmentRect(index_).toAlignedRect();
        return QRect(control_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (control_ == nullptr) {
            state.invalid = true;
            return state;
        }
        state.checkable = true;
        state.checked = control_->currentIndex() == index_;
        state.disabled = !control_->isEnabled();
        state.invisible = !control_->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        if (control_ == nullptr || !actsForTools(*control_)) return {};
        return {pressAction()};
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && control_ != nullptr && actsForTools(*control_)) control_->select(index_);
    }
    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

private:
    QPointer<SegmentedControl> control_;
    int index_;
};

// Brings a control that the keyboard focuses into view inside every scroll area that holds it. A
// scroll area scrolls to the control Tab reaches only when the move starts inside the area (in its
// own focusNextPrevChild()); focus that comes from outside it (Tab from the top bar, Shift+Tab from
// the control after it, a shortcut) would otherwise land off screen. The margin is the one the
// area keeps for Tab inside it. A click that focuses a control scrolls nothing.
class FocusIntoView : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
            return false;
        bringIntoView(*static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void bringIntoView(QWidget& control) {
    // Innermost first, so an outer area scrolls to where the inner one has put the control.
    for (QWidget* above = control.parentWidget(); above != nullptr; above = above->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(above);
        if (area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(&control)) {
            area->ensureWidgetVisible(&control);
        }
    }
}

void installKitAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessibleFactory);
        return true;
    }();
    (void)installed;
    // Owned by the application object (a later one gets a filter of its own).
    static QPointer<FocusIntoView> followsFocus;
    if (followsFocus == nullptr && QCoreApplication::instance() != nullptr) {
        followsFocus = new FocusIntoView(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(followsFocus);
    }
}

void exposeAsText(QWidget& widget, std::function<QString()> text) {
    installKitAccessibility();
    new PaintedTextSource(&widget, std::move(text));
}

void exposeAsButton(QWidget& widget, std::function<QString()> name, std::function<void()> press) {
    installKitAccessibility();
    new PressSource(&widget, std::move(name), std::move(press));
    widget.setFocusPolicy(static_cast<Qt::FocusPolicy>(widget.focusPolicy() | Qt::TabFocus));
    showFocusRing(widget);
}

void paintFocusRing(QPainter& painter, const QPainterPath& outline) {
    // A dark and a light band: against any colour one of them stands out by more than 4.5:1, so
    // the ring shows on an accent-filled control as on the page behind it. The outer band takes
    // the look's text tone, which stands out against the look's backgrounds.
    const bool light = currentPalette().usesLightAppearance;
    const QColor outer = light ? QColor(0, 0, 0) : QColor(255, 255, 255);
    const QColor inner = light ? QColor(255, 255, 255) : QColor(0, 0, 0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setClipPath(outline, Qt::IntersectClip);
    painter.setPen(QPen(inner, 2 * kFocusRingWidth));
    painter.drawPath(outline);
    painter.setPen(QPen(outer, kFocusRingWidth));
    painter.drawPath(outline);
    painter.restore();
}

void markAsHeading(QWidget& text) { text.setProperty(kHeadingProperty, true); }

bool isHeading(const QWidget& text) { return text.property(kHeadingProperty).toBool(); }

void makeKeyboardButton(QAbstractButton& button) {
    installKitAccessibility();
    button.installEventFilter(new ReturnClicks(&button));
    showFocusRing(button);
}

void makeToggleButton(QAbstractButton& button) {
    button.setCheckable(true);
    button.setProperty(kToggleButtonProperty, true);
    makeKeyboardButton(button);
}

namespace {

FocusRing& focusRingOf(QWidget& widget) {
    for (QObject* child : widget.children()) {
        if (auto* ring = dynamic_cast<FocusRing*>(child)) return *ring;
    }
    return *new FocusRing(&widget, {});
}

}  // namespace

void showFocusRing(QWidget& widget, std::function<QPainterPath()> shape, QWidget* host) {
    FocusRing& ring = focusRingOf(widget);
    ring.shape = std::move(shape);
    ring.host = host;
    ring.paints = true;
}

void setEnabledKeepingFocus(QWidget& control, bool enabled, QWidget& fallback) {
    QWidget* focused = control.window()->focusWidget();
    const bool holdsFocus = focused != nullptr && (focused == &control || control.isAncestorOf(focused));
    if (!enabled && holdsFocus && control.isEnabled() && &fallback != &control && !control.isAncestorOf(&fallback) &&
        fallback.isEnabled() && fallback.focusPolicy() != Qt::NoFocus && fallback.isVisibleTo(control.window())) {
        giveFocus(fallback, keyboardGaveFocus(*focused));
    }
    control.setEnabled(enabled);
}

void giveFocus(QWidget& widget, bool byKeyboard) {
    // Not as a Tab: a field would select its text, and the next key typed would replace it.
    widget.setFocus(Qt::OtherFocusReason);
    if (!byKeyboard) return;
    // Found first: showing the ring adds a child to the widget.
    FocusRing* ring = nullptr;
    for (QObject* child : widget.children()) {
        if (ring == nullptr) ring = dynamic_cast<FocusRing*>(child);
    }
    if (ring != nullptr) ring->setKeyboardFocus(widget, true);
}

void trackKeyboardFocus(QWidget& widget) { focusRingOf(widget).paints = false; }

bool hasKeyboardFocus(const QWidget& widget) {
    return widget.hasFocus() && widget.property(kKeyboardFocusProperty).toBool();
}

bool keyboardGaveFocus(const QWidget& widget) {
    return widget.window()->focusWidget() == &widget && widget.property(kKeyboardFocusProperty).toBool();
}

void makeChoiceButton(QAbstractButton& button) {
    installKitAccessibility();
    button.setCheckable(true);
    button.setProperty(kChoiceButtonProperty, true);
}

void makePageTab(QAbstractButton& button) {
    installKitAccessibility();
    button.setProperty(kPageTabProperty, true);
}

void setTabSelected(QAbstractButton& button, bool selected) {
    if (button.property(kTabSelectedProperty).toBool() == selected) return;
    button.setProperty(kTabSelectedProperty, selected);
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(&button, changed);
    QAccessible::updateAccessibility(&event);
}

void announceNameChange(QWidget& widget) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(&widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

namespace {
// Gives `widget` the kit's interface of `role`, marked by `property`: an interface Qt made for it
// before (while it was being built) answers as a plain widget, so the next question makes one anew.
void exposeWithRole(QWidget& widget, const char* property, QAccessible::Role role) {
    installKitAccessibility();
    if (widget.property(property).toBool()) return;
    widget.setProperty(property, true);
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
        made != nullptr && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}
}  // namespace

void nameWindow(QWidget& window, const QString& name) {
    exposeWithRole(window, kNamedWindowProperty, QAccessible::Window);
    nameForTools(window, name);
}

void nameForTools(QWidget& widget, const QString& name) {
    if (widget.accessibleName() != name) widget.setAccessibleName(name);
}

void nameGroup(QWidget& group, const QString& name, const QString& description) {
    exposeWithRole(group, kGroupProperty, QAccessible::Grouping);
    nameForTools(group, name);
    if (group.accessibleDescription() != description) group.setAccessibleDescription(description);
}

bool actsForTools(const QWidget& control) { return control.isEnabled() && control.isVisible(); }

void makeOneTabStop(std::vector<QAbstractButton*> items) {
    if (items.empty()) return;
    new OneTabStop(std::move(items), items.front()->parent());
}

QWidget* firstTabStopIn(QWidget& area) {
    QWidget* candidate = &area;
    // The focus chain runs through every widget of the window once.
    for (int step = 0; step < 100000; ++step) {
        candidate = candidate->nextInFocusChain();
        if (candidate == nullptr || candidate == &area) return nullptr;
        if (area.isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            candidate->isVisibleTo(area.window()) && candidate->isEnabled())
            return candidate;
    }
    return nullptr;
}

void announceSegmentChange(SegmentedControl& control, int previous, int current) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control);
    if (accessible == nullptr) return;
    for (const int index : {previous, current}) {
        QAccessibleInterface* segment = accessible->child(index);
        if (segment == nullptr) continue;
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(segment, changed);
        QAccessible::updateAccessibility(&event);
    }
    announceNameChange(control);
}

void announce(QWidget& host, const QString& text) {
    installKitAccessibility();
    Announcement* announcement = nullptr;
    for (QObject* child : host.children()) {
        if (announcement == nullptr) announcement = dynamic_cast<Announcement*>(child);
    }
    if (announcement == nullptr) announcement = new Announcement(&host);
    announcement->text = text;
    // Showing it anew is what screen readers hear (the showing state of a notification turning on).
    announcement->hide();
    announcement->show();
}

void exposeAsList(QWidget& list, std::function<QString()> name, ListRows rows) {
    installKitAccessibility();
    new ListRowsSource(&list, std::move(name), std::move(rows));
}

void announceRowsChanged(QWidget& list) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(&list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

// ---- Painted text --------------------------------------------------------------------------------

PaintedTextAccessible::PaintedTextAccessible(QWidget* widget, std::function<QString()> text)
    : QAccessibleWidget(widget, QAccessible::StaticText), text_(std::move(text)) {}

QAccessible::Role PaintedTextAccessible::role() const {
    return isHeading(*widget()) ? QAccessible::Heading : QAccessible::StaticText;
}

QString PaintedTextAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name) {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? text_() : name;
    }
    return QAccessibleWidget::text(kind);
}

// ---- Painted button ------------------------------------------------------------------------------

PressableAccessible::PressableAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

QAccessible::State PressableAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = isCheckable();
    state.checked = isChecked();
    return state;
}

QStringList PressableAccessible::actionNames() const {
    if (!actsForTools(*widget())) return {};
    QStringList names{pressName()};
    if (widget()->focusPolicy() != Qt::NoFocus) names << setFocusAction();
    return names;
}

void PressableAccessible::doAction(const QString& actionName) {
    if (!actsForTools(*widget())) return;
    if (actionName == pressName()) {
        press();
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}

QStringList PressableAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == pressName()) return {QStringLiteral("Space")};
    return {};
}

PaintedButtonAccessible::PaintedButtonAccessible(QAbstractButton* button)
    : PressableAccessible(button, QAccessible::Button) {
    addControllingSignal(QStringLiteral("toggled(bool)"));
}

QAbstractButton* PaintedButtonAccessible::button() const { return static_cast<QAbstractButton*>(widget()); }

bool PaintedButtonAccessible::isCheckable() const { return button()->isCheckable(); }

bool PaintedButtonAccessible::isChecked() const { return button()->isChecked(); }

void PaintedButtonAccessible::press() { button()->click(); }

bool PaintedButtonAccessible::isPageTab() const { return button()->property(kPageTabProperty).toBool(); }

QAccessible::Role PaintedButtonAccessible::role() const {
    if (isPageTab()) return QAccessible::PageTab;
    if (isCheckable() && button()->property(kChoiceButtonProperty).toBool()) return QAccessible::RadioButton;
    return isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
}

QAccessible::State PaintedButtonAccessible::state() const {
    QAccessible::State state = PressableAccessible::state();
    state.pressed = button()->isDown();
    if (isPageTab()) {
        state.selectable = true;
        state.selected = button()->property(kTabSelectedProperty).toBool();
    }
    return state;
}

QString PaintedButtonAccessible::text(QAccessible::Text kind) const {
    const QString name = button()->accessibleName();
    const QString shown = button()->text();
    switch (kind) {
        case QAccessible::Name:
            if (!name.isEmpty()) return name;
            if (!shown.isEmpty()) return shown;
            return button()->toolTip();
        case QAccessible::Description: {
            const QString description = button()->accessibleDescription();
            if (!description.isEmpty()) return description;
            // The tooltip describes the button unless it already names it.
            return name.isEmpty() && shown.isEmpty() ? QString() : button()->toolTip();
        }
        default:
            return QAccessibleWidget::text(kind);
    }
}

// ---- Segmented control ---------------------------------------------------------------------------

SegmentedControlAccessible::SegmentedControlAccessible(SegmentedControl* control)
    : QAccessibleWidget(control, QAccessible::Grouping) {}

SegmentedControlAccessible::~SegmentedControlAccessible() {
    for (const QAccessible::Id id : segments_) QAccessible::deleteAccessibleInterface(id);
}

SegmentedControl* SegmentedControlAccessible::control() const { return static_cast<SegmentedControl*>(widget()); }

QString SegmentedControlAccessible::text(QAccessible::Text kind) const {
    const QString own = QAccessibleWidget::text(kind);
    if (kind != QAccessible::Name) return own;
    const QString choice = control()->title(control()->currentIndex());
    return own.isEmpty() ? choice : own + QStringLiteral(": ") + choice;
}

int SegmentedControlAccessible::childCount() const { return control()->count(); }

QAccessibleInterface* SegmentedControlAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    while (static_cast<int>(segments_.size()) <= index) {
        const int next = static_cast<int>(segments_.size());
        segments_.push_back(QAccessible::registerAccessibleInterface(new SegmentAccessible(control(), next)));
    }
    return QAccessible::accessibleInterface(segments_[static_cast<std::size_t>(index)]);
}

int SegmentedControlAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (QAccessible::accessibleInterface(segments_[i]) == child) return static_cast<int>(i);
    }
    return -1;
}

QAccessibleInterface* SegmentedControlAccessible::childAt(int x, int y) const {
    const QPointF local = control()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
        if (control()->segmentRect(i).contains(local)) return child(i);
    }
    return nullptr;
}

// ---- Theme swatch --------------------------------------------------------------------------------

ThemeSwatchAccessible::ThemeSwatchAccessible(ThemeSwatchCard* card)
    : PressableAccessible(card, QAccessible::RadioButton) {}

ThemeSwatchCard* ThemeSwatchAccessible::card() const { return static_cast<ThemeSwatchCard*>(widget()); }

bool ThemeSwatchAccessible::isChecked() const { return card()->isSelected(); }

void ThemeSwatchAccessible::press() { card()->choose(); }

QString ThemeSwatchAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name && card()->accessibleName().isEmpty()) return card()->title();
    return QAccessibleWidget::text(kind);
}

// ---- Value slider --------------------------------------------------------------------------------

ValueSliderAccessible::ValueSliderAccessible(ValueSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

ValueSlider* ValueSliderAccessible::slider() const { return static_cast<ValueSlider*>(widget()); }

QString ValueSliderAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) return slider()->valueText();
    return QAccessibleWidget::text(kind);
}

void* ValueSliderAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant ValueSliderAccessible::currentValue() const {
    const std::optional<ShownNumber> shown = shownNumber(slider()->valueText());
    return shown ? shown->value : slider()->number();
}

QVariant ValueSliderAccessible::minimumValue() const {
    const std::optional<ShownNumber> shown = shownNumber(slider()->textOf(slider()->minimumNumber()));
    return shown ? shown->value : slider()->minimumNumber();
}

QVariant ValueSliderAccessible::maximumValue() const {
    const std::optional<ShownNumber> shown = shownNumber(slider()->textOf(slider()->maximumNumber()));
    return shown ? shown->value : slider()->maximumNumber();
}

QVariant ValueSliderAccessible::minimumStepSize() const {
    const std::optional<ShownNumber> shown = shownNumber(slider()->valueText());
    return shown ? std::pow(10.0, -shown->fractionDigits) : 0.0;
}

void ValueSliderAccessible::setCurrentValue(const QVariant& value) {
    if (!actsForTools(*slider())) return;
    // An assistive tool may send anything: only a finite number moves the slider.
    bool isNumber = false;
    const double wanted = value.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(wanted)) return;
    // From the shown units back to the slider's: the bounds' texts map onto the bounds.
    const double low = minimumValue().toDouble();
    const double high = maximumValue().toDouble();
    const double fraction = high > low ? (wanted - low) / (high - low) : 0.0;
    const double minimum = slider()->minimumNumber();
    slider()->pick(minimum + fraction * (slider()->maximumNumber() - minimum));
}

}  // namespace corvanta
