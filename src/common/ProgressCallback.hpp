// The host's progress sink: a compilation reports 0.0 when it starts and 1.0 when every check
// passed. The plain class is a silent sink; hosts derive from it.
#pragma once

namespace kavr {

class ProgressCallback {
public:
  virtual ~ProgressCallback() = default;
  virtual void setProgress(double) {}
};

}  // namespace kavr
