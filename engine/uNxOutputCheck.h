// The check of an output document: the JSON text of a result, rebuilt as layouts on the pieces and stock of the
// project it was made for and held to the layout checker's rules, its reported figures to the rebuilt layouts. The
// engine's tests and the benchmark runners check the engine program's output with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Layout/uLayoutChecker.h"

class IFormats;
class ISheets;

// Every fault of an output document: each "cuttings" entry is rebuilt as a layout on the stock and pieces (times
// quantity x stack size) and checked with aOptions; its remnants, clipped defects, cut figures and statistics, and
// the document's totals, are checked against the rebuilt layouts. A text that is not such a document gives
// "json-format" faults naming the member. std::logic_error without pieces or stock. Each layout is held to the
// rules of its family: the built-in families are registered first (RegisterBuiltinAlgorithms) if they are not yet.
std::vector<TLayoutFault> CheckOutputJson(const std::shared_ptr<IFormats>& aFormats,
                                          const std::shared_ptr<ISheets>& aSheets, const std::string& aJsonText,
                                          const TLayoutCheckOptions& aOptions = {});

// On the formats and sheets of a model that offers them as Formats() and Sheets() (the kernel data module).
template <class TModel>
requires requires(const TModel& aModel) {
  aModel.Formats();
  aModel.Sheets();
}
std::vector<TLayoutFault> CheckOutputJson(const TModel& aModel, const std::string& aJsonText,
                                          const TLayoutCheckOptions& aOptions = {}) {
  return CheckOutputJson(aModel.Formats(), aModel.Sheets(), aJsonText, aOptions);
}
