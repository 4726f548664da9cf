#include "Model/Lists/uTemplates.h"

#include "Model/Objects/uFormat.h"
#include "Model/Objects/uTemplate.h"

std::shared_ptr<ITemplate> TTemplatesBase::CreateTemplate() { return std::make_shared<TTemplate>(); }

std::shared_ptr<IFormat> TTemplatesBase::CreateFormat() { return std::make_shared<TFormat>(); }

bool TTemplatesBase::CheckUniqueName(const std::string& aTitle, const std::shared_ptr<ITemplate>& aExcept) const {
  for (const auto& lTemplate : List())
    if (lTemplate != aExcept && lTemplate->GetTitle() == aTitle) return false;
  return true;
}

bool TTemplatesBase::CheckUniqueName(const std::shared_ptr<ITemplate>& aTemplate) const {
  if (!aTemplate) throw EArgumentNilException("aTemplate");
  return CheckUniqueName(aTemplate->GetTitle(), aTemplate);
}
