// JSON form of the play settings, carried by every node in the instruction list's text form.
#include "ir/PlayConfig.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ir/JsonFields.hpp"

namespace kavr {

// Copies the ten settings to and from a JSON object whose keys are the member names, so a key
// changed in one direction must change in the other; the packed word is not stored.
boost::json::value PlayConfig::toJson() const {
  boost::json::object o;
  o["channelMask"] = channelMask;
  o["rate"] = rate;
  o["suppress"] = suppress;
  o["is4Channel"] = is4Channel;
  o["markerBits"] = markerBits;
  o["trigger"] = trigger;
  o["precompFlags"] = precompFlags;
  o["now"] = now;
  o["hold"] = hold;
  o["dummy"] = dummy;
  return o;
}

PlayConfig PlayConfig::fromJson(boost::json::value const& value) {
  using namespace detail;
  boost::json::object const& o = value.as_object();
  PlayConfig c;
  c.now = jsonBool(o, "now");
  c.hold = jsonBool(o, "hold");
  c.dummy = jsonBool(o, "dummy");
  // Read as unsigned because the unfilled mark, all ones, is written as 4294967295, beyond a
  // signed 32-bit range; rate is signed, as it may be negative.
  c.channelMask = jsonUint32(o, "channelMask");
  c.rate = jsonInt32(o, "rate");
  c.suppress = jsonUint32(o, "suppress");
  c.is4Channel = jsonBool(o, "is4Channel");
  c.markerBits = jsonUint32(o, "markerBits");
  c.trigger = jsonUint32(o, "trigger");
  c.precompFlags = jsonUint32(o, "precompFlags");
  return c;
}

}  // namespace kavr
