#pragma once

#include <QDialog>
#include <QSize>

namespace corvanta {

// A sheet: `content` in a window-modal dialog over `parent`'s window, opened with open() (the loop
// keeps running), at its ideal size and never larger than `maximum`, in the current look's window
// colours. The dialog owns the content and deletes itself once closed.
QDialog* openSheet(QWidget* parent, QWidget* content, QSize ideal, QSize maximum);

}  // namespace corvanta
