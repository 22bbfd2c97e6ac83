// The process heap's thresholds, raised once so that compiles keep the memory they free.
#pragma once

namespace kavr {

// A compile's heap grows by a few hundred kilobytes and shrinks back at its end. Until the process
// has freed one block that was large enough to be mapped on its own, glibc hands that top of the
// heap back to the kernel at every compile, and the next compile pays page faults for it again (a
// tenth of a compile with plays). In a thread's own heap the hand-back is a madvise, which stops
// the cores of every other thread of the process to drop the pages: 16 compiling threads got as
// little as a third of the throughput of 16 processes. Freeing one such block raises the heap's own thresholds as the first
// large array of any other library would: up to 2 MB of free heap then stays. Only the first call
// does anything.
void settleHeapThresholds();

}  // namespace kavr
