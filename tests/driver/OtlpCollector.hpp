// Test helpers for span export: an independent reader of protobuf trace requests, an HTTP
// collector on 127.0.0.1 that records what it receives (or misbehaves on purpose), and a guard
// for the exporter's environment variables.
#pragma once

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "driver/Tracing.hpp"

namespace kavr::testing {

using namespace kavr::tracing;

// ---- An independent reader of the protobuf wire format ---------------------------------------

struct Field {
  std::uint32_t number;
  std::uint32_t wire;
  std::uint64_t value;  // varint and fixed payloads
  std::string bytes;    // length-delimited payloads
};

inline std::vector<Field> parseMessage(std::string_view msg) {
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

inline Value decodeAnyValue(const std::string& msg) {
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

inline std::pair<std::string, Value> decodeKeyValue(const std::string& msg) {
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

inline DecodedSpan decodeSpan(const std::string& msg) {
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

inline std::vector<DecodedResource> decodeRequest(const std::string& body) {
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

inline std::size_t spanCount(const std::vector<DecodedResource>& resources) {
  std::size_t n = 0;
  for (const auto& r : resources)
    for (const auto& s : r.scopes) n += s.spans.size();
  return n;
}

inline std::string asBytes(const TraceId& id) { return std::string(reinterpret_cast<const char*>(id.data()), id.size()); }

// ---- A collector on 127.0.0.1 ------------------------------------------------------------------

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

inline constexpr auto patience = std::chrono::seconds(60);  // only keeps a regression from hanging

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
inline unsigned short closedPort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// The host and port of an "http://" URL with a path.
inline std::string authorityOf(const std::string& url) {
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

inline SpanData sampleSpan(std::string tracer, std::string name, AttributeMap resource = {}) {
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

}  // namespace kavr::testing
