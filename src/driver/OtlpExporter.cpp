// Trace export requests in the protobuf wire format, written by hand for the few messages a
// batch needs, and their delivery by HTTP POST. Every failure ends in a log record and a dropped
// batch; nothing here throws to the export thread on bad input or a bad network.
#include "driver/OtlpExporter.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "support/Logging.hpp"

namespace kavr::tracing {

namespace {

// ---- Protobuf wire format ------------------------------------------------------------------
// A field is a varint tag (field number << 3 | wire type) and its payload; a nested message is
// a length-delimited field whose payload is the message's own fields.

enum class Wire : std::uint32_t { varint = 0, fixed64 = 1, bytes = 2 };

// Appends fields to a string it holds only by reference, so that string must outlive the writer.
// Messages nest through open and close, which must pair up innermost first: an outer length counts
// the inner message's length bytes, and those exist only once the inner one is closed.
class ProtoWriter {
public:
  explicit ProtoWriter(std::string& out) : out_(out) {}

  // A zero is written like any other number, so a false or 0 attribute still shows which kind of
  // value it has.
  void varintField(std::uint32_t field, std::uint64_t value) {
    tag(field, Wire::varint);
    varint(value);
  }
  void fixed64Field(std::uint32_t field, std::uint64_t value) {
    tag(field, Wire::fixed64);
    // Lowest byte first whatever the host's byte order: 0x0102 goes out as 02 01 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>(value >> (8 * i)));
  }
  void bytesField(std::uint32_t field, std::string_view bytes) {
    tag(field, Wire::bytes);
    varint(bytes.size());
    out_.append(bytes);
  }
  // A nested message: its length is known only once it is written, so it goes in front then.
  std::size_t open(std::uint32_t field) {
    // The tag goes out at once; the offset returned is where the payload starts and where close
    // puts the length.
    tag(field, Wire::bytes);
    return out_.size();
  }
  void close(std::size_t start) {
    // Ten bytes hold the longest varint: 64 bits at seven per byte.
    char length[10];
    const std::size_t n = encodeVarint(out_.size() - start, length);
    // Inserting shifts only what follows `start`, so the offsets of messages still open further
    // out stay valid.
    out_.insert(start, length, n);
  }

private:
  // Seven bits per byte, lowest first, with the top bit set on every byte but the last. 300
  // becomes AC 02: its low seven bits are 0x2C, marked as 0xAC, and 300 >> 7 leaves 2. Zero still
  // takes one byte.
  static std::size_t encodeVarint(std::uint64_t value, char* to) {
    std::size_t n = 0;
    for (; value >= 0x80; value >>= 7) to[n++] = static_cast<char>(value | 0x80);
    to[n++] = static_cast<char>(value);
    return n;
  }
  void varint(std::uint64_t value) {
    char bytes[10];
    out_.append(bytes, encodeVarint(value, bytes));
  }
  // Field 4 with wire type 2 gives 4 << 3 | 2 = 34, a single byte; from field 16 on a tag takes
  // two.
  void tag(std::uint32_t field, Wire wire) { varint(std::uint64_t{field} << 3 | static_cast<std::uint32_t>(wire)); }

  std::string& out_;
};

// Field numbers of the trace export request, message by message.
namespace field {
constexpr std::uint32_t requestResourceSpans = 1;
constexpr std::uint32_t resourceSpansResource = 1, resourceSpansScopeSpans = 2;
constexpr std::uint32_t resourceAttributes = 1;
constexpr std::uint32_t scopeSpansScope = 1, scopeSpansSpans = 2;
constexpr std::uint32_t scopeName = 1;
constexpr std::uint32_t spanTraceId = 1, spanSpanId = 2, spanParentSpanId = 4, spanName = 5, spanKind = 6,
                        spanStart = 7, spanEnd = 8, spanAttributes = 9, spanStatus = 15;
constexpr std::uint32_t keyValueKey = 1, keyValueValue = 2;
constexpr std::uint32_t anyString = 1, anyBool = 2, anyInt = 3, anyDouble = 4;
}  // namespace field
constexpr std::uint64_t spanKindInternal = 1;

void writeValue(ProtoWriter& w, const AttributeValue& value) {
  // The order of the branches matters: bool and uint64_t are integral types too, so they must be
  // picked out before the general integer branch.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          w.varintField(field::anyBool, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, double>) {
          std::uint64_t bits;
          // Copies the bit pattern, not the number: 1.0 travels as 0x3FF0000000000000.
          std::memcpy(&bits, &v, sizeof bits);
          w.fixed64Field(field::anyDouble, bits);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          // The wire has signed 64-bit integers only; larger values travel as their decimal text
          // rather than wrapping round to negative numbers.
          if (v <= static_cast<std::uint64_t>(INT64_MAX))
            w.varintField(field::anyInt, v);
          else
            w.bytesField(field::anyString, std::to_string(v));
        } else if constexpr (std::is_integral_v<T>) {
          // Widening through int64_t keeps the sign: an int32_t of -1 becomes 64 one bits, a
          // ten-byte varint that reads back as -1.
          w.varintField(field::anyInt, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
        } else {
          // Only string_view and string are left here; both pass as a view of their bytes.
          w.bytesField(field::anyString, v);
        }
      },
      value);
}

// `at` is the field number the pair has in the message around it, so resource and span attributes
// share this code. The value is a message of its own inside the pair, hence the two nested opens.
void writeKeyValue(ProtoWriter& w, std::uint32_t at, const std::string& key, const AttributeValue& value) {
  const auto kv = w.open(at);
  w.bytesField(field::keyValueKey, key);
  const auto any = w.open(field::keyValueValue);
  writeValue(w, value);
  w.close(any);
  w.close(kv);
}

// Span ids are byte strings on the wire, most significant byte first: 0x0102 becomes six zero
// bytes, then 01 02.
std::string bigEndian(std::uint64_t id) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(id >> (56 - 8 * i));
  return bytes;
}

std::uint64_t unixNanos(std::chrono::system_clock::time_point t) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

void writeSpan(ProtoWriter& w, const SpanData& span) {
  const auto at = w.open(field::scopeSpansSpans);
  // A view straight onto the id's 16 bytes, in array order and without a copy.
  w.bytesField(field::spanTraceId,
               std::string_view(reinterpret_cast<const char*>(span.traceId.data()), span.traceId.size()));
  w.bytesField(field::spanSpanId, bigEndian(span.spanId));
  // A parent id of 0 means a root span, shown on the wire by leaving the field out rather than by
  // sending eight zero bytes.
  if (span.parentSpanId != 0) w.bytesField(field::spanParentSpanId, bigEndian(span.parentSpanId));
  w.bytesField(field::spanName, span.name);
  w.varintField(field::spanKind, spanKindInternal);
  w.fixed64Field(field::spanStart, unixNanos(span.start));
  w.fixed64Field(field::spanEnd, unixNanos(span.end));
  for (const auto& [key, value] : span.attributes) writeKeyValue(w, field::spanAttributes, key, value);
  w.close(w.open(field::spanStatus));  // an empty status: unset, spans record no outcome
  w.close(at);
}

// Both group types only point into the batch they were built from, so the batch must stay alive
// and unchanged while they are in use.
struct ScopeGroup {
  const std::string* tracerName;
  std::vector<const SpanData*> spans;
};
struct ResourceGroup {
  const AttributeMap* resource;
  std::vector<ScopeGroup> scopes;
};

// A batch normally holds one resource and one tracer, so a linear search is the cheap way.
std::vector<ResourceGroup> group(const std::vector<SpanData>& spans) {
  std::vector<ResourceGroup> groups;
  for (const SpanData& span : spans) {
    // Resources are compared by content, since each span carries its own map. Groups keep the
    // order of first appearance: spans of tracers A, B, A under one resource give scope A with two
    // spans, then scope B with one.
    auto r = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return *g.resource == span.resource; });
    // The iterator is taken anew from insert, because growing the vector may move its elements.
    if (r == groups.end()) r = groups.insert(groups.end(), ResourceGroup{&span.resource, {}});
    auto s = std::find_if(r->scopes.begin(), r->scopes.end(),
                          [&](const auto& g) { return *g.tracerName == span.tracerName; });
    if (s == r->scopes.end()) s = r->scopes.insert(r->scopes.end(), ScopeGroup{&span.tracerName, {}});
    s->spans.push_back(&span);
  }
  return groups;
}

// ---- Settings from the environment ---------------------------------------------------------

std::string_view trim(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Unset and blank variables both come back empty. The view points into the process environment, so
// it holds only as long as the variable is not changed.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? trim(value) : std::string_view();
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' not followed by two hex digits stands for itself.
std::string percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // "a%2Cb" becomes "a,b": 2 * 16 + 12 = 44, the comma. A '%' with fewer than two characters
    // after it fails the length test. Decoded text is not scanned again, so "%2541" gives "%41".
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The characters HTTP allows in a header name; an empty name fails.
bool isToken(std::string_view name) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && extra.find(c) == std::string_view::npos) return false;
  return true;
}

// Control characters (CR and LF above all) would let a value start a header or request of its own.
bool isFieldValue(std::string_view value) {
  for (char c : value) {
    // Compared as unsigned, since bytes from 0x80 up may be negative as plain char and would then
    // count as control characters. They pass, and so does an empty value.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
  }
  return true;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void addHeaders(const char* variable, std::vector<std::pair<std::string, std::string>>& headers) {
  const std::string_view text = environment(variable);
  std::size_t entry = 0;
  // `entry` also counts blank items, so the log gives the position as typed: in "a=1,,b" the
  // faulty item is entry 3. Empty text takes one pass, and its blank item is skipped.
  for (std::size_t pos = 0; pos <= text.size(); ++entry) {
    std::size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    // Without '=' the name stays empty, which isToken rejects. The first '=' splits, so "k=a=b"
    // has the value "a=b".
    const std::string_view name = eq == std::string_view::npos ? std::string_view() : trim(item.substr(0, eq));
    // Decoding comes after the split at commas, so "%2C" can put a comma into a value, and before
    // the check below, so an encoded line break is caught as well.
    std::string value = eq == std::string_view::npos ? std::string() : percentDecoded(trim(item.substr(eq + 1)));
    if (!isToken(name) || !isFieldValue(value)) {
      KAVR_LOG(warning) << "Ignoring malformed entry " << entry + 1 << " of " << variable;
      continue;
    }
    // One entry per name, whatever its case: a later value replaces the earlier one, which keeps
    // its place and spelling.
    auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
    if (same != headers.end())
      same->second = std::move(value);
    else
      headers.emplace_back(std::string(name), std::move(value));
  }
}

// A decimal number of at most `digits` digits, else nothing.
std::optional<std::uint64_t> decimal(std::string_view text, std::size_t digits) {
  // The digit limit also guards the sum against overflow, as any number of up to 19 digits fits 64
  // bits. Leading zeros count towards it.
  if (text.empty() || text.size() > digits) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

std::optional<std::chrono::milliseconds> timeoutFrom(const char* variable) {
  const std::string_view text = environment(variable);
  if (text.empty()) return std::nullopt;
  // Up to a day: long enough for any collector, short enough never to overflow a deadline.
  constexpr std::uint64_t maxMillis = 24ull * 3600 * 1000;
  // The longest allowed value, 86400000, has eight digits; the range check below turns away larger
  // ones.
  const auto millis = decimal(text, 9);
  if (millis && *millis > 0 && *millis <= maxMillis) return std::chrono::milliseconds(*millis);
  KAVR_LOG(warning) << "Ignoring " << variable << "='" << text << "': not a positive number of milliseconds";
  return std::nullopt;
}

// ---- Endpoint ------------------------------------------------------------------------------

bool hasControlOrSpace(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7f) return true;
  return false;
}

// Only the problem is told, never the URL: its query may carry a key.
std::optional<OtlpHttpExporter::Endpoint> parseEndpoint(std::string_view url, std::string& problem) {
  const std::size_t schemeEnd = url.find("://");
  // Without "://" the scheme is empty and ends in the "not an http URL" case, so `schemeEnd` is a
  // real position by the time it is used for `rest`.
  std::string scheme(url.substr(0, schemeEnd == std::string_view::npos ? 0 : schemeEnd));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "https") {
    problem = "https endpoints are not supported";
    return std::nullopt;
  }
  if (scheme != "http") {
    problem = "the endpoint is not an http URL";
    return std::nullopt;
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  // A fragment is meant for the client alone and is not part of a request.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const std::size_t authorityEnd = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view target = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
  // User info before '@' is refused: it would otherwise end up in the host, which failure messages
  // repeat. Spaces and control characters would break up the request line or the Host header.
  if (hasControlOrSpace(authority) || hasControlOrSpace(target) || authority.find('@') != std::string_view::npos) {
    problem = "the endpoint URL is malformed";
    return std::nullopt;
  }
  OtlpHttpExporter::Endpoint e;
  std::string_view port;
  // Brackets set an IPv6 address apart from the port, as both use colons. The host is kept without
  // them for the resolver.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      problem = "the endpoint URL is malformed";
      return std::nullopt;
    }
    e.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      problem = "the endpoint URL is malformed";
      return std::nullopt;
    }
    if (!after.empty()) port = after.substr(1);
  } else {
    const std::size_t colon = authority.rfind(':');
    e.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  // A missing or empty port means 80. Five digits reach 99999, so the range is checked as well.
  const auto number = port.empty() ? std::optional<std::uint64_t>(80) : decimal(port, 5);
  if (e.host.empty() || !number || *number == 0 || *number > 65535) {
    problem = "the endpoint URL is malformed";
    return std::nullopt;
  }
  // Written back from the number, which drops leading zeros: "04318" becomes "4318".
  e.port = std::to_string(*number);
  e.target = target.empty() || target.front() == '?' ? "/" + std::string(target) : std::string(target);
  const bool v6 = e.host.find(':') != std::string::npos;
  // The brackets return here, as in "[::1]:4318".
  e.hostHeader = (v6 ? "[" + e.host + "]" : e.host) + ":" + e.port;
  return e;
}

}  // namespace

// Follows the groups from the outside in with one writer, so nesting depends purely on the order
// of open and close. An empty batch yields an empty string.
std::string encodeTraceRequest(const std::vector<SpanData>& spans) {
  std::string out;
  ProtoWriter w(out);
  for (const ResourceGroup& r : group(spans)) {
    const auto resourceSpans = w.open(field::requestResourceSpans);
    const auto resource = w.open(field::resourceSpansResource);
    for (const auto& [key, value] : *r.resource) writeKeyValue(w, field::resourceAttributes, key, value);
    w.close(resource);
    for (const ScopeGroup& s : r.scopes) {
      const auto scopeSpans = w.open(field::resourceSpansScopeSpans);
      const auto scope = w.open(field::scopeSpansScope);
      w.bytesField(field::scopeName, *s.tracerName);
      w.close(scope);
      for (const SpanData* span : s.spans) writeSpan(w, *span);
      w.close(scopeSpans);
    }
    w.close(resourceSpans);
  }
  return out;
}

OtlpHttpSettings readOtlpHttpSettings() {
  OtlpHttpSettings settings;
  // A trace timeout that is unset or invalid falls back to the general one, and failing that the
  // struct's default stays.
  if (auto t = timeoutFrom("OTEL_EXPORTER_OTLP_TRACES_TIMEOUT"))
    settings.timeout = *t;
  else if (auto g = timeoutFrom("OTEL_EXPORTER_OTLP_TIMEOUT"))
    settings.timeout = *g;
  // The general list goes first, because the second call overwrites names it finds already there.
  addHeaders("OTEL_EXPORTER_OTLP_HEADERS", settings.headers);
  addHeaders("OTEL_EXPORTER_OTLP_TRACES_HEADERS", settings.headers);
  return settings;
}

OtlpHttpExporter::OtlpHttpExporter(const std::string& url, OtlpHttpSettings settings)
    : settings_(std::move(settings)) {
  // A bad URL does not throw here: `endpoint_` stays empty and `problem_` keeps the reason, which
  // exportSpans then throws for each batch that has spans.
  endpoint_ = parseEndpoint(url, problem_);
  if (!endpoint_) KAVR_LOG(warning) << "Trace export is off: " << problem_ << "; spans will be dropped";
}

void OtlpHttpExporter::exportSpans(const std::vector<SpanData>& spans) {
  if (spans.empty()) return;
  if (!endpoint_) throw TraceExportException(problem_);
  // post reports failure as text; this is where it becomes an exception. There is no retry at this
  // level.
  const std::string failure = post(encodeTraceRequest(spans));
  if (!failure.empty()) throw TraceExportException(failure);
}

// Blocks the caller until the exchange is over. Each call has its own io_context and connection,
// so nothing carries over from one batch to the next.
std::string OtlpHttpExporter::post(const std::string& body) const {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  namespace http = beast::http;
  using tcp = asio::ip::tcp;

  asio::io_context io;
  beast::error_code ec;
  tcp::resolver resolver(io);
  const auto addresses = resolver.resolve(endpoint_->host, endpoint_->port, tcp::resolver::numeric_service, ec);
  const std::string& to = endpoint_->hostHeader;
  if (ec) return "cannot resolve " + endpoint_->host + ": " + ec.message();

  http::request<http::string_body> request{http::verb::post, endpoint_->target, 11};
  request.set(http::field::user_agent, "pelmar");
  // set replaces a field of the same name, so a configured User-Agent takes the place of the one
  // above.
  for (const auto& [name, value] : settings_.headers) request.set(name, value);
  // Set last, so that a configured header cannot break the request's own framing.
  request.set(http::field::host, endpoint_->hostHeader);
  request.set(http::field::content_type, "application/x-protobuf");
  // The connection serves this one request, so the server is asked to close it afterwards.
  request.keep_alive(false);
  request.body() = body;
  // Derives Content-Length from the body, so it must follow the assignment above.
  request.prepare_payload();

  // One deadline for connecting, sending and reading the answer together.
  beast::tcp_stream stream(io);
  // tcp_stream applies its deadline only to asynchronous operations, hence the handlers below
  // instead of blocking calls. It is set once and not renewed between steps, which makes it
  // shared.
  stream.expires_after(settings_.timeout);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> response;
  response.body_limit(64 * 1024);  // an acknowledgement; anything longer is not one
  std::string failure;
  // A timeout is reported with the whole time allowed, whichever step it struck; other errors name
  // their step.
  const auto failed = [&](const char* step, const beast::error_code& e) {
    failure = e == beast::error::timeout
                  ? "no answer from " + to + " within " + std::to_string(settings_.timeout.count()) + " ms"
                  : std::string(step) + to + ": " + e.message();
  };
  // Each handler starts the next step only on success, so the first error ends the chain. The
  // handlers refer to locals of this function, which stay alive because run below returns only
  // when no step is pending.
  stream.async_connect(addresses, [&](const beast::error_code& e, const tcp::endpoint&) {
    if (e) return failed("cannot connect to ", e);
    http::async_write(stream, request, [&](const beast::error_code& e, std::size_t) {
      if (e) return failed("cannot send to ", e);
      http::async_read(stream, buffer, response, [&](const beast::error_code& e, std::size_t) {
        if (e) return failed("no valid answer from ", e);
        const unsigned status = response.get().result_int();
        // Redirects are not followed: a 302 counts as a failure like a 500.
        if (status < 200 || status > 299) failure = to + " answered with HTTP status " + std::to_string(status);
      });
    });
  });
  io.run();
  // The outcome is already settled in `failure`, so an error here, as when no connection was made,
  // is ignored.
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return failure;
}

}  // namespace kavr::tracing
