// The text of a name in the syntax tree. Nodes that carry the same name share one copy of its
// text: a long program names a few variables over and over, and a text of its own per node
// showed as a quarter of the tree. A node keeps only a pointer.
#pragma once

#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kavr {

class NodeName {
public:
  NodeName() noexcept = default;
  explicit NodeName(const std::string& text) : text_(new Text{text, {1}}) {}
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
    if (text_ && text_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete text_;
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
  friend bool operator==(const NodeName& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const NodeName& a, const char* b) noexcept { return a.str() == b; }
  friend std::string operator+(const std::string& a, const NodeName& b) { return a + b.str(); }
  friend std::string operator+(const NodeName& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const char* a, const NodeName& b) { return a + b.str(); }
  friend std::string operator+(const NodeName& a, const char* b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& out, const NodeName& name) { return out << name.str(); }

private:
  struct Text {
    std::string text;
    std::atomic<std::size_t> holders;
  };
  static const std::string& noText() noexcept {
    static const std::string none;
    return none;
  }
  Text* text_ = nullptr;
};

// The names made so far by one conversion: each distinct text is made once.
class NodeNames {
public:
  NodeName get(const std::string& text) {
    // A statement names one or two variables, again and again: those two spare the lookup.
    if (recent_[0] == text) return recent_[0];
    if (recent_[1] == text) {
      recent_[0].swap(recent_[1]);
      return recent_[0];
    }
    recent_[1] = std::move(recent_[0]);
    if (auto known = made_.find(text); known != made_.end()) {
      recent_[0] = known->second;
    } else {
      recent_[0] = NodeName(text);
      made_.emplace(std::string_view(recent_[0].str()), recent_[0]);
    }
    return recent_[0];
  }

private:
  // The keys view the texts their values hold.
  std::unordered_map<std::string_view, NodeName> made_;
  NodeName recent_[2];
};

}  // namespace kavr
