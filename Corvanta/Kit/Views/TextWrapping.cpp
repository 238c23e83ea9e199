#include "Kit/Views/TextWrapping.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>

#include <functional>
#include <utility>

namespace corvanta {

namespace {

// Whether the text holds a run of more than kLongestRunWrappedAtWords characters between two line
// break opportunities (the ones Qt's layout breaks lines at).
bool holdsLongRun(const QString& text) {
    if (text.size() <= kLongestRunWrappedAtWords) return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype previous = 0;
    for (qsizetype next = breaks.toNextBoundary(); next != -1; next = breaks.toNextBoundary()) {
        if (next - previous > kLongestRunWrappedAtWords) return true;
        previous = next;
    }
    return false;
}

bool holdsLongRun(const QTextBlock& block) {
    return block.length() - 1 > kLongestRunWrappedAtWords && holdsLongRun(block.text());
}

// The first paragraph from `first` to `last` (both included; to the end for an invalid `last`)
// that holds a long run, or an invalid block.
QTextBlock firstLongRun(const QTextBlock& first, const QTextBlock& last) {
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (holdsLongRun(block)) return block;
        if (block == last) break;
    }
    return {};
}

// Watches an editor's document and has the editor break its lines anywhere while the text holds a
// long run. A child of the editor.
class RunWrapping : public QObject {
public:
    RunWrapping(QObject& editor, QTextDocument& document, std::function<void(bool anywhere)> breakAnywhere)
        : QObject(&editor), document_(document), breakAnywhere_(std::move(breakAnywhere)) {
        // Before the document's layout hears of the change, so that it lays the text out in the
        // mode that fits it.
        connect(&document, &QTextDocument::contentsChange, this, &RunWrapping::changed);
        found(firstLongRun(document.begin(), QTextBlock()));
    }

private:
    void changed(int position, int /*removed*/, int added) {
        QTextBlock longRun = firstLongRun(document_.findBlock(position), document_.findBlock(position + added));
        if (!longRun.isValid() && anywhere_) {
            // The change may have broken up the run that made the editor break anywhere: the
            // paragraph where it was is looked at again, then the whole text.
            const QTextBlock before = document_.findBlock(longRunAt_);
            longRun = holdsLongRun(before) ? before : firstLongRun(document_.begin(), QTextBlock());
        }
        found(longRun);
    }

    // Breaks anywhere while `block` (a paragraph holding a long run) is valid, else at word
    // boundaries.
    void found(const QTextBlock& block) {
        if (block.isValid()) longRunAt_ = block.position();
        if (block.isValid() == anywhere_) return;
        anywhere_ = block.isValid();
        breakAnywhere_(anywhere_);
    }

    QTextDocument& document_;
    const std::function<void(bool)> breakAnywhere_;
    bool anywhere_ = false;
    // Where the paragraph last found to hold a long run started.
    int longRunAt_ = 0;
};

QTextOption::WrapMode wrapMode(bool anywhere) {
    return anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

}  // namespace

void wrapLongRunsAnywhere(QPlainTextEdit& editor) {
    new RunWrapping(editor, *editor.document(),
                    [&editor](bool anywhere) { editor.setWordWrapMode(wrapMode(anywhere)); });
}

void wrapLongRunsAnywhere(QTextEdit& editor) {
    new RunWrapping(editor, *editor.document(),
                    [&editor](bool anywhere) { editor.setWordWrapMode(wrapMode(anywhere)); });
}

void setWrappedPlainText(QPlainTextEdit& editor, const QString& text) {
    if (holdsLongRun(text)) editor.setWordWrapMode(wrapMode(true));
    editor.setPlainText(text);
}

}  // namespace corvanta
