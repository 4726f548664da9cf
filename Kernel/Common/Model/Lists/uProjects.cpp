/*
 * Creates projects and searches the held ones for duplicates and free titles. Unlike a material, a
 * project is named by its title alone, so two projects with one title always collide.
 */
#include "Model/Lists/uProjects.h"

#include "Model/Objects/uProject.h"

namespace {

// Decides alone whether a project can be a duplicate, as it gives the 2 points needed.
bool SameTechnical(const IProject& aLeft, const IProject& aRight) {
  return aLeft.GetDescription() == aRight.GetDescription() && aLeft.GetCreateDate() == aRight.GetCreateDate() &&
         aLeft.GetTargetDate() == aRight.GetTargetDate();
}

}  // namespace

std::shared_ptr<IProject> TProjectsBase::CreateProject() { return std::make_shared<TProject>(); }

// The further comparison is constantly true, so an equal title by itself adds the third point:
// among projects with equal description and dates, the one with the same title wins.
std::shared_ptr<IProject> TProjectsBase::FindDuplicate(const std::shared_ptr<IProject>& aProject, bool aByTitle) const {
  return KvFindScoredDuplicate(
      List(), aProject, aByTitle,
      [&](const std::shared_ptr<IProject>& aHeld) { return SameTechnical(*aHeld, *aProject); },
      [](const std::shared_ptr<IProject>&) { return true; });
}

std::shared_ptr<IProject> TProjectsBase::FindByTitle(const std::string& aTitle) const {
  for (const auto& lProject : List())
    if (lProject->GetTitle() == aTitle) return lProject;
  return nullptr;
}

std::string TProjectsBase::FindUniqueName(const std::string& aTitle) const {
  return KvFindUniqueName(aTitle, [this](const std::string& aCandidate) { return FindByTitle(aCandidate) != nullptr; });
}

bool TProjectsBase::CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IProject>& aExcept) const {
  for (const auto& lProject : List())
    if (lProject != aExcept && lProject->GetTitle() == aTitle) return false;
  return true;
}

bool TProjectsBase::CheckUniqueName(const std::shared_ptr<IProject>& aProject, bool aFix) {
  if (!aProject) throw EArgumentNilException("aProject");
  // The project is passed as its own exception, otherwise a held one would always collide with
  // itself.
  const bool lResult = CheckUniqueName(aProject->GetTitle(), aProject);
  if (!lResult && aFix) aProject->SetTitle(FindUniqueName(aProject->GetTitle()));
  return lResult;
}
