// The common root of the project model's interfaces: what a change event passes as its sender.
#pragma once

class IKvObject {
 public:
  virtual ~IKvObject() = default;

 protected:
  IKvObject() = default;
  IKvObject(const IKvObject&) = default;
  IKvObject& operator=(const IKvObject&) = default;
};
