// One unbroken word pasted into a multi-line field (a base64 blob, a minified file, what an
// assistive tool's SetTextContents may set): the settings page's MCP Servers field (the kit's
// multi-line plain field) and the island's notes editor (a rich field), 400 px wide, given 64 KB to
// 1 MB of one word at the caret as a paste inserts it, laid out and painted. Each size should take
// well under a second in a Release build, growing linearly.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <functional>
#include <memory>

#include "Kit/Views/LabeledFields.h"
#include "Localization/UIText.h"
#include "Notch/Views/NotchRichTextEditor.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace corvanta;

// Times the insertion of state.range(0) characters of one word into the editor of a field made
// afresh for each iteration and shown 400 px wide.
void timeUnbrokenWord(benchmark::State& state, const std::function<QWidget*()>& makeField,
                      const std::function<void(QWidget&, const QString&)>& insert) {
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
        field->show();
        QApplication::processEvents();
        const auto started = std::chrono::steady_clock::now();
        insert(*field, word);
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}

void BM_UnbrokenWordIntoMultiLineField(benchmark::State& state) {
    timeUnbrokenWord(
        state,
        [] { return new LabeledMultilineField(QString::fromStdString(uitext::mcpServers()), QString(), QString(), 96, 160); },
        [](QWidget& field, const QString& word) {
            static_cast<LabeledMultilineField&>(field).editor()->insertPlainText(word);
        });
}

void BM_UnbrokenWordIntoNotes(benchmark::State& state) {
    timeUnbrokenWord(
        state, [] { return new NotchRichTextEditor; },
        [](QWidget& field, const QString& word) { static_cast<NotchRichTextEditor&>(field).insertPlainText(word); });
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(64 << 10)->Arg(256 << 10)->Arg(512 << 10)->Arg(1 << 20);
    benchmark->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_UnbrokenWordIntoMultiLineField)->Apply(sizes);
BENCHMARK(BM_UnbrokenWordIntoNotes)->Apply(sizes);

}  // namespace
