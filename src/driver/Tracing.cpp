// Tracing layer: provider, spans with a per-thread parent context, and an in-memory processor.
#include "driver/Tracing.hpp"

#include <algorithm>
#include <random>

#include "driver/BatchSpanProcessor.hpp"
#include "driver/CalVer.hpp"
#include "driver/OtlpExporter.hpp"
#include "support/Logging.hpp"

namespace kavr::tracing {

namespace {
struct SpanContext {
  TraceId traceId;
  std::uint64_t spanId;
};
thread_local std::vector<SpanContext> currentSpans;

// Trace ids must not repeat across processes, so they are random, unlike span ids.
TraceId newTraceId() {
  // Seeded with 256 bits: a single 32-bit seed would repeat whole id sequences across processes.
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  TraceId id;
  do {
    for (std::size_t half = 0; half < 2; ++half) {
      std::uint64_t bits = engine();
      for (std::size_t i = 0; i < 8; ++i) id[half * 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
  } while (id == TraceId{});
  return id;
}

AttributeValue owned(const AttributeValue& v) {
  if (const auto* view = std::get_if<std::string_view>(&v)) return std::string(*view);
  return v;
}

// Spans outlive the host's attribute texts, so the provider keeps its own copy of them.
AttributeMap owned(AttributeMap map) {
  for (auto& [key, value] : map) value = owned(value);
  return map;
}
}  // namespace

void InMemorySpanProcessor::onEnd(SpanData span) {
  if (shutdown_) return;
  std::lock_guard lock(store_->mutex);
  store_->spans.push_back(std::move(span));
}

bool InMemorySpanProcessor::shutdown() {
  shutdown_ = true;
  return true;
}

TracerProvider::TracerProvider(std::unique_ptr<SpanProcessor> processor, AttributeMap resource)
    : processor_(std::move(processor)), resource_(owned(std::move(resource))) {}

std::shared_ptr<Span> TracerProvider::startSpan(
    std::string_view tracerName, std::string_view spanName,
    std::initializer_list<std::pair<std::string_view, AttributeValue>> attributes) {
  SpanData data;
  data.tracerName = std::string(tracerName);
  data.name = std::string(spanName);
  data.spanId = nextId_++;
  if (currentSpans.empty()) {
    data.traceId = newTraceId();
  } else {
    data.traceId = currentSpans.back().traceId;
    data.parentSpanId = currentSpans.back().spanId;
  }
  for (const auto& [key, value] : attributes) data.attributes.emplace_back(std::string(key), owned(value));
  data.resource = resource_;
  data.start = std::chrono::system_clock::now();
  return std::make_shared<Span>(shared_from_this(), std::move(data));
}

void TracerProvider::finish(SpanData span) {
  std::lock_guard lock(mutex_);
  if (!shutdown_ && processor_) processor_->onEnd(std::move(span));
}

// A flush or shutdown may wait on the network: it runs outside the lock, so that spans ending on
// other threads meanwhile are queued rather than held up. The processor is never replaced.
bool TracerProvider::forceFlush() { return processor_ ? processor_->forceFlush() : true; }

bool TracerProvider::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (shutdown_) return true;
    shutdown_ = true;
  }
  return processor_ ? processor_->shutdown() : true;
}

Span::Span(std::shared_ptr<TracerProvider> provider, SpanData data)
    : provider_(std::move(provider)), data_(std::move(data)) {}

Span::~Span() {
  data_.end = std::chrono::system_clock::now();
  provider_->finish(std::move(data_));
}

ContextToken::ContextToken(const TraceId& traceId, std::uint64_t spanId) {
  currentSpans.push_back({traceId, spanId});
}

ContextToken::~ContextToken() {
  if (!currentSpans.empty()) currentSpans.pop_back();
}

std::uint64_t currentSpanId() { return currentSpans.empty() ? 0 : currentSpans.back().spanId; }

TraceId currentTraceId() { return currentSpans.empty() ? TraceId{} : currentSpans.back().traceId; }

// An export thread may still log while the provider is destroyed at exit, so the logger is made
// first and therefore outlives it.
TraceProvider::TraceProvider() { logging::QzLogger::get(); }

TraceProvider& TraceProvider::getInstance() {
  static TraceProvider instance;
  return instance;
}

void TraceProvider::configure(std::unique_ptr<SpanProcessor> processor, const AttributeMap& resourceAttributes) {
  tracerProvider_ = std::make_shared<TracerProvider>(std::move(processor), resourceAttributes);
  enabled_ = true;
}

std::shared_ptr<TracerProvider> TraceProvider::getProvider() const { return tracerProvider_; }

void TraceProvider::forceFlush() {
  if (enabled_ && tracerProvider_) tracerProvider_->forceFlush();
}

void TraceProvider::shutdown() {
  if (enabled_ && tracerProvider_) tracerProvider_->shutdown();
}

ScopedSpan::ScopedSpan(std::string_view tracerName, std::string_view spanName,
                       std::initializer_list<std::pair<std::string_view, AttributeValue>> attributes) {
  auto& instance = TraceProvider::getInstance();
  if (!instance.isEnabled()) return;
  if (auto provider = instance.getProvider()) {
    span_ = provider->startSpan(tracerName, spanName, attributes);
    scope_.emplace(span_->traceId(), span_->id());
  }
}

ScopedSpan::ScopedSpan(std::string_view tracerName, std::string_view spanName)
    : ScopedSpan(tracerName, spanName, {}) {}

ScopedSpan::~ScopedSpan() {
  scope_.reset();
  span_.reset();
}

const AttributeMap& getDefaultPelmarResource() {
  static const AttributeMap resource = [] {
    const CalVer v = getPelmarVersion();
    auto two = [](std::uint64_t n) {
      std::string s = std::to_string(n);
      return s.size() < 2 ? "0" + s : s;
    };
    return AttributeMap{
        {"service.name", std::string("pelmar")},
        {"service.namespace", std::string("kavr")},
        {"service.version", two(v.year()) + "." + two(v.month())},
        {"service.commitHash", std::string(PelmarVersion::commitHash)},
    };
  }();
  return resource;
}

std::unique_ptr<SpanProcessor> makeDefaultSpanProcessor(const std::string& url) {
  return std::make_unique<BatchSpanProcessor>(std::make_unique<OtlpHttpExporter>(url, readOtlpHttpSettings()),
                                              BatchSettings{});
}

}  // namespace kavr::tracing
