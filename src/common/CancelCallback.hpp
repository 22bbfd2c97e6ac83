// The host's way to stop a running compilation: stages hold it weakly and ask it between steps.
#pragma once

namespace kavr {

class CancelCallback {
public:
  virtual ~CancelCallback() = default;
  virtual bool isCancelled() const = 0;
};

}  // namespace kavr
