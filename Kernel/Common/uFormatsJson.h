// The repository of the input's pieces (formats). So far its in-memory level; reading from JSON comes on top of
// it. The input carries no projects, so loading the formats of a project reads nothing.
#pragma once

#include "uFormats.h"

class TFormatsJson : public TFormatsMemory {
public:
  void LoadByProject(const std::shared_ptr<IProject>&, const std::shared_ptr<IFormats>&) override {}
  void LoadByProject(const std::shared_ptr<IProject>&) override {}
};
