// The child slots of a syntax-tree node: a vector of owning pointers that keeps up to two of
// them in place. The slots' room (16 bytes) and their count byte can live apart: a node keeps
// the byte in its header and the room only when its class has children, so a leaf pays for
// neither.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace kavr {

// Two slots in place, or the heap block that holds more with its capacity and count.
template <typename Node>
union ChildSlotRoom {
  alignas(std::unique_ptr<Node>) unsigned char inPlace[2 * sizeof(std::unique_ptr<Node>)];
  struct {
    std::unique_ptr<Node>* heap;
    std::uint32_t capacity;
    std::uint32_t count;
  } out;
};

template <typename Node>
class ChildSlots;

// The operations of the slots over a room and a count byte that Self gives by room() and
// place(). The byte counts the slots in place, or says they live in a heap block.
template <typename Node, typename Self>
class ChildSlotOps {
public:
  using Slot = std::unique_ptr<Node>;
  using Room = ChildSlotRoom<Node>;

  std::size_t size() const { return inPlace() ? place() : room().out.count; }
  bool empty() const { return size() == 0; }
  Slot* begin() { return data(); }
  Slot* end() { return data() + size(); }
  const Slot* begin() const { return data(); }
  const Slot* end() const { return data() + size(); }
  Slot& operator[](std::size_t i) { return data()[i]; }
  const Slot& operator[](std::size_t i) const { return data()[i]; }
  Slot& back() { return data()[size() - 1]; }

  void reserve(std::size_t wanted) {
    if (wanted > capacity()) grow(wanted);
  }
  template <typename... Args>
  Slot& emplace_back(Args&&... args) {
    const std::size_t at = size();
    if (at == capacity()) grow(2 * at);
    Slot* slot = new (data() + at) Slot(std::forward<Args>(args)...);
    setSize(at + 1);
    return *slot;
  }
  void push_back(Slot&& slot) { emplace_back(std::move(slot)); }
  // The children of a node made with them, into empty slots: an operator's two go in place
  // without the checks of a growing list.
  template <typename... Slots>
  void fill(Slots&&... slots) {
    if constexpr (sizeof...(Slots) <= kInPlace) {
      if (place() == 0) {
        Slot* at = reinterpret_cast<Slot*>(room().inPlace);
        (new (at++) Slot(std::forward<Slots>(slots)), ...);
        place() = static_cast<std::uint8_t>(sizeof...(Slots));
        return;
      }
    }
    reserve(size() + sizeof...(Slots));
    (emplace_back(std::forward<Slots>(slots)), ...);
  }
  void pop_back() {
    const std::size_t last = size() - 1;
    setSize(last);
    data()[last].~Slot();
  }
  void clear() {
    Slot* slots = data();
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) slots[i].~Slot();
    setSize(0);
  }
  template <typename It>
  void assign(It first, It last) {
    clear();
    reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }
  template <typename Other>
  void swap(ChildSlotOps<Node, Other>& other) noexcept {
    ChildSlots<Node> held;
    held.takeFrom(other);
    other.takeFrom(*this);
    takeFrom(held);
  }

  // Takes other's slots into these, which hold none and no heap block; leaves other so.
  template <typename Other>
  void takeFrom(ChildSlotOps<Node, Other>& other) noexcept {
    if (other.inPlace()) {
      Slot* from = other.data();
      Slot* to = reinterpret_cast<Slot*>(room().inPlace);
      const std::size_t n = other.size();
      for (std::size_t i = 0; i < n; ++i) {
        new (to + i) Slot(std::move(from[i]));
        from[i].~Slot();
      }
    } else {
      room().out = other.room().out;
    }
    place() = other.place();
    other.place() = 0;
  }

  // Drops every slot and the heap block.
  void release() noexcept {
    clear();
    if (!inPlace()) freeBlock(room().out.heap, room().out.capacity);
    place() = 0;
  }

protected:
  static constexpr std::uint32_t kInPlace = 2;
  static constexpr std::uint8_t kOutOfPlace = 0xff;
  static constexpr std::size_t kMaxSlots = std::numeric_limits<std::uint32_t>::max();

  template <typename, typename>
  friend class ChildSlotOps;

private:
  Room& room() { return static_cast<Self&>(*this).slotRoom(); }
  const Room& room() const { return static_cast<const Self&>(*this).slotRoom(); }
  std::uint8_t& place() { return static_cast<Self&>(*this).slotPlace(); }
  std::uint8_t place() const { return static_cast<const Self&>(*this).slotPlace(); }

  bool inPlace() const { return place() != kOutOfPlace; }
  void setSize(std::size_t n) {
    if (inPlace()) place() = static_cast<std::uint8_t>(n);
    else room().out.count = static_cast<std::uint32_t>(n);
  }
  std::size_t capacity() const { return inPlace() ? kInPlace : room().out.capacity; }
  Slot* data() { return inPlace() ? reinterpret_cast<Slot*>(room().inPlace) : room().out.heap; }
  const Slot* data() const { return inPlace() ? reinterpret_cast<const Slot*>(room().inPlace) : room().out.heap; }

  // A Node that names its own memory for slot blocks (the syntax tree's arena) gets them there;
  // others take them from the heap.
  static Slot* newBlock(std::size_t count) {
    if constexpr (requires { Node::allocateSlots(count * sizeof(Slot)); })
      return static_cast<Slot*>(Node::allocateSlots(count * sizeof(Slot)));
    else
      return static_cast<Slot*>(::operator new(count * sizeof(Slot)));
  }
  static void freeBlock(Slot* block, std::size_t count) noexcept {
    if constexpr (requires { Node::freeSlots(block, count * sizeof(Slot)); })
      Node::freeSlots(block, count * sizeof(Slot));
    else
      ::operator delete(block);
  }

  void grow(std::size_t wanted) {
    if (wanted > kMaxSlots) throw std::length_error("too many child slots");
    Slot* moved = newBlock(wanted);
    Slot* old = data();
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
      new (moved + i) Slot(std::move(old[i]));
      old[i].~Slot();
    }
    if (!inPlace()) freeBlock(old, room().out.capacity);
    room().out.heap = moved;
    room().out.capacity = static_cast<std::uint32_t>(wanted);
    room().out.count = static_cast<std::uint32_t>(n);
    place() = kOutOfPlace;
  }
};

// Slots that hold their room and count byte themselves, in 17 bytes.
template <typename Node>
class ChildSlots : public ChildSlotOps<Node, ChildSlots<Node>> {
  using Ops = ChildSlotOps<Node, ChildSlots<Node>>;

public:
  ChildSlots() noexcept {}
  ChildSlots(ChildSlots&& other) noexcept { this->takeFrom(other); }
  ChildSlots& operator=(ChildSlots&& other) noexcept {
    if (this != &other) {
      this->release();
      this->takeFrom(other);
    }
    return *this;
  }
  ChildSlots(const ChildSlots&) = delete;
  ChildSlots& operator=(const ChildSlots&) = delete;
  // Most nodes are leaves: nothing to release.
  ~ChildSlots() {
    if (place_ != 0) this->release();
  }

private:
  friend Ops;
  typename Ops::Room& slotRoom() { return room_; }
  const typename Ops::Room& slotRoom() const { return room_; }
  std::uint8_t& slotPlace() { return place_; }
  std::uint8_t slotPlace() const { return place_; }

  typename Ops::Room room_;
  std::uint8_t place_ = 0;
};

// Slots whose room and count byte belong to someone else, who releases them.
template <typename Node>
class ChildSlotsRef : public ChildSlotOps<Node, ChildSlotsRef<Node>> {
  using Ops = ChildSlotOps<Node, ChildSlotsRef<Node>>;

public:
  ChildSlotsRef(typename Ops::Room& room, std::uint8_t& place) noexcept : room_(&room), place_(&place) {}

private:
  friend Ops;
  typename Ops::Room& slotRoom() { return *room_; }
  const typename Ops::Room& slotRoom() const { return *room_; }
  std::uint8_t& slotPlace() { return *place_; }
  std::uint8_t slotPlace() const { return *place_; }

  typename Ops::Room* room_;
  std::uint8_t* place_;
};

}  // namespace kavr
