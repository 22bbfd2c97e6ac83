// What the scope and user-function tests share: a global scope over a predefined one, and the
// text of the ResourcesException a step throws.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "values/Resources.hpp"

namespace kavr::test {

// A global scope over a predefined scope that holds one constant, M_PI.
struct Tree {
  std::shared_ptr<StaticResources> predefined = std::make_shared<StaticResources>([](const std::string&) {});
  std::shared_ptr<GlobalResources> global;
  Tree() {
    predefined->addConst("M_PI", 3.25, VarSubType::eNONE);
    global = std::make_shared<GlobalResources>(predefined);
  }
};

// Runs `f` and gives the ResourcesException text, or nullopt when nothing was thrown.
inline std::optional<std::string> thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const ResourcesException& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace kavr::test
