// Room for a program image that the caller of a compile owns. It is asked for once the image's
// size is known, and the image is written straight into it instead of into a buffer of its own
// that would then be copied.
#pragma once

#include <cstddef>

namespace kavr {

class ImageBuffer {
public:
  // Room for `size` bytes, all of which the image then fills; throws when there is none.
  virtual char* room(std::size_t size) = 0;

protected:
  ~ImageBuffer() = default;
};

}  // namespace kavr
