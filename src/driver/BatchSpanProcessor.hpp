// A span processor that queues finished spans and hands them in batches to an exporter on a
// thread of its own, so that ending a span never waits on the exporter. The thread is joined on
// shutdown or destruction; it never outlives the processor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "driver/Tracing.hpp"

namespace kavr::tracing {

// Why a batch could not be delivered; the processor logs it and drops the batch.
class TraceExportException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class SpanExporter {
public:
  virtual ~SpanExporter() = default;
  // Called on the export thread only, one batch at a time; throws when it cannot deliver it.
  virtual void exportSpans(const std::vector<SpanData>& spans) = 0;
};

struct BatchSettings {
  std::size_t maxQueueSize = 2048;
  std::chrono::milliseconds scheduleDelay{5000};
  std::size_t maxExportBatchSize = 512;
};

class BatchSpanProcessor : public SpanProcessor {
public:
  BatchSpanProcessor(std::unique_ptr<SpanExporter> exporter, const BatchSettings& settings);
  ~BatchSpanProcessor() override;
  BatchSpanProcessor(const BatchSpanProcessor&) = delete;
  BatchSpanProcessor& operator=(const BatchSpanProcessor&) = delete;

  // Drops the span when the queue is full or the processor is shut down.
  void onEnd(SpanData span) override;
  // Exports every span that ended before the call; false after shutdown.
  bool forceFlush() override;
  // Exports what is queued, then stops and joins the export thread.
  bool shutdown() override;

private:
  void run();
  bool wakeUp() const;

  std::unique_ptr<SpanExporter> exporter_;
  const BatchSettings settings_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  std::deque<SpanData> queue_;
  std::uint64_t flushWanted_ = 0;  // flush requests handed out
  std::uint64_t flushDone_ = 0;    // the last request the export thread has served
  std::size_t dropped_ = 0;        // spans refused since the last report
  bool stopping_ = false;
  bool stopped_ = false;
  std::mutex joinMutex_;
  std::thread worker_;
};

}  // namespace kavr::tracing
