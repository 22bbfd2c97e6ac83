// Base of polymorphic implementation objects that value types copy by cloning.
#pragma once

#include <memory>

namespace kavr::utils {

template <class T>
class Clonable {
public:
  virtual std::unique_ptr<T> doClone() const = 0;
  virtual ~Clonable() = default;

  std::unique_ptr<T> clone() const { return doClone(); }

protected:
  Clonable() = default;
  Clonable(Clonable const&) = default;
  Clonable& operator=(Clonable const&) = default;
};

}  // namespace kavr::utils
