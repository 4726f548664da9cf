/*
 * Checks duplicate search and title handling of an in-memory project list. Held adds projects that
 * share description and creation date, so they differ in title and target date alone. The searches
 * use a separate project that is never added, and a held project is edited halfway to shift the
 * result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Model/Lists/uProjects.h"

namespace {

std::shared_ptr<IProject> Held(TProjectsMemory& aProjects, const std::string& aTitle, double aTargetDate) {
  auto lProject = aProjects.CreateProject();
  lProject->SetTitle(aTitle);
  lProject->SetDescription("kitchen");
  lProject->SetCreateDate(45000.25);
  lProject->SetTargetDate(aTargetDate);
  aProjects.Add(lProject);
  return lProject;
}

TEST(ProjectsTest, DuplicateComparesDescriptionAndDatesNotPriorityOrState) {
  TProjectsMemory lProjects;
  const auto lOther = Held(lProjects, "Smith", 45010.0);
  const auto lSame = Held(lProjects, "Jones", 45020.0);
  const auto lNamed = Held(lProjects, "Smith", 45020.0);
  auto lGiven = lProjects.CreateProject();
  lGiven->SetTitle("Smith");
  lGiven->SetDescription("kitchen");
  lGiven->SetCreateDate(45000.25);
  lGiven->SetTargetDate(45020.0);
  lGiven->SetPriority(prpCritical);
  lGiven->SetState(prsDone);
  // lSame comes first and agrees in description and dates, but lNamed also has the title and is
  // preferred. Priority and state differ from the held projects without effect.
  EXPECT_EQ(lProjects.FindDuplicate(lGiven, false), lNamed);
  EXPECT_EQ(lProjects.FindDuplicate(lGiven, true), lNamed);
  lNamed->SetDescription("bath");
  // With "bath" lNamed is out. lSame still fits when the title may differ; passing true demands
  // the title too, and "Jones" is not "Smith".
  EXPECT_EQ(lProjects.FindDuplicate(lGiven, false), lSame);
  EXPECT_EQ(lProjects.FindDuplicate(lGiven, true), nullptr);
  EXPECT_NE(lProjects.FindDuplicate(lGiven, false), lOther);
}

TEST(ProjectsTest, TitlesAndLoad) {
  TProjectsMemory lProjects;
  const auto lFirst = Held(lProjects, "Smith", 0);
  const auto lSecond = Held(lProjects, "Smith", 0);
  EXPECT_EQ(lProjects.FindByTitle("Smith"), lFirst);
  EXPECT_EQ(lProjects.FindUniqueName("Smith"), "Smith 1");
  EXPECT_FALSE(lProjects.CheckUniqueName("Smith", lFirst));
  EXPECT_FALSE(lProjects.CheckUniqueName(lSecond, true));
  EXPECT_EQ(lSecond->GetTitle(), "Smith 1");
  EXPECT_TRUE(lProjects.CheckUniqueName(lFirst, false));
  // Loading neither drops nor doubles the projects already held.
  lProjects.Load();
  EXPECT_EQ(lProjects.GetCount(), 2);
}

}  // namespace
