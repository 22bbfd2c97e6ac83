// The parse cache's index, lookups and eviction. The directory may hold other files: the cache
// only ever deletes its index and files named as its cache files, and it finds an entry's file
// from the entry's digest, never from a path written in the index.
#include "waveform/CachedParser.hpp"

#include <algorithm>
#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/system/error_code.hpp>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <new>

#include "ir/WaveUtil.hpp"
#include "support/Logging.hpp"

namespace kavr {

namespace fs = boost::filesystem;

namespace {

constexpr std::size_t kDigestWords = 5;  // SHA-1
constexpr const char* kFormat = "3";     // the version of the cache files' contents

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Sizes read from an index are not to be trusted: the total saturates instead of wrapping.
std::uint64_t addSize(std::uint64_t total, std::uint64_t size) {
  return size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                  : total + size;
}
std::uint64_t subtractSize(std::uint64_t total, std::uint64_t size) { return size > total ? 0 : total - size; }

// "csv", 40 lower-case hexadecimal digits, ".wave".
bool isCacheFileName(const std::string& name) {
  constexpr std::size_t digits = 8 * kDigestWords;
  if (name.size() != 3 + digits + 5 || name.compare(0, 3, "csv") != 0 || name.compare(3 + digits, 5, ".wave") != 0)
    return false;
  return std::all_of(name.begin() + 3, name.begin() + 3 + digits,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isRegularFile(const fs::path& path) {
  boost::system::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

template <typename Int>
std::string littleEndian(Int value) {
  std::string bytes(sizeof(Int), '\0');
  auto v = static_cast<std::make_unsigned_t<Int>>(value);
  for (std::size_t i = 0; i < sizeof(Int); ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return bytes;
}

std::uint64_t readLittleEndian(const char* p, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

std::string doubleBytes(const std::vector<double>& data) {
  std::string bytes;
  bytes.reserve(8 * data.size());
  for (double d : data) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    bytes += littleEndian(bits);
  }
  return bytes;
}

// The samples of a cache file, or false when its sections do not make one waveform of at
// least one channel and one sample.
bool decode(const CachedParser::Image& image, CachedParser::CachedFile& file) {
  if (image.channels.size() < 4) return false;
  const auto channels = static_cast<std::int32_t>(readLittleEndian(image.channels.data(), 4));
  const std::size_t count = image.data.size() / 8;
  if (channels <= 0 || static_cast<std::size_t>(channels) != image.markerBits.size() || channels > 0xFFFF ||
      count == 0 || count % static_cast<std::size_t>(channels) != 0 || image.marker.size() != count)
    return false;
  file.channels = static_cast<std::uint16_t>(channels);
  file.markerBits.assign(image.markerBits.begin(), image.markerBits.end());
  file.data.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t bits = readLittleEndian(image.data.data() + 8 * i, 8);
    std::memcpy(&file.data[i], &bits, sizeof bits);
  }
  file.marker.assign(image.marker.begin(), image.marker.end());
  return true;
}

}  // namespace

CachedParser::CachedParser(std::size_t size, const fs::path& directory)
    : enabled(size != 0), sizeLimit(size), directory(directory) {
  if (!enabled) return;
  boost::system::error_code ec;
  fs::create_directory(directory, ec);
  if (ec && ec != boost::system::errc::file_exists) {
    logging::detail::LogRecord(logging::warning) << "Couldn't create waveform cache directory: " << ec.message()
                                                  << " (" << ec.category().name() << ":" << ec.value() << ")";
    enabled = false;
    return;
  }
  indexPath = directory / "index";
  loadCacheIndex();
}

fs::path CachedParser::cacheFilePath(const std::vector<unsigned>& hash) const {
  return directory / ("csv" + util::wave::hash2str(hash) + ".wave");
}

std::vector<unsigned> CachedParser::getHash(const std::string& path) const {
  if (!enabled || !isRegularFile(path)) return {};
  return util::wave::hash(path);
}

void CachedParser::loadCacheIndex() {
  if (!enabled) return;
  try {
    if (isRegularFile(indexPath)) {
      std::ifstream in(indexPath.string());
      if (in) {
        try {
          boost::archive::text_iarchive archive(in);
          archive >> entries;
        } catch (const std::exception&) {  // an archive error, or counts no memory can hold
          cleanCache();
          return;
        }
      }
    }
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->first.size() != kDigestWords) {
        it = entries.erase(it);
        continue;
      }
      CacheEntry& entry = it->second;
      entry.hash = it->first;
      entry.cacheFile = cacheFilePath(it->first).string();
      entry.used = false;
      totalSize = addSize(totalSize, entry.size);
      ++it;
    }
    if (totalSize > sizeLimit) removeOldFiles();
  } catch (const std::bad_alloc&) {
    cleanCache();
  }
}

void CachedParser::saveCacheIndex() {
  if (!enabled || entries.empty()) return;
  // Opening anything but a regular file or a new one for writing could block.
  boost::system::error_code ec;
  if (fs::exists(fs::symlink_status(indexPath, ec)) && !isRegularFile(indexPath)) return;
  try {
    std::ofstream out(indexPath.string(), std::ios::trunc);
    if (!out) return;
    boost::archive::text_oarchive archive(out);
    const auto& saved = entries;
    archive << saved;
  } catch (const std::bad_alloc&) {
    enabled = false;
  } catch (const boost::archive::archive_exception&) {
    // A short write leaves an index the next load cannot read, which empties the cache.
  }
}

void CachedParser::cleanCache() {
  entries.clear();
  totalSize = 0;
  boost::system::error_code ec;
  std::vector<fs::path> own;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "index" || isCacheFileName(name)) own.push_back(it->path());
  }
  for (const auto& path : own) fs::remove(path, ec);
  fs::create_directory(directory, ec);
}

bool CachedParser::removeOldFiles() {
  std::vector<std::map<std::vector<unsigned>, CacheEntry>::iterator> order;
  order.reserve(entries.size());
  for (auto it = entries.begin(); it != entries.end(); ++it) order.push_back(it);
  // Oldest first; of equal age, those this object has not used.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a->second.lastUse != b->second.lastUse) return a->second.lastUse < b->second.lastUse;
    return a->second.used < b->second.used;
  });
  bool stoppedAtUsed = false;
  for (auto it : order) {
    if (totalSize <= sizeLimit) break;
    if (it->second.used) {
      stoppedAtUsed = true;
      break;
    }
    dropEntry(it);
  }
  saveCacheIndex();
  return stoppedAtUsed;
}

// Deletes the entry's file, which is always the one its digest names inside the directory.
void CachedParser::dropEntry(std::map<std::vector<unsigned>, CacheEntry>::iterator entry) {
  fs::remove(cacheFilePath(entry->first));
  totalSize = subtractSize(totalSize, entry->second.size);
  entries.erase(entry);
}

void CachedParser::cacheFile(const std::string& sourceFile, std::vector<unsigned> hash, int channels,
                             const std::vector<unsigned char>& markerBits, int config,
                             const std::vector<double>& data, const std::vector<unsigned char>& marker) {
  if (!enabled || hash.size() != kDigestWords || data.empty()) return;
  const std::uint64_t size = 2 * static_cast<std::uint64_t>(data.size());
  totalSize = addSize(totalSize, size);
  if (totalSize > sizeLimit) {
    removeOldFiles();
    if (totalSize > sizeLimit) {
      totalSize = subtractSize(totalSize, size);
      return;
    }
  }
  const fs::path path = cacheFilePath(hash);
  try {
    Image image;
    image.format = kFormat;
    image.fileName = sourceFile;
    image.channels = littleEndian(static_cast<std::int32_t>(channels));
    image.markerBits.assign(markerBits.begin(), markerBits.end());
    image.data = doubleBytes(data);
    image.marker.assign(marker.begin(), marker.end());
    image.config = std::to_string(config);
    // A file that ends up missing or damaged is dropped at its next lookup.
    writeImage(path.string(), image);
  } catch (const std::bad_alloc&) {
    totalSize = subtractSize(totalSize, size);
    return;
  }
  if (auto old = entries.find(hash); old != entries.end()) {
    totalSize = subtractSize(totalSize, old->second.size);
    entries.erase(old);
  }
  CacheEntry entry{sourceFile, path.string(), size, now(), hash, true};
  entries.emplace(std::move(hash), std::move(entry));
  saveCacheIndex();
}

bool CachedParser::outdated(const Image& image, const std::string& cacheFile) const {
  if (image.format != kFormat) return true;
  boost::system::error_code ec;
  const std::time_t source = fs::last_write_time(image.fileName, ec);
  if (ec) return true;
  const std::time_t cached = fs::last_write_time(cacheFile, ec);
  return ec || cached < source;
}

bool CachedParser::cacheFileOutdated(const std::string& cacheFile) const {
  const std::optional<Image> image = readImage(cacheFile);
  return !image || outdated(*image, cacheFile);
}

CachedParser::CachedFile CachedParser::getCachedFile(const std::vector<unsigned>& hash) {
  if (!enabled) return {};
  auto entry = entries.find(hash);
  if (entry == entries.end()) return {};
  try {
    const std::string path = cacheFilePath(hash).string();
    const std::optional<Image> image = readImage(path);
    CachedFile file;
    // A damaged file is a miss like a missing one: the CSV file is parsed again.
    if (!image || outdated(*image, path) || !decode(*image, file)) {
      dropEntry(entry);
      return {};
    }
    entry->second.lastUse = now();
    entry->second.used = true;
    return file;
  } catch (const std::bad_alloc&) {
    cleanCache();
    return {};
  }
}

}  // namespace kavr
