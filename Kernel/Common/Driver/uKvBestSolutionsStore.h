// The best-solutions store of one optimisation: the finished tasks with the best results, ranked by the
// best-solution criterion of the global configuration, each with its task note.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Driver/uTaskNote.h"
#include "Settings/uKvGlobalConfig.h"
#include "uZrIndexedList.h"

class TOptimization;
class TTask;

class TKvBestSolutionsStore {
 public:
  // aOptimization (may be null) gives the demand the priority part of a score is measured against.
  explicit TKvBestSolutionsStore(std::int32_t aMaxSolutions, const TOptimization* aOptimization = nullptr);
  ~TKvBestSolutionsStore();
  TKvBestSolutionsStore(const TKvBestSolutionsStore&) = delete;
  TKvBestSolutionsStore& operator=(const TKvBestSolutionsStore&) = delete;

  // Empties both lists and initialises again (criterion, weights, demand from the optimisation).
  void Reset();
  std::int32_t GetCount() const { return theBestSolutions.Count(); }
  // EArgumentOutOfRangeException for an index outside the list.
  TTask* GetItem(std::int32_t aIndex) const;
  const TTaskNote& GetNote(std::int32_t aIndex) const;
  std::int32_t IndexOf(const TTask* aTask) const;
  // theScoreAdd without notes; else the first note's final score plus theScoreAdd, or the first task's
  // selection utility when a kept task uses selection utility.
  double GetBestNote() const;
  // Adds a finished task (EAssertionFailed otherwise), rescoring and trimming the list to theMaxSolutions.
  void CheckSolution(TTask* aTask);
  // Nothing for a task that is not kept.
  void RemoveSolution(const TTask* aTask);
  // The note's Score (nothing with the cost criterion).
  void CalcTaskNote(TTaskNote& aTaskNote) const;
  // A new note of the task in the store's mode (cost or figures).
  std::unique_ptr<TTaskNote> CreateTaskNote(TTask* aTask) const;
  // Whether aLeft ranks before aRight (the default comparer, or the selection-utility one when in use).
  bool NoteBefore(const TTaskNote& aLeft, const TTaskNote& aRight) const;
  double FinalScore(const TTaskNote& aNote) const;
  bool UsesCost() const { return theUseCost; }
  // Text lines "<name>: <value>" (six decimals) of the figures, then "Start formats:" and one line per entry
  // of the task's start formats. EFCreateError when the file cannot be written.
  void SaveTaskNote(const TTaskNote& aTaskNote, const std::string& aFileName) const;

  // The demand the priority part is measured against (read by tests).
  std::int32_t GetMaxCount() const { return theMaxCount; }
  double GetScoreAdd() const { return theScoreAdd; }

 private:
  void Initialize();
  void SortNotes();
  bool AnySelectionUtility() const;
  static bool TaskUsesSelectionUtility(const TTask& aTask);

  const TOptimization* theOptimization = nullptr;
  std::int32_t theMaxSolutions = 1;
  bool theUseCost = false;
  TZrIndexedList<TTask*> theBestSolutions;
  TZrIndexedList<std::unique_ptr<TTaskNote>> theTaskNotes;
  double theMinField = 0, theMaxField = 0, theMinUsedField = 0, theMaxUsedField = 0;
  double theMinNotUsedField = 0, theMaxNotUsedField = 0, theMinWasted = 0, theMaxWasted = 0;
  double theMinRecycled = 0, theMaxRecycled = 0;
  TBestSolutionCriteria theBSR;
  double theAllUsedWeightMax = 0, theCriticalWeightMax = 0, theHighWeightMax = 0, theNormalWeightMax = 0;
  double thePriorityOffsetWeight = 0;
  std::int32_t theMaxCount = 0, theMaxNormalCount = 0, theMaxHighCount = 0, theMaxCriticalCount = 0;
  double theScoreAdd = 0;
};
