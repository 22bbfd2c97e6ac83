/*
 * Allocates and frees one 1 MiB block, once per process, behind a function-local static.
 */
#include "support/HeapThresholds.hpp"

#include <cstddef>
#include <cstdlib>

namespace kavr {

namespace {

bool freeOneMappedBlock() {
#ifdef __GLIBC__
  constexpr std::size_t kMappedBlock = std::size_t{1} << 20;
  // The volatile pointer keeps the compiler from dropping the otherwise unused malloc and free
  // pair.
  void* volatile block = std::malloc(kMappedBlock);
  std::free(block);
#endif
  return true;
}

}  // namespace

void settleHeapThresholds() {
  [[maybe_unused]] static const bool settled = freeOneMappedBlock();
}

}  // namespace kavr
