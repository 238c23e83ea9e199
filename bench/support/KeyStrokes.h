#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace corvanta::bench {

// One keystroke into `target` as the keyboard delivers it (press, then release): the letter "a",
// or a backspace when `erase`. The work the key posts (layout, repaint requests) is done before it
// returns.
inline void typeKey(QWidget* target, bool erase) {
    const Qt::Key key = erase ? Qt::Key_Backspace : Qt::Key_A;
    const QString text = erase ? QString(QChar(8)) : QStringLiteral("a");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    QCoreApplication::sendPostedEvents();
}

}  // namespace corvanta::bench
