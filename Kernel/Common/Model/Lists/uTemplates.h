// The template repositories: the base with its events and title check, and the in-memory repository that
// numbers its templates from 1.
#pragma once

#include <memory>
#include <string>

#include "Interfaces/Lists/uITemplates.h"
#include "Interfaces/Objects/uITemplate.h"
#include "Model/Events/uTemplateChangeEvent.h"
#include "Model/Lists/uKvRepository.h"

struct TTemplatesTraits {
  using TInterface = ITemplates;
  using TItem = ITemplate;
  using TItemEvent = TTemplateChangeEvent;
  using TIdCounter = TKvTemplateIdCounter;
  static constexpr bool HasBracket = false;
  static constexpr std::string_view TakenIdMessage = "Template already exists!";
};

class TTemplatesBase : public TKvRepository<TTemplatesTraits> {
 public:
  std::shared_ptr<ITemplate> CreateTemplate() override;
  std::shared_ptr<IFormat> CreateFormat() override;

  bool CheckUniqueName(const std::string& aTitle, const std::shared_ptr<ITemplate>& aExcept) const override;
  bool CheckUniqueName(const std::shared_ptr<ITemplate>& aTemplate) const override;
};

class TTemplatesMemory : public TKvMemoryRepository<TTemplatesBase> {};
