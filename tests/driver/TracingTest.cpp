/*
 * Records spans through the process-wide TraceProvider and checks what comes out, first with
 * processors that live in the test, then with the default one posting to a local HTTP collector. A
 * test configures the provider, opens ScopedSpan objects in inner blocks so that their destructors
 * end them, and reads the results after those blocks. Where an export is involved, the read
 * follows a flush, a shutdown or the exit of a child process. The provider is shared by the tests
 * in a process, so the fixture switches it off after each one.
 */
#include "driver/Tracing.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "driver/LogCapture.hpp"
#include "driver/OcelCompiler.hpp"
#include "driver/OtlpCollector.hpp"
#include "support/Logging.hpp"

using namespace kavr::tracing;
using namespace kavr::testing;

namespace {

// Shares ownership of the processor's store, so results stay readable after the processor itself
// has moved into the provider, or has been replaced there.
struct Recorder {
  std::shared_ptr<InMemorySpanProcessor::Store> store;
  // Returns a copy taken under the lock; the caller can index it freely while other spans go on
  // ending.
  std::vector<SpanData> spans() {
    std::lock_guard lock(store->mutex);
    return store->spans;
  }
};

Recorder configureInMemory() {
  auto processor = std::make_unique<InMemorySpanProcessor>();
  // The store has to be fetched before the next statement moves the processor away.
  Recorder r{processor->store()};
  TraceProvider::getInstance().configure(std::move(processor), getDefaultPelmarResource());
  return r;
}

class TracingTest : public ::testing::Test {
protected:
  // disable() only switches recording off: the provider stays and enable() brings it back. A test
  // that wants its own processor must therefore call configure(), which also switches recording on
  // again.
  void TearDown() override { TraceProvider::getInstance().disable(); }
};

}  // namespace

// Has to run before anything in the same process calls configure(), because disabling keeps the
// earlier provider and enable() would then make this span a real one.
TEST_F(TracingTest, UnconfiguredSpanIsNoOp) {
  TraceProvider::getInstance().enable();  // enabled but no provider: still nothing
  ScopedSpan span("tracer", "name", {{"k", std::int64_t{1}}});
  EXPECT_FALSE(span.hasSpan());
  EXPECT_FALSE(span.hasScope());
  // Id 0 stands for "no current span"; the nesting test relies on the same value once its outer
  // span has ended.
  EXPECT_EQ(currentSpanId(), 0u);
}

TEST_F(TracingTest, ConfiguredSpanRecordsNameAndAttributesInOrder) {
  auto rec = configureInMemory();
  {
    // Lives in the block on purpose: it is destroyed right after the span and before the recorded
    // attributes are read, so a stored view would dangle.
    std::string options = "['VQ']";
    ScopedSpan span("kavr.tests", "compile_ocel()",
                    {{"compileOcel.ocelCode.sizeBytes", std::int64_t{12}},
                     {"compileOcel.device.type", std::string_view("castra8")},
                     {"compileOcel.device.awgCore", std::int64_t{0}},
                     {"compileOcel.options", std::string_view(options)},
                     {"compileOcel.kwargs", std::string_view("{}")}});
    EXPECT_TRUE(span.hasSpan());
    EXPECT_TRUE(span.hasScope());
    EXPECT_TRUE(rec.spans().empty());  // recorded only when it ends
  }
  auto spans = rec.spans();
  // ASSERT rather than EXPECT, since the lines below index element 0 and must not run on an empty
  // list.
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].name, "compile_ocel()");
  EXPECT_EQ(spans[0].tracerName, "kavr.tests");
  ASSERT_EQ(spans[0].attributes.size(), 5u);
  const std::vector<std::string> keys{"compileOcel.ocelCode.sizeBytes", "compileOcel.device.type",
                                      "compileOcel.device.awgCore", "compileOcel.options",
                                      "compileOcel.kwargs"};
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(spans[0].attributes[i].first, keys[i]);
  // Views are copied into owned text: the span outlives the caller's strings.
  EXPECT_EQ(std::get<std::string>(spans[0].attributes[3].second), "['VQ']");
  EXPECT_EQ(std::get<std::int64_t>(spans[0].attributes[0].second), 12);
  EXPECT_EQ(std::get<std::string>(spans[0].resource.at("service.name")), "pelmar");
}

TEST_F(TracingTest, DisableStopsRecordingAndEnableResumesWithSameProvider) {
  auto rec = configureInMemory();
  auto provider = TraceProvider::getInstance().getProvider();
  TraceProvider::getInstance().disable();
  { ScopedSpan span("t", "off"); EXPECT_FALSE(span.hasSpan()); }
  TraceProvider::getInstance().enable();
  EXPECT_EQ(TraceProvider::getInstance().getProvider(), provider);
  { ScopedSpan span("t", "on"); }
  auto spans = rec.spans();
  // One span, not two: the one opened while disabled is not kept back and delivered after
  // enable().
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].name, "on");
}

TEST_F(TracingTest, FlushAndShutdownDoNothingWhileDisabled) {
  auto processor = std::make_unique<InMemorySpanProcessor>();
  // Moving the unique_ptr leaves the processor at its address, so this pointer still reaches it
  // once the provider owns it. No further configure() may come before the last check.
  auto* raw = processor.get();
  TraceProvider::getInstance().configure(std::move(processor), {});
  TraceProvider::getInstance().disable();
  TraceProvider::getInstance().forceFlush();
  // Must not reach the processor while tracing is off. The same call after enable() does, which
  // shows that the first one was held back by the switch alone.
  TraceProvider::getInstance().shutdown();
  EXPECT_FALSE(raw->isShutdown());
  TraceProvider::getInstance().enable();
  TraceProvider::getInstance().shutdown();
  EXPECT_TRUE(raw->isShutdown());
}

TEST_F(TracingTest, SecondConfigureReplacesProcessor) {
  auto first = configureInMemory();
  auto second = configureInMemory();
  { ScopedSpan span("t", "s"); }
  // The first store is still alive through its Recorder, so an empty list proves that nothing was
  // sent to the replaced processor.
  EXPECT_TRUE(first.spans().empty());
  EXPECT_EQ(second.spans().size(), 1u);
}

TEST_F(TracingTest, NestedSpansLinkParentAndRestoreCurrent) {
  auto rec = configureInMemory();
  std::uint64_t outerId = 0;
  {
    ScopedSpan outer("t", "outer");
    outerId = currentSpanId();
    {
      ScopedSpan inner("t", "inner");
      EXPECT_NE(currentSpanId(), outerId);
    }
    EXPECT_EQ(currentSpanId(), outerId);
  }
  EXPECT_EQ(currentSpanId(), 0u);
  auto spans = rec.spans();
  ASSERT_EQ(spans.size(), 2u);
  // Spans are recorded as they end, so the inner one comes first: index 0 is "inner", index 1 is
  // "outer".
  EXPECT_EQ(spans[0].name, "inner");
  EXPECT_EQ(spans[0].parentSpanId, outerId);
  // A root has parent id 0, the value currentSpanId() gives outside a span.
  EXPECT_EQ(spans[1].parentSpanId, 0u);
}

TEST_F(TracingTest, TraceIdIsSharedBelowARootAndFreshForEachRoot) {
  auto rec = configureInMemory();
  {
    ScopedSpan outer("t", "outer");
    { ScopedSpan inner("t", "inner"); }
  }
  { ScopedSpan other("t", "other"); }
  EXPECT_EQ(currentTraceId(), TraceId{});
  auto spans = rec.spans();
  // In order of ending: 0 is inner, 1 is outer, 2 is the separate root.
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_NE(spans[1].traceId, TraceId{});
  EXPECT_EQ(spans[0].traceId, spans[1].traceId);  // inner, outer
  EXPECT_NE(spans[2].traceId, spans[1].traceId);
  EXPECT_NE(spans[2].traceId, TraceId{});
}

// A host's resource may hold views of its own texts; the spans must not depend on them.
TEST_F(TracingTest, ResourceTextsAreCopiedAtConfigure) {
  auto processor = std::make_unique<InMemorySpanProcessor>();
  Recorder rec{processor->store()};
  std::string name = "host-service";
  TraceProvider::getInstance().configure(std::move(processor), {{"service.name", std::string_view(name)}});
  // Both texts have 12 characters, so the string is overwritten in its own buffer and a view kept
  // by the provider would now read the new text.
  name.replace(0, name.size(), "overwritten!");
  { ScopedSpan span("t", "s"); }
  auto spans = rec.spans();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(std::get<std::string>(spans[0].resource.at("service.name")), "host-service");
}

namespace {
// Its flush waits until the test lets it go, as an export to a slow collector does.
class StalledFlushProcessor : public SpanProcessor {
public:
  std::promise<void> flushEntered;
  // Set by the test to let the flush return. A promise takes one value and hands out one future,
  // so this processor supports a single forceFlush() call.
  std::promise<void> release;
  void onEnd(SpanData) override {}
  bool forceFlush() override {
    flushEntered.set_value();
    release.get_future().wait();
    return true;
  }
};
}  // namespace

TEST_F(TracingTest, SpansEndWhileAFlushWaits) {
  auto processor = std::make_unique<StalledFlushProcessor>();
  auto* stalled = processor.get();
  auto entered = stalled->flushEntered.get_future();
  TraceProvider::getInstance().configure(std::move(processor), {});
  std::thread flusher([] { TraceProvider::getInstance().forceFlush(); });
  // Without this wait the span could end before the flush had begun, and the test would pass
  // without showing anything.
  entered.wait();
  // launch::async forces a thread of its own; a deferred task would never report ready from
  // wait_for.
  auto ended = std::async(std::launch::async, [] { ScopedSpan span("t", "during flush"); });
  // The bound only keeps a regression from hanging the run; the span must end while the flush waits.
  const bool endedDuringFlush = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Must come before the join, as the flusher returns only after it. The verdict is saved above
  // and checked last, so a failure still releases and joins both threads.
  stalled->release.set_value();
  flusher.join();
  ended.wait();
  EXPECT_TRUE(endedDuringFlush);
}

// Three of the four keys are checked here; the fourth, service.name, is checked on a recorded span
// above. No fixture is needed, as the provider is not touched.
TEST(TracingResource, DefaultResourceHasFourTexts) {
  const auto& r = getDefaultPelmarResource();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(std::get<std::string>(r.at("service.namespace")), "kavr");
  EXPECT_EQ(std::get<std::string>(r.at("service.commitHash")).size(), 40u);
  const auto version = std::get<std::string>(r.at("service.version"));
  ASSERT_EQ(version.size(), 5u);  // YY.MM
  EXPECT_EQ(version[2], '.');
}

// ---- The default processor, end to end: spans through the provider to a collector -------------

TEST_F(TracingTest, CollectorReceivesSpansResourceAndHeaders) {
  // Two header lists: x-tenant is in both and arrives with the second one's value, "kavr". The %20
  // arrives as a space.
  EnvGuard env({"x-tenant=other", "x-tenant=kavr,authorization=Bearer%20s3cret", nullptr, nullptr});
  LogCapture log;
  Collector collector(Collector::Mode::accept);
  TraceProvider::getInstance().configure(makeDefaultSpanProcessor(collector.url()), getDefaultPelmarResource());
  {
    ScopedSpan outer("kavr.compiler", "compile_ocel()",
                     {{"compileOcel.ocelCode.sizeBytes", std::int64_t{12}},
                      {"compileOcel.device.type", std::string_view("OMBRELSG4")}});
    ScopedSpan inner("kavr.compiler", "lower");
  }
  // The collector is read straight after this, so the flush may return only once the request has
  // been delivered.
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
  // Built in the resource's own iteration order, because comparing the lists also compares the
  // order of their entries.
  Attributes resource;
  for (const auto& [key, value] : getDefaultPelmarResource()) resource.emplace_back(key, std::get<std::string>(value));
  EXPECT_EQ(decoded[0].attributes, resource);
  // Both spans use the same tracer name, so they share one scope.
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
  // On the wire a root's parent is an empty string, not eight zero bytes, while the in-memory
  // record holds 0.
  EXPECT_EQ(outer.parentSpanId, "");
  EXPECT_EQ(outer.attributes, (Attributes{{"compileOcel.ocelCode.sizeBytes", std::int64_t{12}},
                                          {"compileOcel.device.type", std::string("OMBRELSG4")}}));
  EXPECT_TRUE(inner.attributes.empty());
  // The inner interval lies within the outer one; equality is allowed because two clock readings
  // can coincide.
  EXPECT_LE(outer.start, inner.start);
  EXPECT_LE(inner.end, outer.end);

  // Shut down before the log is read, so that messages written while closing are searched for the
  // header value too.
  TraceProvider::getInstance().shutdown();
  EXPECT_EQ(log.joined().find("s3cret"), std::string::npos) << log.joined();
}

TEST_F(TracingTest, ShutdownSendsPendingSpans) {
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

// A host that never shuts tracing down: the provider goes at exit, and its pending spans with it,
// sent or logged as undeliverable, with the process ending normally either way. The host is a
// fresh process running the helper test below (a forked copy of this threaded one could stall on
// a lock another thread held at the fork), waited for with a deadline so a stall fails the test.
constexpr const char* kExitUrlVariable = "OCEL_TEST_EXIT_TRACE_URL";

// The DISABLED_ prefix keeps this out of ordinary runs; runExitHost() asks for it by name and sets
// the variable it reads.
TEST(TracingExitHost, DISABLED_ExitsWithAPendingSpan) {
  const char* url = std::getenv(kExitUrlVariable);
  if (url == nullptr) GTEST_SKIP() << "run by PendingSpansAreSentAtProcessExit";
  TraceProvider::getInstance().configure(makeDefaultSpanProcessor(url), getDefaultPelmarResource());
  { ScopedSpan span("t", "at exit"); }
  // Static objects are destroyed in reverse order of construction, so a logger first used here
  // goes before the provider, whose last export may still have a failure to log.
  KAVR_LOG(debug) << "a compile logs after tracing came up";  // makes the logger younger
  // exit() runs static destructors but does not unwind this function, so the span has to be closed
  // by its own block above.
  std::exit(0);
}

namespace {
// Runs the helper test in a new process; its exit status, or nothing if it outlived the limit.
std::optional<int> runExitHost(const std::string& url, std::chrono::seconds limit) {
  // The child gets the URL through the inherited environment, so it is set before the spawn and
  // removed right after, ahead of the error check, to leave nothing behind on either path.
  setenv(kExitUrlVariable, url.c_str(), 1);
  // The Linux link to the running executable, so the child is this same test binary.
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=TracingExitHost.DISABLED_ExitsWithAPendingSpan";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, which is why the message below uses its result
  // and not errno.
  const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
  unsetenv(kExitUrlVariable);
  if (spawned != 0) throw std::runtime_error("cannot start the exit host: " + std::string(std::strerror(spawned)));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG the call returns 0 as long as the child is running, so the loop polls every 20 ms
  // until it ends or the deadline passes.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // This is the raw wait status, not an exit code: the caller must take it apart with WIFEXITED
  // and WEXITSTATUS.
  return status;
}
}  // namespace

TEST_F(TracingTest, PendingSpansAreSentAtProcessExit) {
  for (const bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "collector" : "closed port");
    EnvGuard env;
    // Started in both rounds; with the closed port it has to stay at zero requests.
    Collector collector(Collector::Mode::accept);
    const std::string url =
        reachable ? collector.url() : "http://127.0.0.1:" + std::to_string(closedPort()) + "/v1/traces";
    const auto status = runExitHost(url, std::chrono::seconds(120));
    ASSERT_TRUE(status.has_value()) << "the process did not end within two minutes";
    // False when a signal ended the child, so a crash during exit is told apart from a nonzero
    // exit code.
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const auto received = collector.received();
    ASSERT_EQ(received.size(), reachable ? 1u : 0u);
    if (reachable) {
      EXPECT_EQ(decodeRequest(received[0].body)[0].scopes[0].spans[0].name, "at exit");
    }
  }
}

// Tracing pointed at a closed port: compiles finish with the same results as untraced ones, and
// their spans are dropped with a log record on the export thread.
TEST_F(TracingTest, CompileWithTheCollectorUnreachableSucceeds) {
  EnvGuard env;
  const std::string code = "var n = 3;\nwhile (n) { wait(10); n = n - 1; }\n";
  // The baseline is compiled before configure(), while tracing is still off.
  const auto untraced = kavr::compileOcel(code, "OMBRELSG4", "", 0, "{}");

  LogCapture log;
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
  // Names three spans in one failure, so all three must still be pending together when shutdown()
  // exports them; an earlier scheduled export would split the count.
  const std::string expected = "failed, 3 spans dropped: cannot connect to " + authorityOf(url) + ": Connection refused";
  EXPECT_NE(log.joined().find(expected), std::string::npos)
      << log.joined();
}
