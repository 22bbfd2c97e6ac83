// Calendar version of a release (year, month, patch, build) and its text and packed forms.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace kavr {

using VersionTriple = std::array<std::uint64_t, 3>;

// Holds a version as a triple plus a separate build number, with read accessors and no setters.
// Text or a packed number is turned into a CalVer first, and the free functions then print, pack
// or compare it through the accessors. The fields are 64 bits wide and stored unchecked, so digit
// and bit limits apply only on packing.
class CalVer {
public:
  CalVer() = default;
  CalVer(std::uint64_t year, std::uint64_t month, std::uint64_t patch, std::uint64_t build)
      : triple_{year, month, patch}, build_(build) {}
  explicit CalVer(const std::string& text);

  std::uint64_t year() const { return triple_[0]; }
  std::uint64_t month() const { return triple_[1]; }
  std::uint64_t patch() const { return triple_[2]; }
  std::uint64_t build() const { return build_; }
  const VersionTriple& triple() const { return triple_; }

private:
  VersionTriple triple_{0, 0, 0};
  std::uint64_t build_ = 0;
};

namespace PelmarVersion {
extern const char* fullVersionWithBuild;
extern const char* commitHash;
}  // namespace PelmarVersion

CalVer getPelmarVersion();
std::string getPelmarVersionWithCommitHash();

// False only when all four fields are 0, which is also what a default-constructed version or an
// empty revision text gives.
bool isSet(const CalVer& v);
std::uint32_t asDecimal(const CalVer& v);
CalVer fromDecimal(unsigned value);
CalVer fromDecimal(const std::string& text);
std::uint32_t asBinary(const CalVer& v);
CalVer fromBinary(unsigned value);
std::string toString(const CalVer& v);
std::ostream& operator<<(std::ostream& os, const CalVer& v);
bool operator==(const CalVer& a, const CalVer& b);
bool operator<(const CalVer& a, const CalVer& b);

VersionTriple extractVersionTriple(const std::string& text);
std::string toString(const VersionTriple& triple);
bool isSet(const VersionTriple& triple);

}  // namespace kavr
