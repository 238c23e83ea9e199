#pragma once

#include <QString>
#include <QToolButton>

namespace corvanta {

// The language menu's button: the current language's name and a chevron on the glass field
// backdrop; it opens its menu on a press, and shows the focus ring. Assistive tools read the
// language shown as its description; the owner gives it its name.
class LanguageMenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit LanguageMenuButton(QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    QSize sizeHint() const override;
    // Never narrower than 110; a long label shrinks and then elides before the bar grows.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
};

}  // namespace corvanta
