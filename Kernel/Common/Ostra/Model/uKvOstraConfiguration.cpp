/*
 * Builds the tuning defaults from the header's field list and puts them only into records not yet
 * marked Initialized.
 */
#include "Ostra/Model/uKvOstraConfiguration.h"

TKvTuning DefaultTuning() {
  TKvTuning lTuning{};
  lTuning.Initialized = true;
#define KV_OSTRA_TUNING_DEFAULT_(aType, aName, aDefault) lTuning.aName = aDefault;
  KV_OSTRA_TUNING_FIELDS(KV_OSTRA_TUNING_DEFAULT_)
#undef KV_OSTRA_TUNING_DEFAULT_
  return lTuning;
}

void ApplyTuningDefaults(TKvTuning& aTuning) {
  if (!aTuning.Initialized) aTuning = DefaultTuning();
}
