// The project repository, by id, with the project searches by title.
#pragma once

#include <memory>
#include <string>

#include "Interfaces/Events/uIProjectChangeEvent.h"
#include "Interfaces/Lists/uIKvRepository.h"

class IProject;

class IProjects : public IKvRepository<IProject, IProjectChangeEvent>, public IKvUpdateBracket {
 public:
  // A new, empty project with a temporary id; not added.
  virtual std::shared_ptr<IProject> CreateProject() = 0;
  // Reads the projects from the store the repository stands for; in memory nothing happens.
  virtual void Load() = 0;

  // The held project with the same description, creation date and target date as aProject (the one with the
  // same title first; with aByTitle only among the projects named like it or like the numbered titles of
  // FindUniqueName), or nullptr.
  virtual std::shared_ptr<IProject> FindDuplicate(const std::shared_ptr<IProject>& aProject, bool aByTitle) const = 0;
  virtual std::shared_ptr<IProject> FindByTitle(const std::string& aTitle) const = 0;
  virtual std::string FindUniqueName(const std::string& aTitle) const = 0;
  virtual bool CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IProject>& aExcept) const = 0;
  virtual bool CheckUniqueName(const std::shared_ptr<IProject>& aProject, bool aFix) = 0;
};
