/*
 * Binds the generic re-roll to the program's own random source.
 */
#include "maintenance/reroll.h"

void RerollEntity(EntityRecord& record, RandomSource& random) { RerollEntityWith(record, random); }
