// The compile request below the Python binding: checks the arguments, fills the compiler
// configuration and runs one compilation. Touches no Python object.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/json/object.hpp>

#include "support/ErrorCodes.hpp"

namespace kavr {

class ElfWriter;
class ImageBuffer;

// An image laid out whole but not yet written, for a caller that makes its room only after the
// compile (runCompileOcel's `into`). It holds all its bytes itself, the compiler is gone by then.
class PendingImage {
public:
  explicit PendingImage(std::unique_ptr<ElfWriter> writer);
  PendingImage(PendingImage&&) noexcept;
  PendingImage& operator=(PendingImage&&) noexcept;
  ~PendingImage();

  // Padded to a multiple of 4, as the outcome's image.
  std::size_t size() const;
  // Fills size() bytes at `out`.
  void writeTo(char* out) const;

private:
  std::unique_ptr<ElfWriter> writer_;
};

// One request's result: the image (padded to a multiple of 4) and the extra object, or, for a
// refused request or a failed compilation, the text of its error. The extra stays an object so
// the binding builds its dictionary without a JSON text in between.
struct CompileOutcome {
  std::string image;
  // In place of `image` while a caller's room waits for it.
  std::optional<PendingImage> pending;
  boost::json::object extra;
  std::string error;
  QZResult_enum errorCode = QZResult_enum::GeneralError;
  bool failed() const { return !error.empty(); }
};

// compileOcel with refusals and compile failures handed back rather than thrown, so the binding
// raises them without an exception through the driver; other faults still throw. Given `into`,
// the padded image goes into the room it makes once the compile is done instead of into the
// outcome, whose image stays empty; whatever `into` holds is then of no use when the outcome
// failed.
CompileOutcome runCompileOcel(const std::string& code, std::string devtype, std::string options,
                              std::size_t index, const std::string& kwargs, ImageBuffer* into = nullptr);

// Returns (image bytes padded to a multiple of 4, extra JSON text).
std::pair<std::string, std::string> compileOcel(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs);

}  // namespace kavr
