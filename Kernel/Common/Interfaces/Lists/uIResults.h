// The repository of optimisation results, by id.
#pragma once

#include <memory>

#include "Interfaces/Events/uIResultChangeEvent.h"
#include "Interfaces/Lists/uIKvRepository.h"

class IResult;

class IResults : public IKvRepository<IResult, IResultChangeEvent> {
 public:
  // A new, empty result with a temporary id; not added.
  virtual std::shared_ptr<IResult> CreateResult() = 0;
};
