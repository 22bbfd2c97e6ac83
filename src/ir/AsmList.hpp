// The back end's program between lowering and the assembler: an ordered list of entries,
// each an instruction record with its id, source line, placeholder node and optimiser guard.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/devector.hpp>

#include "ir/Assembler.hpp"

namespace kavr {

class Node;

class AsmList {
public:
  struct Asm {
    Asm() = default;
    Asm(std::int32_t id, Assembler instruction, std::int32_t line = 0, std::shared_ptr<Node> node = nullptr,
        bool disableOpt = false)
        : instruction(std::move(instruction)), id(id), line(line), disableOpt(disableOpt), node(std::move(node)) {}
    Asm(const Asm&) = default;
    Asm(Asm&&) = default;
    Asm& operator=(const Asm&) = default;
    Asm& operator=(Asm&&) = default;
    // Inline everywhere: a list lets go of the entries moved out of it one by one, and each
    // then has nothing to free but the tests that find so.
    [[gnu::always_inline]] ~Asm() = default;

    // The small fields go into the tail padding of the record: 96 bytes in all.
    [[no_unique_address]] Assembler instruction;
    std::int32_t id = -1;
    std::int32_t line = 0;
    bool disableOpt = false;
    std::shared_ptr<Node> node;  // set only on placeholder entries

    // Returns the calling thread's next id and advances it; reset sets it to 0 and
    // returns 0 without advancing, so the next ordinary call returns 0 as well.
    // Inline: every emitted entry draws one.
    static std::int32_t createUniqueID(bool reset = false) {
      if (reset) {
        nextId_ = 0;
        return 0;
      }
      const std::int32_t id = nextId_;
      // Wraps instead of overflowing: ids only need to be unique within one compilation.
      nextId_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
      return id;
    }

    // The node as compact JSON, its asm id written as the value asmIdMap gives for it.
    std::string serializeNodeToJsonString(const std::unordered_map<std::int32_t, std::int32_t>& asmIdMap) const;

  private:
    // Inline so every unit sees its constant initialiser and reads it without a TLS wrapper call.
    inline static thread_local std::int32_t nextId_ = 0;
  };

  // Grows at both ends in amortised constant time, so a list joined to a longer one can go in
  // front of it instead of the longer one moving (see append). Growth doubles the room at the
  // end that needs it, as a vector does: the devector's own growth would recentre the entries
  // in place, moving all of them for a little room, and its reserve() centres them.
  class Entries : public boost::container::devector<Asm> {
  public:
    using Base = boost::container::devector<Asm>;
    using Base::Base;
    static constexpr size_type kFirstRoom = 4;

    void reserve(size_type n) { reserve_back(n); }
    // Copied before any growth: the entry may be one of ours, which growing moves away.
    void push_back(const Asm& entry) { push_back(Asm(entry)); }
    void push_back(Asm&& entry) {
      roomAtBack(1);
      Base::push_back(std::move(entry));
    }
    // A default entry at the end, for an emitter to fill in place instead of moving one in.
    Asm& emplace_back() {
      roomAtBack(1);
      return Base::emplace_back();
    }
    // A fresh list starts with room for a few entries: most are an expression's two or three,
    // which would otherwise grow through one, two and four.
    void roomAtBack(size_type n) {
      if (back_free_capacity() < n) reserve_back(size() + std::max({n, size(), kFirstRoom}));
    }
    // Room in front in proportion to the size, so that repeated joins in front (nested
    // statements) cost amortised constant time per entry; a single join costs an eighth more.
    // The back keeps at most as much room, not the slack of its doubling.
    void roomAtFront(size_type n) {
      if (front_free_capacity() >= n) return;
      const size_type room = std::max(n, size() / 8);
      Entries grown(room, size() + std::min(back_free_capacity(), size() / 8), boost::container::reserve_only_tag_t());
      for (Asm& entry : *this) grown.Base::push_back(std::move(entry));
      Base::swap(grown);
    }
  };
  Entries entries;
  static_assert(sizeof(Asm) == 96, "an entry costs what it holds: keep its small fields in the record's padding");

  void append(const Asm& entry) { entries.push_back(entry); }
  void append(Asm&& entry) { entries.push_back(std::move(entry)); }
  // The entries of `more` after these; a list nobody reads again is moved in, not copied.
  void append(const AsmList& more) {
    entries.roomAtBack(more.entries.size());
    entries.insert(entries.end(), more.entries.begin(), more.entries.end());
  }
  void append(AsmList&& more);

  // Highest register number over all entries; 0 when none has a register.
  int maxRegister() const;

  // One listing line per entry; withPrefix starts each with the source line and the id.
  void print(bool showPlaceholders, std::ostream& os, bool withPrefix) const;

  // Text form: one assembler line per entry, a placeholder as "placeholder # " and its node's
  // JSON, in which asm ids are the entries' text positions. Reading gives every entry a fresh
  // id and its text position as line.
  std::string serialize() const;
  static AsmList deserialize(const std::string& text);
  // The list and the assembler's report.
  static std::pair<AsmList, std::string> parseStringToAsmList(const std::string& text);
};

}  // namespace kavr
