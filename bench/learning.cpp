// The learners' per-sample costs and the persona service's HTML reading: one append to a full
// knowledge base with its atomic save, normalising a long sample, and a large page as text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Learning/CloneService.h"
#include "Learning/KnowledgeBase.h"
#include "Learning/LearningFile.h"
#include "Learning/LearningSamples.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

// Every accepted sample of the persona learner: the 501st entry drops the oldest and the whole
// file (500 entries of a full-length sample each) is written atomically.
void BM_KnowledgeBaseAppendToFull(benchmark::State& state) {
    testing::TempDir dir;
    LearningFile file(dir / "profile_knowledge_base.json", "AdaptiveClone", "knowledge base");
    KnowledgeBase base;
    const std::string sample = std::string(200, 'w') + " 汉字 and an emoji 😀 " + std::string(50, 'z');
    const auto now = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < KnowledgeBase::kMaxEntries; ++i) base.append(sample, LearningSource::hotkeyInput, now);
    for (auto _ : state) {
        base.append(sample, LearningSource::voiceDictation, now);
        if (!file.save(encodeKnowledgeBase(base))) state.SkipWithError("save failed");
    }
    state.counters["entries"] = static_cast<double>(base.entries.size());
}
BENCHMARK(BM_KnowledgeBaseAppendToFull)->Unit(benchmark::kMillisecond);

// A long dictation or pasted request: 20,000 characters of mixed scripts and white space, cut to
// the first 280 characters.
void BM_NormalizeLongSample(benchmark::State& state) {
    std::string text;
    while (text.size() < 60'000) text += "  The quick\tbrown fox\n\n跳过了 懒狗 👍🏽   again ";
    for (auto _ : state) benchmark::DoNotOptimize(learning::normalizeSample(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_NormalizeLongSample)->Unit(benchmark::kMicrosecond);

// A scraped page that came back as HTML only: about 1 MB of paragraphs, lists, links and script.
void BM_HtmlPageToText(benchmark::State& state) {
    std::string html = "<html><head><title>Page</title><style>p{color:red}</style>"
                       "<script>var x = 1;</script></head><body>";
    while (html.size() < 1'000'000) {
        html += "<h2>Section</h2><p>Some <b>bold</b> text with a <a href=\"https://example.org\">link</a> and "
                "中文内容 in the middle.</p><ul><li>one</li><li>two</li></ul>";
    }
    html += "</body></html>";
    for (auto _ : state) benchmark::DoNotOptimize(CloneService::plainText(html));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(html.size()));
}
BENCHMARK(BM_HtmlPageToText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvanta
