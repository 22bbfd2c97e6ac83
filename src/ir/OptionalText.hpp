// A text field that most instruction records leave empty (a label, a comment): one pointer,
// with the text on the heap only while it is non-empty. Reads as a const std::string.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace kavr {

// Wraps a single owning pointer that is null exactly when the text is empty. Construction and
// assignment from plain text go through assign, which keeps that rule; copy construction and moves
// bypass it, as they take over a state that already follows it. Comparison, concatenation and
// streaming read through str(), which lends one shared empty string for a null pointer, so they
// need no case for it.
class OptionalText {
public:
  OptionalText() = default;
  OptionalText(const std::string& text) { assign(std::string(text)); }
  OptionalText(std::string&& text) { assign(std::move(text)); }
  OptionalText(const char* text) { assign(std::string(text)); }
  OptionalText(const OptionalText& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
  // Moving takes the pointer, so the source is left empty, not merely unspecified.
  OptionalText(OptionalText&&) noexcept = default;

  OptionalText& operator=(const OptionalText& other) {
    if (this != &other) assign(std::string(other.str()));
    return *this;
  }
  OptionalText& operator=(OptionalText&&) noexcept = default;
  OptionalText& operator=(const std::string& text) {
    // The copy is made before the held text changes, so the argument may refer to this object's
    // own string, as in t = t.str().
    assign(std::string(text));
    return *this;
  }
  OptionalText& operator=(std::string&& text) {
    assign(std::move(text));
    return *this;
  }
  OptionalText& operator=(const char* text) {
    assign(std::string(text));
    return *this;
  }

  // The reference into a held text dangles once that text is emptied, since the string is then
  // freed.
  const std::string& str() const { return text_ ? *text_ : emptyText(); }
  operator const std::string&() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  bool empty() const { return !text_; }
  std::size_t size() const { return text_ ? text_->size() : 0; }
  void clear() { text_.reset(); }

  OptionalText& operator+=(const std::string& more) {
    // Appending cannot make a held text empty; the first text goes through assign, which stays
    // null if `more` is empty.
    if (text_) *text_ += more;
    else assign(std::string(more));
    return *this;
  }

  friend bool operator==(const OptionalText& a, const OptionalText& b) { return a.str() == b.str(); }
  friend bool operator==(const OptionalText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const OptionalText& a, const char* b) { return a.str() == b; }

  friend std::string operator+(const OptionalText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const OptionalText& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const OptionalText& b) { return a + b.str(); }
  friend std::string operator+(std::string&& a, const OptionalText& b) { return std::move(a) + b.str(); }
  friend std::string operator+(const char* a, const OptionalText& b) { return a + b.str(); }

  friend std::ostream& operator<<(std::ostream& os, const OptionalText& t) { return os << t.str(); }

private:
  // Held only when non-empty, so that empty() is a null test and an empty text costs nothing.
  void assign(std::string&& text) {
    if (text.empty()) text_.reset();
    else if (text_) *text_ = std::move(text);
    else text_ = std::make_unique<std::string>(std::move(text));
  }
  static const std::string& emptyText() {
    static const std::string none;
    return none;
  }

  std::unique_ptr<std::string> text_;
};

}  // namespace kavr
