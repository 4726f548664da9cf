// How many running tasks the optimisation thread can serve. That one thread completes every task's finished sheet
// attempts and prepares the next ones, one task after another: beyond the tasks it can serve, a further task does
// not make the search faster, it only makes every task wait for the thread, the one leading towards the first whole
// plan among them. The gauge learns the share of the thread that one running task takes from the service spans the
// thread reports and the running tasks it sees over time; the job list starts no task beyond what that share allows.
#pragma once

#include <cstdint>

class TKvSerialLoadGauge {
 public:
  // Length of one measuring window in seconds.
  static constexpr double cWindowS = 0.05;
  // The share of the thread that the served tasks may take together; the rest leaves room for the variance of the
  // attempts, so that a task seldom waits for the thread.
  static constexpr double cServedShare = 0.9;

  // Times are seconds on one steady clock, never going back.
  // aRunning tasks were running from the last observation up to aNow.
  void Observe(double aNow, std::int32_t aRunning);
  // The thread served a task (completed its attempt, prepared the next one, or started it) from aFrom to aTo.
  void AddService(double aFrom, double aTo);
  // Whether one more task may run beside aRunning running ones at aNow: always with none running; else only once a
  // window has been measured, and while one more stays within the tasks the thread can serve.
  bool AllowsAnother(double aNow, std::int32_t aRunning);
  // The running tasks the thread can serve (at least 1); -1 before the first measured window, INT32_MAX when the
  // tasks took none of the thread.
  std::int32_t ServableTasks() const;
  // The smoothed share of the thread one running task takes; -1 before the first measured window.
  double TaskShare() const { return theTaskShare; }
  void Reset();

 private:
  void CloseWindow(double aNow);

  double theWindowStart = -1;
  double theLastObserved = -1;
  double theWindowBusyS = 0;
  // Running tasks times seconds over the window.
  double theWindowTaskS = 0;
  double theTaskShare = -1;
};
