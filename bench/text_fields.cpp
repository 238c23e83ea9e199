// One unbroken word given to a multi-line field (a base64 blob, a minified file): the settings
// page's MCP Servers field (the kit's multi-line plain field) and the island's notes editor (a rich
// field), 400 px wide, given 64 KB to 1 MB of one word, laid out and painted. Each way a field is
// given its text runs side by side with the paste at its caret: the paste, the program's setText,
// setPlainText, setHtml and setDocument, a note loaded as the notes page loads one, and an assistive
// tool's SetTextContents, to a field shown and to one not yet shown (timed up to its being shown).
// Each should take about the time of the paste (within a few times it), growing linearly with the
// word's length: a second or two for a megabyte in a Release build on a busy machine.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <chrono>
#include <functional>
#include <memory>

#include "Kit/Views/LabeledFields.h"
#include "Localization/UIText.h"
#include "Notch/NoteRichText.h"
#include "Notch/Views/NotchRichTextEditor.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace corvanta;

using Give = std::function<void(QWidget&, const QString&)>;

// Times how long a field made afresh for each iteration, 400 px wide, takes to be given
// state.range(0) characters of one word and show them: given while shown, or given before it is
// shown and then shown.
void timeUnbrokenWord(benchmark::State& state, const std::function<QWidget*()>& makeField, const Give& give,
                      bool shownFirst) {
    corvanta::testing::ensureWidgetApplication();
    // Base64's alphabet, with no line break opportunity anywhere.
    const QString alphabet = QStringLiteral("QWxhZGRpbjpvcGVuIHNlc2FtZQ");
    QString word;
    while (word.size() < state.range(0)) word += alphabet;
    word.truncate(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<QWidget> field(makeField());
        field->setAttribute(Qt::WA_DontShowOnScreen);
        field->resize(400, 200);
        if (shownFirst) field->show();
        QApplication::processEvents();
        const auto started = std::chrono::steady_clock::now();
        give(*field, word);
        field->show();
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}

QWidget* multiLineField() {
    return new LabeledMultilineField(QString::fromStdString(uitext::mcpServers()), QString(), QString(), 96, 160);
}

QPlainTextEdit& editorOf(QWidget& field) { return *static_cast<LabeledMultilineField&>(field).editor(); }

NotchRichTextEditor& notesOf(QWidget& field) { return static_cast<NotchRichTextEditor&>(field); }

// As AT-SPI's SetTextContents does through the field's accessible.
void setAsAnAssistiveToolDoes(QWidget& editor, const QString& text) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&editor);
    accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(), text);
}

void BM_UnbrokenWordIntoMultiLineField(benchmark::State& state, const Give& give, bool shownFirst) {
    timeUnbrokenWord(state, multiLineField, give, shownFirst);
}

void BM_UnbrokenWordIntoNotes(benchmark::State& state, const Give& give, bool shownFirst) {
    timeUnbrokenWord(
        state, [] { return new NotchRichTextEditor; }, give, shownFirst);
}

const Give kPasteIntoField = [](QWidget& field, const QString& word) { editorOf(field).insertPlainText(word); };
const Give kSetText = [](QWidget& field, const QString& word) {
    static_cast<LabeledMultilineField&>(field).setText(word);
};
const Give kSetPlainText = [](QWidget& field, const QString& word) { editorOf(field).setPlainText(word); };
const Give kSetDocument = [](QWidget& field, const QString& word) {
    auto* document = new QTextDocument(&field);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setPlainText(word);
    editorOf(field).setDocument(document);
};
const Give kSetByToolInField = [](QWidget& field, const QString& word) {
    setAsAnAssistiveToolDoes(editorOf(field), word);
};

const Give kPasteIntoNotes = [](QWidget& field, const QString& word) { notesOf(field).insertPlainText(word); };
const Give kLoadPlainNote = [](QWidget& field, const QString& word) {
    notesOf(field).apply(NoteDocument{word, QString(), {}}, false, true);
};
const Give kLoadRichNote = [](QWidget& field, const QString& word) {
    notesOf(field).apply(NoteDocument{word, QStringLiteral("<p>%1</p>").arg(word), {}}, false, true);
};
const Give kSetHtml = [](QWidget& field, const QString& word) {
    notesOf(field).setHtml(QStringLiteral("<p>%1</p>").arg(word));
};
const Give kSetByToolInNotes = [](QWidget& field, const QString& word) { setAsAnAssistiveToolDoes(field, word); };

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
    benchmark->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_UnbrokenWordIntoMultiLineField, pasted, kPasteIntoField, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoMultiLineField, setText, kSetText, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoMultiLineField, setText_notYetShown, kSetText, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoMultiLineField, setPlainText, kSetPlainText, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoMultiLineField, setDocument, kSetDocument, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoMultiLineField, setDocument_notYetShown, kSetDocument, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoMultiLineField, SetTextContents, kSetByToolInField, true)->Apply(sizes);

BENCHMARK_CAPTURE(BM_UnbrokenWordIntoNotes, pasted, kPasteIntoNotes, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoNotes, plainNoteLoaded, kLoadPlainNote, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoNotes, plainNoteLoaded_notYetShown, kLoadPlainNote, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoNotes, richNoteLoaded, kLoadRichNote, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoNotes, setHtml, kSetHtml, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_UnbrokenWordIntoNotes, SetTextContents, kSetByToolInNotes, true)->Apply(sizes);

}  // namespace
