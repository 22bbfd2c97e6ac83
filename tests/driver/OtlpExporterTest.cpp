// Span export over HTTP, read back by an independent protobuf decoder: the wire form of spans and
// attributes, the environment settings, and whole exports to a collector on 127.0.0.1 that this
// test runs, including collectors that are missing, refuse, stall or hang up.
#include "driver/OtlpExporter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "driver/LogCapture.hpp"
#include "driver/OcelCompiler.hpp"
#include "driver/Tracing.hpp"
#include "support/Logging.hpp"

using namespace kavr::tracing;

namespace {

// ---- An independent reader of the protobuf wire format ---------------------------------------

struct Field {
  std::uint32_t number;
  std::uint32_t wire;
  std::uint64_t value;  // varint and fixed payloads
  std::string bytes;    // length-delimited payloads
};

std::vector<Field> parseMessage(std::string_view msg) {
  std::vector<Field> fields;
  std::size_t pos = 0;
  const auto varint = [&] {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      if (pos >= msg.size() || shift > 63) throw std::runtime_error("bad varint");
      const auto b = static_cast<std::uint8_t>(msg[pos++]);
      v |= std::uint64_t{b & 0x7fu} << shift;
      if (!(b & 0x80)) return v;
    }
  };
  const auto fixed = [&](std::size_t n) {
    if (msg.size() - pos < n) throw std::runtime_error("truncated fixed field");
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(msg[pos + i])} << (8 * i);
    pos += n;
    return v;
  };
  while (pos < msg.size()) {
    const std::uint64_t key = varint();
    Field f{static_cast<std::uint32_t>(key >> 3), static_cast<std::uint32_t>(key & 7), 0, {}};
    switch (f.wire) {
      case 0: f.value = varint(); break;
      case 1: f.value = fixed(8); break;
      case 5: f.value = fixed(4); break;
      case 2: {
        const std::uint64_t n = varint();
        if (msg.size() - pos < n) throw std::runtime_error("truncated length-delimited field");
        f.bytes = std::string(msg.substr(pos, n));
        pos += n;
        break;
      }
      default: throw std::runtime_error("unknown wire type");
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

using Value = std::variant<std::string, bool, std::int64_t, double>;
using Attributes = std::vector<std::pair<std::string, Value>>;

Value decodeAnyValue(const std::string& msg) {
  const auto fields = parseMessage(msg);
  if (fields.size() != 1) throw std::runtime_error("a value holds exactly one field");
  const Field& f = fields[0];
  switch (f.number) {
    case 1: return f.bytes;
    case 2: return f.value != 0;
    case 3: return static_cast<std::int64_t>(f.value);
    case 4: {
      double d;
      std::memcpy(&d, &f.value, sizeof d);
      return d;
    }
  }
  throw std::runtime_error("unexpected value kind");
}

std::pair<std::string, Value> decodeKeyValue(const std::string& msg) {
  std::string key;
  std::optional<Value> value;
  for (const Field& f : parseMessage(msg)) {
    if (f.number == 1) key = f.bytes;
    if (f.number == 2) value = decodeAnyValue(f.bytes);
  }
  if (!value) throw std::runtime_error("attribute without a value");
  return {key, *value};
}

struct DecodedSpan {
  std::string traceId, spanId, parentSpanId, name;
  std::uint64_t kind = 0, start = 0, end = 0;
  Attributes attributes;
  bool hasStatus = false;
};
struct DecodedScope {
  std::string name;
  std::vector<DecodedSpan> spans;
};
struct DecodedResource {
  Attributes attributes;
  std::vector<DecodedScope> scopes;
};

DecodedSpan decodeSpan(const std::string& msg) {
  DecodedSpan s;
  for (const Field& f : parseMessage(msg)) {
    switch (f.number) {
      case 1: s.traceId = f.bytes; break;
      case 2: s.spanId = f.bytes; break;
      case 4: s.parentSpanId = f.bytes; break;
      case 5: s.name = f.bytes; break;
      case 6: s.kind = f.value; break;
      case 7: s.start = f.value; break;
      case 8: s.end = f.value; break;
      case 9: s.attributes.push_back(decodeKeyValue(f.bytes)); break;
      case 15: s.hasStatus = true; break;
    }
  }
  return s;
}

std::vector<DecodedResource> decodeRequest(const std::string& body) {
  std::vector<DecodedResource> resources;
  for (const Field& rs : parseMessage(body)) {
    if (rs.number != 1) continue;
    DecodedResource r;
    for (const Field& f : parseMessage(rs.bytes)) {
      if (f.number == 1) {
        for (const Field& a : parseMessage(f.bytes))
          if (a.number == 1) r.attributes.push_back(decodeKeyValue(a.bytes));
      } else if (f.number == 2) {
        DecodedScope scope;
        for (const Field& g : parseMessage(f.bytes)) {
          if (g.number == 1) {
            for (const Field& n : parseMessage(g.bytes))
              if (n.number == 1) scope.name = n.bytes;
          } else if (g.number == 2) {
            scope.spans.push_back(decodeSpan(g.bytes));
          }
        }
        r.scopes.push_back(std::move(scope));
      }
    }
    resources.push_back(std::move(r));
  }
  return resources;
}

std::size_t spanCount(const std::vector<DecodedResource>& resources) {
  std::size_t n = 0;
  for (const auto& r : resources)
    for (const auto& s : r.scopes) n += s.spans.size();
  return n;
}

std::string asBytes(const TraceId& id) { return std::string(reinterpret_cast<const char*>(id.data()), id.size()); }

// ---- A collector on 127.0.0.1 ------------------------------------------------------------------

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto patience = std::chrono::seconds(60);  // only keeps a regression from hanging

struct Received {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class Collector {
public:
  enum class Mode { accept, refuse500, silent, hangUp };

  explicit Collector(Mode mode) : mode_(mode), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    acceptNext();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Collector() {
    io_.stop();
    thread_.join();
  }

  std::string url(const std::string& path = "/v1/traces") const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

private:
  struct Session {
    explicit Session(asio::io_context& io) : socket(io), timer(io) {}
    tcp::socket socket;
    asio::steady_timer timer;
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    http::response<http::string_body> response;
  };

  void acceptNext() {
    auto session = std::make_shared<Session>(io_);
    acceptor_.async_accept(session->socket, [this, session](const beast::error_code& ec) {
      if (ec) return;
      serve(session);
      acceptNext();
    });
  }

  void serve(const std::shared_ptr<Session>& s) {
    if (mode_ == Mode::hangUp) return s->socket.close();
    if (mode_ == Mode::silent) {
      // Keeps the connection open and says nothing, for longer than any exporter should wait.
      s->timer.expires_after(patience);
      s->timer.async_wait([s](const beast::error_code&) { s->socket.close(); });
      return;
    }
    s->parser.body_limit(64 * 1024 * 1024);
    http::async_read(s->socket, s->buffer, s->parser, [this, s](const beast::error_code& ec, std::size_t) {
      if (ec) return;
      const auto& request = s->parser.get();
      Received r{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
      for (const auto& field : request) {
        std::string name(field.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers[name] = std::string(field.value());
      }
      {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(r));
      }
      s->response.result(mode_ == Mode::accept ? http::status::ok : http::status::internal_server_error);
      s->response.version(11);
      s->response.set(http::field::content_type, "application/x-protobuf");
      s->response.keep_alive(false);
      s->response.prepare_payload();
      http::async_write(s->socket, s->response, [s](const beast::error_code&, std::size_t) {
        beast::error_code ignored;
        s->socket.shutdown(tcp::socket::shutdown_both, ignored);
      });
    });
  }

  Mode mode_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Received> received_;
};

// A port on 127.0.0.1 that nothing listens on.
unsigned short closedPort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// The host and port of an "http://" URL with a path.
std::string authorityOf(const std::string& url) {
  const std::size_t start = std::strlen("http://");
  return url.substr(start, url.find('/', start) - start);
}

// Sets the exporter's environment variables for one test and restores them afterwards.
class EnvGuard {
public:
  static constexpr const char* names[] = {"OTEL_EXPORTER_OTLP_HEADERS", "OTEL_EXPORTER_OTLP_TRACES_HEADERS",
                                          "OTEL_EXPORTER_OTLP_TIMEOUT", "OTEL_EXPORTER_OTLP_TRACES_TIMEOUT"};
  // Values in the order of `names`; nullptr leaves a variable unset.
  explicit EnvGuard(std::array<const char*, 4> values = {}) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (const char* old = std::getenv(names[i])) saved_[i] = old;
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
  }
  ~EnvGuard() {
    for (std::size_t i = 0; i < 4; ++i) {
      if (saved_[i])
        setenv(names[i], saved_[i]->c_str(), 1);
      else
        unsetenv(names[i]);
    }
  }

private:
  std::array<std::optional<std::string>, 4> saved_;
};

SpanData sampleSpan(std::string tracer, std::string name, AttributeMap resource = {}) {
  SpanData s;
  s.tracerName = std::move(tracer);
  s.name = std::move(name);
  s.traceId = TraceId{0x4b, 0xf9, 0x2f, 0x35, 0x77, 0xb3, 0x4d, 0xa6, 0xa3, 0xce, 0x92, 0x9d, 0x0e, 0x0e, 0x47, 0x36};
  s.spanId = 0x00f067aa0ba902b7;
  s.start = std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'700'000'000'123'456'789));
  s.end = s.start + std::chrono::microseconds(1500);
  s.resource = std::move(resource);
  return s;
}

class TracingExport : public ::testing::Test {
protected:
  void TearDown() override { TraceProvider::getInstance().disable(); }
};

}  // namespace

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
    if (const double* d = std::get_if<double>(&got[i].second)) EXPECT_EQ(std::signbit(*d), std::signbit(std::get<double>(cases[i].out)));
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
    kavr::testing::LogCapture log;
    const OtlpHttpSettings s = readOtlpHttpSettings();
    EXPECT_EQ(s.headers, c.headers);
    EXPECT_EQ(s.timeout.count(), c.timeoutMs);
    EXPECT_EQ(log.joined().find("s3cret"), std::string::npos) << log.joined();
  }
}

TEST(OtlpSettings, MalformedEntriesAreNamedByPositionOnly) {
  EnvGuard env({nullptr, "ok=1,Bearer s3cret", nullptr, "abc"});
  kavr::testing::LogCapture log;
  readOtlpHttpSettings();
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"Ignoring OTEL_EXPORTER_OTLP_TRACES_TIMEOUT='abc': not a positive number of milliseconds",
                                      "Ignoring malformed entry 2 of OTEL_EXPORTER_OTLP_TRACES_HEADERS"}));
}

// ---- Whole exports -----------------------------------------------------------------------------

TEST_F(TracingExport, CollectorReceivesSpansResourceAndHeaders) {
  EnvGuard env({"x-tenant=other", "x-tenant=kavr,authorization=Bearer%20s3cret", nullptr, nullptr});
  kavr::testing::LogCapture log;
  Collector collector(Collector::Mode::accept);
  TraceProvider::getInstance().configure(makeDefaultSpanProcessor(collector.url()), getDefaultPelmarResource());
  {
    ScopedSpan outer("kavr.compiler", "compile_ocel()",
                     {{"compileOcel.ocelCode.sizeBytes", std::int64_t{12}},
                      {"compileOcel.device.type", std::string_view("OMBRELSG4")}});
    ScopedSpan inner("kavr.compiler", "lower");
  }
  TraceProvider::getInstance().forceFlush();

  const auto received = collector.received();
  ASSERT_EQ(received.size(), 1u);
  const Received& r = received[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/v1/traces");
  EXPECT_EQ(r.headers.at("content-type"), "application/x-protobuf");
  EXPECT_EQ(r.headers.at("x-tenant"), "kavr");
  EXPECT_EQ(r.headers.at("authorization"), "Bearer s3cret");
  EXPECT_EQ(r.headers.at("host"), authorityOf(collector.url()));

  const auto decoded = decodeRequest(r.body);
  ASSERT_EQ(decoded.size(), 1u);
  Attributes resource;
  for (const auto& [key, value] : getDefaultPelmarResource()) resource.emplace_back(key, std::get<std::string>(value));
  EXPECT_EQ(decoded[0].attributes, resource);
  ASSERT_EQ(decoded[0].scopes.size(), 1u);
  EXPECT_EQ(decoded[0].scopes[0].name, "kavr.compiler");
  const auto& spans = decoded[0].scopes[0].spans;
  ASSERT_EQ(spans.size(), 2u);
  const DecodedSpan& inner = spans[0];  // ends first
  const DecodedSpan& outer = spans[1];
  EXPECT_EQ(inner.name, "lower");
  EXPECT_EQ(outer.name, "compile_ocel()");
  EXPECT_EQ(outer.traceId.size(), 16u);
  EXPECT_NE(outer.traceId, std::string(16, '\0'));
  EXPECT_EQ(inner.traceId, outer.traceId);
  EXPECT_EQ(outer.spanId.size(), 8u);
  EXPECT_EQ(inner.parentSpanId, outer.spanId);
  EXPECT_EQ(outer.parentSpanId, "");
  EXPECT_EQ(outer.attributes, (Attributes{{"compileOcel.ocelCode.sizeBytes", std::int64_t{12}},
                                          {"compileOcel.device.type", std::string("OMBRELSG4")}}));
  EXPECT_TRUE(inner.attributes.empty());
  EXPECT_LE(outer.start, inner.start);
  EXPECT_LE(inner.end, outer.end);

  TraceProvider::getInstance().shutdown();
  EXPECT_EQ(log.joined().find("s3cret"), std::string::npos) << log.joined();
}

TEST_F(TracingExport, ShutdownSendsPendingSpans) {
  EnvGuard env;
  Collector collector(Collector::Mode::accept);
  TraceProvider::getInstance().configure(makeDefaultSpanProcessor(collector.url()), getDefaultPelmarResource());
  { ScopedSpan span("t", "pending"); }
  TraceProvider::getInstance().shutdown();  // well before the schedule delay has passed
  const auto received = collector.received();
  ASSERT_EQ(received.size(), 1u);
  const auto decoded = decodeRequest(received[0].body);
  ASSERT_EQ(spanCount(decoded), 1u);
  EXPECT_EQ(decoded[0].scopes[0].spans[0].name, "pending");
}

TEST_F(TracingExport, NoRequestCarriesMoreThanABatch) {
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

TEST_F(TracingExport, RequestTargetIsThePathAndQueryOfTheUrl) {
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
TEST_F(TracingExport, UndeliverableBatchesAreDroppedWithALogRecord) {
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
    kavr::testing::LogCapture log;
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

// A host that never shuts tracing down: the provider goes at exit, and its pending spans with it,
// sent or logged as undeliverable, with the process ending normally either way.
TEST_F(TracingExport, PendingSpansAreSentAtProcessExit) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child posts to this process's collector
  for (const bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "collector" : "closed port");
    EnvGuard env;
    Collector collector(Collector::Mode::accept);
    const std::string url =
        reachable ? collector.url() : "http://127.0.0.1:" + std::to_string(closedPort()) + "/v1/traces";
    EXPECT_EXIT(
        {
          TraceProvider::getInstance().configure(makeDefaultSpanProcessor(url), getDefaultPelmarResource());
          { ScopedSpan span("t", "at exit"); }
          KAVR_LOG(debug) << "a compile logs after tracing came up";  // makes the logger younger
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const auto received = collector.received();
    ASSERT_EQ(received.size(), reachable ? 1u : 0u);
    if (reachable) EXPECT_EQ(decodeRequest(received[0].body)[0].scopes[0].spans[0].name, "at exit");
  }
}

TEST_F(TracingExport, CompileWithTheCollectorUnreachableSucceeds) {
  EnvGuard env;
  const std::string code = "var n = 3;\nwhile (n) { wait(10); n = n - 1; }\n";
  const auto untraced = kavr::compileOcel(code, "OMBRELSG4", "", 0, "{}");

  kavr::testing::LogCapture log;
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/v1/traces";
  TraceProvider::getInstance().configure(makeDefaultSpanProcessor(url), getDefaultPelmarResource());
  std::pair<std::string, std::string> traced;
  for (int i = 0; i < 3; ++i) {
    ScopedSpan span("kavr.compiler", "compile_ocel()", {{"compileOcel.device.type", std::string_view("OMBRELSG4")}});
    EXPECT_TRUE(span.hasSpan());
    traced = kavr::compileOcel(code, "OMBRELSG4", "", 0, "{}");
    EXPECT_EQ(traced, untraced);
  }
  TraceProvider::getInstance().shutdown();
  const std::string expected = "failed, 3 spans dropped: cannot connect to " + authorityOf(url) + ": Connection refused";
  EXPECT_NE(log.joined().find(expected), std::string::npos)
      << log.joined();
}
