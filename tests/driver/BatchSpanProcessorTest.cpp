// The batching processor against a recording exporter: batch limits, the triggers of an export,
// a full queue, failing exporters, and the end of the export thread.
#include "driver/BatchSpanProcessor.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <numeric>
#include <regex>
#include <thread>

#include "driver/LogCapture.hpp"

using namespace kavr::tracing;

namespace {

constexpr auto patience = std::chrono::seconds(60);  // only keeps a regression from hanging

// What the exporter saw, shared with the test so that it stays readable after the processor.
struct Exports {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<std::string>> batches;
  std::thread::id exportThread;
  bool destroyed = false;
  bool exportedAfterDestruction = false;
  int throwOnBatch = -1;  // this batch (0-based) throws instead of being taken
  std::shared_future<void> gate;  // when set, every export first waits for it
  std::promise<void> entered;     // set when the first export begins
  bool enteredSet = false;

  std::size_t spanCount() {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& b : batches) n += b.size();
    return n;
  }
  bool waitForSpans(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, patience, [&] {
      std::size_t have = 0;
      for (const auto& b : batches) have += b.size();
      return have >= n;
    });
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex);
    std::vector<std::string> all;
    for (const auto& b : batches) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
};

class RecordingExporter : public SpanExporter {
public:
  explicit RecordingExporter(std::shared_ptr<Exports> e) : e_(std::move(e)) {}
  ~RecordingExporter() override {
    std::lock_guard lock(e_->mutex);
    e_->destroyed = true;
  }
  void exportSpans(const std::vector<SpanData>& spans) override {
    std::shared_future<void> gate;
    {
      std::lock_guard lock(e_->mutex);
      if (e_->destroyed) e_->exportedAfterDestruction = true;
      e_->exportThread = std::this_thread::get_id();
      if (!e_->enteredSet) {
        e_->enteredSet = true;
        e_->entered.set_value();
      }
      gate = e_->gate;
    }
    if (gate.valid()) gate.wait();
    std::lock_guard lock(e_->mutex);
    if (static_cast<int>(e_->batches.size()) == e_->throwOnBatch) {
      e_->throwOnBatch = -1;
      throw std::runtime_error("collector said no");
    }
    std::vector<std::string> names;
    for (const auto& s : spans) names.push_back(s.name);
    e_->batches.push_back(std::move(names));
    e_->changed.notify_all();
  }

private:
  std::shared_ptr<Exports> e_;
};

SpanData span(std::string name) {
  SpanData s;
  s.name = std::move(name);
  return s;
}

std::vector<std::string> numbered(std::size_t n) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < n; ++i) names.push_back("s" + std::to_string(i));
  return names;
}

struct Fixture {
  std::shared_ptr<Exports> exports = std::make_shared<Exports>();
  std::unique_ptr<BatchSpanProcessor> processor;
  explicit Fixture(BatchSettings settings) {
    processor = std::make_unique<BatchSpanProcessor>(std::make_unique<RecordingExporter>(exports), settings);
  }
  void end(const std::vector<std::string>& names) {
    for (const auto& n : names) processor->onEnd(span(n));
  }
};

constexpr auto never = std::chrono::hours(1);

}  // namespace

TEST(BatchSpanProcessor, DefaultSettings) {
  const BatchSettings d;
  EXPECT_EQ(d.maxQueueSize, 2048u);
  EXPECT_EQ(d.scheduleDelay, std::chrono::milliseconds(5000));
  EXPECT_EQ(d.maxExportBatchSize, 512u);
}

TEST(BatchSpanProcessor, FlushExportsEverythingInOrderInBatchesOfAtMostTheBatchSize) {
  Fixture f({2048, never, 512});
  f.end(numbered(1100));
  EXPECT_TRUE(f.processor->forceFlush());
  EXPECT_EQ(f.exports->names(), numbered(1100));
  std::lock_guard lock(f.exports->mutex);
  EXPECT_GE(f.exports->batches.size(), 3u);
  for (const auto& b : f.exports->batches) EXPECT_LE(b.size(), 512u);
}

// Neither trigger may wait for the other: a full batch goes out at once, a partial one after the delay.
TEST(BatchSpanProcessor, FullBatchOrElapsedDelayStartsAnExport) {
  struct Case {
    const char* name;
    BatchSettings settings;
    std::size_t spans;
  };
  const Case cases[] = {
      {"full batch, delay far away", {2048, never, 4}, 4},
      {"partial batch, short delay", {2048, std::chrono::milliseconds(20), 512}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.settings);
    f.end(numbered(c.spans));
    EXPECT_TRUE(f.exports->waitForSpans(c.spans));
    EXPECT_EQ(f.exports->names(), numbered(c.spans));
  }
}

TEST(BatchSpanProcessor, FullQueueDropsSpansAndTheExportThreadReportsHowMany) {
  kavr::testing::LogCapture log;
  Fixture f({4, never, 2});
  std::promise<void> open;
  f.exports->gate = open.get_future().share();
  auto entered = f.exports->entered.get_future();
  f.end({"a", "b"});  // a full batch: the export thread takes it and waits at the gate
  entered.wait();
  f.end({"c", "d", "e", "f", "g", "h"});  // four fit into the queue, two do not
  open.set_value();
  EXPECT_TRUE(f.processor->forceFlush());
  EXPECT_EQ(f.exports->names(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_NE(log.joined().find("Trace queue full: 2 spans dropped"), std::string::npos) << log.joined();
}

TEST(BatchSpanProcessor, ThrowingExporterLosesOneBatchWithALogRecordAndExportingGoesOn) {
  kavr::testing::LogCapture log;
  Fixture f({2048, never, 512});
  f.exports->throwOnBatch = 0;
  f.end({"lost"});
  EXPECT_TRUE(f.processor->forceFlush());
  f.end({"kept"});
  EXPECT_TRUE(f.processor->forceFlush());
  EXPECT_EQ(f.exports->names(), std::vector<std::string>{"kept"});
  EXPECT_NE(log.joined().find("Trace export failed, 1 spans dropped: collector said no"), std::string::npos)
      << log.joined();
}

// Whether the host shuts down or only drops the processor, pending spans go out first, on the
// export thread, and that thread is gone before the exporter is destroyed.
TEST(BatchSpanProcessor, EndExportsPendingSpansAndStopsTheThread) {
  for (const bool explicitShutdown : {true, false}) {
    SCOPED_TRACE(explicitShutdown ? "shutdown" : "destruction");
    Fixture f({2048, never, 512});
    f.end({"x", "y", "z"});
    if (explicitShutdown) {
      EXPECT_TRUE(f.processor->shutdown());
      EXPECT_EQ(f.exports->names(), (std::vector<std::string>{"x", "y", "z"}));
      f.end({"late"});  // refused after shutdown
      EXPECT_FALSE(f.processor->forceFlush());
      EXPECT_TRUE(f.processor->shutdown());  // a second one is harmless
    }
    f.processor.reset();
    std::lock_guard lock(f.exports->mutex);
    EXPECT_TRUE(f.exports->destroyed);
    EXPECT_FALSE(f.exports->exportedAfterDestruction);
    EXPECT_NE(f.exports->exportThread, std::this_thread::get_id());
    std::vector<std::string> all;
    for (const auto& b : f.exports->batches) all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(all, (std::vector<std::string>{"x", "y", "z"}));
  }
}

// Under load from many threads, with flushes in between, every span is either exported or
// counted as dropped: none is lost without a word.
TEST(BatchSpanProcessor, EverySpanIsExportedOrReportedDroppedUnderConcurrentLoad) {
  kavr::testing::LogCapture log;
  auto exports = std::make_shared<Exports>();
  {
    BatchSpanProcessor processor(std::make_unique<RecordingExporter>(exports), {64, std::chrono::milliseconds(1), 16});
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&processor, t] {
        for (int i = 0; i < 500; ++i) {
          processor.onEnd(span("t" + std::to_string(t)));
          if (i % 100 == 0) processor.forceFlush();
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  std::size_t dropped = 0;
  const std::regex pattern("Trace queue full: ([0-9]+) spans dropped");
  for (const auto& m : log.messages()) {
    std::smatch match;
    if (std::regex_search(m, match, pattern)) dropped += std::stoul(match[1]);
  }
  EXPECT_EQ(exports->spanCount() + dropped, 8u * 500u);
}
