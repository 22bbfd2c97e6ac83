// The back-end waveform table: indices with fillers, length alignment, allocation sizes, the
// linear memory layout with its header and cache lines, and the image's waveform index.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/DeviceConstants.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

// Above the range of a signed 32-bit number, so the addresses in these tests have to be handled as
// unsigned.
constexpr std::uint32_t kStart = 0xD0000000u;

struct Table {
  explicit Table(AwgDeviceType type = AwgDeviceType::dravona)
      : constants(getDeviceConstants(type)), front(constants, kStart, 0, {}) {}

  // A loaded front record of `channels` channels and `length` samples, zero samples.
  void add(const std::string& name, std::uint16_t channels, std::size_t length, int index = -1, bool load = true) {
    // length counts samples per channel, so the data holds length times channels values: two
    // channels of 112 samples make 224.
    auto w = front.newWaveformFromFile(name, Signal(std::vector<double>(length * channels, 0.0), channels),
                                       name + ".bin", Waveform::File::Type::Raw);
    w->waveIndex = index;
    w->load = load;
    // The order of the add calls becomes the used order in build. Names must differ within a test,
    // because build looks the records up by name and would find the first one twice.
    names.push_back(name);
  }

  // Only names on the list count as used. A record put straight into front is carried over to the
  // back end but takes no part in the layout unless its name is pushed as well.
  std::shared_ptr<WavetableIR> build() {
    auto ir = std::make_shared<WavetableIR>(front, constants, kStart, 0, boost::filesystem::path(),
                                            std::weak_ptr<CancelCallback>());
    std::vector<std::shared_ptr<WaveformIR>> used;
    // Looks up the back end's own records, not the front's, since the passes change the records
    // they work on.
    for (const auto& n : names) used.push_back(ir->getWaveformByName(n));
    ir->setUsedWaveforms(used);
    return ir;
  }

  DeviceConstants constants;
  WavetableFront front;
  std::vector<std::string> names;
};

TEST(WavetableIR, KeepsFrontOrderNamesAndIndices) {
  Table t;
  t.add("a", 1, 16, 3);
  t.add("b", 1, 16);
  // Registered behind the helper's back, so this record is in the table but not on the used list.
  t.front.newWaveformFromFile("a", "dup/a.csv", Waveform::File::Type::Csv);
  auto ir = t.build();
  ASSERT_EQ(ir->size(), 3u);
  std::vector<std::string> order;
  for (const auto& w : *ir) order.push_back(w->name);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(ir->getWaveformByName("a")->waveIndex, 3);
  EXPECT_EQ(ir->getWaveformByName("a")->file->path, "a.bin");  // the first registration keeps the name
  EXPECT_TRUE(t.front.getWaveformByName("a")->notUnique);
  // Both a missing name and an unknown one give a null pointer and not an exception, so callers
  // must test the result.
  EXPECT_EQ(ir->getWaveformByName(std::nullopt), nullptr);
  EXPECT_EQ(ir->getWaveformByName("zz"), nullptr);
  // Until the waveforms are placed, both addresses are simply the start address.
  EXPECT_EQ(ir->getNextSegmentAddress(), kStart);
  EXPECT_EQ(ir->getFirstWaveformOffset(), kStart);
}

TEST(WavetableIR, ImplicitIndicesFillGapsBelowTheHighest) {
  Table t;
  t.add("x", 1, 16, 0);
  t.add("y", 1, 16, 5);
  t.add("z", 1, 16);
  auto ir = t.build();
  // Explicit indices are kept. z has none and takes the lowest free one, 1; the rest below the
  // highest index 5, namely 2, 3 and 4, are then covered by fillers.
  ir->assignWaveIndexImplicit();
  const auto& used = ir->getUsedWaveforms();
  EXPECT_EQ(ir->getWaveformByName("z")->waveIndex, 1);
  ASSERT_EQ(used.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    // The fillers are appended after the three waveforms already in use, in rising index order, so
    // the used order is not sorted by index.
    const auto& f = used[3 + i];
    EXPECT_EQ(f->name, "__filler_0_" + std::to_string(i));
    EXPECT_EQ(f->waveIndex, 2 + i);
    EXPECT_TRUE(f->load);
    EXPECT_TRUE(f->signal.reserveOnly);
    EXPECT_EQ(f->signal.channels, 1);
    // A filler is as short as the device permits and only reserves its length, without holding
    // samples.
    EXPECT_EQ(f->signal.length, static_cast<std::size_t>(t.constants.minWaveformLength));
    EXPECT_EQ(f->genFunc, "filler");
  }
}

TEST(WavetableIR, NoIndexNoFiller) {
  Table t;
  auto ir = t.build();
  // With nothing in use there is no highest index, so there is nothing to fill below it.
  ir->assignWaveIndexImplicit();
  EXPECT_TRUE(ir->getUsedWaveforms().empty());
  EXPECT_EQ(ir->size(), 0u);
}

TEST(WavetableIR, AutomaticIndexAtTheLimitFails) {
  Table t;
  t.add("w", 1, 16);
  auto ir = t.build();
  // Moves the search start up to the limit, which saves filling thousands of indices first. The
  // next free index is then one that the table cannot hold.
  ir->indexTracker.nextAutoIndex = static_cast<std::int32_t>(t.constants.maxWaveforms);
  EXPECT_THROW(ir->assignWaveIndexImplicit(), WavetableException);
}

TEST(WavetableIR, AlignsLengthsAndSizesAllocations) {
  // Pontra: granularity 16, minimum 32, 16 bits per sample.
  struct Case {
    std::uint16_t channels;
    std::size_t length, aligned;
    std::uint32_t allocation;
  };
  // 100 samples round up to 112, which is 224 bytes and is allocated as 256. 8 samples are raised
  // to the minimum of 32, or 64 bytes. With two channels 112 samples need 448 bytes. 40 gives 48
  // samples and 96 bytes, allocated as 128. Length 0 stays 0 and is not raised to the minimum.
  const Case cases[] = {{1, 100, 112, 256}, {1, 8, 32, 64}, {2, 112, 112, 448}, {1, 40, 48, 128}, {3, 0, 0, 0}};
  for (const auto& c : cases) {
    Table t(AwgDeviceType::pontra);
    t.add("w", c.channels, c.length);
    auto ir = t.build();
    ir->alignWaveformSizes();
    ir->assignWaveformAllocationSizes();
    const auto w = ir->getWaveformByName("w");
    EXPECT_EQ(w->signal.length, c.aligned) << c.length;
    // Padding has to add real samples in every channel and not only raise the stated length.
    EXPECT_EQ(w->signal.samples().size(), c.aligned * c.channels) << c.length;
    EXPECT_EQ(static_cast<std::uint32_t>(w->allocationSize), c.allocation) << c.length;
  }
}

TEST(WavetableIR, UsedWaveformWithoutLoadMarkFails) {
  Table t;
  // On the used list but without the load mark, a contradiction that the back end must refuse and
  // not silently skip.
  t.add("quiet", 1, 16, -1, false);
  auto ir = t.build();
  try {
    ir->assignWaveformAllocationSizes();
    // Reached only when nothing was thrown, so a missing exception cannot pass for success.
    FAIL();
  } catch (const WavetableException& e) {
    EXPECT_STREQ(e.what(), "waveform quiet is in the used waveforms list but is not marked for load");
  }
  // Allocation has a check of its own and does not depend on the size pass having run before.
  EXPECT_THROW(ir->allocateWaveforms(true), WavetableException);
}

TEST(WavetableIR, UnreadTextWaveformIsRefusedNotPlacedEmpty) {
  Table t;
  auto w = t.front.newWaveformFromFile("c", "c.csv", Waveform::File::Type::Csv);
  w->load = true;
  // Pushed by hand, because add registers only records that already have a signal.
  t.names.push_back("c");
  auto ir = t.build();
  // The record is marked for load, but its CSV file was not read, so its length is unknown. This
  // is unlike a raw waveform of length 0, which is accepted with an allocation of 0.
  EXPECT_THROW(ir->assignWaveformAllocationSizes(), WavetableException);
}

TEST(WavetableIR, LinearLayoutWithHeaderPlacesByIndexAndClaimsLines) {
  Table t;
  t.add("a", 1, 4096, 0);  // 8192 bytes
  t.add("c", 1, 32, 2);    // 64 bytes
  t.add("b", 1, 64, 1);    // 128 bytes
  auto ir = t.build();
  ir->alignWaveformSizes();
  ir->assignWaveformAllocationSizes();
  // Needs the indices and the allocation sizes: waveforms are placed by index, which here is a, b,
  // c, although they were added as a, c, b.
  ir->updateWaveforms(false, false);
  const auto a = ir->getWaveformByName("a"), b = ir->getWaveformByName("b"), c = ir->getWaveformByName("c");
  // The header takes the first 4096 bytes. a then covers 4096 to 12288, b follows with 128 bytes
  // up to 12416, and c with 64 bytes up to 12480, the next free address.
  EXPECT_EQ(a->globalAddress, kStart + 4096);
  EXPECT_EQ(b->globalAddress, kStart + 12288);
  EXPECT_EQ(c->globalAddress, kStart + 12416);
  EXPECT_EQ(a->alignment, 4096u);
  // b comes after a waveform larger than a line and has to begin on a line boundary. c still fits
  // into the line that b started, so the plain waveform alignment is enough for it.
  EXPECT_EQ(b->alignment, 4096u);
  EXPECT_EQ(c->alignment, t.constants.waveAlignment);
  // lines are claimed in used order: c takes line 3 before b, which starts in it
  EXPECT_TRUE(a->fullyCached);
  EXPECT_TRUE(c->fullyCached);
  EXPECT_FALSE(b->fullyCached);
  EXPECT_EQ(ir->getFirstWaveformOffset(), kStart + 4096);
  EXPECT_EQ(ir->getNextSegmentAddress(), kStart + 12480);
}

TEST(WavetableIR, LinearLayoutWithoutWaveforms) {
  for (bool noHeader : {false, true}) {
    Table t;
    auto ir = t.build();
    ir->updateWaveforms(false, noHeader);
    // The header keeps its 4096 bytes even when no waveform follows it.
    const std::uint32_t expected = noHeader ? kStart : kStart + 4096;
    EXPECT_EQ(ir->getFirstWaveformOffset(), expected);
    EXPECT_EQ(ir->getNextSegmentAddress(), expected);
  }
}

TEST(WavetableIR, SmallWaveformsShareALineWithoutHeader) {
  Table t(AwgDeviceType::taldrumQa);  // line 4096
  t.add("p", 1, 32);    // 64 bytes
  t.add("q", 1, 32);    // 64 bytes
  t.add("r", 1, 2080);  // 4160 bytes: more than a line
  t.add("s", 1, 32);
  auto ir = t.build();
  ir->alignWaveformSizes();
  ir->assignWaveformAllocationSizes();
  ir->updateWaveforms(false, true);
  EXPECT_EQ(ir->getWaveformByName("p")->globalAddress, kStart);
  // p leaves room in its line, so q follows directly after its 64 bytes and does not start a new
  // line.
  EXPECT_EQ(ir->getWaveformByName("q")->globalAddress, kStart + 64);
  EXPECT_EQ(ir->getWaveformByName("q")->alignment, t.constants.waveAlignment);
  // r is larger than a line, so it skips the rest of the first line and starts at the next
  // boundary, 4096.
  EXPECT_EQ(ir->getWaveformByName("r")->globalAddress, kStart + 4096);
  EXPECT_EQ(ir->getWaveformByName("r")->alignment, 4096u);
  // after a waveform larger than a line the next one is aligned even though it would fit
  EXPECT_EQ(ir->getWaveformByName("s")->globalAddress, kStart + 12288);
  EXPECT_EQ(ir->getNextSegmentAddress(), kStart + 12352);
  EXPECT_EQ(ir->getFirstWaveformOffset(), kStart);
}

TEST(WavetableIR, LineSizeThatIsNoPowerOfTwo) {
  Table t(AwgDeviceType::bekovist);  // line 48, minimum 96, granularity 48
  t.add("u", 1, 96);                 // 192 bytes
  t.add("v", 1, 96);
  auto ir = t.build();
  ir->alignWaveformSizes();
  ir->assignWaveformAllocationSizes();
  ir->updateWaveforms(false, true);
  EXPECT_EQ(ir->getWaveformByName("u")->globalAddress, kStart);
  // 192 bytes are four lines of 48, so v starts on a boundary without a gap. Rounding with a bit
  // mask, which needs a power of two, would not hold for this line size.
  EXPECT_EQ(ir->getWaveformByName("v")->globalAddress, kStart + 192);
  // kStart is itself no multiple of 48, so it is the distance from the start that must be aligned,
  // not the address as such.
  EXPECT_EQ((ir->getWaveformByName("v")->globalAddress - kStart) % 48, 0u);
}

// The back end pads and writes the waveforms it plays; the front records, which the next
// compile of the same compiler reuses, keep their samples and lengths.
TEST(WavetableIR, PaddingPlayedWaveformsLeavesTheFrontAsItWas) {
  Table t(AwgDeviceType::pontra);  // granularity 16, minimum 32
  auto played = t.front.newWaveformFromFile("played", Signal(std::vector<double>{0.5, -0.5, 0.25}, 1), "played.bin",
                                            Waveform::File::Type::Raw);
  auto idle = t.front.newWaveformFromFile("idle", Signal(std::vector<double>{0.75, 0.125}, 1), "idle.bin",
                                          Waveform::File::Type::Raw);
  // Only played is marked and put on the used list; idle gets neither and so is left out of the
  // padding.
  played->load = true;
  t.names.push_back("played");
  auto ir = t.build();
  ir->alignWaveformSizes();
  ir->assignWaveformAllocationSizes();

  const auto back = ir->getWaveformByName("played");
  EXPECT_EQ(back->signal.length, 32u);
  ASSERT_EQ(back->signal.data.size(), 32u);
  EXPECT_EQ(back->signal.data[1], -0.5);
  // The last of the 29 added samples is zero, while the three given ones stay in front.
  EXPECT_EQ(back->signal.data[31], 0.0);
  EXPECT_EQ(played->signal.length, 3u);
  // The padding must work on samples of the back end's own. Writing through to shared ones would
  // lengthen the front record from 3 to 32 samples.
  EXPECT_EQ(played->signal.data, (std::vector<double>{0.5, -0.5, 0.25}));

  // A waveform not played reads as its front record does, in the debug form too.
  const auto unplayed = ir->getWaveformByName("idle");
  EXPECT_TRUE(unplayed->signal == idle->signal);
  // The debug form is compared too, so a difference that the signal's equality overlooked would
  // still show in the text.
  EXPECT_EQ(boost::json::serialize(unplayed->signal.toJson()), boost::json::serialize(idle->signal.toJson()));
  EXPECT_EQ(idle->signal.data, (std::vector<double>{0.75, 0.125}));
}

TEST(CacheLineMap, ClaimsFreeLinesOnly) {
  CacheLineMap m(131072, 4096, 4);
  // 131072 bytes in lines of 4096 give 32 lines.
  EXPECT_EQ(m.freeLines, 32u);
  EXPECT_TRUE(m.claimLines(0xD0001000u, 100000));  // only 4 lines are the leading part
  EXPECT_EQ(m.freeLines, 28u);
  EXPECT_EQ(m.lines[1], 0xD0001000u);
  EXPECT_EQ(m.lines[4], 0xD0004000u);
  EXPECT_FALSE(m.claimLines(0xD0004100u, 16));  // line 4 is taken
  EXPECT_FALSE(m.claimLines(0xD001F000u, 8192));  // runs past the end of the memory
  EXPECT_EQ(m.freeLines, 28u);
  // The memory is smaller than a line, so there are no lines at all and a claim is simply refused.
  CacheLineMap none(16, 4096, 4);
  EXPECT_TRUE(none.lines.empty());
  EXPECT_FALSE(none.claimLines(0, 16));
}

TEST(WavetableIR, UsedOrdersAreStable) {
  Table t;
  t.add("a", 1, 16, 2);
  t.add("b", 1, 16, 1);
  t.add("c", 1, 16, 2);
  t.add("d", 1, 16, -1);
  auto ir = t.build();
  ir->getWaveformByName("a")->globalAddress = 10;
  ir->getWaveformByName("b")->globalAddress = 10;
  ir->getWaveformByName("c")->globalAddress = 5;
  // As a signed number this address would be negative and sort first; d must come last.
  ir->getWaveformByName("d")->globalAddress = 0xF0000000u;
  auto visit = [&](WaveOrder order) {
    std::string s;
    ir->forEachUsedWaveform([&](const std::shared_ptr<WaveformIR>& w) { s += w->name; }, order);
    return s;
  };
  EXPECT_EQ(visit(WaveOrder::AsUsed), "abcd");
  // d has no index, and its -1 sorts before the others. a and c share index 2 and keep their used
  // order, as a and b do at address 10 below.
  EXPECT_EQ(visit(WaveOrder::ByIndex), "dbac");
  EXPECT_EQ(visit(WaveOrder::ByAddress), "cabd");
  // An empty callback is an error for the caller and is not treated as a visit that does nothing.
  EXPECT_THROW(ir->forEachUsedWaveform({}, WaveOrder::AsUsed), std::bad_function_call);
}

TEST(WavetableIR, JsonIndex) {
  Table t;
  auto w1 = t.front.newWaveformFromFile(
      "w1", Signal({0, 0, 0, 0}, {1, 2, 1, 0}, MarkerBitsPerChannel{1, 2}), "/data/w1.csv", Waveform::File::Type::Raw);
  w1->load = true;
  w1->waveIndex = 1;
  // The bit pattern 0x80000001 is kept as a signed value, so the index prints it as -2147483647.
  w1->playConfig = static_cast<std::int32_t>(0x80000001u);
  t.names.push_back("w1");
  t.add("m", 2, 4, 0);
  // Changed on the front record before build, because the back-end records are made from the front
  // at that point.
  t.front.getWaveformByName("m")->signal.markerBits = MarkerBitsPerChannel{1, 0};
  // Neither the waveform of length 0 nor the one without a load mark appears in the expected text.
  // The other two are listed by index, so m comes before w1 although it was added later.
  t.add("empty", 1, 0, 2);
  t.add("unloaded", 1, 4, 3, false);
  auto ir = t.build();
  EXPECT_EQ(ir->getJsonIndex(SampleFormat::Packed14),
            R"({"waveforms":[{"name":"m","filename":"m.bin","function":"","channels":"2","marker_bits":"1;1",)"
            R"("length":"4","timestamp":"0000000000000000","play_config":"0"},)"
            R"({"name":"w1","filename":"\/data\/w1.csv","function":"","channels":"2","marker_bits":"2;2",)"
            R"("length":"2","timestamp":"0000000000000000","play_config":"-2147483647"}]})");
  EXPECT_EQ(ir->getJsonIndex(SampleFormat::Adaptive16), ir->getJsonIndex(SampleFormat::Packed14));

  Table none;
  // An empty list is written as an empty string and not as [], which is how the property tree
  // writes a node without children.
  EXPECT_EQ(none.build()->getJsonIndex(SampleFormat::Packed14), R"({"waveforms":""})");
}

// The index as a property tree writes it, the form it has always had in the image.
std::string treeIndex(const std::vector<std::shared_ptr<WaveformIR>>& waves) {
  namespace pt = boost::property_tree;
  pt::ptree list;
  // Writes the waveforms in the order given and leaves none out, so callers must pass a list that
  // is already sorted by index and holds only loaded waveforms with samples.
  for (const auto& w : waves) {
    pt::ptree entry;
    entry.put("name", w->name);
    entry.put("filename", w->file ? w->file->path : std::string());
    entry.put("function", w->functionArgs);
    entry.put("channels", std::to_string(w->signal.channels));
    std::string bits;  // the fixtures' waveforms carry no markers
    for (std::uint16_t c = 0; c < w->signal.channels; ++c) bits += c ? ";0" : "0";
    entry.put("marker_bits", bits);
    entry.put("length", std::to_string(static_cast<std::int32_t>(w->signal.length)));
    entry.put("timestamp", "0000000000000000");
    entry.put("play_config", std::to_string(w->playConfig));
    // Children with an empty key are what the writer turns into a JSON array; with named keys the
    // list would become an object.
    list.push_back({"", entry});
  }
  pt::ptree root;
  root.add_child("waveforms", list);
  std::ostringstream out;
  pt::write_json(out, root, false);
  std::string text = out.str();
  // write_json ends its output with a newline, which the image's index does not have.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(WavetableIR, JsonIndexEscapesAsThePropertyTreeWriter) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    // Strings and not char pointers, because one case holds a zero byte, at which a pointer's text
    // would end. The s suffix keeps the full length for the same reason.
    std::string name;
    std::string function;
  } cases[] = {
      {"plain", "w", "gauss(64, 32, 8)"},
      {"quote and backslash", "a\"b\\c", "\"\\\""},
      {"slashes", "dir/w", "//"},
      {"short escapes", "\b\f\n\r\t", "x\ty"},
      {"other control characters", "\x01\x1f"s, "\x0b\x7f"s},
      {"a zero byte", "a\0b"s, "\0"s},
      {"bytes from 0x7F", "\x7f\x80\xc3\xa9\xff", "\xe2\x82\xac"},
      {"empty text", "e", ""},
      {"json-like text", "{\"waveforms\":[]}", "[1,2]:{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Table t;
    t.add(c.name, 1, 4, 0);
    t.front.getWaveformByName(c.name)->functionArgs = c.function;
    // A second entry brings in the comma between entries, a list of marker bits for two channels
    // and, below, a negative play_config.
    t.add("second", 2, 8, 1);
    t.front.getWaveformByName("second")->playConfig = -5;
    auto ir = t.build();
    // The waveforms were added in index order, 0 and then 1, so the used order that treeIndex
    // walks is the order the index is written in.
    EXPECT_EQ(ir->getJsonIndex(SampleFormat::Packed14), treeIndex(ir->getUsedWaveforms()));
  }
  Table none;
  EXPECT_EQ(none.build()->getJsonIndex(SampleFormat::Packed14), treeIndex({}));
}

}  // namespace
}  // namespace kavr
