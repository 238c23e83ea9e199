// Text kit over a long text field: 20,000 characters of mixed Latin, CJK and emoji.
#include <benchmark/benchmark.h>

#include "Foundation/Regex.h"
#include "Foundation/Text.h"

#include <array>
#include <string>

namespace {

using namespace corvanta::text;

constexpr std::size_t kFieldCharacters = 20'000;

// One character each; none of them joins with its neighbours.
const std::string& field() {
    static const std::string text = [] {
        static const std::array<const char*, 18> characters = {
            "H", "e", "l", "l", "o", " ", "中", "文", "输", "入", " ",
            "\U0001F468\u200D\U0001F469\u200D\U0001F467", "🇨🇳", "e\u0301", "😀", "4", "2", " ",
        };
        std::string out;
        for (std::size_t i = 0; i < kFieldCharacters; ++i) {
            out += characters[i % characters.size()];
        }
        return out;
    }();
    return text;
}

bool fieldIsWellFormed(benchmark::State& state) {
    if (graphemeCount(field()) != kFieldCharacters) {
        state.SkipWithError("the benchmark field does not have the expected character count");
        return false;
    }
    return true;
}

void setThroughput(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * field().size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFieldCharacters));
}

void BM_GraphemeCount(benchmark::State& state) {
    if (!fieldIsWellFormed(state)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(graphemeCount(field()));
    }
    setThroughput(state);
}
BENCHMARK(BM_GraphemeCount);

void BM_GraphemePrefix(benchmark::State& state) {
    if (!fieldIsWellFormed(state)) return;
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(graphemePrefix(field(), count));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_GraphemePrefix)->Arg(200)->Arg(4'000)->Arg(19'999);

void BM_RegexFindAll(benchmark::State& state) {
    if (!fieldIsWellFormed(state)) return;
    const Regex regex = Regex::compile("(\\p{Han}+)|(\\d+)");
    std::size_t matches = 0;
    for (auto _ : state) {
        const auto found = regex.allMatches(field());
        matches = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["matches"] = static_cast<double>(matches);
    setThroughput(state);
}
BENCHMARK(BM_RegexFindAll);

}  // namespace
