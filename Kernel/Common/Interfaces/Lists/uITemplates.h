// The repository of templates (stored sets of formats), by id; its ids count from 1.
#pragma once

#include <memory>
#include <string>

#include "Interfaces/Events/uITemplateChangeEvent.h"
#include "Interfaces/Lists/uIKvRepository.h"

class IFormat;
class ITemplate;

class ITemplates : public IKvRepository<ITemplate, ITemplateChangeEvent> {
 public:
  // A new, empty template with a temporary id; not added.
  virtual std::shared_ptr<ITemplate> CreateTemplate() = 0;
  // A new, empty format, not added anywhere.
  virtual std::shared_ptr<IFormat> CreateFormat() = 0;

  // False when a held template other than aExcept has the title.
  virtual bool CheckUniqueName(const std::string& aTitle, const std::shared_ptr<ITemplate>& aExcept) const = 0;
  // Whether the template's title is free of the other templates'.
  virtual bool CheckUniqueName(const std::shared_ptr<ITemplate>& aTemplate) const = 0;
};
