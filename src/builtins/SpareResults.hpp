// Result records a walk has done with, cleared, lent to the built-ins so that a call's result is
// one of them instead of a heap block made and freed per call.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include <boost/container/small_vector.hpp>

#include "ir/EvalResults.hpp"
#include "ir/VarTypes.hpp"
#include "support/CountedBlockPool.hpp"

namespace kavr {

// The room of a record with its shared count beside it: a table pointer, two counts in a word,
// and the allocator that made it.
struct alignas(alignof(EvalResults) > alignof(void*) ? alignof(EvalResults) : alignof(void*)) ResultRoom {
  unsigned char bytes[sizeof(EvalResults) + 3 * sizeof(void*)];
};

// The blocks the result records of one walk are made in. A record's slot comes back here when
// its last holder lets go of it, wherever that is (many a result is dropped rather than given
// back), and the next record is made in it. The records never leave the compiling thread: the
// count is plain. The blocks live as long as a record made in them or their owner does: a
// result handed out of the walk keeps them. Four to a block: a straight-line program holds about
// as many at once, and a larger block would only raise its peak.
using ResultBlocks = CountedBlockPool<ResultRoom, 4, PlainCount>;

// Makes records in a ResultBlocks.
template <typename T>
using ResultBlockAllocator = CountedBlockAllocator<T, ResultBlocks>;

class SpareResults {
public:
  // Only a few are in flight at once (the operands of one statement): listed in place.
  static constexpr std::size_t kMaxSpares = 16;
  // An instruction list this short keeps its room while spare: most results hold a few entries.
  static constexpr std::size_t kKeptEntries = 16;
  // The values of a call's few arguments.
  static constexpr std::size_t kKeptValues = 4;
  static constexpr std::size_t kKeptText = 256;

  SpareResults() = default;
  SpareResults(const SpareResults&) = delete;
  SpareResults& operator=(const SpareResults&) = delete;
  ~SpareResults() {
    spares_.clear();
    if (blocks_) blocks_->release();
  }

  bool empty() const { return spares_.empty(); }
  std::size_t size() const { return spares_.size(); }

  // A fresh result: a spare one when there is one, else a new one in a block of the storage.
  std::shared_ptr<EvalResults> take() {
    if (spares_.empty()) {
      if (!blocks_) blocks_ = ResultBlocks::make();
      // Every member has an initialiser of its own: the block is not zeroed first as well.
      return std::allocate_shared_for_overwrite<EvalResults>(ResultBlockAllocator<EvalResults>(blocks_));
    }
    std::shared_ptr<EvalResults> r = std::move(spares_.back());
    spares_.pop_back();
    return r;
  }
  // The same holding one value of `type`, unspecified and in no register.
  std::shared_ptr<EvalResults> take(VarType type) {
    std::shared_ptr<EvalResults> r = take();
    r->setValue(type);
    return r;
  }

  // Keeps `r` when nothing else holds it, cleared as a fresh result is but for the room of a
  // short value list, text and instruction list; leaves `r` null either way. A result that grew
  // a long one would keep that memory while spare.
  void give(std::shared_ptr<EvalResults>& r) {
    if (r.use_count() != 1 || spares_.size() >= kMaxSpares || r->values.capacity() > kKeptValues ||
        r->text.capacity() > kKeptText || r->asmList.entries.capacity() > kKeptEntries) {
      r.reset();
      return;
    }
    r->clearKeepingRoom();
    spares_.push_back(std::move(r));
  }

private:
  boost::container::small_vector<std::shared_ptr<EvalResults>, kMaxSpares> spares_;
  ResultBlocks* blocks_ = nullptr;  // made at the first record asked for, owned with the records in it
};

}  // namespace kavr
