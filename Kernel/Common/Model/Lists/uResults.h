// The result repositories: the base with its events, and the in-memory repository that numbers its results.
#pragma once

#include <memory>

#include "Interfaces/Lists/uIResults.h"
#include "Interfaces/Objects/uIResult.h"
#include "Model/Events/uResultChangeEvent.h"
#include "Model/Lists/uKvRepository.h"

struct TResultsTraits {
  using TInterface = IResults;
  using TItem = IResult;
  using TItemEvent = TResultChangeEvent;
  using TIdCounter = TKvRepositoryIdCounter;
  static constexpr bool HasBracket = false;
  static constexpr std::string_view TakenIdMessage = "Result already exists!";
};

class TResultsBase : public TKvRepository<TResultsTraits> {
 public:
  std::shared_ptr<IResult> CreateResult() override;
};

class TResultsMemory : public TKvMemoryRepository<TResultsBase> {};
