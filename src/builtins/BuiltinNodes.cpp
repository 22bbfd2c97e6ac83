// Device nodes: the lookup of a node path in the device type's node map, the record of every
// node a program writes (the image lists them, and a soft write names a node by its place in
// that list), and the generic node write behind setInt and setDouble.
#include <boost/regex.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "asm/AsmCommands.hpp"
#include "builtins/BuiltinSupport.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/ErrorMessages.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "device/NodeMap.hpp"
#include "frontend/Expression.hpp"
#include "support/FloatCompare.hpp"
#include "support/Logging.hpp"
#include "values/ConstantNames.hpp"
#include "values/Resources.hpp"

namespace kavr {

using namespace builtin;

namespace {

// Both setInt and setDouble hand this mask to checkFunctionSupported before they look at their
// arguments.
constexpr AwgDeviceType kNodeWriters = mask(0x007);  // VELKOLI, CASTRA, VELKOQA

// A soft write hands the value to the device side through this block and a trap.
constexpr unsigned int kSoftCommand = 0x10;
// Filled from getNodeAddress: a fixed address for nodes that have one, else the node's place in
// nodeAccessList.
constexpr unsigned int kSoftNode = 0x11;
constexpr unsigned int kSoftLow = 0x12;
// Stored when the value takes two words; a one-word write leaves it alone.
constexpr unsigned int kSoftHigh = 0x13;
// The auxiliary value as 32-bit float bits; writes to frequency and phase nodes skip it.
constexpr unsigned int kSoftAuxiliary = 0x14;
// A direct write stores the value words, then the node's fast address; the address store
// starts the write, so it comes last.
constexpr unsigned int kDirectAddressOneWord = 0x16;
constexpr unsigned int kDirectLow = 0x17;
// A direct write carries no code, so the choice between this address and the one-word address is
// what tells the two lengths apart.
constexpr unsigned int kDirectAddressTwoWords = 0x18;
constexpr unsigned int kDirectHigh = 0x19;

// Soft write codes, by the node's encoding.
constexpr int kSoftInt32 = 1;
constexpr int kSoftInt64 = 2;  // also frequency words
constexpr int kSoftFloat32 = 3;  // also phase words
constexpr int kSoftFloat64 = 4;
// A var's register goes out unconverted, so these two codes set it apart from a constant already
// sent as float bits.
constexpr int kSoftFloat32FromVar = 12;
constexpr int kSoftFloat64FromVar = 13;

// 2^63 is exact as a double while INT64_MAX is not, so range checks compare against this value
// with a strict upper bound.
constexpr double kTwoPow63 = 9223372036854775808.0;

// The range is half open: -2^63 passes and 2^63 does not. NaN fails both comparisons and so counts
// as not fitting.
bool fitsInt64(double x) { return x >= -kTwoPow63 && x < kTwoPow63; }

// Truncation toward zero; beyond the 64-bit range the nearest end; NaN gives 0.
std::int64_t truncateInt64(double x) {
  // The three tests must come before the cast, since converting NaN or an out-of-range double to
  // an integer is undefined behaviour.
  if (std::isnan(x)) return 0;
  if (x < -kTwoPow63) return INT64_MIN;
  if (x >= kTwoPow63) return INT64_MAX;
  return static_cast<std::int64_t>(x);
}

// Narrows to float first, then copies the bit pattern: 1.0 gives 0x3F800000.
std::uint32_t floatBits(double x) {
  const float f = static_cast<float>(x);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Keeps full precision: 1.0 gives 0x3FF0000000000000, which add64 later splits into a low word 0
// and a high word 0x3FF00000.
std::uint64_t doubleBits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// A decimal group of a path pattern, in its low 32 bits.
std::uint32_t low32(const std::string& digits) {
  // Unsigned arithmetic wraps by definition, so a long group cannot overflow: "4294967297" gives
  // 1. The characters must be digits, which the path patterns ensure.
  std::uint32_t n = 0;
  for (char c : digits) n = n * 10u + static_cast<std::uint32_t>(c - '0');
  return n;
}

// One value word of a write: a register (the value's own, or R0 for the high word of a
// 32-bit run-time value) or a constant loaded into the write's register.
struct Word {
  bool inRegister;
  AsmRegister reg;
  // Read when inRegister is false; a register word leaves it 0.
  std::int32_t constant;
};

Word fromRegister(AsmRegister r) { return {true, r, 0}; }
// The cast keeps the bit pattern, so 0xFFFFFFFF is loaded as -1. The register -1 is a filler,
// because store loads constants into its own register.
Word constantWord(std::uint32_t bits) { return {false, AsmRegister(-1), static_cast<std::int32_t>(bits)}; }

struct ValueWords {
  // Room for two words and no bounds check in add: an encoding may add two single words or call
  // add64 once, not more.
  Word word[2];
  int count = 0;

  void add(Word w) { word[count++] = w; }
  // Low word first, because writeToNode sends word[0] to the low address and word[1] to the high
  // one: 0x100000002 becomes 2, then 1.
  void add64(std::uint64_t bits) {
    add(constantWord(static_cast<std::uint32_t>(bits)));
    add(constantWord(static_cast<std::uint32_t>(bits >> 32)));
  }
};

}  // namespace

void CustomFunctions::registerNodes(Table& table) {
  addHandler<&CustomFunctions::setInt>(table, "setInt");
  addHandler<&CustomFunctions::setDouble>(table, "setDouble");
}

// ---- lookup and records ------------------------------------------------------------------

void CustomFunctions::initNodeMap() {
  // A map already held is kept, so calling this before each lookup costs one test.
  if (nodeMap) return;
  switch (config.deviceType) {
    case AwgDeviceType::dravona: nodeMap = GetNodeMap<AwgDeviceType::dravona>::get(); break;
    case AwgDeviceType::pontra: nodeMap = GetNodeMap<AwgDeviceType::pontra>::get(); break;
    case AwgDeviceType::morvent: nodeMap = GetNodeMap<AwgDeviceType::morvent>::get(); break;
    default:
      nodeMap = GetNodeMapDispatcher<NodeMapDispatchedTypes>::call<GetNodeMap>(config.deviceType);
      break;
  }
}

// An unknown path throws the value exception with argument 0. Callers for which a node is
// optional, such as setDIO, catch it.
NodeMapItem CustomFunctions::lookupNode(const std::string& path) {
  initNodeMap();
  std::optional<NodeMapItem> item = nodeMap->retrieve(path);
  if (!item) throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::noSuchNode, path), 0);
  return std::move(*item);
}

// Each access adds its mode to the node's set, but the node enters the list once. Writing A, B, A
// gives the list A, B with the places 0 and 1, and places already handed out do not move.
void CustomFunctions::addNodeAccess(const NodeMapItem& item, AccessMode mode) {
  nodeAccessModes[item].insert(mode);
  // The list's size before the push is the place the new node will take, so index and list stay in
  // step as long as both grow here together.
  if (nodeIndex.try_emplace(item, static_cast<std::uint32_t>(nodeAccessList.size())).second)
    nodeAccessList.push_back(item);
}

// A node without an address of its own must have been recorded by addNodeAccess first; otherwise
// at() throws std::out_of_range.
std::uint32_t CustomFunctions::getNodeAddress(const NodeMapItem& item) const {
  if (const auto* direct = dynamic_cast<const DirectAddrNodeMapData*>(item.data.get())) return direct->address;
  return nodeIndex.at(item);
}

// Throws std::out_of_range for a node that was not recorded. The reference points into the map, so
// later accesses to the same node show through it.
const std::set<AccessMode>& CustomFunctions::getAccessModes(const NodeMapItem& item) const {
  return nodeAccessModes.at(item);
}

// A sample rate constant among the static resources takes precedence over the device type's own
// clock.
double CustomFunctions::getSampleClock() const {
  if (staticResources && staticResources->variableExists(constDeviceSampleRate))
    return staticResources->readConst(constDeviceSampleRate, eOUT).value.toDouble();
  return deviceConstants.sampleClock;
}

std::int64_t CustomFunctions::frequencyWord(double frequency, std::size_t argumentIndex, const char* name) const {
  // The conversion itself has no answer beyond 64 bits (nor for NaN or a zero clock).
  const double clock = getSampleClock();
  // The factor is 2^48, so a quarter of the clock gives 2^46, well in range. The test runs on the
  // same product before the conversion, and argumentIndex names the argument at fault in both the
  // message and the exception.
  if (!fitsInt64(frequency * 281474976710656.0 / clock))
    throw CustomFunctionsValueException(
        ErrorMessages::format(ErrorMessageT::invalidArgValue, argumentIndex, std::string(name)), argumentIndex);
  return NodeMap::toFrequency(frequency, clock);
}

// ---- setInt, setDouble -------------------------------------------------------------------

Result CustomFunctions::setInt(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("setInt", kNodeWriters);
  if (args.size() != 2) throw CustomFunctionsException(errMsg[ErrorMessageT::setIntArgs]);
  if (args[0].type != VarType::eSTRING)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::setIntFirstArg, str(args[0].type)));
  if (args[1].type != VarType::eVAR && !isConstant(args[1]))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::setIntSecondArg, str(args[1].type)));
  // setInt has no third argument, so it passes the same auxiliary 1.0 that setDouble falls back
  // on.
  const EvalResultValue one{VarType::eCONST, VarSubType::eNONE, Value(1.0), AsmRegister(-1)};
  return writeToNode(args[0], args[1], one, std::move(scope), "setInt");
}

Result CustomFunctions::setDouble(const Arguments& args, std::shared_ptr<Resources> scope) {
  checkFunctionSupported("setDouble", kNodeWriters);
  if (args.size() != 2 && args.size() != 3) throw CustomFunctionsException(errMsg[ErrorMessageT::setDoubleArgs]);
  // A named local, because auxiliary below may be a reference to it and must stay valid through
  // the call to writeToNode.
  const EvalResultValue one{VarType::eCONST, VarSubType::eNONE, Value(1.0), AsmRegister(-1)};
  const EvalResultValue& auxiliary = args.size() == 3 ? args[2] : one;
  if (args[0].type != VarType::eSTRING)
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::setDoubleFirstArg, str(args[0].type)));
  if (args[1].type != VarType::eVAR && !isConstant(args[1]))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::setDoubleSecondArg, str(args[1].type)));
  // The auxiliary is turned into float bits while compiling, so a var cannot serve here.
  if (!isConstant(auxiliary))
    throw CustomFunctionsException(ErrorMessages::format(ErrorMessageT::setDoubleThirdArg, str(auxiliary.type)));
  return writeToNode(args[0], args[1], auxiliary, std::move(scope), "setDouble");
}

// ---- the node write ----------------------------------------------------------------------

Result CustomFunctions::writeToNode(const EvalResultValue& path, const EvalResultValue& value,
                                    const EvalResultValue& auxiliary, std::shared_ptr<Resources> scope,
                                    const char* caller) {
  // Static, so the patterns are compiled once. regex_match needs the whole text to fit:
  // "/3/awgs/0/x" splits into 3 and "awgs/0/x", while a path without the leading device number
  // does not match and is taken as relative.
  static const boost::regex absDevRegex("/([0-9]+)/([\\w/]+[\\w])");
  static const boost::regex awgNodeRegex("awgs/([0-9]+)/.*", boost::regex::perl | boost::regex::icase);
  static const boost::regex sineNodeRegex("sines/([0-9]+)/.*", boost::regex::perl | boost::regex::icase);
  static const boost::regex oscselNodeRegex("sines/[0-9]+/oscselect", boost::regex::perl | boost::regex::icase);

  auto result = newResult();
  if (isPlaceholder(path)) return result;

  // The messages about the value quote the path as written, the others the relative path.
  const std::string written = path.value.toString();
  std::string relative = written;
  boost::smatch groups;
  if (boost::regex_match(written, groups, absDevRegex)) {
    // A node of another device of the group: that device's program writes it.
    if (low32(groups[1].str()) != static_cast<std::uint32_t>(config.deviceIndex)) return result;
    // The groups hold iterators into written, not into relative, which is why relative can be
    // overwritten here.
    relative = groups[2].str();
  }

  const NodeMapItem item = lookupNode(relative);

  const auto refuseOtherSequencer = [&] {
    // The number across the whole group: device index 1 of 2 with sequencer index 3 gives 1 + 2 *
    // 3 = 7.
    const long long sequencer = static_cast<long long>(config.deviceIndex) +
                                static_cast<long long>(config.deviceCount) * config.sequencerIndex;
    throw CustomFunctionsValueException(
        ErrorMessages::format(ErrorMessageT::sequencerCantDrive, std::to_string(sequencer), relative), 0);
  };
  if (boost::regex_match(relative, groups, awgNodeRegex)) {
    // In a group, neighbouring cores share a sequencer index: with two devices awgs/5 belongs to 5
    // / 2 = 2, with four awgs/6 belongs to 6 / 4 = 1.
    auto core = static_cast<std::int32_t>(low32(groups[1].str()));
    if (config.deviceCount == 2) core /= 2;
    if (config.deviceCount == 4) core /= 4;
    if (core != config.sequencerIndex) refuseOtherSequencer();
  }
  if (boost::regex_match(relative, groups, sineNodeRegex)) {
    // Two sines go to a core, so the divisor is 2 for one device, 4 for two and 2 * 4 = 8 for
    // four: sines/9 gives 4, 2 and 1.
    auto sine = static_cast<std::int32_t>(low32(groups[1].str()));
    sine /= config.deviceCount == 2 ? 4 : 2;
    if (config.deviceCount == 4) sine /= 4;
    if (sine != config.sequencerIndex) refuseOtherSequencer();
  }
  if (boost::regex_match(relative, oscselNodeRegex) && !optionAvailable("RONDA"))
    throw CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::nodeNeedsRonda, relative), 0);

  const bool direct = item.fastAddr.has_value();
  // Must come before getNodeAddress below, which looks up the place given here.
  addNodeAccess(item, direct ? AccessMode::direct : AccessMode::soft);

  // One scratch register serves all constants of the write, since each load is followed at once by
  // the store that uses it.
  const AsmRegister t = freshRegister();
  const bool runTime = value.type == VarType::eVAR;
  const auto load = [&](std::int32_t k) { asmCommands->addi(result->asmList, t, R0, Immediate(k)); };
  const auto store = [&](const Word& w, unsigned int address) {
    if (w.inRegister) {
      result->addAssembler(asmCommands->suser(w.reg, address));
      return;
    }
    load(w.constant);
    result->addAssembler(asmCommands->suser(t, address));
  };
  // Warns without stopping the write: 2.5 for an integer node is reported, 3.0 is not. In the wide
  // case a value beyond 64 bits is reported too, and truncateInt64 then clamps it.
  const auto checkPrecision = [&](const Value& v, bool wide) {
    const double x = v.toDouble();
    const bool exact = wide ? fitsInt64(x) && floatEqual(x, static_cast<double>(truncateInt64(x)))
                            : floatEqual(x, static_cast<double>(v.toInt()));
    if (!exact)
      warningCallback(ErrorMessages::format(ErrorMessageT::nodePrecisionLost, written,
                                            std::string(wide ? "long" : "integer")));
  };
  const auto refuse = [&](ErrorMessageT id) { throw CustomFunctionsException(ErrorMessages::format(id, written)); };

  // The value words by the node's encoding; a run-time value is one 32-bit register.
  ValueWords words;
  int softCode = 0;
  bool auxiliaryWord = true;
  bool known = true;
  switch (item.type) {
    case NodeMapType::Int32:
      softCode = kSoftInt32;
      if (runTime) {
        words.add(fromRegister(value.reg));
      } else {
        checkPrecision(value.value, false);
        words.add(constantWord(static_cast<std::uint32_t>(value.value.toInt())));
      }
      break;
    case NodeMapType::Int64:
      softCode = kSoftInt64;
      if (runTime) {
        words.add(fromRegister(value.reg));
        words.add(fromRegister(R0));
      } else {
        checkPrecision(value.value, true);
        words.add64(static_cast<std::uint64_t>(truncateInt64(value.value.toDouble())));
      }
      break;
    case NodeMapType::Float32:
      if (runTime) {
        // A direct write has no code word to mark the register as unconverted, so a var reaches a
        // float node by the soft path alone.
        if (direct) refuse(ErrorMessageT::nodeNeedsSetDouble);
        softCode = kSoftFloat32FromVar;
        words.add(fromRegister(value.reg));
      } else {
        softCode = kSoftFloat32;
        words.add(constantWord(floatBits(value.value.toDouble())));
      }
      break;
    case NodeMapType::Float64:
      if (runTime) {
        if (direct) refuse(ErrorMessageT::nodeNeedsSetDouble);
        softCode = kSoftFloat64FromVar;
        // A single word even for a 64-bit node, so nothing is stored to the high address; the code
        // tells the receiver what it got.
        words.add(fromRegister(value.reg));
      } else {
        softCode = kSoftFloat64;
        words.add64(doubleBits(value.value.toDouble()));
      }
      break;
    case NodeMapType::Frequency:
      // A var is refused on both paths, since the frequency word is computed from the sample clock
      // while compiling; just the message differs.
      if (runTime) refuse(direct ? ErrorMessageT::frequencyNodeNotConst : ErrorMessageT::nodeNeedsSetDouble);
      softCode = kSoftInt64;
      auxiliaryWord = false;
      words.add64(static_cast<std::uint64_t>(frequencyWord(value.value.toDouble(), 1, caller)));
      break;
    case NodeMapType::Phase:
      if (runTime) refuse(ErrorMessageT::phaseNodeNotConst);
      softCode = kSoftFloat32;
      auxiliaryWord = false;
      words.add(constantWord(NodeMap::toPhase(static_cast<float>(value.value.toDouble()))));
      break;
    default:
      KAVR_LOG(debug) << "Unknown NodeMapType with code " << static_cast<std::uint32_t>(item.type) << ".";
      known = false;
      break;
  }

  if (direct) {
    // No value words were added for an unknown encoding, so the stores below would have nothing to
    // send.
    if (!known) return result;
    store(words.word[0], kDirectLow);
    if (words.count == 2) store(words.word[1], kDirectHigh);
    load(static_cast<std::int32_t>(item.fastAddress()));
    result->addAssembler(asmCommands->suser(t, words.count == 2 ? kDirectAddressTwoWords : kDirectAddressOneWord));
    return result;
  }

  if (known) {
    store(constantWord(static_cast<std::uint32_t>(softCode)), kSoftCommand);
    // For a node without a fixed address this is its list place: the third node recorded is sent
    // as 2.
    store(constantWord(getNodeAddress(item)), kSoftNode);
    store(words.word[0], kSoftLow);
    if (words.count == 2) store(words.word[1], kSoftHigh);
    if (auxiliaryWord) {
      checkPrecision(auxiliary.value, false);
      store(constantWord(floatBits(auxiliary.value.toDouble())), kSoftAuxiliary);
    }
  }
  if (config.deviceType == AwgDeviceType::pontra) {
    // CASTRA's sequencer needs a round trip through user register 0 before the trap.
    const AsmRegister r = freshRegister();
    result->addAssembler(asmCommands->luser(r, 0u));
    result->addAssembler(asmCommands->suser(r, 0u));
  }
  // Comes after the stores, because the trap hands over what the block holds at that moment.
  result->addAssembler(asmCommands->trap());
  // Direct writes have returned by now, so the sync is added to soft writes in groups of two or
  // more devices.
  if (config.deviceCount >= 2) result = addSyncCommand(result, std::move(scope));
  return result;
}

}  // namespace kavr
