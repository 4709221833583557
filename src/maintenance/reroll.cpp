#include "maintenance/reroll.h"

namespace {
struct FastGenerator {
  RandomSource& random;
  int Below(uint16_t n) { return RandomBelow(random, n); }
  int Amount() { return RandomAmount(random); }
};
}  // namespace

void RerollEntity(EntityRecord& record, RandomSource& random) {
  FastGenerator generator{random};
  RerollEntityWith(record, generator);
}
