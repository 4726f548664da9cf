// The repository of optimisation results, by id.
#pragma once

#include <memory>

#include "Interfaces/uIKvRepository.h"
#include "Interfaces/uIResultChangeEvent.h"

class IResult;

class IResults : public IKvRepository<IResult, IResultChangeEvent> {
 public:
  // A new, empty result with a temporary id; not added.
  virtual std::shared_ptr<IResult> CreateResult() = 0;
};
