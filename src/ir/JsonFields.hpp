// Readers of the fields of the node and play-configuration JSON objects. A missing key or a
// value of the wrong kind throws the JSON library's exception type, its text naming the key;
// integer values keep their low 32 bits.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

namespace kavr::detail {

// Signed fields take integers only (no fractions, nothing beyond the signed 64-bit range).
inline std::int32_t jsonInt32(boost::json::value const& v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.as_int64()));
}

// Unsigned fields also take a float with an exact integral value; negatives are inexact.
inline std::uint32_t jsonUint32(boost::json::value const& v) {
  return static_cast<std::uint32_t>(v.to_number<std::uint64_t>());
}

template <class Read>
auto jsonField(boost::json::object const& o, char const* key, Read read) {
  auto it = o.find(key);
  if (it == o.end()) throw std::out_of_range(std::string("missing key \"") + key + "\"");
  try {
    return read(it->value());
  } catch (std::invalid_argument const& e) {
    throw std::invalid_argument(std::string("\"") + key + "\": " + e.what());
  } catch (boost::system::system_error const& e) {
    throw boost::system::system_error(e.code(), std::string("\"") + key + "\"");
  }
}

inline std::int32_t jsonInt32(boost::json::object const& o, char const* key) {
  return jsonField(o, key, [](boost::json::value const& v) { return jsonInt32(v); });
}
inline std::uint32_t jsonUint32(boost::json::object const& o, char const* key) {
  return jsonField(o, key, [](boost::json::value const& v) { return jsonUint32(v); });
}
inline bool jsonBool(boost::json::object const& o, char const* key) {
  return jsonField(o, key, [](boost::json::value const& v) { return v.as_bool(); });
}

}  // namespace kavr::detail
