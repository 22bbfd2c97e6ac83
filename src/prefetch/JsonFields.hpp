// Readers of the integer fields of the node and play-configuration JSON objects. A wrong
// kind or a missing key throws the JSON library's error; values keep their low 32 bits.
#pragma once

#include <cstdint>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace kavr::detail {

// Signed fields take integers only (no fractions, nothing beyond the signed 64-bit range).
inline std::int32_t jsonInt32(boost::json::value const& v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.as_int64()));
}

// Unsigned fields also take a float with an exact integral value; negatives are inexact.
inline std::uint32_t jsonUint32(boost::json::value const& v) {
  return static_cast<std::uint32_t>(v.to_number<std::uint64_t>());
}

inline std::int32_t jsonInt32(boost::json::object const& o, char const* key) { return jsonInt32(o.at(key)); }
inline std::uint32_t jsonUint32(boost::json::object const& o, char const* key) { return jsonUint32(o.at(key)); }
inline bool jsonBool(boost::json::object const& o, char const* key) { return o.at(key).as_bool(); }

}  // namespace kavr::detail
