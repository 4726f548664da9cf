/*
 * Keeps one progress record in a function-local static, which BeginProcess fills, IncProgress
 * advances and EndProcess resets. A second begin or an end without a begin raises and leaves the
 * record unchanged. Caption and Text hand out references into the record, so what they show
 * changes with the next begin or end.
 */
#include "Base/uZrUiProcess.h"

#include "uZrExceptions.h"

namespace {

struct TUiProcessState {
  bool InProgress = false;
  std::int32_t Steps = 0;
  std::int32_t Progress = 0;
  std::string Caption;
  std::string Text;
};

TUiProcessState& State() {
  static TUiProcessState lState;
  return lState;
}

}  // namespace

void TZrUiProcess::BeginProcess(const std::string& aCaption, const std::string& aText, std::int32_t aSteps) {
  TUiProcessState& lS = State();
  if (lS.InProgress) throw Exception("Another process is already started.");
  lS.InProgress = true;
  // A negative step count is taken as 0. IncProgress does not stop at this count, so Progress can
  // pass Steps.
  lS.Steps = aSteps < 0 ? 0 : aSteps;
  lS.Progress = 0;
  lS.Caption = aCaption;
  lS.Text = aText;
}

void TZrUiProcess::EndProcess() {
  TUiProcessState& lS = State();
  if (!lS.InProgress) throw Exception("No process is started.");
  lS = TUiProcessState();
}

bool TZrUiProcess::InProgress() { return State().InProgress; }
std::int32_t TZrUiProcess::Progress() { return State().Progress; }
std::int32_t TZrUiProcess::Steps() { return State().Steps; }

void TZrUiProcess::IncProgress() {
  TUiProcessState& lS = State();
  if (lS.InProgress) ++lS.Progress;
}

const std::string& TZrUiProcess::Caption() { return State().Caption; }
const std::string& TZrUiProcess::Text() { return State().Text; }
