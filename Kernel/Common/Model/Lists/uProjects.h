// The project repositories: the base with its events, update bracket and title searches, and the in-memory
// repository that numbers its projects.
#pragma once

#include <memory>
#include <string>

#include "Interfaces/Lists/uIProjects.h"
#include "Interfaces/Objects/uIProject.h"
#include "Model/Events/uProjectChangeEvent.h"
#include "Model/Lists/uKvRepository.h"

struct TProjectsTraits {
  using TInterface = IProjects;
  using TItem = IProject;
  using TItemEvent = TProjectChangeEvent;
  using TIdCounter = TKvRepositoryIdCounter;
  static constexpr bool HasBracket = true;
  static constexpr std::string_view TakenIdMessage = "Project already exists!";
};

class TProjectsBase : public TKvRepository<TProjectsTraits> {
 public:
  std::shared_ptr<IProject> CreateProject() override;

  INotifyEvent& GetOnChange() override { return BracketOnChange(); }
  void BeginUpdate() override { BracketBegin(); }
  void EndUpdate() override { BracketEnd(); }
  bool IsUpdating() const override { return BracketOpen(); }

  std::shared_ptr<IProject> FindDuplicate(const std::shared_ptr<IProject>& aProject, bool aByTitle) const override;
  std::shared_ptr<IProject> FindByTitle(const std::string& aTitle) const override;
  std::string FindUniqueName(const std::string& aTitle) const override;
  bool CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IProject>& aExcept) const override;
  bool CheckUniqueName(const std::shared_ptr<IProject>& aProject, bool aFix) override;
};

class TProjectsMemory : public TKvMemoryRepository<TProjectsBase> {
 public:
  // There is no store behind the in-memory repository: nothing to read.
  void Load() override {}
};
