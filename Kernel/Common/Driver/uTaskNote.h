// The score record of one task: the figures of its result by which the best-solutions store ranks it.
#pragma once

#include <cstdint>

class TTask;

class TTaskNote {
 public:
  // With aUseCost the note holds the task's cost as its score and nothing else; otherwise the areas of its used
  // stock, the placed pieces by priority class, the stock availability and priority offset and the layout
  // figures of its used sheets.
  TTaskNote(TTask* aTask, bool aUseCost);

  // Score x Availability, moved by aPriorityOffsetWeight x PriorityOffset x |that| when the offset is not 0.
  double FinalScore(double aPriorityOffsetWeight) const;
  // Wasted + Recycled.
  std::int64_t NotUsed() const { return Wasted + Recycled; }

  TTask* Task = nullptr;
  double Score = 0.0;
  std::int64_t Field = 0;
  std::int64_t UsedField = 0;
  std::int64_t Wasted = 0;
  std::int64_t Recycled = 0;
  double LayoutQuality = 0.0;
  double LayoutScore = 0.0;
  double WasteQuality = 0.0;
  std::int32_t PlacedCount = 0;
  std::int32_t NormalPriority = 0;
  std::int32_t HighPriority = 0;
  std::int32_t CriticalPriority = 0;
  double Availability = 1.0;
  double PriorityOffset = 0.0;
};

// The priority class of a format priority (an automatic priority counts as normal).
enum class TKvPriorityClass { pcNormal, pcHigh, pcCritical };
TKvPriorityClass PriorityClassOf(std::int32_t aPriority);
