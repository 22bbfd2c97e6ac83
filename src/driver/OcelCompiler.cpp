// The compile request: every argument check in its fixed order, the device choice, the
// configuration, and one compilation through the facade.
#include "driver/CompileRequest.hpp"
#include "driver/OcelCompiler.hpp"

#include <cctype>
#include <cmath>
#include <limits>

#include <boost/filesystem.hpp>
#include <boost/json.hpp>
#include <boost/throw_exception.hpp>
#include <gsl/gsl>

#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceProps.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceOption.hpp"
#include "device/DeviceType.hpp"
#include "driver/AWGCompiler.hpp"
#include "support/Exception.hpp"
#include "support/QzFolder.hpp"

namespace kavr {

namespace {

// The checks hand a refusal back instead of throwing it: a sweep sends many refused requests, and
// an exception unwinding through the checks costs more than all of them.
bool refuse(std::string& refusal, std::string text) {
  // The false result lets a check end with `return refuse(...)`. The texts must not be empty,
  // because CompileOutcome::failed() recognises a failure by its non-empty error.
  refusal = std::move(text);
  return false;
}

// Uses the error-code form of the JSON parser, so malformed text becomes a refusal and not an
// exception. An empty string is refused as well; a request without keywords has to send `{}`. `kw`
// is replaced only on success.
bool parseKeywords(const std::string& kwargs, boost::json::object& kw, std::string& refusal) {
  boost::system::error_code ec;
  boost::json::value parsed = boost::json::parse(kwargs, ec);
  if (ec || !parsed.is_object()) return refuse(refusal, "Sequencer keyword arguments must be a valid JSON object.");
  kw = std::move(parsed.as_object());
  return true;
}

void upperCase(std::string& text) {
  // The cast to unsigned char is needed because toupper is undefined for the negative values that
  // a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// A missing key means Auto, but an explicit null is refused because it is not a string. Case does
// not matter: "Sg" becomes "SG" before it is compared.
bool parseSequencer(const boost::json::object& kw, AwgSequencerType& sequencer, std::string& refusal) {
  sequencer = AwgSequencerType::Auto;
  const auto* value = kw.if_contains("sequencer");
  if (!value) return true;
  const char* message = "'sequencer' must be one of 'qa', 'sg', or 'auto'.";
  if (!value->is_string()) return refuse(refusal, message);
  std::string text(value->as_string());
  upperCase(text);
  if (text == "AUTO") return true;
  if (text == "QA") {
    sequencer = AwgSequencerType::QA;
    return true;
  }
  if (text == "SG") {
    sequencer = AwgSequencerType::SG;
    return true;
  }
  return refuse(refusal, message);
}

bool deviceProps(const DeviceType& device, AwgSequencerType sequencer, AwgDeviceProps& props,
                 std::string& refusal) {
  // The device type is known only at run time while getAwgDeviceProps takes it as a template
  // argument, so each supported type needs its own case. A type without one falls through to the
  // refusal and leaves `props` as it was.
  switch (toAwgDeviceType(device.code(), sequencer)) {
    case AwgDeviceType::dravona: props = getAwgDeviceProps<AwgDeviceType::dravona>(device); return true;
    case AwgDeviceType::pontra: props = getAwgDeviceProps<AwgDeviceType::pontra>(device); return true;
    case AwgDeviceType::morvent: props = getAwgDeviceProps<AwgDeviceType::morvent>(device); return true;
    case AwgDeviceType::taldrumQa: props = getAwgDeviceProps<AwgDeviceType::taldrumQa>(device); return true;
    case AwgDeviceType::taldrumSg: props = getAwgDeviceProps<AwgDeviceType::taldrumSg>(device); return true;
    case AwgDeviceType::taldrumQcSg: props = getAwgDeviceProps<AwgDeviceType::taldrumQcSg>(device); return true;
    case AwgDeviceType::taldrumLi: props = getAwgDeviceProps<AwgDeviceType::taldrumLi>(device); return true;
    case AwgDeviceType::bekovist: props = getAwgDeviceProps<AwgDeviceType::bekovist>(device); return true;
    case AwgDeviceType::lumeta: props = getAwgDeviceProps<AwgDeviceType::lumeta>(device); return true;
    default: break;
  }
  return refuse(refusal, makeUnsupportedAwgSequencerErrorMessage(device.code(), sequencer));
}

}  // namespace

// Throwing form of deviceProps for callers that have no refusal text to fill.
AwgDeviceProps makeAwgDeviceProps(const DeviceType& device, const AwgSequencerType& sequencer) {
  AwgDeviceProps props{};
  std::string refusal;
  if (!deviceProps(device, sequencer, props, refusal))
    boost::throw_exception(Exception(QZResult_enum::InvalidArgument, refusal), BOOST_CURRENT_LOCATION);
  return props;
}

namespace {

std::string defaultWaveformDirectory() {
  QzFolder folder("Halmery");
  boost::filesystem::path path = folder.folderPath(folder.qzFolder(QzFolder::UserData), "");
  path /= "awg";
  path /= "waves";
  return path.string();
}

// A piece is appended as a path element; an empty piece stands for the directory itself.
std::string appendPathElement(const std::string& dir, const std::string& piece) {
  // The empty tests must come first, since back() and front() need a character. "/w" with "a"
  // gives "/w/a", and "/w" with "/a" gives the same, so a leading slash does not leave the
  // directory. With an empty directory "a" stays "a" and remains relative.
  if (piece.empty()) return dir;
  if (dir.empty() || dir.back() == '/' || piece.front() == '/') return dir + piece;
  return dir + "/" + piece;
}

// Tells three cases apart: no key adds nothing, null adds the directory itself, and a string is
// split at semicolons with each piece placed under the directory.
bool waveformPaths(const boost::json::object& kw, const std::string& waveDir, bool wavepathGiven,
                   std::vector<std::string>& paths, std::string& refusal) {
  const auto* value = kw.if_contains("waveforms");
  if (!value) return true;
  if (value->is_null()) {
    // A directory the caller named is passed on without looking at the disk; the default one is
    // added only if it exists.
    if (wavepathGiven) {
      paths.push_back(waveDir);
    } else {
      boost::system::error_code ec;
      const auto status = boost::filesystem::status(waveDir, ec);
      // A missing directory also sets the error code, so it is excluded here and simply adds no
      // path. Other errors throw and do not become a refusal.
      if (ec && status.type() != boost::filesystem::file_not_found)
        boost::throw_exception(boost::filesystem::filesystem_error("status", waveDir, ec));
      if (status.type() != boost::filesystem::file_not_found && status.type() != boost::filesystem::status_error)
        paths.push_back(waveDir);
    }
    return true;
  }
  if (!value->is_string()) return refuse(refusal, "'waveforms' must be a string.");
  const std::string text(value->as_string());
  // Without this test the loop would see one empty piece and add the directory itself.
  if (text.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const auto sep = text.find(';', start);
    // For "a;;b" this adds dir/a, dir and dir/b. At the last piece `sep` is npos, and substr cuts
    // the oversized count down to the end of the text. After a trailing semicolon `start` equals
    // the length, which substr still accepts, giving an empty piece.
    paths.push_back(appendPathElement(waveDir, text.substr(start, sep - start)));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return true;
}

}  // namespace

// The checks run one after another and the first that fails sets the text, so their order decides
// which error a request with several mistakes reports. After a false result `request` may be
// partly filled and must not be used.
bool checkCompileRequest(std::string devtype, std::string options, std::size_t index, const std::string& kwargs,
                         CompileRequest& request, std::string& refusal) {
  boost::json::object kw;
  if (!parseKeywords(kwargs, kw, refusal)) return false;
  AwgSequencerType sequencer = AwgSequencerType::Auto;
  if (!parseSequencer(kw, sequencer, refusal)) return false;
  // Upper case is set before the device is built, and the same upper-cased options are split into
  // the configuration below.
  upperCase(devtype);
  upperCase(options);
  const DeviceType device(devtype, options);
  if (!deviceProps(device, sequencer, request.props, refusal)) return false;
  const AwgDeviceProps& props = request.props;

  std::string& filename = request.filename;
  filename = "output";
  std::string waveDir;  // the user's folder is looked up only for a waveform list that needs it

  // Stays NaN for every device outside the castra family.
  double sampleRate = std::numeric_limits<double>::quiet_NaN();
  const auto* rate = kw.if_contains("samplerate");
  if (device.belongsTo(DeviceFamily::castra)) {
    if (!rate) return refuse(refusal, "'samplerate' is mandatory for CASTRA.");
    // A whole number is parsed as an integer and refused: 2400000000 fails where 2400000000.0 or
    // 2.4e9 passes.
    if (!rate->is_double()) return refuse(refusal, "'samplerate' must be a floating point value.");
    sampleRate = rate->as_double();
  } else if (rate && !rate->is_null()) {
    return refuse(refusal, "'samplerate' is relevant for CASTRA only.");
  }
  if (const auto* v = kw.if_contains("filename")) {
    if (!v->is_string()) return refuse(refusal, "'filename' must be a valid string.");
    filename = std::string(v->as_string());
  }
  // The pointer also records that the key was given, so an empty string still counts as a chosen
  // directory. Null is refused.
  const auto* wavepath = kw.if_contains("wavepath");
  if (wavepath) {
    if (!wavepath->is_string()) return refuse(refusal, "'wavepath' must be a string.");
    waveDir = std::string(wavepath->as_string());
  }
  bool pipeliner = false;
  if (const auto* v = kw.if_contains("pipeliner")) {
    // Null counts as not given and leaves the value false.
    if (v->is_bool()) pipeliner = v->as_bool();
    else if (!v->is_null()) return refuse(refusal, "'pipeliner' must be a boolean.");
  }
  if (!wavepath && kw.if_contains("waveforms")) waveDir = defaultWaveformDirectory();
  if (!waveformPaths(kw, waveDir, wavepath != nullptr, request.waveforms, refusal)) return false;
  // An index too large for int throws from narrow, so it reaches the caller as an exception and
  // not as a refusal.
  const int sequencerIndex = gsl::narrow<int>(index);

  AWGCompilerConfig& config = request.config;
  config.deviceType = props.deviceType;
  config.sampleFormat = props.sampleFormat;
  config.sampleRate = sampleRate;
  config.memoryOffset = props.memoryOffset;
  config.channelsPerDevice[0] = 2;
  config.channelsPerDevice[1] = 4;
  config.directCache = props.directCache;
  config.fifoPlayMode = props.deviceType == AwgDeviceType::pontra;
  config.deviceCount = 1;
  config.sequencerIndex = sequencerIndex;
  config.deviceIndex = 0;
  config.serializationRoundTrip = false;
  config.options = splitDeviceOptions(options);
  config.pipeliner = pipeliner;
  config.optimizationFlags = 0xff;
  config.debugFlags = 0;
  config.maxUnroll = 0x20000;
  config.sourceLineComments = false;
  config.compressSources = false;
  config.waveCacheSize = 0;
  config.waveCacheDirectory.clear();
  return true;
}

// Throwing form of the check above, with the refusal as the exception's text.
CompileRequest checkCompileRequest(std::string devtype, std::string options, std::size_t index,
                                   const std::string& kwargs) {
  CompileRequest request{};
  std::string refusal;
  if (!checkCompileRequest(std::move(devtype), std::move(options), index, kwargs, request, refusal))
    boost::throw_exception(Exception(QZResult_enum::InvalidArgument, refusal), BOOST_CURRENT_LOCATION);
  return request;
}

CompileOutcome runCompileOcel(const std::string& code, std::string devtype, std::string options,
                              std::size_t index, const std::string& kwargs) {
  CompileOutcome outcome;
  // Declared before the compiler and therefore destroyed after it; the Compiler class keeps its
  // configuration by reference.
  CompileRequest request{};
  if (!checkCompileRequest(std::move(devtype), std::move(options), index, kwargs, request, outcome.error)) {
    outcome.errorCode = QZResult_enum::InvalidArgument;
    return outcome;
  }
  AWGCompiler compiler(request.config);
  // Prefers the collected messages over the given reason. The image is cleared because it may
  // already hold bytes, and the fixed prefix keeps the error non-empty, so failed() holds even
  // when the reason is empty.
  const auto fail = [&](const std::string& reason) {
    const std::string report = compiler.getCompileReport();
    outcome.image.clear();
    outcome.error = "Compilation failed: " + (report.empty() ? reason : report);
    outcome.errorCode = QZResult_enum::GeneralError;
  };
  try {
    compiler.addWaveforms(request.waveforms);
    compiler.compileString(code);
    // A program with nothing to write fails as a throw from the image would, without its cost.
    std::string nothing;
    const bool written = compiler.writeImage(outcome.image, request.filename, nothing);
    // Pads with zero bytes: size 5 gives (4 - 1) % 4 = 3 and ends at 8. The outer remainder turns
    // the 4 that size 8 would give into 0.
    outcome.image.append((4 - outcome.image.size() % 4) % 4, '\0');
    if (!written && !nothing.empty()) {
      fail(nothing);
      return outcome;
    }
    outcome.extra.reserve(3);  // its three keys in one table, not a new one per key
    outcome.extra["messages"] = compiler.getCompileReport();
    outcome.extra["maxelfsize"] = static_cast<std::uint64_t>(request.props.maxElfSize);
    outcome.extra["wavemem"] = compiler.getJsonWaveformMemoryInfo();
  } catch (const QZAWGCompilerException& e) {
    fail(e.what());
  }
  return outcome;
}

std::pair<std::string, std::string> compileOcel(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs) {
  CompileOutcome outcome = runCompileOcel(code, std::move(devtype), std::move(options), index, kwargs);
  // Tested before the image is moved out. The exception carries InvalidArgument for a refused
  // request and GeneralError for a failed compilation.
  if (outcome.failed())
    boost::throw_exception(Exception(outcome.errorCode, outcome.error), BOOST_CURRENT_LOCATION);
  return {std::move(outcome.image), boost::json::serialize(outcome.extra)};
}

}  // namespace kavr
