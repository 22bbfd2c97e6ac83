// Collects the log records emitted while it lives, from any thread, for tests that check what a
// component reported (or that it never reported a secret).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/make_shared.hpp>

namespace kavr::testing {

class LogCapture {
public:
  LogCapture() : state_(std::make_shared<State>()) {
    sink_ = boost::make_shared<Sink>(boost::make_shared<Backend>(state_));
    boost::log::core::get()->add_sink(sink_);
  }
  ~LogCapture() { boost::log::core::get()->remove_sink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages() const {
    std::lock_guard lock(state_->mutex);
    return state_->messages;
  }
  std::string joined() const {
    std::string all;
    for (const auto& m : messages()) all += m + "\n";
    return all;
  }

private:
  struct State {
    mutable std::mutex mutex;
    std::vector<std::string> messages;
  };
  class Backend : public boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
  public:
    explicit Backend(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void consume(const boost::log::record_view& rec) {
      const auto message = boost::log::extract<std::string>("Message", rec);
      std::lock_guard lock(state_->mutex);
      state_->messages.push_back(message ? *message : std::string());
    }

  private:
    std::shared_ptr<State> state_;
  };
  using Sink = boost::log::sinks::synchronous_sink<Backend>;

  std::shared_ptr<State> state_;
  boost::shared_ptr<Sink> sink_;
};

}  // namespace kavr::testing
