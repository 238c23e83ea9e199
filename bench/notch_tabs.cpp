// The island's pet: filling a fresh sprite cache with all twelve actions (each sheet decoded from
// the bundled resources and cut into its hundred frames), with the memory the frames hold.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdint>

#include "Notch/PetSprites.h"

namespace {

void BM_FillSpriteCacheForAllActions(benchmark::State& state) {
    std::int64_t bytes = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        corvanta::SpriteSheetCache cache;
        bytes = 0;
        frames = 0;
        for (const corvanta::RabbitAction action : corvanta::kAllRabbitActions) {
            for (const QImage& frame : cache.frames(action)) {
                bytes += frame.sizeInBytes();
                ++frames;
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frame_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FillSpriteCacheForAllActions)->Unit(benchmark::kMillisecond);

}  // namespace
