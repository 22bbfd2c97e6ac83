// The text of a name in the syntax tree. Nodes that carry the same name share one copy of its
// text: a long program names a few variables over and over, and a text of its own per node
// showed as a quarter of the tree. A node keeps only a pointer.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "support/CountedBlockPool.hpp"

namespace kavr {

class NodeName {
public:
  NodeName() noexcept = default;
  explicit NodeName(const std::string& text) : text_(new Text{text, {1}}) {}
  explicit NodeName(std::string&& text) : text_(new Text{std::move(text), {1}}) {}
  NodeName(const NodeName& other) noexcept : text_(other.text_) {
    if (text_) text_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  NodeName(NodeName&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  NodeName& operator=(NodeName other) noexcept {
    swap(other);
    return *this;
  }
  ~NodeName() {
    // Trees are copied and freed by whichever thread compiles: the count is atomic.
    if (text_ && text_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) drop(text_);
  }

  const std::string& str() const noexcept { return text_ ? text_->text : noText(); }
  operator const std::string&() const noexcept { return str(); }
  std::size_t size() const noexcept { return str().size(); }
  bool empty() const noexcept { return str().empty(); }
  const char* c_str() const noexcept { return str().c_str(); }
  void swap(NodeName& other) noexcept { std::swap(text_, other.text_); }

  friend bool operator==(const NodeName& a, const NodeName& b) noexcept {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  // Read on every name a conversion makes: no trip through the shared empty text.
  friend bool operator==(const NodeName& a, const std::string& b) noexcept {
    return a.text_ ? a.text_->text == b : b.empty();
  }
  friend bool operator==(const NodeName& a, std::string_view b) noexcept {
    return a.text_ ? std::string_view(a.text_->text) == b : b.empty();
  }
  friend bool operator==(const NodeName& a, const char* b) noexcept { return a.str() == b; }
  friend std::string operator+(const std::string& a, const NodeName& b) { return a + b.str(); }
  friend std::string operator+(const NodeName& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const char* a, const NodeName& b) { return a + b.str(); }
  friend std::string operator+(const NodeName& a, const char* b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& out, const NodeName& name) { return out << name.str(); }

private:
  friend class NodeNames;
  struct Text;
  // Texts made by a NodeNames share blocks of its own: a program's names then cost no heap
  // block apiece. The blocks go once their last text and the NodeNames have let go. A block
  // holds the names of a program of a hundred lines, or nearly.
  using Texts = CountedBlockPool<Text, 32, AtomicCount>;
  struct Text {
    std::string text;
    std::atomic<std::size_t> holders;
    Texts* pool = nullptr;  // null for a text with a heap block of its own
  };
  explicit NodeName(Text* text) noexcept : text_(text) {}
  static void drop(Text* text) noexcept {
    Texts* pool = text->pool;
    if (!pool) {
      delete text;
      return;
    }
    text->~Text();
    pool->deallocate(text);
  }
  static const std::string& noText() noexcept {
    static const std::string none;
    return none;
  }
  Text* text_ = nullptr;
};

// The names made last by one conversion: a program names a few variables again and again, and
// a slot picked by length and ends holds the last name seen there, so that each of those texts
// is made once. A name that meets another in its slot is made anew: only sharing is lost.
class NodeNames {
public:
  NodeNames() noexcept = default;
  NodeNames(NodeNames&& other) noexcept
      : recent_(std::move(other.recent_)), texts_(std::exchange(other.texts_, nullptr)) {}
  NodeNames& operator=(NodeNames&& other) noexcept {
    if (this != &other) {
      recent_ = std::move(other.recent_);
      letGoTexts();
      texts_ = std::exchange(other.texts_, nullptr);
    }
    return *this;
  }
  ~NodeNames() { letGoTexts(); }

  NodeName get(const std::string& text) { return get(std::string_view(text)); }
  // The same for the scanner's text of a name, without a string made for the lookup. The rare
  // ways are calls of their own, so that the lookup of a name seen before is inlined where the
  // grammar makes a name.
  NodeName get(std::string_view text) {
    if (!recent_) [[unlikely]]
      makeSlots();
    NodeName& recent = recent_[slotOf(text)];
    if (!(recent == text)) [[unlikely]]
      remake(recent, text);
    return recent;
  }

private:
  [[gnu::noinline]] void makeSlots() { recent_ = std::make_unique<NodeName[]>(kSlots); }
  [[gnu::noinline]] void remake(NodeName& recent, std::string_view text) {
    std::string owned(text);
    if (!texts_) texts_ = NodeName::Texts::make();
    auto* made = new (texts_->allocate()) NodeName::Text{std::move(owned), {1}, texts_};
    recent = NodeName(made);
  }
  void letGoTexts() noexcept {
    if (texts_) texts_->release();
    texts_ = nullptr;
  }

  // Names of one length often differ in their last two characters only (pulseX, pulseY; wave1,
  // wave2): both count, and twice the slots a program of a hundred lines names leave few of its
  // names meeting another.
  static constexpr std::size_t kSlots = 128;
  static std::size_t slotOf(std::string_view text) {
    const std::size_t size = text.size();
    if (size == 0) return 0;
    const auto first = static_cast<unsigned char>(text[0]);
    const auto last = static_cast<unsigned char>(text[size - 1]);
    const auto beforeLast = static_cast<unsigned char>(text[size - (size > 1 ? 2 : 1)]);
    return (size * 31 + first * 7 + last * 3 + beforeLast * 11) % kSlots;
  }

  // Made with the first name: the parse state that holds them moves more often than it names.
  std::unique_ptr<NodeName[]> recent_;
  NodeName::Texts* texts_ = nullptr;  // made with the first text
};

}  // namespace kavr
