// Result records a walk has done with, cleared, lent to the built-ins so that a call's result is
// one of them instead of a heap block made and freed per call.
#pragma once

#include <cstddef>
#include <memory>

#include <boost/container/small_vector.hpp>

#include "ir/EvalResults.hpp"
#include "ir/VarTypes.hpp"

namespace kavr {

class SpareResults {
public:
  // Only a few are in flight at once (the operands of one statement): listed in place.
  static constexpr std::size_t kMaxSpares = 16;
  // An instruction list this short keeps its room while spare: most results hold a few entries.
  static constexpr std::size_t kKeptEntries = 16;
  // The values of a call's few arguments.
  static constexpr std::size_t kKeptValues = 4;
  static constexpr std::size_t kKeptText = 256;

  bool empty() const { return spares_.empty(); }
  std::size_t size() const { return spares_.size(); }

  // A fresh result: a spare one when there is one, else a new one.
  std::shared_ptr<EvalResults> take() {
    if (spares_.empty()) return std::make_shared_for_overwrite<EvalResults>();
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
};

}  // namespace kavr
