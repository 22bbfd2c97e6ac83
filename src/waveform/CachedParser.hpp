// The parse cache of CSV waveform files: the parsed samples of each file, keyed by the SHA-1 of
// its bytes, kept as small image files in a cache directory beside an index; least recently used
// files go when their total exceeds the size limit. A size limit of 0 switches it off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace kavr {

class CachedParser {
public:
  struct CacheEntry {
    std::string sourceFile;
    std::string cacheFile;
    std::uint64_t size = 0;    // 2 x the sample values of the waveform, its weight against the limit
    std::int64_t lastUse = 0;  // seconds since the epoch
    std::vector<unsigned> hash;
    bool used = false;  // created or looked up by this object; not stored in the index

    template <class Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
      archive & sourceFile & cacheFile & size & lastUse & hash;
    }
  };

  // A miss has no samples.
  struct CachedFile {
    std::uint16_t channels = 0;
    std::vector<std::uint8_t> markerBits;
    std::vector<double> data;
    std::vector<std::uint8_t> marker;
  };

  // The sections of one cache file, as bytes.
  struct Image {
    std::string format;
    std::string fileName;
    std::string channels;
    std::string markerBits;
    std::string data;
    std::string marker;
    std::string config;
  };

  CachedParser(std::size_t size, const boost::filesystem::path& directory);

  // The five digest words of a regular file's bytes; none while the cache is off.
  std::vector<unsigned> getHash(const std::string& path) const;
  // The cached parse of the file with this digest, or a miss. A cache file that is missing,
  // damaged, inconsistent or older than its source is deleted and its entry dropped.
  CachedFile getCachedFile(const std::vector<unsigned>& hash);
  // Records a freshly parsed file, unless it alone exceeds what eviction can free.
  void cacheFile(const std::string& sourceFile, std::vector<unsigned> hash, int channels,
                 const std::vector<unsigned char>& markerBits, int config, const std::vector<double>& data,
                 const std::vector<unsigned char>& marker);
  // True for a cache file of another format, one written before its source last changed, or
  // one that cannot be read at all.
  bool cacheFileOutdated(const std::string& cacheFile) const;

  // Steps of the operations above, open to tests.
  void loadCacheIndex();
  void saveCacheIndex();
  // Evicts oldest first while the total exceeds the limit; true when it stopped at an entry
  // used by this object.
  bool removeOldFiles();
  // Forgets every entry and deletes the cache's own files: the index and the cache files,
  // nothing else the directory may hold.
  void cleanCache();
  // Where the cache file of a digest lives: always inside the directory, never a path read
  // from the index.
  boost::filesystem::path cacheFilePath(const std::vector<unsigned>& hash) const;

  std::map<std::vector<unsigned>, CacheEntry> entries;
  bool enabled;
  std::uint64_t sizeLimit;
  std::uint64_t totalSize = 0;
  boost::filesystem::path directory;
  boost::filesystem::path indexPath;

private:
  bool outdated(const Image& image, const std::string& cacheFile) const;
  void dropEntry(std::map<std::vector<unsigned>, CacheEntry>::iterator entry);

  // The cache files are images of the ELF writer; these two are defined with the writer and
  // reader (assembler/CachedParserImage.cpp), which stand above this folder.
  static bool writeImage(const std::string& path, const Image& image);
  // None for a file that is no complete image or lacks one of the sections.
  static std::optional<Image> readImage(const std::string& path);
};

}  // namespace kavr
