// The alive flag a task shares with callbacks that may outlive it: true until the task invalidates it.
#pragma once

class IKvTaskLifetimeGuard {
 public:
  virtual ~IKvTaskLifetimeGuard() = default;
  // Whether the task still exists; safe from any thread.
  virtual bool GetAlive() const = 0;
  // Called once by the task in its destructor; later GetAlive calls answer false.
  virtual void Invalidate() = 0;
};
