// The CSV parse cache: off at size 0; misses, hits and outdated files; eviction by size, least
// recently used first; and a directory it shares with other files, an index it cannot trust and
// cache files that are damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "assembler/ElfWriter.hpp"
#include "ir/WaveUtil.hpp"
#include "waveform/CachedParser.hpp"
#include "waveform/CsvFiles.hpp"

namespace kavr {
namespace {

namespace fs = boost::filesystem;
using namespace testing_csv;
using Hash = std::vector<unsigned>;

// Keys of five words, the same length as a real file hash, which differ only in the first word.
const Hash kA{1, 0, 0, 0, 0}, kB{2, 0, 0, 0, 0}, kC{3, 0, 0, 0, 0}, kD{4, 0, 0, 0, 0};

// `values` samples of one channel, parsed from a source file that exists and is older than the
// cache file: an entry of size 2 x values.
void cacheValues(CachedParser& cache, const Hash& hash, std::size_t values) {
  // The source lies beside the cache directory, not in it, and all entries of a test share it.
  const fs::path source = cache.directory.parent_path() / "source.csv";
  if (!fs::exists(source)) {
    std::ofstream(source.string()) << "0.5\n";
    // The time is set back because a source newer than its cache file makes the entry outdated,
    // and lookups would then miss.
    fs::last_write_time(source, std::time(nullptr) - 100);
  }
  // There is one marker byte per sample. With 250 values the entry counts as 500 towards the
  // limit.
  cache.cacheFile(source.string(), hash, 1, {0}, 0, std::vector<double>(values, 0.5),
                  std::vector<unsigned char>(values, 0));
}

std::set<Hash> keys(const CachedParser& cache) {
  std::set<Hash> k;
  for (const auto& [hash, entry] : cache.entries) k.insert(hash);
  return k;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With the cache off, hashing and lookups return empty results and storing does nothing, while
// parsing still works.
TEST(CachedParser, SizeZeroReadsAndWritesNothing) {
  Files files;
  const fs::path dir = files.dir.path() / "cache";
  CsvParser cache(0, dir);
  EXPECT_FALSE(cache.enabled);
  EXPECT_TRUE(cache.getHash(files.write("a.csv", "0.5\n")).empty());
  cacheValues(cache, kA, 4);
  EXPECT_TRUE(cache.getCachedFile(kA).data.empty());
  EXPECT_TRUE(readCsv(cache, files.path("a.csv")).signal);
  // Checked last, after each operation that might have created the directory.
  EXPECT_FALSE(fs::exists(dir));
}

TEST(CachedParser, ADirectoryThatCannotBeMadeSwitchesItOff) {
  Files files;
  // The parent "no" does not exist either, so the directory cannot be made. The constructor turns
  // the cache off instead of failing, and files are still parsed.
  CsvParser cache(1000, files.dir.path() / "no" / "such");
  EXPECT_FALSE(cache.enabled);
  EXPECT_TRUE(readCsv(cache, files.write("a.csv", "0.5\n")).signal);
}

// Each parser stands for one compilation; they share nothing but the directory. The first misses
// and stores, the second replaces the stored samples, and the third has to return the replacement.
TEST(CachedParser, AMissCachesTheParseAndALaterCompilationHitsIt) {
  Files files;
  const fs::path dir = files.dir.path() / "cache";
  const std::string path = files.write("a.csv", "0.5,0.25\n-0.5,1\n");
  Hash hash;
  {
    CsvParser first(1000, dir);
    const Read r = readCsv(first, path);
    ASSERT_TRUE(r.signal) << r.error;
    hash = r.file.hash;
    ASSERT_EQ(hash.size(), 5u);
    EXPECT_EQ(first.getHash(path), hash);
    EXPECT_TRUE(fs::exists(first.cacheFilePath(hash)));
    EXPECT_EQ(first.cacheFilePath(hash).filename().string(), "csv" + util::wave::hash2str(hash) + ".wave");
    // Two rows of two values are four samples, so 8.
    EXPECT_EQ(first.totalSize, 8u);  // two per sample value
  }
  {
    // Other samples under the file's digest show where a hit takes them from.
    CsvParser second(1000, dir);
    // The total is restored from the index when the cache is opened.
    EXPECT_EQ(second.totalSize, 8u);
    // The entry under this hash is replaced, not added. The channel count differs as well, one
    // instead of the two columns in the CSV file.
    second.cacheFile(path, hash, 1, {1}, 0, {0.125, 0.375}, {1, 0});
  }
  CsvParser third(1000, dir);
  const Read r = readCsv(third, path);
  ASSERT_TRUE(r.signal) << r.error;
  EXPECT_EQ(r.signal->data, (std::vector<double>{0.125, 0.375}));
  EXPECT_EQ(r.signal->marker, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(r.signal->markerBits, MarkerBitsPerChannel{1});
  EXPECT_EQ(r.signal->channels, 1);
  EXPECT_EQ(r.signal->length, 2u);
  // A hit marks the entry as used in this compilation, which protects it from eviction.
  EXPECT_TRUE(third.entries.at(hash).used);
}

TEST(CachedParser, AFileChangedSinceItWasCachedIsParsedAgain) {
  Files files;
  const fs::path dir = files.dir.path() / "cache";
  const std::string path = files.write("a.csv", "0.5\n0.25\n");
  Hash hash;
  {
    CsvParser first(1000, dir);
    hash = readCsv(first, path).file.hash;
    // The stored sample 0.125 does not occur in the CSV file, so a wrong hit would show in the
    // data.
    first.cacheFile(path, hash, 1, {0}, 0, {0.125}, {0});
  }
  // The source is now newer than its cache file. The hash still matches because the content is
  // unchanged; the time alone makes the entry outdated.
  fs::last_write_time(path, std::time(nullptr) + 100);
  CsvParser next(1000, dir);
  const Read r = readCsv(next, path);
  ASSERT_TRUE(r.signal) << r.error;
  EXPECT_EQ(r.signal->data, (std::vector<double>{0.5, 0.25}));
}

void writeSections(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& sections) {
  ElfWriter writer(3);
  for (const auto& [name, bytes] : sections) writer.addData(bytes.data(), bytes.size(), name);
  // A failed assertion in a helper leaves only the helper; the calling test carries on.
  ASSERT_TRUE(writer.writeFile(path.string()));
}

std::string le32(std::int32_t v) {
  std::string b(4, '\0');
  // The lowest byte comes first, so 258 becomes 02 01 00 00. The cast to unsigned keeps the shift
  // well defined for negative values.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return b;
}

TEST(CachedParser, CacheFilesOfAnotherFormatOrWithoutTheirSourceAreOutdated) {
  Files files;
  const std::string source = files.write("a.csv", "0.5\n");
  const fs::path image = files.dir.path() / "image.wave";
  // Builds a complete image of one channel with one sample, eight bytes of data and one marker
  // byte. Only the format and the source path vary, so these alone decide the results below.
  const auto sections = [&](const std::string& format, const std::string& sourcePath) {
    return std::vector<std::pair<std::string, std::string>>{
        {".format", format}, {".file_name", sourcePath}, {".channels", le32(1)}, {".marker_bits", std::string(1, '\0')},
        {".data", std::string(8, '\0')}, {".marker", std::string(1, '\0')}, {".config", "0"}};
  };
  CachedParser cache(1000, files.dir.path() / "cache");
  writeSections(image, sections("3", source));
  // The reference case: format 3 with an existing source that was written before the image.
  EXPECT_FALSE(cache.cacheFileOutdated(image.string()));
  writeSections(image, sections("2", source));
  EXPECT_TRUE(cache.cacheFileOutdated(image.string()));
  writeSections(image, sections("3", files.path("gone.csv")));
  EXPECT_TRUE(cache.cacheFileOutdated(image.string()));
  // A cache file that does not exist counts as outdated as well.
  EXPECT_TRUE(cache.cacheFileOutdated(files.path("none.wave")));
}

TEST(CachedParser, EvictsLeastRecentlyUsedFirstUntilTheSizeFits) {
  Files files;
  const fs::path dir = files.dir.path() / "cache";
  {
    CachedParser first(1000, dir);
    cacheValues(first, kA, 250);  // size 500
    cacheValues(first, kB, 200);  // size 400
    // The times are set by hand because both entries were stored moments apart and would give no
    // clear order. Changing entries does not touch the disk, so the index is saved explicitly.
    first.entries.at(kA).lastUse = 100;
    first.entries.at(kB).lastUse = 200;
    first.saveCacheIndex();
  }
  CachedParser next(1000, dir);
  EXPECT_EQ(next.totalSize, 900u);
  // The lookup also marks B as used, which matters when D is stored below.
  EXPECT_EQ(next.getCachedFile(kB).data.size(), 200u);  // now the most recently used
  cacheValues(next, kC, 200);                             // 1300 in all: A goes
  // Storing C needs 400 on top of 900. Dropping A frees 500, which leaves 800, within the limit of
  // 1000, so eviction stops there.
  EXPECT_EQ(keys(next), (std::set<Hash>{kB, kC}));
  EXPECT_EQ(next.totalSize, 800u);
  EXPECT_FALSE(fs::exists(next.cacheFilePath(kA)));
  EXPECT_TRUE(fs::exists(next.cacheFilePath(kB)));

  // Eviction stops at an entry this compilation used: what does not fit then is not cached.
  cacheValues(next, kD, 300);
  // D would need 600 on top of 800. B was read and C stored by this same instance, so neither may
  // go and D is dropped.
  EXPECT_EQ(keys(next), (std::set<Hash>{kB, kC}));
  EXPECT_EQ(next.totalSize, 800u);
  EXPECT_FALSE(fs::exists(next.cacheFilePath(kD)));

  // A file larger than the limit evicts every entry not used and is not cached either.
  CachedParser later(1000, dir);
  // A new instance starts with no entry in use, so B and C can both go, yet 1200 still exceeds
  // 1000.
  cacheValues(later, kD, 600);
  EXPECT_TRUE(later.entries.empty());
  EXPECT_EQ(later.totalSize, 0u);
  EXPECT_FALSE(fs::exists(later.cacheFilePath(kB)));
  EXPECT_FALSE(fs::exists(later.cacheFilePath(kD)));
}

TEST(CachedParser, ALookupLeavesTheIndexAloneCachingRewritesIt) {
  Files files;
  const fs::path dir = files.dir.path() / "cache";
  {
    CachedParser first(1000, dir);
    cacheValues(first, kA, 4);
    // An old time ensures that the index would change if the lookup wrote its new time of use to
    // disk.
    first.entries.at(kA).lastUse = 100;
    first.saveCacheIndex();
  }
  const std::string before = contents(dir / "index");
  CachedParser next(1000, dir);
  EXPECT_FALSE(next.getCachedFile(kA).data.empty());
  EXPECT_EQ(contents(dir / "index"), before);
  // Storing an entry writes the whole index, so this is when the changed state reaches the disk.
  cacheValues(next, kB, 4);
  EXPECT_NE(contents(dir / "index"), before);
}

// An index it cannot read empties the cache, and only the cache: other files in the directory
// stay where they are.
TEST(CachedParser, AnUnreadableIndexDeletesOnlyTheCachesOwnFiles) {
  Files files;
  const fs::path dir = files.dir.path() / "cache";
  fs::create_directories(dir / "keep");
  // The cache recognises its own files by name: "csv", forty characters of digest, ".wave". The
  // other names miss this by ending, length or case, or lie in a subdirectory.
  const std::string own = "csv" + std::string(40, 'a') + ".wave";
  for (const std::string name : {std::string("index"), own, std::string("notes.txt"), std::string("csv1234.wave"),
                                 "CSV" + std::string(40, 'a') + ".wave", std::string("keep/x.csv")})
    std::ofstream((dir / name).string()) << "not an archive";
  CachedParser cache(1000, dir);
  // A broken index costs the stored entries but does not switch the cache off.
  EXPECT_TRUE(cache.enabled);
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_FALSE(fs::exists(dir / "index"));
  EXPECT_FALSE(fs::exists(dir / own));
  for (const std::string name : {std::string("notes.txt"), std::string("csv1234.wave"),
                                 "CSV" + std::string(40, 'a') + ".wave", std::string("keep/x.csv")})
    EXPECT_TRUE(fs::exists(dir / name)) << name;
}

// The file of an entry is the one its digest names in the cache directory, whatever path the
// index holds: a file elsewhere is neither read nor deleted.
TEST(CachedParser, PathsInTheIndexAreNeverFollowed) {
  Files files;
  const std::string csv = files.write("a.csv", "0.5\n0.25\n");
  const fs::path outside = files.dir.path() / "outside.wave";
  Hash hash;
  {
    // A second cache directory is used only to produce a well-formed image for the same hash.
    CsvParser other(1000, files.dir.path() / "other");
    hash = readCsv(other, csv).file.hash;
    other.cacheFile(csv, hash, 1, {0}, 0, {0.75}, {0});  // a valid image of other samples
    fs::copy_file(other.cacheFilePath(hash), outside);
  }
  const fs::path dir = files.dir.path() / "cache";
  {
    CachedParser writer(1000, dir);
    // The entry names a file outside the directory, with size 2 and last use 100. If the path were
    // followed, the lookup would succeed and return 0.75.
    writer.entries[hash] = {csv, outside.string(), 2, 100, hash, false};
    writer.saveCacheIndex();
  }
  CsvParser cache(1000, dir);
  // Loading replaces the stored path with the one derived from the digest. No file exists there
  // yet, so the read below is a miss and the CSV file is parsed.
  EXPECT_EQ(cache.entries.at(hash).cacheFile, cache.cacheFilePath(hash).string());
  const Read r = readCsv(cache, csv);
  ASSERT_TRUE(r.signal) << r.error;
  EXPECT_EQ(r.signal->data, (std::vector<double>{0.5, 0.25}));
  EXPECT_TRUE(fs::exists(outside));

  // The index saved by the previous part is removed so that the next writer starts without
  // entries.
  fs::remove(dir / "index");
  {
    CachedParser writer(1000, dir);
    writer.entries[hash] = {csv, outside.string(), 2000, 100, hash, false};
    writer.saveCacheIndex();
  }
  CachedParser evicting(1000, dir);  // 2000 is above the limit: the entry is evicted at once
  EXPECT_TRUE(evicting.entries.empty());
  // Eviction deletes the file named by the digest, so the one outside survives although the entry
  // pointed to it.
  EXPECT_TRUE(fs::exists(outside));
}

// A damaged cache file is a miss: the CSV file is parsed again and cached afresh.
TEST(CachedParser, ADamagedCacheFileIsAMissAndTheFileIsParsedAgain) {
  struct Damage {
    const char* what;
    std::function<void(const fs::path&)> apply;
  };
  const auto sectionsWith = [](std::string channels, std::string bits, std::string data, std::string marker) {
    // The strings are captured by value because the returned function outlives the parameters of
    // the outer one.
    return [=](const fs::path& p) {
      writeSections(p, {{".format", "3"}, {".file_name", "a.csv"}, {".channels", channels}, {".marker_bits", bits},
                        {".data", data}, {".marker", marker}, {".config", "0"}});
    };
  };
  // The section cases each break one relation, at eight bytes per sample: three channels with one
  // marker-bits byte; 24 bytes, so three samples, which two channels cannot share evenly; 16
  // bytes, so two samples, with one marker byte. The ELF literal is split because E is a hex digit
  // and would otherwise be read as part of the \x7f escape.
  const Damage damages[] = {
      {"truncated", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"an ELF header over garbage", [](const fs::path& p) { std::ofstream(p.string()) << "\x7f" "ELF garbage"; }},
      {"empty", [](const fs::path& p) { fs::resize_file(p, 0); }},
      {"no channels", sectionsWith(le32(0), "", std::string(16, '\0'), std::string(2, '\0'))},
      {"more channels than marker bits", sectionsWith(le32(3), std::string(1, '\0'), std::string(24, '\0'),
                                                      std::string(3, '\0'))},
      {"samples not a whole number of frames", sectionsWith(le32(2), std::string(2, '\0'), std::string(24, '\0'),
                                                            std::string(3, '\0'))},
      {"fewer marker bytes than samples", sectionsWith(le32(1), std::string(1, '\0'), std::string(16, '\0'),
                                                       std::string(1, '\0'))},
      {"a missing section", [](const fs::path& p) { writeSections(p, {{".format", "3"}}); }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    // Each damage gets its own directory, so a repaired cache cannot help the next case.
    Files files;
    const fs::path dir = files.dir.path() / "cache";
    const std::string path = files.write("a.csv", "0.5,0.25\n-0.5,1\n");
    Hash hash;
    {
      CsvParser first(1000, dir);
      hash = readCsv(first, path).file.hash;
    }
    // The path is put together by hand because no parser is open at this point.
    const fs::path cached = dir / ("csv" + util::wave::hash2str(hash) + ".wave");
    d.apply(cached);
    fs::last_write_time(path, std::time(nullptr) - 100);  // the source is older: only the damage counts
    {
      CsvParser next(1000, dir);
      const Read r = readCsv(next, path);
      ASSERT_TRUE(r.signal) << r.error;
      EXPECT_EQ(r.signal->data, (std::vector<double>{0.5, 0.25, -0.5, 1.0}));
      EXPECT_EQ(r.signal->channels, 2);
    }
    CsvParser again(1000, dir);  // cached afresh: a hit
    // getCachedFile does not parse the CSV file, so these samples can only come from the rewritten
    // cache file.
    EXPECT_EQ(again.getCachedFile(hash).data, (std::vector<double>{0.5, 0.25, -0.5, 1.0}));
  }
}

}  // namespace
}  // namespace kavr
