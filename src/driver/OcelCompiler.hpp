// The compile request below the Python binding: checks the arguments, fills the compiler
// configuration and runs one compilation. Touches no Python object.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <boost/json/object.hpp>

#include "support/ErrorCodes.hpp"

namespace kavr {

// One request's result: the image (padded to a multiple of 4) and the extra object, or, for a
// refused request or a failed compilation, the text of its error. The extra stays an object so
// the binding builds its dictionary without a JSON text in between.
struct CompileOutcome {
  std::string image;
  boost::json::object extra;
  std::string error;
  QZResult_enum errorCode = QZResult_enum::GeneralError;
  bool failed() const { return !error.empty(); }
};

// compileOcel with refusals and compile failures handed back rather than thrown, so the binding
// raises them without an exception through the driver; other faults still throw.
CompileOutcome runCompileOcel(const std::string& code, std::string devtype, std::string options,
                              std::size_t index, const std::string& kwargs);

// Returns (image bytes padded to a multiple of 4, extra JSON text).
std::pair<std::string, std::string> compileOcel(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs);

}  // namespace kavr
