// Play sizing: every played waveform is lengthened to a length the device can play, and a
// play too large for its share of the cache (the memory split among the parallel branches)
// is counted in segments to be streamed. Unsigned 32-bit arithmetic throughout.
#include <algorithm>

#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

#include "common/ErrorMessages.hpp"
#include "device/DeviceConstants.hpp"
#include "prefetch/Prefetch.hpp"
#include "support/Exception.hpp"
#include "values/Resources.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

void Prefetch::definePlaySize(const std::shared_ptr<Node>& start) {
  const std::uint32_t granularity = static_cast<std::uint32_t>(std::max(constants.waveformGranularity, 1));
  const std::uint32_t branches = static_cast<std::uint32_t>(std::max(maxBranches, 1));
  const std::uint32_t share = constants.waveMemorySize / branches;
  const std::uint32_t half = std::max(constants.waveMemorySize / 2, 1u);

  // The sizing changes no link: the walk holds the owning links themselves, not a reference to
  // every node.
  WalkStack<const std::shared_ptr<Node>*> stack{&start};
  while (!stack.empty()) {
    const std::shared_ptr<Node>& p = *stack.back();
    stack.pop_back();
    if (!p) continue;
    if (p->next) stack.push_back(&p->next);
    for (const auto& b : p->branches) stack.push_back(&b);
    if (p->loop) stack.push_back(&p->loop);
    if (p->type != Node::NodeType::play || p->config.dummy) continue;

    const Node::WaveName* name = currentWave(*p);
    WaveformIR* const w = waveOf(*p);
    if (!w) {
      const std::string missing = name ? name->value_or("") : "";
      boost::throw_exception(
          QZAWGCompilerException(ErrorMessages::format(
              ErrorMessageT::prefetchError, ErrorMessages::format(ErrorMessageT::waveformNotFound, missing))),
          BOOST_CURRENT_LOCATION);
    }
    // Only padding copies borrowed samples; a waveform already playable keeps reading them.
    const std::uint32_t length = static_cast<std::uint32_t>(w->signal.length);
    if (length != 0) {
      const std::uint32_t minimum = static_cast<std::uint32_t>(std::max(w->minLengthSamples, 0));
      const std::uint32_t padded = std::max(minimum, (length + granularity - 1) / granularity * granularity);
      if (padded != length) w->signal.resizeSamples(padded);
    }

    const std::uint32_t bytes = static_cast<std::uint32_t>(w->getSizePerDevice());
    const std::uint32_t playLength = static_cast<std::uint32_t>(p->length);
    std::uint32_t segments = 1;
    if (bytes > share && playLength == 0) segments = bytes * branches / half + 1;
    // A play of an explicit length is judged by samples times channels, not by bytes.
    const std::uint32_t samples = playLength * w->signal.channels;
    if (samples > share) segments = samples * branches / half + 1;
    if (segments < 2) continue;
    auto& playState = state(p);
    playState.segments = static_cast<std::int32_t>(segments);
    playState.directAddressReg = AsmRegister(Resources::getRegisterNumber());
    if (auto load = p->load.lock()) state(load).segments = static_cast<std::int32_t>(segments);
  }
}

}  // namespace kavr
