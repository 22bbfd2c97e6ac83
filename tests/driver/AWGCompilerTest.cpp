// The facade around the pipeline: the listing, the instruction, waveform-count and memory
// limits with made-up records and tables, the memory summary, the FIFO checks, the waveform
// file intake and the parts of the image that need no compilation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <boost/json/serialize.hpp>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/ElfImage.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/CancelCallback.hpp"
#include "common/ProgressCallback.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceProps.hpp"
#include "driver/AWGCompiler.hpp"
#include "driver/AWGCompilerImpl.hpp"
#include "support/Exception.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

namespace fs = boost::filesystem;

// Drives the compiler facade and its implementation class, mostly with hand-made records and
// tables, so that a limit can be reached without a program that needs it. configFor gives settings
// that suit a device type, Fabricated fills the wavetable, and failure runs finishCompilation and
// returns the error text. Image tests need a finishCompilation that succeeded before imageOf
// writes the image and parses it again. The intake tests work on real files in a TempFolder and
// read the outcome through registered.
AWGCompilerConfig configFor(AwgDeviceType type) {
  AWGCompilerConfig c;
  c.deviceType = type;
  const DeviceConstants k = getDeviceConstants(type);
  c.fifoPlayMode = k.fifoPlayMode;
  c.directCache = type != AwgDeviceType::dravona && type != AwgDeviceType::morvent && type != AwgDeviceType::taldrumQa;
  c.memoryOffset = type == AwgDeviceType::pontra ? 0x80000000u : 0;
  return c;
}

Assembler label(const std::string& name) {
  Assembler a(Assembler::Command::label);
  a.label = name;
  return a;
}

std::vector<Assembler> nops(std::size_t n) { return std::vector<Assembler>(n, Assembler(Assembler::Command::nop)); }

// A table whose used waveforms are the given ones, laid out by hand.
struct Fabricated {
  // Keeps a reference, so the implementation object must outlive the helper.
  explicit Fabricated(AWGCompilerImpl& impl) : impl(impl) {}
  // The name is the position in the list, w0, w1 and so on, and the image tests find sections by
  // it. The signal has a length but no samples, which is what lets a test ask for 2^32 of them.
  // The returned pointer is the one in the list, so a test can still set address, alignment or
  // cache state before install.
  std::shared_ptr<WaveformIR> add(std::size_t length, std::uint16_t channels = 1, bool load = true) {
    auto w = std::make_shared<WaveformIR>("w" + std::to_string(used.size()), Waveform::File::Type::Gen,
                                          impl.constants);
    w->signal = Signal(Signal::ReserveOnly{}, length, MarkerBitsPerChannel(channels, 0));
    w->load = load;
    w->allocationSize = 64;
    used.push_back(w);
    return w;
  }
  // Puts a new table in place of the old one. Waveforms added later need another install, and
  // anything set directly on wavetableIR must be set after it.
  void install() {
    impl.wavetableIR = std::make_shared<WavetableIR>(*impl.wavetableFront, impl.constants, impl.config.memoryOffset, 0,
                                                     fs::path(), std::weak_ptr<CancelCallback>());
    for (const auto& w : used) impl.wavetableIR->manager->insertWaveform(w);
    impl.wavetableIR->setUsedWaveforms(used);
  }
  AWGCompilerImpl& impl;
  std::vector<std::shared_ptr<WaveformIR>> used;
};

// An empty result means that the compilation went through. Exceptions of other types are not
// caught and fail the test.
std::string failure(AWGCompilerImpl& impl, const std::vector<Assembler>& records) {
  try {
    impl.finishCompilation(records);
  } catch (const QZAWGCompilerException& e) {
    return e.what();
  }
  return "";
}

TEST(AWGCompilerListing, LabelsShareTheLineOfTheNextInstruction) {
  Assembler placeholder;
  // Each label is padded to a field of eight characters, and an instruction without a label gets
  // eight spaces. Labels in a row stay on one line until an instruction ends it, so a label at the
  // end has no line break after it. The default-constructed record leaves no trace.
  const struct {
    std::vector<Assembler> records;
    std::string listing;
  } cases[] = {
      {{label("loop"), Assembler(Assembler::Command::nop)}, "loop:   \tnop\n"},
      {{label("abcdefg"), Assembler(Assembler::Command::nop)}, "abcdefg:\tnop\n"},
      {{label("a"), label("b"), Assembler(Assembler::Command::nop)}, "a:      b:      \tnop\n"},
      {{placeholder, Assembler(Assembler::Command::nop), label("tail")}, "        \tnop\ntail:   "},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AWGCompilerImpl::makeListing(c.records), c.listing);
}

TEST(AWGCompilerLimits, InstructionCount) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::dravona);
  const std::size_t max = getDeviceConstants(config.deviceType).maxInstructions;
  // The assembler may add words of its own: count what it gives for one record.
  std::size_t extra = 0;
  {
    AWGCompilerImpl probe(config);
    probe.finishCompilation(nops(1));
    // The one record itself is taken off, which leaves the words that the assembler adds.
    extra = probe.assembler.getOpcode().size() - 1;
  }
  {
    AWGCompilerImpl impl(config);
    // With the added words this is exactly the maximum, which must still pass; one record more in
    // the next run must fail and be reported as max + 1.
    EXPECT_EQ(failure(impl, nops(max - extra)), "");
    EXPECT_EQ(impl.assembler.getOpcode().size(), max);
  }
  // A new object, so that the report compared below holds nothing but this one failure.
  AWGCompilerImpl impl(config);
  EXPECT_EQ(failure(impl, nops(max - extra + 1)), "Compiler error while generating assembly");
  EXPECT_EQ(impl.getCompileReport(), "Compiler Error: program is too large to fit into memory - has " +
                                         std::to_string(max + 1) + " instructions, maximum is " +
                                         std::to_string(max) + "\n");
}

TEST(AWGCompilerLimits, WaveformCountIgnoresUnloadedAndEmpty) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  Fabricated table(impl);
  // Fills the table to the limit with loaded waveforms. The two added next, one not loaded and one
  // of length 0, bring the list to 16002 while the count that matters stays at 16000.
  for (std::uint64_t i = 0; i < impl.constants.maxWaveforms; ++i) table.add(16);
  table.add(16, 1, false);
  table.add(0);
  table.install();
  EXPECT_EQ(failure(impl, nops(1)), "");
  table.add(16);
  // The waveform just added reaches the compiler only through a new table.
  table.install();
  EXPECT_EQ(failure(impl, nops(1)), "Compiler error while generating assembly");
  EXPECT_NE(impl.getCompileReport().find("number of waveforms in wavetable is too large - has 16001 waveforms, "
                                         "maximum is 16000"),
            std::string::npos);
}

TEST(AWGCompilerLimits, PontraWaveformMemory) {
  // Sizes of one one-channel waveform in bytes (2 per sample); granularity 16.
  const struct {
    bool pipeliner;
    std::vector<std::string> options;
    std::uint64_t samples;
    bool fails;
  } cases[] = {
      {false, {}, 134217728, false},  // exactly 268435456 bytes
      {false, {}, 134217729, true},
      {false, {"VQ"}, 134217729, false},
      {false, {"vq", " VQ"}, 134217729, true},  // only the exact option name counts
      {true, {}, 131072, false},
      {true, {}, 131073, true},
      {true, {"VQ"}, 786432, false},
      {true, {"VQ"}, 786433, true},
      // 2^33 bytes: a 32-bit sum would wrap to 0 and pass
      {false, {"VQ"}, std::uint64_t{1} << 32, true},
  };
  for (const auto& c : cases) {
    AWGCompilerConfig config = configFor(AwgDeviceType::pontra);
    config.pipeliner = c.pipeliner;
    config.options = c.options;
    AWGCompilerImpl impl(config);
    Fabricated table(impl);
    table.add(c.samples);
    table.install();
    EXPECT_EQ(failure(impl, nops(1)), c.fails ? "Compiler error while checking waveform memory" : "") << c.samples;
    // 2^32 samples of 2 bytes are 8589934592 bytes. The text is checked for this row to show that
    // the full sum was reported and not just some failure.
    if (c.samples == std::uint64_t{1} << 32) {
      EXPECT_NE(impl.getCompileReport().find("has 8589934592 bytes, maximum is 2097152000 bytes"), std::string::npos);
    }
  }
}

TEST(AWGCompilerLimits, OtherTypesHaveNoMemoryCheck) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  Fabricated table(impl);
  // The same size fails on pontra in the test above.
  table.add(std::uint64_t{1} << 32);
  table.install();
  EXPECT_EQ(failure(impl, nops(1)), "");
}

TEST(AWGCompilerMemoryInfo, SummaryOfUsedLines) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);  // lines of 4096
  AWGCompilerImpl impl(config);
  // The summary is empty until updateWaveformMemoryInfo has run; after a run over an empty table
  // it has both fields, with nothing used.
  EXPECT_TRUE(impl.getJsonWaveformMemoryInfo().empty());
  {
    Fabricated table(impl);
    table.install();
    impl.updateWaveformMemoryInfo();
    EXPECT_EQ(boost::json::serialize(impl.getJsonWaveformMemoryInfo()),
              R"({"exceedsFpgaMemory":false,"fpgaMemoryUsed":0E0})");
  }
  const struct {
    std::uint32_t secondAddress;
    bool secondCached;
    bool exceeds;
  } cases[] = {{0, true, false}, {0, false, false}, {4096, false, true}};
  // In the three rows both waveforms fill one line of 4096. Of these, only the row where the
  // second waveform has a line of its own and is not fully cached exceeds the memory; at address 0
  // the cache state makes no difference.
  for (const auto& c : cases) {
    Fabricated table(impl);
    auto a = table.add(64);
    a->allocationSize = 4096;
    a->fullyCached = true;
    auto b = table.add(64);
    b->allocationSize = 4096;
    b->globalAddress = c.secondAddress;
    b->fullyCached = c.secondCached;
    table.install();
    // The return value counts sample bytes, 2 waveforms * 64 samples * 2 bytes = 256, while the
    // share checked below counts whole allocations, 2 * 4096 = 8192. That share is the same in
    // each row, even where both waveforms have the same address.
    EXPECT_EQ(impl.updateWaveformMemoryInfo(), 256u);
    const auto info = impl.getJsonWaveformMemoryInfo();
    EXPECT_EQ(info.at("exceedsFpgaMemory").as_bool(), c.exceeds);
    EXPECT_DOUBLE_EQ(info.at("fpgaMemoryUsed").as_double(), 8192.0 / impl.constants.waveMemorySize);
  }
}

TEST(AWGCompilerFacade, FifoModeMustMatchTheDevice) {
  // Both configs turn the mode that suits the device around, so that the mode is the one thing
  // wrong with them.
  AWGCompilerConfig required = configFor(AwgDeviceType::pontra);
  required.fifoPlayMode = false;
  AWGCompilerConfig refused = configFor(AwgDeviceType::dravona);
  refused.fifoPlayMode = true;
  const struct {
    const AWGCompilerConfig* config;
    std::string text;
  } cases[] = {{&required, "FIFO play mode is required on device type 'CASTRA'"},
               {&refused, "FIFO play mode is not supported on device type 'VELKOLI'"}};
  for (const auto& c : cases) {
    AWGCompiler compiler(*c.config);
    try {
      compiler.compileString("var a = 1;");
      ADD_FAILURE();
    } catch (const QZAWGCompilerException& e) {
      EXPECT_EQ(e.what(), c.text);
    }
    // The refusal comes as an exception alone and leaves no line in the compile report.
    EXPECT_EQ(compiler.getCompileReport(), "");
  }
}

// The source-line comments of a listing: the texts after "// " on its lines.
std::vector<std::string> sourceComments(const std::string& listing) {
  std::vector<std::string> out;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("// ");
    // Lines without a comment are skipped; the 3 is the length of the marker with its space.
    if (at != std::string::npos) out.push_back(line.substr(at + 3));
  }
  return out;
}

TEST(AWGCompilerFacade, SecondCompileIsLabelledWithItsOwnLines) {
  AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  config.sourceLineComments = true;
  AWGCompiler compiler(config);
  compiler.compileString("var a = 1;\na = a + 2;\n");
  EXPECT_EQ(sourceComments(compiler.impl().listing), (std::vector<std::string>{"1: var a = 1;", "2: a = a + 2;"}));
  compiler.compileString("var b = 5;\n\nb = b * 3;\n");
  EXPECT_EQ(sourceComments(compiler.impl().listing), (std::vector<std::string>{"1: var b = 5;", "3: b = b * 3;"}));
}

// What the built-ins record of one program (here its external triggering) does not carry over
// into the next compile on the same facade: DIO then Vorlink would otherwise be refused as mixed.
TEST(AWGCompilerFacade, SecondCompileRecordsOnlyItsOwnProgram) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompiler compiler(config);
  compiler.compileString("waitDIOTrigger();\n");
  EXPECT_EQ(compiler.impl().compiler.getExternalTriggering(), 1);
  EXPECT_NO_THROW(compiler.compileString("waitVorlinkTrigger();\n"));
  EXPECT_EQ(compiler.impl().compiler.getExternalTriggering(), 2);
  compiler.compileString("var a = 1;\n");
  // The third program waits for no trigger at all, so the 0 shows that the value is cleared and
  // not merely overwritten by the next trigger.
  EXPECT_EQ(compiler.impl().compiler.getExternalTriggering(), 0);
}

struct Progress : ProgressCallback {
  // Keeps the values in the order they arrive, so a test can see a missing or repeated report as
  // well as a wrong one.
  void setProgress(double p) override { seen.push_back(p); }
  std::vector<double> seen;
};

TEST(AWGCompilerFacade, ProgressReachesOneOnlyAfterTheChecks) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::dravona);
  AWGCompilerImpl impl(config);
  auto progress = std::make_shared<Progress>();
  impl.setProgressCallback(progress);
  // One instruction too many even before the assembler adds its own. The error text is of no
  // interest here, only that no progress was reported.
  failure(impl, nops(impl.constants.maxInstructions + 1));
  EXPECT_TRUE(progress->seen.empty());
  failure(impl, nops(1));
  EXPECT_EQ(progress->seen, std::vector<double>{1.0});
}

TEST(AWGCompilerFacade, NothingToWriteBeforeACompilation) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompiler compiler(config);
  std::ostringstream out;
  try {
    compiler.writeToStream(out, "x");
    ADD_FAILURE();
  } catch (const QZAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "nothing to write, empty input");
  }
  // The check must come before the first byte, so that a refused write leaves the stream
  // untouched.
  EXPECT_TRUE(out.str().empty());
}

TEST(AWGCompilerImage, NodeListAndCompression) {
  NodeMapItem direct(std::make_unique<DirectAddrNodeMapData>(0x1234), NodeMapType::Int32);
  NodeMapItem symbolic(std::make_unique<VirtAddrNodeMapData>("SINEPHASE", std::vector<std::int32_t>{1}),
                       NodeMapType::Phase);
  std::unordered_map<NodeMapItem, std::set<AccessMode>> modes;
  // Given in the other order than the text expects: the set sorts by enum value, so the output
  // does not depend on the order of insertion.
  modes[direct] = {AccessMode::custom, AccessMode::soft};
  modes[symbolic] = {AccessMode::direct};
  const auto json = AWGCompilerImpl::nodeListToJson({direct, symbolic}, modes);
  const std::string text = boost::json::serialize(json);
  EXPECT_NE(text.find(R"("modes":["soft","custom"])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("modes":["direct"])"), std::string::npos) << text;
  EXPECT_EQ(boost::json::serialize(AWGCompilerImpl::nodeListToJson({}, {})), R"({"nodes":[]})");
  // A listed node without an entry in the modes is an error and is not written with an empty list.
  EXPECT_THROW(AWGCompilerImpl::nodeListToJson({direct}, {}), std::out_of_range);

  // Even no text gives a complete zlib stream: two bytes of header, two of an empty block and four
  // of checksum.
  EXPECT_EQ(AWGCompilerImpl::compressSourceString("", "f").size(), 8u);
  const std::string compressed = AWGCompilerImpl::compressSourceString(std::string(100000, 'a'), "f");
  EXPECT_LT(compressed.size(), 1000u);
  // 0x78 is the usual first byte of a zlib stream, deflate with a 32 KiB window.
  EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x78);
}

// The pointer leads into the image passed in and is good only as long as that image; null means
// that there is no such section.
const ElfSection* sectionOf(const ElfImage& image, const std::string& name) {
  for (const auto& s : image.sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Goes through the written bytes, so the tests see what a reader of the file would see. Output
// that cannot be parsed throws and fails the test there.
ElfImage imageOf(AWGCompilerImpl& impl, const std::string& fileName = "output") {
  std::ostringstream out;
  impl.writeToStream(out, fileName);
  auto image = ElfImage::load(out.str());
  if (!image) throw std::runtime_error("unreadable image");
  return *image;
}

TEST(AWGCompilerImage, AbsolutePlacementPadsToTheAlignment) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::dravona);
  AWGCompilerImpl impl(config);
  Fabricated table(impl);
  auto a = table.add(0), b = table.add(0), unloaded = table.add(16, 1, false), empty = table.add(0);
  // Real samples replace the empty signals, except for the last waveform, which keeps length 0.
  for (const auto& w : {a, b, unloaded}) w->signal = Signal(std::vector<double>(16, 0.5), 1);  // 32 bytes
  a->globalAddress = 0x140;
  b->globalAddress = 0x180;
  unloaded->globalAddress = 0x200;
  for (const auto& w : {a, b}) w->alignment = 64;
  table.install();
  // Waveforms begin at 0x100 and the first lies at 0x140, a gap of 64 bytes that is padded in
  // full. It ends at 0x160, and the gap of 0x20 up to 0x180 is less than one alignment of 64, so
  // the second gets no padding.
  impl.wavetableIR->firstWaveformOffset = 0x100;
  impl.wavetableIR->nextSegmentAddress = 0x1000;
  ASSERT_EQ(failure(impl, nops(1)), "");

  const ElfImage image = imageOf(impl);
  // One segment for each of the two loaded waveforms and one for the code, whose address is also
  // the entry point. The waveform that is not loaded and the empty one get neither segment nor
  // section.
  ASSERT_EQ(image.segments.size(), 3u);
  EXPECT_EQ(image.segments[0].header.p_vaddr, 0x100u);  // a's segment starts with its padding
  EXPECT_EQ(image.segments[1].header.p_vaddr, 0x180u);  // 0x20 after a rounds down to no padding
  EXPECT_EQ(image.segments[2].header.p_vaddr, 0x1000u);
  EXPECT_EQ(image.header.e_entry, 0x1000u);
  const ElfSection* pad = sectionOf(image, ".dd_w0");
  ASSERT_TRUE(pad);
  EXPECT_EQ(pad->bytes, std::string(64, '\0'));
  EXPECT_FALSE(sectionOf(image, ".dd_w1"));
  EXPECT_EQ(sectionOf(image, ".wf_w0")->bytes.size(), 32u);
  EXPECT_FALSE(sectionOf(image, ".wf_w2"));
  EXPECT_FALSE(sectionOf(image, ".wf_w3"));
  EXPECT_TRUE(sectionOf(image, ".nodes"));
  EXPECT_FALSE(sectionOf(image, ".nodes_json"));
  (void)empty;
}

TEST(AWGCompilerImage, MappedPlacementInIndexOrderWithReserveOnlyWaveforms) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  Fabricated table(impl);
  auto reserve = table.add(64);
  auto real = table.add(0);
  real->signal = Signal(std::vector<double>(32, 0.0), 1);
  // The indices run against the order of adding, so the section order tells which of the two the
  // writer follows.
  reserve->waveIndex = 1;
  real->waveIndex = 0;
  reserve->globalAddress = 0x2000;
  table.install();
  ASSERT_EQ(failure(impl, nops(1)), "");
  const ElfImage image = imageOf(impl);
  ASSERT_EQ(image.segments.size(), 3u);
  const ElfSection* first = &image.sections[2];
  EXPECT_EQ(first->name, ".wf_w1");  // wave index 0 first
  const ElfSection* nobits = sectionOf(image, ".wf_w0");
  ASSERT_TRUE(nobits);
  EXPECT_EQ(nobits->header.sh_type, static_cast<std::uint32_t>(SHT_NOBITS));
  // 64 samples of 2 bytes. The section states size and address but has no content, so the segment
  // takes 0 bytes in the file and 128 in memory.
  EXPECT_EQ(nobits->header.sh_size, 128u);
  EXPECT_EQ(nobits->header.sh_addr, 0x2000u);
  EXPECT_EQ(image.segments[1].header.p_filesz, 0u);
  EXPECT_EQ(image.segments[1].header.p_memsz, 128u);
  EXPECT_TRUE(sectionOf(image, ".nodes_json"));
}

TEST(AWGCompilerImage, RepeatableAndOptionalSections) {
  AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  config.compressSources = true;
  config.sampleRate = 2.0e9;
  AWGCompilerImpl impl(config);
  Fabricated table(impl);
  table.install();
  ASSERT_EQ(failure(impl, nops(1)), "");
  std::ostringstream one, two;
  // Writing must not alter what is written: two runs on the same object have to match byte for
  // byte.
  impl.writeToStream(one, "dir/prog.elf");
  impl.writeToStream(two, "dir/prog.elf");
  EXPECT_EQ(one.str(), two.str());
  const ElfImage image = imageOf(impl, "dir/prog.elf");
  // The section holds the bare file name, while .arguments below keeps the folder too, with the
  // slash escaped and a line break at the end.
  EXPECT_EQ(sectionOf(image, ".filename")->bytes, "prog.elf");
  EXPECT_EQ(sectionOf(image, ".c")->bytes.size(), 8u);  // the zlib stream of no text
  EXPECT_EQ(static_cast<unsigned char>(sectionOf(image, ".asm")->bytes[0]), 0x78);
  // a rate was given, but the program never read the device's sample rate
  EXPECT_FALSE(sectionOf(image, ".required_sample_rate"));
  EXPECT_EQ(sectionOf(image, ".arguments")->bytes, "{\"destination\":\"dir\\/prog.elf\",\"waves\":\"\"}\n");
}

TEST(AWGCompilerImage, FailedStreamReportsTheFileName) {
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  Fabricated table(impl);
  table.install();
  ASSERT_EQ(failure(impl, nops(1)), "");
  std::ostringstream out;
  // The stream is broken before the first write, so the error has to come from the stream's state
  // and not from opening a file.
  out.setstate(std::ios::badbit);
  try {
    impl.writeToStream(out, "x.elf");
    FAIL();
  } catch (const QZAWGCompilerException& e) {
    EXPECT_STREQ(e.what(), "Could not write to file 'x.elf': invalid path or filename");
  }
}

// ---- waveform file intake

struct TempFolder {
  TempFolder() : path(fs::temp_directory_path() / fs::unique_path("intake-%%%%%%%%")) { fs::create_directories(path); }
  ~TempFolder() {
    // With an error code remove_all reports trouble without throwing, which matters in a
    // destructor.
    boost::system::error_code ec;
    fs::remove_all(path, ec);
  }
  // Creates the folders in between, so a name such as sub/z.csv works. Content with zero bytes
  // must come as a string of explicit length, because a plain literal would end at the first one.
  fs::path file(const std::string& name, const std::string& bytes) const {
    const fs::path p = path / name;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(p.string(), std::ios::binary) << bytes;
    return p;
  }
  fs::path path;
};

std::vector<std::string> registered(const AWGCompilerImpl& impl) {
  std::vector<std::string> names;
  for (const auto& w : *impl.wavetableFront) names.push_back(w->name);
  // A folder walk has no fixed order, so the names are sorted for comparison. Duplicates stay in.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WaveformIntake, RegistersByStemAndExactExtension) {
  TempFolder t;
  for (const char* name : {"x.CSV", "y.csv", ".csv", "data.tar.csv", "t.txt", "n.wave16", "odd.dat", "sub/z.csv"})
    t.file(name, "1\n");
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  // The walk goes into subfolders and takes only exact extensions: x.CSV, n.wave16 and odd.dat are
  // passed over. Only the last extension is cut off, so data.tar.csv becomes data.tar.
  impl.addWaveforms({t.path.string()});
  EXPECT_EQ(registered(impl), (std::vector<std::string>{"", "data.tar", "t", "y", "z"}));
  EXPECT_EQ(impl.wavetableFront->getWaveformByName("y")->type, Waveform::File::Type::Csv);
  // A CSV file is only registered at this point; its samples are not read yet.
  EXPECT_TRUE(impl.wavetableFront->getWaveformByName("y")->signal.data.empty());
  EXPECT_EQ(impl.waveformFiles, std::vector<std::string>{t.path.string()});
}

TEST(WaveformIntake, BinaryFilesAreReadAtOnce) {
  TempFolder t;
  // Samples are 16-bit words with the low byte first, so five bytes make two samples and the last
  // byte is dropped.
  t.file("five.bin", std::string("\x01\x00\x02\x00\x7f", 5));
  t.file("empty.wave", "");
  t.file("edge.bin", std::string("\xff\x7f\x00\x80", 4));
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  impl.addWaveforms({(t.path / "five.bin").string(), (t.path / "empty.wave").string(), (t.path / "edge.bin").string()});
  const auto five = impl.wavetableFront->getWaveformByName("five");
  ASSERT_TRUE(five);
  EXPECT_EQ(five->type, Waveform::File::Type::Raw);
  EXPECT_EQ(five->signal.length, 2u);
  EXPECT_EQ(five->signal.channels, 1);
  EXPECT_EQ(five->signal.data, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(five->signal.marker, (std::vector<std::uint8_t>{1, 2}));
  // The low two bits of a word are markers and not part of the value: the words 1 and 2 give
  // samples of 0 and markers 1 and 2. The mask of bits in use is 1 | 2 = 3.
  EXPECT_EQ(five->signal.markerBits, MarkerBitsPerChannel{3});
  EXPECT_EQ(five->globalAddress, impl.config.memoryOffset);
  const auto empty = impl.wavetableFront->getWaveformByName("empty");
  EXPECT_EQ(empty->signal.length, 0u);
  EXPECT_EQ(empty->signal.markerBits, MarkerBitsPerChannel{0});
  const auto edge = impl.wavetableFront->getWaveformByName("edge");
  // 0x7FFF loses its two marker bits and leaves 32764. 0x8000 is -32768, which over 32767 falls
  // slightly below -1 and is not clipped.
  EXPECT_EQ(edge->signal.data, (std::vector<double>{32764.0 / 32767.0, -32768.0 / 32767.0}));
  EXPECT_EQ(edge->signal.marker, (std::vector<std::uint8_t>{3, 0}));
}

TEST(WaveformIntake, MissingNamesWarnAndStayInTheArguments) {
  TempFolder t;
  t.file("a.csv", "1");
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  const std::string missing = (t.path / "none.csv").string();
  testing::internal::CaptureStderr();
  // The missing name comes first to show that the intake goes on after the warning. It stays in
  // waveformFiles, and the empty call that follows changes nothing.
  impl.addWaveforms({missing, (t.path / "a.csv").string()});
  impl.addWaveforms({});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warning: waveform '" + missing + "' does not exist\n");
  EXPECT_EQ(impl.waveformFiles, (std::vector<std::string>{missing, (t.path / "a.csv").string()}));
  EXPECT_EQ(registered(impl), std::vector<std::string>{"a"});
}

TEST(WaveformIntake, ParseCacheFolderIsSkippedOnlyInWalks) {
  TempFolder t;
  t.file("cache/c.bin", std::string("\0\0", 2));
  t.file("cache/deeper/d.bin", std::string("\0\0", 2));
  AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  config.waveCacheDirectory = t.path / "cache";
  AWGCompilerImpl walk(config);
  walk.addWaveforms({t.path.string()});
  // Only files directly in the cache folder are skipped; the walk still goes into its subfolder
  // and finds d.
  EXPECT_EQ(registered(walk), std::vector<std::string>{"d"});
  AWGCompilerImpl named(config);
  // Naming the file directly registers it, although it lies in the cache folder.
  named.addWaveforms({(t.path / "cache" / "c.bin").string()});
  EXPECT_EQ(registered(named), std::vector<std::string>{"c"});
}

TEST(WaveformIntake, DuplicateStemsAreBothRegistered) {
  TempFolder t;
  t.file("w.csv", "1");
  t.file("sub/w.txt", "1");
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  impl.addWaveforms({(t.path / "w.csv").string(), (t.path / "sub" / "w.txt").string()});
  EXPECT_EQ(registered(impl), (std::vector<std::string>{"w", "w"}));
  // Lookup by name gives the one registered first and marks it as not unique, so the clash can be
  // noticed later.
  EXPECT_EQ(impl.wavetableFront->getWaveformByName("w")->file->path, (t.path / "w.csv").string());
  EXPECT_TRUE(impl.wavetableFront->getWaveformByName("w")->notUnique);
}

struct AlwaysCancelled : CancelCallback {
  bool isCancelled() const override { return true; }
};

TEST(WaveformIntake, CancelledIntakeRegistersNothing) {
  TempFolder t;
  t.file("a.csv", "1");
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  auto cancel = std::make_shared<AlwaysCancelled>();
  impl.setCancelCallback(cancel);
  testing::internal::CaptureStderr();
  impl.addWaveforms({t.path.string(), (t.path / "gone.bin").string()});
  // The missing name is still reported although the intake is cancelled; only the registering
  // stops.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("gone.bin"), std::string::npos);
  EXPECT_TRUE(registered(impl).empty());
}

TEST(WaveformIntake, BinaryNameOfAFifoFailsInsteadOfBlocking) {
  TempFolder t;
  const fs::path fifo = t.path / "pipe.bin";
  // Opening a FIFO to read waits until someone writes, and nobody does here, so an intake that
  // simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.string().c_str(), 0600), 0);
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  try {
    impl.addWaveforms({fifo.string()});
    FAIL();
  } catch (const QZAWGCompilerException& e) {
    // For a name with a binary extension this is an exception, while the missing CSV file above
    // only gave a warning.
    EXPECT_EQ(e.what(), "waveform '" + fifo.string() + "' does not exist");
  }
}

TEST(WaveformIntake, UnreadableBinaryFileEndsTheIntake) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder t;
  const fs::path locked = t.file("locked.bin", "\0\0");
  // The file can still be removed afterwards, since that depends on the rights of the folder and
  // not on those of the file.
  fs::permissions(locked, fs::no_perms);
  const AWGCompilerConfig config = configFor(AwgDeviceType::taldrumSg);
  AWGCompilerImpl impl(config);
  EXPECT_THROW(impl.addWaveforms({locked.string()}), QZAWGCompilerException);
}

}  // namespace
}  // namespace kavr
