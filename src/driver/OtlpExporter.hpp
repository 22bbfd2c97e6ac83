// Span export over HTTP as binary protobuf trace requests: the wire encoding of a batch, the
// exporter's settings from the standard environment variables, and the exporter that posts.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/BatchSpanProcessor.hpp"

namespace kavr::tracing {

// One trace export request holding `spans`, grouped by resource and then by tracer name.
std::string encodeTraceRequest(const std::vector<SpanData>& spans);

struct OtlpHttpSettings {
  std::chrono::milliseconds timeout{10000};
  std::vector<std::pair<std::string, std::string>> headers;  // values are secrets: never logged
};

// OTEL_EXPORTER_OTLP_TRACES_TIMEOUT (else OTEL_EXPORTER_OTLP_TIMEOUT) in milliseconds, and the
// entries of OTEL_EXPORTER_OTLP_HEADERS overridden by those of OTEL_EXPORTER_OTLP_TRACES_HEADERS
// ("name=value" separated by commas, values percent-encoded). Malformed entries are skipped with
// a log record that names the variable, never the entry.
OtlpHttpSettings readOtlpHttpSettings();

class OtlpHttpExporter : public SpanExporter {
public:
  // An unusable URL (not http, malformed) is logged once here; every batch then fails.
  OtlpHttpExporter(const std::string& url, OtlpHttpSettings settings);
  // Throws TraceExportException naming the endpoint and the reason when a post fails.
  void exportSpans(const std::vector<SpanData>& spans) override;

  struct Endpoint {
    std::string host;
    std::string port;
    std::string target;      // path and query
    std::string hostHeader;  // host and port as sent, also what log records name
  };

private:
  // Empty on success, else why the post failed.
  std::string post(const std::string& body) const;

  std::optional<Endpoint> endpoint_;
  std::string problem_;  // why there is no endpoint
  OtlpHttpSettings settings_;
};

}  // namespace kavr::tracing
