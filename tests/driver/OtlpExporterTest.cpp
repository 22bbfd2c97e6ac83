// Span export over HTTP, read back by an independent protobuf decoder: the wire form of spans and
// attributes, the environment settings, and exports to a collector on 127.0.0.1 that the test
// runs, including collectors that are missing, refuse, stall or hang up.
#include "driver/OtlpExporter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "driver/LogCapture.hpp"
#include "driver/OtlpCollector.hpp"

using namespace kavr::tracing;
using namespace kavr::testing;

// ---- The wire form -----------------------------------------------------------------------------

TEST(OtlpEncoding, SpanFieldsOnTheWire) {
  SpanData child = sampleSpan("kavr.tests", "lower");
  child.parentSpanId = 0x0102030405060708;
  SpanData root = sampleSpan("kavr.tests", "compile_ocel()");
  const auto decoded = decodeRequest(encodeTraceRequest({child, root}));
  ASSERT_EQ(decoded.size(), 1u);
  ASSERT_EQ(decoded[0].scopes.size(), 1u);
  EXPECT_EQ(decoded[0].scopes[0].name, "kavr.tests");
  const auto& spans = decoded[0].scopes[0].spans;
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].name, "lower");
  EXPECT_EQ(spans[0].traceId, asBytes(child.traceId));
  EXPECT_EQ(spans[0].spanId, std::string("\x00\xf0\x67\xaa\x0b\xa9\x02\xb7", 8));  // most significant byte first
  EXPECT_EQ(spans[0].parentSpanId, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  EXPECT_EQ(spans[1].parentSpanId, "");  // a root has none
  EXPECT_EQ(spans[0].kind, 1u);          // internal
  EXPECT_EQ(spans[0].start, 1'700'000'000'123'456'789u);
  EXPECT_EQ(spans[0].end, 1'700'000'000'124'956'789u);
  EXPECT_TRUE(spans[0].hasStatus);
}

TEST(OtlpEncoding, AttributeValuesOnTheWire) {
  struct Case {
    AttributeValue in;
    Value out;
  };
  const Case cases[] = {
      {true, true},
      {false, false},
      {std::int32_t{-5}, std::int64_t{-5}},
      {std::int64_t{INT64_MIN}, std::int64_t{INT64_MIN}},
      {std::uint32_t{4'000'000'000u}, std::int64_t{4'000'000'000}},
      {std::uint64_t{INT64_MAX}, std::int64_t{INT64_MAX}},
      {std::uint64_t{UINT64_MAX}, std::string("18446744073709551615")},  // no wrap to -1
      {2.5, 2.5},
      {-0.0, -0.0},
      {std::string_view("view"), std::string("view")},
      {std::string(""), std::string("")},
      {std::string(300, 'x'), std::string(300, 'x')},  // a length past one varint byte
  };
  SpanData span = sampleSpan("t", "s");
  for (std::size_t i = 0; i < std::size(cases); ++i) span.attributes.emplace_back("k" + std::to_string(i), cases[i].in);
  const auto decoded = decodeRequest(encodeTraceRequest({span}));
  ASSERT_EQ(spanCount(decoded), 1u);
  const Attributes& got = decoded[0].scopes[0].spans[0].attributes;
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].first, "k" + std::to_string(i));
    EXPECT_EQ(got[i].second, cases[i].out);
    if (const double* d = std::get_if<double>(&got[i].second)) {
      EXPECT_EQ(std::signbit(*d), std::signbit(std::get<double>(cases[i].out)));  // -0.0 stays negative
    }
  }
}

TEST(OtlpEncoding, SpansAreGroupedByResourceThenByTracer) {
  const AttributeMap first{{"service.name", std::string("one")}, {"n", std::int64_t{1}}};
  const AttributeMap second{{"service.name", std::string("two")}};
  const auto decoded = decodeRequest(encodeTraceRequest({sampleSpan("a", "1", first), sampleSpan("b", "2", first),
                                                         sampleSpan("a", "3", second), sampleSpan("a", "4", first)}));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].attributes, (Attributes{{"n", std::int64_t{1}}, {"service.name", std::string("one")}}));
  EXPECT_EQ(decoded[1].attributes, (Attributes{{"service.name", std::string("two")}}));
  ASSERT_EQ(decoded[0].scopes.size(), 2u);
  EXPECT_EQ(decoded[0].scopes[0].name, "a");
  ASSERT_EQ(decoded[0].scopes[0].spans.size(), 2u);
  EXPECT_EQ(decoded[0].scopes[0].spans[0].name, "1");
  EXPECT_EQ(decoded[0].scopes[0].spans[1].name, "4");
  EXPECT_EQ(decoded[0].scopes[1].name, "b");
  ASSERT_EQ(decoded[1].scopes.size(), 1u);
  EXPECT_EQ(decoded[1].scopes[0].spans[0].name, "3");
}

// ---- Settings from the environment ----------------------------------------------------------

TEST(OtlpSettings, TimeoutAndHeadersFromTheEnvironment) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::array<const char*, 4> env;  // headers, trace headers, timeout, trace timeout
    Headers headers;
    long timeoutMs;
  };
  const Case cases[] = {
      {{}, {}, 10000},
      {{"a=1,b=2", nullptr, "3000", nullptr}, {{"a", "1"}, {"b", "2"}}, 3000},
      // The trace-specific settings win, header names compared without case.
      {{"a=1,b=2", "B=3,c=4", "3000", "250"}, {{"a", "1"}, {"b", "3"}, {"c", "4"}}, 250},
      {{nullptr, " Authorization = Bearer%20tok%3D , x-k=%zz%4", nullptr, nullptr},
       {{"Authorization", "Bearer tok="}, {"x-k", "%zz%4"}},
       10000},
      {{",,a=1,", nullptr, nullptr, nullptr}, {{"a", "1"}}, 10000},
      {{"a=", nullptr, nullptr, nullptr}, {{"a", ""}}, 10000},
      // Malformed entries are skipped: no '=', no name, a name that is no token, a line break.
      {{"Bearer s3cret,=v,bad name=1,ok=1,x=a%0D%0AInjected: s3cret", nullptr, nullptr, nullptr}, {{"ok", "1"}}, 10000},
      // A bad trace-specific timeout falls back to the general one; a bad general one to the default.
      {{nullptr, nullptr, "700", "abc"}, {}, 700},
      {{nullptr, nullptr, "0", nullptr}, {}, 10000},
      {{nullptr, nullptr, "-5", nullptr}, {}, 10000},
      {{nullptr, nullptr, "10s", nullptr}, {}, 10000},
      {{nullptr, nullptr, "99999999999999999999", nullptr}, {}, 10000},
      {{nullptr, nullptr, " 1500 ", nullptr}, {}, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.env[0] ? c.env[0] : "-") + " | " + (c.env[1] ? c.env[1] : "-") + " | " +
                 (c.env[2] ? c.env[2] : "-") + " | " + (c.env[3] ? c.env[3] : "-"));
    EnvGuard env(c.env);
    LogCapture log;
    const OtlpHttpSettings s = readOtlpHttpSettings();
    EXPECT_EQ(s.headers, c.headers);
    EXPECT_EQ(s.timeout.count(), c.timeoutMs);
    EXPECT_EQ(log.joined().find("s3cret"), std::string::npos) << log.joined();
  }
}

TEST(OtlpSettings, MalformedEntriesAreNamedByPositionOnly) {
  EnvGuard env({nullptr, "ok=1,Bearer s3cret", nullptr, "abc"});
  LogCapture log;
  readOtlpHttpSettings();
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"Ignoring OTEL_EXPORTER_OTLP_TRACES_TIMEOUT='abc': not a positive number of milliseconds",
                                      "Ignoring malformed entry 2 of OTEL_EXPORTER_OTLP_TRACES_HEADERS"}));
}

// ---- Whole exports -----------------------------------------------------------------------------

TEST(OtlpExport, NoRequestCarriesMoreThanABatch) {
  EnvGuard env;
  Collector collector(Collector::Mode::accept);
  auto processor = makeDefaultSpanProcessor(collector.url());
  for (int i = 0; i < 513; ++i) processor->onEnd(sampleSpan("t", "s" + std::to_string(i)));
  processor->shutdown();
  std::size_t total = 0;
  const auto received = collector.received();
  EXPECT_GE(received.size(), 2u);
  for (const auto& r : received) {
    const std::size_t n = spanCount(decodeRequest(r.body));
    EXPECT_LE(n, 512u);
    total += n;
  }
  EXPECT_EQ(total, 513u);
}

TEST(OtlpExport, RequestTargetIsThePathAndQueryOfTheUrl) {
  struct Case {
    const char* scheme;
    const char* rest;  // after the authority
    const char* target;
  };
  const Case cases[] = {
      {"http", "/v1/traces", "/v1/traces"},
      {"http", "", "/"},
      {"http", "/otlp/v1/traces?tenant=a%20b", "/otlp/v1/traces?tenant=a%20b"},
      {"http", "?tenant=a", "/?tenant=a"},
      {"http", "/v1/traces#part", "/v1/traces"},
      {"HTTP", "/v1/traces", "/v1/traces"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.rest);
    EnvGuard env;
    Collector collector(Collector::Mode::accept);
    const std::string authority = authorityOf(collector.url());
    auto processor = makeDefaultSpanProcessor(std::string(c.scheme) + "://" + authority + c.rest);
    processor->onEnd(sampleSpan("t", "s"));
    processor->shutdown();
    const auto received = collector.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, c.target);
    EXPECT_EQ(received[0].headers.at("host"), authority);
  }
}

// Every way of not reaching a collector drops the batch with a log record naming the reason;
// none throws, crashes or waits past the timeout.
TEST(OtlpExport, UndeliverableBatchesAreDroppedWithALogRecord) {
  struct Case {
    const char* name;
    std::optional<Collector::Mode> collector;  // none: the URL below, or a closed port
    const char* url;
    std::size_t attributeBytes;
    const char* expected;
  };
  // In the expected texts, @ stands for the collector's host and port.
  const Case cases[] = {
      {"closed port", std::nullopt, nullptr, 0,
       "Trace export failed, 1 spans dropped: cannot connect to @: Connection refused"},
      {"collector refuses", Collector::Mode::refuse500, nullptr, 0,
       "Trace export failed, 1 spans dropped: @ answered with HTTP status 500"},
      {"collector stalls", Collector::Mode::silent, nullptr, 0,
       "Trace export failed, 1 spans dropped: no answer from @ within 200 ms"},
      {"stalls on a large request", Collector::Mode::silent, nullptr, 8 << 20,
       "Trace export failed, 1 spans dropped: no answer from @ within 200 ms"},
      // Writing to a closed connection must not raise a signal that ends the process.
      {"collector hangs up", Collector::Mode::hangUp, nullptr, 8 << 20, "Trace export failed, 1 spans dropped: "},
      {"https", std::nullopt, "https://127.0.0.1:4318/v1/traces", 0,
       "Trace export failed, 1 spans dropped: https endpoints are not supported"},
      {"no scheme", std::nullopt, "127.0.0.1:4318/v1/traces", 0, "not an http URL"},
      {"other scheme", std::nullopt, "ftp://127.0.0.1/", 0, "not an http URL"},
      {"empty", std::nullopt, "", 0, "not an http URL"},
      {"no host", std::nullopt, "http://", 0, "malformed"},
      {"port too large", std::nullopt, "http://127.0.0.1:99999/", 0, "malformed"},
      {"port not a number", std::nullopt, "http://127.0.0.1:x/", 0, "malformed"},
      {"unclosed IPv6", std::nullopt, "http://[::1", 0, "malformed"},
      {"credentials", std::nullopt, "http://user:pw-s3cret@127.0.0.1/", 0, "malformed"},
      {"space in path", std::nullopt, "http://127.0.0.1/a b", 0, "malformed"},
      {"line break in path", std::nullopt, "http://127.0.0.1/a\r\nX: s3cret", 0, "malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard env({nullptr, nullptr, nullptr, "200"});
    LogCapture log;
    std::optional<Collector> collector;
    if (c.collector) collector.emplace(*c.collector);
    const std::string url = collector ? collector->url()
                            : c.url   ? std::string(c.url)
                                      : "http://127.0.0.1:" + std::to_string(closedPort()) + "/v1/traces";
    auto processor = makeDefaultSpanProcessor(url);
    SpanData span = sampleSpan("t", "s");
    if (c.attributeBytes) span.attributes.emplace_back("big", std::string(c.attributeBytes, 'x'));
    processor->onEnd(std::move(span));
    EXPECT_TRUE(processor->forceFlush());
    processor.reset();
    std::string expected = c.expected;
    if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, authorityOf(url));
    EXPECT_NE(log.joined().find(expected), std::string::npos) << expected << "\n" << log.joined();
    EXPECT_EQ(log.joined().find("s3cret"), std::string::npos) << log.joined();
  }
}
