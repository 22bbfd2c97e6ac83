// Batching of finished spans: a bounded queue filled by the threads that end spans, drained by
// one export thread when a batch is full, when the schedule delay has passed, on a flush and on
// shutdown.
#include "driver/BatchSpanProcessor.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "support/Logging.hpp"

namespace kavr::tracing {

namespace {
// The export thread still runs while the process exits, when the logging library may already
// be gone: a record that cannot be logged goes to std::clog, and the thread carries on.
void warn(const std::string& text) noexcept {
  try {
    KAVR_LOG(warning) << text;
  } catch (...) {
    try {
      std::clog << text << '\n';
    } catch (...) {
    }
  }
}

void exportGuarded(SpanExporter& exporter, const std::vector<SpanData>& batch) {
  const std::string dropped = "Trace export failed, " + std::to_string(batch.size()) + " spans dropped";
  try {
    exporter.exportSpans(batch);
  } catch (const std::exception& e) {
    warn(dropped + ": " + e.what());
  } catch (...) {
    warn(dropped);
  }
}
}  // namespace

BatchSpanProcessor::BatchSpanProcessor(std::unique_ptr<SpanExporter> exporter, const BatchSettings& settings)
    : exporter_(std::move(exporter)), settings_(settings) {
  worker_ = std::thread([this] { run(); });
}

BatchSpanProcessor::~BatchSpanProcessor() { shutdown(); }

void BatchSpanProcessor::onEnd(SpanData span) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  if (queue_.size() >= settings_.maxQueueSize) {
    ++dropped_;  // reported by the export thread, not on the thread that ended the span
    return;
  }
  queue_.push_back(std::move(span));
  if (queue_.size() == settings_.maxExportBatchSize) wake_.notify_one();
}

bool BatchSpanProcessor::forceFlush() {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  const std::uint64_t ticket = ++flushWanted_;
  wake_.notify_one();
  flushed_.wait(lock, [&] { return flushDone_ >= ticket || stopped_; });
  return flushDone_ >= ticket;
}

bool BatchSpanProcessor::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  std::lock_guard join(joinMutex_);
  if (worker_.joinable()) worker_.join();
  return true;
}

bool BatchSpanProcessor::wakeUp() const {
  return stopping_ || flushWanted_ != flushDone_ || queue_.size() >= settings_.maxExportBatchSize;
}

void BatchSpanProcessor::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, settings_.scheduleDelay, [this] { return wakeUp(); });
    // What is queued now is what a pending flush has to see exported; later spans wait for the
    // next round, so that a steady stream of spans cannot hold a flush up.
    const std::uint64_t flushTarget = flushWanted_;
    std::size_t pending = queue_.size();
    while (pending > 0) {
      const std::size_t n = std::min(pending, settings_.maxExportBatchSize);
      const auto first = queue_.begin();
      std::vector<SpanData> batch(std::make_move_iterator(first), std::make_move_iterator(first + n));
      queue_.erase(first, first + n);
      pending -= n;
      lock.unlock();
      exportGuarded(*exporter_, batch);
      lock.lock();
    }
    if (const std::size_t dropped = std::exchange(dropped_, 0)) {
      lock.unlock();
      warn("Trace queue full: " + std::to_string(dropped) + " spans dropped");
      lock.lock();
    }
    flushDone_ = flushTarget;
    flushed_.notify_all();
    if (stopping_ && queue_.empty()) break;
  }
  stopped_ = true;
  flushed_.notify_all();
}

}  // namespace kavr::tracing
