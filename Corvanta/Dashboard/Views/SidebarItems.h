#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "Kit/Views/KitPainting.h"

class QPainter;

namespace corvanta {

struct DashboardThemePalette;

// A 1 px borderSoft line between groups of sidebar tabs, inset 20 px left and right and 10 px above
// and below.
class SidebarDivider : public QWidget {
    Q_OBJECT
public:
    explicit SidebarDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain button whose pointer-over state fades in and out over 0.2 s; it runs nothing but
// clicked().
class HoverButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit HoverButton(QWidget* parent = nullptr);
    HoverFade& hover() { return hover_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HoverFade hover_;
};

// One page tab of the sidebar: symbol, title (shrinking to 85 % before it elides) and, while
// selected, the accent selection bar. A click emits clicked(); the sidebar decides the selection.
// The pointer-over colours fade in and out over 0.2 s.
class SidebarButton : public HoverButton {
    Q_OBJECT

public:
    SidebarButton(std::string icon, QString title, bool isSelected, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setTitle(const QString& title);
    void setIcon(std::string icon);

    // The tab's rounded background, inside the 8 px outer margin (which still takes clicks).
    QRectF backgroundRect() const;
    // The selection bar; empty while not selected.
    QRectF selectionBarRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF contentRow() const;
    std::string icon_;
    bool selected_;
};

// The account item at the foot of the sidebar: avatar, the user's name (or "Log In") and a second
// line in English or Chinese.
class ProfileSidebarButton : public HoverButton {
    Q_OBJECT

public:
    struct Content {
        std::string name;
        std::optional<std::string> avatarData;
        bool isLoggedIn = false;
        bool isEnglish = true;
    };
    explicit ProfileSidebarButton(Content content, QWidget* parent = nullptr);

    // Settings and account updates change the item in place.
    void setContent(Content content);

    QString firstLine() const;
    QString secondLine() const;
    QRectF avatarRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Names the item for assistive tools after its two lines.
    void describe();

    Content content_;
};

}  // namespace corvanta
