// Tracing: a process-wide switch and a scope guard that records one span. Spans stay no-ops
// until a host configures a span processor; the module never does, so on the Python road every
// span costs one read of the switch.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kavr::tracing {

// Attribute values as a span records them.
using AttributeValue = std::variant<bool, std::int32_t, std::int64_t, std::uint32_t, std::uint64_t,
                                    double, std::string_view, std::string>;
using AttributeMap = std::map<std::string, AttributeValue>;

// 16 random bytes shared by a root span and everything opened beneath it on its thread.
using TraceId = std::array<std::uint8_t, 16>;

// A finished span as handed to a processor; the views of the attributes are copied into owned text.
struct SpanData {
  std::string tracerName;
  std::string name;
  TraceId traceId{};
  std::uint64_t spanId = 0;
  std::uint64_t parentSpanId = 0;  // 0: no parent
  std::vector<std::pair<std::string, AttributeValue>> attributes;
  std::chrono::system_clock::time_point start;
  std::chrono::system_clock::time_point end;
  AttributeMap resource;
};

class SpanProcessor {
public:
  virtual ~SpanProcessor() = default;
  virtual void onEnd(SpanData span) = 0;
  virtual bool forceFlush() { return true; }
  virtual bool shutdown() { return true; }
};

// Keeps finished spans in memory; meant for tests and for hosts that read spans themselves.
class InMemorySpanProcessor : public SpanProcessor {
public:
  struct Store {
    std::mutex mutex;
    std::vector<SpanData> spans;
  };
  InMemorySpanProcessor() : store_(std::make_shared<Store>()) {}
  void onEnd(SpanData span) override;
  bool shutdown() override;
  // Shared with the caller, so spans stay readable after the provider took the processor.
  std::shared_ptr<Store> store() const { return store_; }
  bool isShutdown() const { return shutdown_; }

private:
  std::shared_ptr<Store> store_;
  std::atomic<bool> shutdown_{false};
};

class Span;

class TracerProvider : public std::enable_shared_from_this<TracerProvider> {
public:
  TracerProvider(std::unique_ptr<SpanProcessor> processor, AttributeMap resource);
  std::shared_ptr<Span> startSpan(std::string_view tracerName, std::string_view spanName,
                                  std::initializer_list<std::pair<std::string_view, AttributeValue>> attributes);
  bool forceFlush();
  bool shutdown();
  const AttributeMap& resource() const { return resource_; }

private:
  friend class Span;
  void finish(SpanData span);

  std::mutex mutex_;
  std::unique_ptr<SpanProcessor> processor_;
  AttributeMap resource_;
  std::atomic<std::uint64_t> nextId_{1};
  bool shutdown_ = false;
};

// One recorded span; it ends when its last handle is released.
class Span {
public:
  Span(std::shared_ptr<TracerProvider> provider, SpanData data);
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
  std::uint64_t id() const { return data_.spanId; }
  const TraceId& traceId() const { return data_.traceId; }

private:
  std::shared_ptr<TracerProvider> provider_;
  SpanData data_;
};

// The calling thread's current-span context: a token detaches what attach made current.
class ContextToken {
public:
  ContextToken(const TraceId& traceId, std::uint64_t spanId);
  ~ContextToken();
  ContextToken(const ContextToken&) = delete;
  ContextToken& operator=(const ContextToken&) = delete;
};
std::uint64_t currentSpanId();
// All zero while no span is current.
TraceId currentTraceId();

class TraceProvider {
public:
  static TraceProvider& getInstance();

  void configure(std::unique_ptr<SpanProcessor> processor, const AttributeMap& resourceAttributes);
  void enable() { enabled_ = true; }
  void disable() { enabled_ = false; }
  bool isEnabled() const { return enabled_; }
  std::shared_ptr<TracerProvider> getProvider() const;
  void forceFlush();
  void shutdown();

private:
  TraceProvider();
  std::atomic<bool> enabled_{false};
  std::shared_ptr<TracerProvider> tracerProvider_;
};

class ScopedSpan {
public:
  ScopedSpan(std::string_view tracerName, std::string_view spanName,
             std::initializer_list<std::pair<std::string_view, AttributeValue>> attributes);
  ScopedSpan(std::string_view tracerName, std::string_view spanName);
  ~ScopedSpan();
  ScopedSpan(const ScopedSpan&) = delete;
  ScopedSpan& operator=(const ScopedSpan&) = delete;

  bool hasSpan() const { return static_cast<bool>(span_); }
  bool hasScope() const { return scope_.has_value(); }

private:
  std::shared_ptr<Span> span_;
  std::optional<ContextToken> scope_;
};

// The four resource attributes that identify this program's spans.
const AttributeMap& getDefaultPelmarResource();

// A batching processor that posts its spans as binary protobuf over HTTP to `url`; timeout and
// headers come from the OTEL_EXPORTER_OTLP_* environment settings. Starts one export thread,
// which the processor stops and joins on shutdown or destruction.
std::unique_ptr<SpanProcessor> makeDefaultSpanProcessor(const std::string& url);

}  // namespace kavr::tracing
