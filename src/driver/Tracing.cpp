// Tracing layer: provider, spans with a per-thread parent context, and an in-memory processor.
#include "driver/Tracing.hpp"

#include <algorithm>

#include "driver/CalVer.hpp"

namespace kavr::tracing {

namespace {
thread_local std::vector<std::uint64_t> currentSpans;

AttributeValue owned(const AttributeValue& v) {
  if (const auto* view = std::get_if<std::string_view>(&v)) return std::string(*view);
  return v;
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
    : processor_(std::move(processor)), resource_(std::move(resource)) {}

std::shared_ptr<Span> TracerProvider::startSpan(
    std::string_view tracerName, std::string_view spanName,
    std::initializer_list<std::pair<std::string_view, AttributeValue>> attributes) {
  SpanData data;
  data.tracerName = std::string(tracerName);
  data.name = std::string(spanName);
  data.spanId = nextId_++;
  data.parentSpanId = currentSpanId();
  for (const auto& [key, value] : attributes) data.attributes.emplace_back(std::string(key), owned(value));
  data.resource = resource_;
  data.start = std::chrono::system_clock::now();
  return std::make_shared<Span>(shared_from_this(), std::move(data));
}

void TracerProvider::finish(SpanData span) {
  std::lock_guard lock(mutex_);
  if (!shutdown_ && processor_) processor_->onEnd(std::move(span));
}

bool TracerProvider::forceFlush() {
  std::lock_guard lock(mutex_);
  return processor_ ? processor_->forceFlush() : true;
}

bool TracerProvider::shutdown() {
  std::lock_guard lock(mutex_);
  if (shutdown_) return true;
  shutdown_ = true;
  return processor_ ? processor_->shutdown() : true;
}

Span::Span(std::shared_ptr<TracerProvider> provider, SpanData data)
    : provider_(std::move(provider)), data_(std::move(data)) {}

Span::~Span() {
  data_.end = std::chrono::system_clock::now();
  provider_->finish(std::move(data_));
}

ContextToken::ContextToken(std::uint64_t spanId) { currentSpans.push_back(spanId); }

ContextToken::~ContextToken() {
  if (!currentSpans.empty()) currentSpans.pop_back();
}

std::uint64_t currentSpanId() { return currentSpans.empty() ? 0 : currentSpans.back(); }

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
    scope_.emplace(span_->id());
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

}  // namespace kavr::tracing
