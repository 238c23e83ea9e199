#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QLabel;

// Small painted controls shared by the island's tabs. They take the notch palette and panel
// opacity at each paint.
namespace corvanta {

// A tab that holds what the user is working on (typed text, a pending edit, a running task) and
// so follows a change of look or interface language in place instead of being built again: it
// takes the current palette, the current language and `isEnglish` anew, keeping all of its state.
class NotchLookFollower {
public:
    virtual void applyLook(bool isEnglish) = 0;

protected:
    ~NotchLookFollower() = default;
};

// A capsule with a symbol and a title; a chip without an action paints the same and ignores taps.
class NotchChip final : public QAbstractButton {
public:
    NotchChip(QString title, std::string symbol, std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
};

// A title button of a tab's grid that fills its cell; the selected one has an accent outline and
// an accent title.
class NotchGridButton final : public QAbstractButton {
public:
    NotchGridButton(QString title, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

// A sideways scroll area without scroll bars; the vertical wheel scrolls it sideways too (passed on
// when there is nothing to scroll). Its viewport paints nothing: the island shows through.
class NotchSideScrollArea final : public QScrollArea {
public:
    explicit NotchSideScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// The system font at a point size and weight, as the tabs' texts use it.
QFont notchFont(double pointSize, QFont::Weight weight);

// The English or the Chinese text, as the current interface language picks (Traditional Chinese
// converted from the Chinese).
QString notchText(std::string_view english, std::string_view chinese);

// A label showing `text` as it is (never as markup) in the system font, coloured.
QLabel* notchLabel(const QString& text, double pointSize, QFont::Weight weight, const QColor& color, QWidget* parent);

// A vertical scroll area (no frame, nothing sideways) holding `content`, sized to its width; its
// viewport and the content paint nothing, so the island shows through.
QScrollArea* notchScrollArea(QWidget* content, QWidget* parent);

// Fills `tab` with a notchScrollArea(); returns the content to lay the tab out in.
QWidget* addTabScrollContent(QWidget* tab);

// The panel opacity applied to a palette colour (fills and outlines of cards and buttons).
QColor withPanelOpacity(QColor color);

}  // namespace corvanta
