#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace corvanta {

class SymbolButton;

// One help section: the heading in semibold body type and accent, then one row per bullet (an
// accent dot and the wrapping caption text).
class HelpSection : public QWidget {
    Q_OBJECT

public:
    HelpSection(const std::string& title, const std::vector<std::string>& items, QWidget* parent = nullptr);
};

// The dashboard's help: a dimmed backdrop over the whole window with a 480 × 440 panel in the
// middle holding the title row, a divider and the scrolling sections. A click on the backdrop or on
// the close button emits closeRequested(); clicks on the panel go nowhere.
class HelpModalView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 480;
    static constexpr int panelHeight = 440;

    explicit HelpModalView(bool isEnglish, QWidget* parent = nullptr);

    QWidget* panel() const { return panel_; }
    SymbolButton* closeButton() const { return closeButton_; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* panel_;
    SymbolButton* closeButton_;
};

}  // namespace corvanta
