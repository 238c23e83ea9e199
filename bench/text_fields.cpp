// One unbroken word pasted into a multi-line field (a base64 blob, a minified file, what an
// assistive tool's SetTextContents may set): the settings page's MCP Servers field (the kit's
// multi-line field) 400 px wide, given 64 KB to 1 MB of one word at its caret as a paste inserts
// it, laid out and painted. Each size should take well under a second in a Release build, growing
// linearly.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>

#include "Kit/Views/LabeledFields.h"
#include "Localization/UIText.h"
#include "support/WidgetTestSupport.h"

namespace {

using namespace corvanta;

void BM_UnbrokenWordIntoMultiLineField(benchmark::State& state) {
    corvanta::testing::ensureWidgetApplication();
    // Base64's alphabet, with no line break opportunity anywhere.
    const QString alphabet = QStringLiteral("QWxhZGRpbjpvcGVuIHNlc2FtZQ");
    QString word;
    while (word.size() < state.range(0)) word += alphabet;
    word.truncate(state.range(0));
    for (auto _ : state) {
        LabeledMultilineField field(QString::fromStdString(uitext::mcpServers()), QString(), QString(), 96, 160);
        field.setAttribute(Qt::WA_DontShowOnScreen);
        field.resize(400, 200);
        field.show();
        QApplication::processEvents();
        const auto started = std::chrono::steady_clock::now();
        field.editor()->insertPlainText(word);
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_UnbrokenWordIntoMultiLineField)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Arg(1 << 20)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
