#include "Kit/Views/TextWrapping.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>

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

QTextOption::WrapMode wrapMode(bool anywhere) {
    return anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

// Follows, change by change, whether a document holds a long run.
class LongRuns {
public:
    explicit LongRuns(const QTextDocument& document) : document_(document) {
        note(firstLongRun(document.begin(), QTextBlock()));
    }

    bool held() const { return held_; }

    // Looks at the paragraphs a change touched, and at the whole text only when the change may
    // have broken up the run last found.
    void changed(int position, int added) {
        QTextBlock longRun = firstLongRun(document_.findBlock(position), document_.findBlock(position + added));
        if (!longRun.isValid() && held_) {
            // The change may have broken up the run last found: the paragraph where it was is
            // looked at again, then the whole text.
            const QTextBlock before = document_.findBlock(longRunAt_);
            longRun = holdsLongRun(before) ? before : firstLongRun(document_.begin(), QTextBlock());
        }
        note(longRun);
    }

private:
    void note(const QTextBlock& block) {
        held_ = block.isValid();
        if (held_) longRunAt_ = block.position();
    }

    const QTextDocument& document_;
    bool held_ = false;
    // Where the paragraph last found to hold a long run started.
    int longRunAt_ = 0;
};

// A plain editor's layout that picks the wrap mode of a change before laying it out, so that each
// change is laid out once. Switching the mode through the editor lays the whole text out at once,
// and the change's own layout follows it: twice the time for a pasted megabyte.
class RunWrappingLayout final : public QPlainTextDocumentLayout {
public:
    RunWrappingLayout(QTextDocument& document, QPlainTextEdit& editor)
        : QPlainTextDocumentLayout(&document), editor_(editor), runs_(document) {}

    void documentChanged(int from, int removed, int added) override {
        // The mode switch below lays the whole text out once it is made.
        if (switching_) return;
        const bool anywhere = runs_.held();
        runs_.changed(from, added);
        if (runs_.held() == anywhere) {
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
            return;
        }
        {
            const QScopedValueRollback quiet(switching_, true);
            editor_.setWordWrapMode(wrapMode(runs_.held()));
        }
        QPlainTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
    }

private:
    QPlainTextEdit& editor_;
    LongRuns runs_;
    bool switching_ = false;
};

// Watches a rich editor's document and has the editor break its lines anywhere while the text
// holds a long run. A child of the editor.
class RunWrapping : public QObject {
public:
    explicit RunWrapping(QTextEdit& editor) : QObject(&editor), editor_(editor), runs_(*editor.document()) {
        // Before the document's layout hears of the change, so that it lays the text out in the
        // mode that fits it.
        connect(editor.document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
            const bool anywhere = runs_.held();
            runs_.changed(position, added);
            if (runs_.held() != anywhere) editor_.setWordWrapMode(wrapMode(runs_.held()));
        });
        if (runs_.held()) editor_.setWordWrapMode(wrapMode(true));
    }

private:
    QTextEdit& editor_;
    LongRuns runs_;
};

}  // namespace

void wrapLongRunsAnywhere(QPlainTextEdit& editor) {
    // The editor keeps a document of its own, laid out by a layout that picks the wrap mode; it
    // takes over what the editor's first document was given.
    QTextDocument* const first = editor.document();
    auto* document = new QTextDocument(&editor);
    document->setDocumentLayout(new RunWrappingLayout(*document, editor));
    document->setDefaultFont(first->defaultFont());
    document->setDocumentMargin(first->documentMargin());
    document->setDefaultTextOption(first->defaultTextOption());
    document->setPlainText(first->toPlainText());
    editor.setDocument(document);
}

void wrapLongRunsAnywhere(QTextEdit& editor) { new RunWrapping(editor); }

}  // namespace corvanta
