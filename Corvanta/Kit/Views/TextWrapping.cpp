#include "Kit/Views/TextWrapping.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>

#include <optional>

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

template <class Editor>
bool breaksAnywhere(const Editor& editor) {
    return editor.wordWrapMode() == QTextOption::WrapAnywhere;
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

    bool longRunHeld() const { return runs_.held(); }

    void documentChanged(int from, int removed, int added) override {
        // The mode switch below lays the whole text out once it is made.
        if (switching_) return;
        runs_.changed(from, added);
        if (runs_.held() == breaksAnywhere(editor_) && !wholeTextStale_) {
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
            return;
        }
        wholeTextStale_ = false;
        switchMode(runs_.held());
        QPlainTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
    }

    // A paragraph is laid out when something first asks where it lies, at times in the middle of a
    // change this layout has not heard of yet: the editor's setPlainText selects the new text
    // before the document reports it. A paragraph with a long run is then laid out anywhere
    // already, and the rest of the text once the change is reported.
    QRectF blockBoundingRect(const QTextBlock& block) const override {
        if (!switching_ && block.isValid() && block.layout()->lineCount() == 0 && !breaksAnywhere(editor_) &&
            holdsLongRun(block)) {
            auto& self = const_cast<RunWrappingLayout&>(*this);
            self.switchMode(true);
            self.wholeTextStale_ = true;
        }
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

private:
    // Sets the editor's mode without the whole text laid out at once.
    void switchMode(bool anywhere) {
        const QScopedValueRollback quiet(switching_, true);
        editor_.setWordWrapMode(wrapMode(anywhere));
    }

    QPlainTextEdit& editor_;
    LongRuns runs_;
    bool switching_ = false;
    // Whether paragraphs laid out before the mode last switched wait for the next change to be
    // laid out anew.
    bool wholeTextStale_ = false;
};

// Follows the document an editor shows, the first one and any it is given later (setDocument),
// and has the editor break its lines anywhere while that document holds a long run: a document
// given is looked at whole before the editor lays it out, and each change to it before its layout
// hears of the change. A document laid out by a RunWrappingLayout picks its mode itself.
class RunWrapping : public QObject {
    Q_OBJECT

public:
    explicit RunWrapping(QAbstractScrollArea& editor) : QObject(&editor) {
        // The editor's text control tells of a document given (before the editor lays it out)
        // even while the editor's own signals are blocked.
        QObject* control = &editor;
        for (QObject* child : editor.children()) {
            if (child->inherits("QWidgetTextControl")) control = child;
        }
        connect(control, SIGNAL(textChanged()), this, SLOT(follow()));
    }

protected:
    virtual QTextDocument& shown() const = 0;
    virtual bool anywhere() const = 0;
    virtual void setAnywhere(bool anywhere) = 0;

protected slots:
    // Looks at the document the editor shows, if it is not the one followed.
    void follow() {
        QTextDocument& document = shown();
        if (&document == followed_) return;
        if (followed_ != nullptr) disconnect(followed_, nullptr, this, nullptr);
        followed_ = &document;
        runs_.reset();
        if (const auto* own = dynamic_cast<RunWrappingLayout*>(document.documentLayout())) {
            if (own->longRunHeld() != anywhere()) setAnywhere(own->longRunHeld());
            return;
        }
        runs_.emplace(document);
        // The editor hands its mode to a document it is given only after laying it out once.
        apply(runs_->held());
        // Before the document's layout hears of the change, so that it lays the text out in the
        // mode that fits it.
        const bool plain = qobject_cast<QPlainTextDocumentLayout*>(document.documentLayout()) != nullptr;
        connect(&document, &QTextDocument::contentsChange, this, [this, plain](int position, int removed, int added) {
            runs_->changed(position, added);
            // A plain layout lays a paragraph out as soon as something asks where it lies, even in
            // the middle of a change it has not heard of: the editor's setPlainText empties the
            // document, inserts the new text and selects it before the document reports the
            // change. Its new text is laid out anywhere until the change is reported.
            if (plain && removed > 0 && followed_->isEmpty()) {
                setDocumentMode(*followed_, true);
            } else {
                apply(runs_->held());
            }
        });
    }

private:
    // Has the editor and its document break lines anywhere or at word boundaries.
    void apply(bool anywhere) {
        if (anywhere != this->anywhere()) setAnywhere(anywhere);
        setDocumentMode(*followed_, anywhere);
    }

    static void setDocumentMode(QTextDocument& document, bool anywhere) {
        QTextOption option = document.defaultTextOption();
        if (option.wrapMode() == QTextOption::NoWrap || option.wrapMode() == wrapMode(anywhere)) return;
        option.setWrapMode(wrapMode(anywhere));
        document.setDefaultTextOption(option);
    }

    QPointer<QTextDocument> followed_;
    std::optional<LongRuns> runs_;
};

template <class Editor>
class EditorRunWrapping final : public RunWrapping {
public:
    explicit EditorRunWrapping(Editor& editor) : RunWrapping(editor), editor_(editor) { follow(); }

private:
    QTextDocument& shown() const override { return *editor_.document(); }
    bool anywhere() const override { return breaksAnywhere(editor_); }
    void setAnywhere(bool anywhere) override { editor_.setWordWrapMode(wrapMode(anywhere)); }

    Editor& editor_;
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
    new EditorRunWrapping(editor);
}

void wrapLongRunsAnywhere(QTextEdit& editor) { new EditorRunWrapping(editor); }

}  // namespace corvanta

#include "TextWrapping.moc"
