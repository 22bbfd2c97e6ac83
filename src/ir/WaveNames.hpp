// The waveform names of a schedule node, one per device, read and written as a vector of them.
// Most nodes (a variable's update, a branch) name no waveform: their list holds no block until
// a name is written, and reads the shared empty names below.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kavr {

// Keeps one optional name per device in a hand-managed block, and puts off allocating it while a
// list of at most 16 entries names nothing. In that state items_ is null and size_ alone describes
// the list: const reads go to a static array of empty names, and non-const access first calls
// own() to make a real block. Elements are built in raw memory from grow(), so once a block exists
// size_ must count exactly the constructed elements, which destroy() and grow() rely on.
class WaveNames {
public:
  using value_type = std::optional<std::string>;
  using size_type = std::size_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  WaveNames() noexcept = default;
  explicit WaveNames(size_type n) { resizeEmpty(n); }
  WaveNames(size_type n, const value_type& name) {
    resizeEmpty(n);
    // Non-const begin() makes the block, so it is called only when there is a name to write: eight
    // entries of nullopt stay without one.
    if (name) std::fill(begin(), end(), name);
  }
  WaveNames(std::initializer_list<value_type> names) { assign(names.begin(), names.end()); }
  WaveNames(const std::vector<value_type>& names) { assign(names.begin(), names.end()); }
  WaveNames(const WaveNames& other) {
    if (other.items_) assign(other.begin(), other.end());
    else size_ = other.size_;
  }
  // Zeroing the source's size matters: null items_ with a size left at 3 would read as three empty
  // names, not as an empty list.
  WaveNames(WaveNames&& other) noexcept
      : items_(std::move(other.items_)), size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  // The copy or move is made in the parameter, so a copy that throws leaves this list as it was;
  // the old block goes away with the parameter.
  WaveNames& operator=(WaveNames other) noexcept {
    swap(other);
    return *this;
  }
  WaveNames& operator=(std::initializer_list<value_type> names) { return *this = WaveNames(names); }
  WaveNames& operator=(const std::vector<value_type>& names) { return *this = WaveNames(names); }
  ~WaveNames() { destroy(); }

  operator std::vector<value_type>() const { return std::vector<value_type>(begin(), end()); }

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return items_ ? items_.get() : emptyNames().data(); }
  const_iterator end() const { return begin() + size_; }
  // Writable access gives the list a block of its own.
  iterator begin() { return own(); }
  iterator end() { return own() + size_; }
  const value_type& operator[](size_type i) const { return begin()[i]; }
  value_type& operator[](size_type i) { return own()[i]; }
  const value_type& at(size_type i) const { return i < size_ ? (*this)[i] : outOfRange(); }
  value_type& at(size_type i) { return i < size_ ? (*this)[i] : outOfRange(); }
  const value_type& front() const { return (*this)[0]; }
  const value_type& back() const { return (*this)[size_ - 1]; }

  void push_back(value_type name) {
    // own() comes first so that capacity_ means something: three empty names without a block get
    // one of 3, which is full and grows to 6.
    own();
    if (size_ == capacity_) grow(std::max<size_type>(4, 2 * size_));
    new (items_.get() + size_) value_type(std::move(name));
    ++size_;
  }
  void clear() {
    destroy();
    size_ = 0;
  }
  void swap(WaveNames& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  friend bool operator==(const WaveNames& a, const WaveNames& b) {
    // Both sides are const, so comparing makes no block, and a list without one equals a block of
    // as many empty names.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const WaveNames& a, const std::vector<value_type>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  // A list this long or shorter may go without a block while it names nothing.
  static constexpr size_type kShared = 16;
  static const std::array<value_type, kShared>& emptyNames() {
    static const std::array<value_type, kShared> none{};
    return none;
  }
  [[noreturn]] static value_type& outOfRange() { throw std::out_of_range("WaveNames::at"); }

  // Frees the memory only; destroy() and grow() end the elements' lives before the block is
  // released.
  struct Release {
    void operator()(value_type* items) const noexcept { ::operator delete(items); }
  };

  void resizeEmpty(size_type n) {
    if (n > 0xFFFFFFFFu) throw std::length_error("WaveNames");
    size_ = static_cast<std::uint32_t>(n);
    if (n > kShared) own();
  }
  template <typename It>
  void assign(It first, It last) {
    const auto n = static_cast<size_type>(std::distance(first, last));
    grow(n);
    for (; first != last; ++first) new (items_.get() + size_++) value_type(*first);
  }
  // The block, made (with empty names) when the list has none yet.
  value_type* own() {
    if (!items_) {
      const std::uint32_t n = size_;
      // Counting restarts from zero, so size_ again follows the names constructed one by one in
      // the new block.
      size_ = 0;
      grow(std::max<size_type>(n, 1));
      for (; size_ < n; ++size_) new (items_.get() + size_) value_type();
    }
    return items_.get();
  }
  void grow(size_type wanted) {
    if (wanted > 0xFFFFFFFFu) throw std::length_error("WaveNames");
    if (items_ && wanted <= capacity_) return;
    std::unique_ptr<value_type, Release> fresh(static_cast<value_type*>(::operator new(wanted * sizeof(value_type))));
    for (std::uint32_t i = 0; i < size_ && items_; ++i) {
      new (fresh.get() + i) value_type(std::move(items_.get()[i]));
      // Moved-from elements are ended here because replacing items_ below frees the old block
      // without destroying them.
      std::destroy_at(items_.get() + i);
    }
    items_ = std::move(fresh);
    capacity_ = static_cast<std::uint32_t>(wanted);
  }
  void destroy() noexcept {
    if (!items_) return;
    for (std::uint32_t i = 0; i < size_; ++i) std::destroy_at(items_.get() + i);
    items_.reset();
    capacity_ = 0;
  }

  std::unique_ptr<value_type, Release> items_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace kavr
