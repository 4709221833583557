// Fresh numbers for a non-human entity, scaled by its kind.
#pragma once

#include "data/entity_record.h"
#include "maintenance/random_source.h"

// Draws exactly 2,606 generator steps.
void RerollEntity(EntityRecord& record, RandomSource& random);

// The re-roll over any generator that offers Below(n) and Amount(): the
// program's RandomSource, or in the tests and benchmarks a step-by-step
// one. The order of the steps fixes which draw lands where.
template <typename Generator>
void RerollEntityWith(EntityRecord& record, Generator& generator) {
  // The multiplier is Kind read as signed: kinds from 32,768 scale negative.
  const int16_t k = static_cast<int16_t>(Get(record.Kind));
  // 16-bit product, widened with its sign.
  const auto times16 = [k](int value) -> int32_t { return static_cast<int16_t>(value * k); };
  // 32-bit product; stored as its low 16 bits where the field is a word.
  const auto times32 = [k](int value) -> int32_t { return value * k; };

  ClampTextLengths(record);

  Set(record.Stat1, 1);
  Set(record.Score, 0);
  Set(record.Quota, 0);
  Set(record.Cash, times16(generator.Amount()));
  Set(record.Stat2, times32(generator.Below(50) + 1));
  Set(record.Stat3, times32(generator.Below(50) + 1));
  Set(record.Stat4, times32(generator.Below(100) + 1));
  Set(record.Stat5, 0);
  Set(record.Stat6, 0);
  for (LeI32& amount : record.Amounts) Set(amount, times16(generator.Amount()));
  Set(record.Stat7, times16(50));
  Set(record.Stat8, times16(generator.Amount()));
  Set(record.Stat9, static_cast<uint16_t>(times32(generator.Below(50) + 1)));
  Set(record.Stat10, static_cast<uint16_t>(times32(generator.Below(50) + 1)));
  Set(record.Stat11, static_cast<uint16_t>(times32(generator.Below(60) + 1)));
  for (LeU16& word : record.Tail) Set(word, 0);
}
