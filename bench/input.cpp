// The typed-text diff on the largest field it compares whole (20,000 characters), with the text
// typed in the middle, in Latin and in CJK; and resolving the typed input from two snapshots of
// that size, which also reads the caret windows when the field is over the limit.
#include <benchmark/benchmark.h>

#include <string>

#include "Input/TextInputCapture.h"

namespace {

namespace ti = corvanta::text_input;

std::string repeated(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

void BM_DiffInsertedText(benchmark::State& state, const std::string& unit) {
    const std::string half = repeated(unit, 9990);
    const std::string before = half + half;
    const std::string after = half + repeated(unit, 20) + half;
    for (auto _ : state) benchmark::DoNotOptimize(ti::diffInsertedText(before, after, ti::wholeDiffLimit));
}
BENCHMARK_CAPTURE(BM_DiffInsertedText, latin, std::string("a"));
BENCHMARK_CAPTURE(BM_DiffInsertedText, cjk, std::string("字"));

void BM_ResolveTypedInput(benchmark::State& state) {
    const auto fieldChars = static_cast<std::size_t>(state.range(0));
    const std::string head(fieldChars / 2, 'x');
    const std::string tail(fieldChars - fieldChars / 2, 'y');
    const auto caret = static_cast<std::int64_t>(head.size());
    const corvanta::AccessibilityTextSnapshot initial{head + tail, corvanta::AccessibleTextRange{caret, 0}};
    const corvanta::AccessibilityTextSnapshot current{head + "write a poem" + tail,
                                                      corvanta::AccessibleTextRange{caret + 12, 0}};
    for (auto _ : state) benchmark::DoNotOptimize(ti::resolveTypedInput(current, std::nullopt, initial));
}
BENCHMARK(BM_ResolveTypedInput)->Arg(19980)->Arg(20100);

}  // namespace
