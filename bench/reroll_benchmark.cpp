// RerollEntity per call: the program's generator against the step-by-step one.
#include <benchmark/benchmark.h>

#include "maintenance/reroll.h"
#include "stepwise_random.h"

// Value-initialization zeroes every field before Kind is set, so both benchmarks begin from an
// identical bank record.
static EntityRecord benchRecord() {
  EntityRecord record{};
  Set(record.Kind, KindBank);
  return record;
}

static void BM_RerollFast(benchmark::State& state) {
  RandomSource random;
  EntityRecord record = benchRecord();
  for (auto _ : state) {
    // Each pass rerolls the record left by the previous one, and DoNotOptimize makes the compiler
    // treat that record as used, so the work stays in the loop.
    RerollEntity(record, random);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_RerollFast);

static void BM_RerollStepwise(benchmark::State& state) {
  StepwiseRandom random;
  EntityRecord record = benchRecord();
  for (auto _ : state) {
    RerollEntityWith(record, random);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_RerollStepwise);

BENCHMARK_MAIN();
