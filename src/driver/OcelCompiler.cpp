// The compile request: every argument check in its fixed order, the device choice, the
// configuration, and one compilation through the facade.
#include "driver/CompileRequest.hpp"
#include "driver/OcelCompiler.hpp"

#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>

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

[[noreturn]] void invalidArgument(const char* text) {
  boost::throw_exception(Exception(QZResult_enum::InvalidArgument, text), BOOST_CURRENT_LOCATION);
}

boost::json::object parseKeywords(const std::string& kwargs) {
  boost::system::error_code ec;
  boost::json::value parsed = boost::json::parse(kwargs, ec);
  if (ec || !parsed.is_object()) invalidArgument("Sequencer keyword arguments must be a valid JSON object.");
  return std::move(parsed.as_object());
}

void upperCase(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

AwgSequencerType parseSequencer(const boost::json::object& kw) {
  const auto* value = kw.if_contains("sequencer");
  if (!value) return AwgSequencerType::Auto;
  const char* message = "'sequencer' must be one of 'qa', 'sg', or 'auto'.";
  if (!value->is_string()) invalidArgument(message);
  std::string text(value->as_string());
  upperCase(text);
  if (text == "AUTO") return AwgSequencerType::Auto;
  if (text == "QA") return AwgSequencerType::QA;
  if (text == "SG") return AwgSequencerType::SG;
  invalidArgument(message);
}

}  // namespace

AwgDeviceProps makeAwgDeviceProps(const DeviceType& device, const AwgSequencerType& sequencer) {
  switch (toAwgDeviceType(device.code(), sequencer)) {
    case AwgDeviceType::dravona: return getAwgDeviceProps<AwgDeviceType::dravona>(device);
    case AwgDeviceType::pontra: return getAwgDeviceProps<AwgDeviceType::pontra>(device);
    case AwgDeviceType::morvent: return getAwgDeviceProps<AwgDeviceType::morvent>(device);
    case AwgDeviceType::taldrumQa: return getAwgDeviceProps<AwgDeviceType::taldrumQa>(device);
    case AwgDeviceType::taldrumSg: return getAwgDeviceProps<AwgDeviceType::taldrumSg>(device);
    case AwgDeviceType::taldrumQcSg: return getAwgDeviceProps<AwgDeviceType::taldrumQcSg>(device);
    case AwgDeviceType::taldrumLi: return getAwgDeviceProps<AwgDeviceType::taldrumLi>(device);
    case AwgDeviceType::bekovist: return getAwgDeviceProps<AwgDeviceType::bekovist>(device);
    case AwgDeviceType::lumeta: return getAwgDeviceProps<AwgDeviceType::lumeta>(device);
    default: break;
  }
  boost::throw_exception(Exception(QZResult_enum::InvalidArgument,
                                   makeUnsupportedAwgSequencerErrorMessage(device.code(), sequencer)),
                         BOOST_CURRENT_LOCATION);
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
  if (piece.empty()) return dir;
  if (dir.empty() || dir.back() == '/' || piece.front() == '/') return dir + piece;
  return dir + "/" + piece;
}

std::vector<std::string> waveformPaths(const boost::json::object& kw, const std::string& waveDir,
                                       bool wavepathGiven) {
  std::vector<std::string> paths;
  const auto* value = kw.if_contains("waveforms");
  if (!value) return paths;
  if (value->is_null()) {
    if (wavepathGiven) {
      paths.push_back(waveDir);
    } else {
      boost::system::error_code ec;
      const auto status = boost::filesystem::status(waveDir, ec);
      if (ec && status.type() != boost::filesystem::file_not_found)
        boost::throw_exception(boost::filesystem::filesystem_error("status", waveDir, ec));
      if (status.type() != boost::filesystem::file_not_found && status.type() != boost::filesystem::status_error)
        paths.push_back(waveDir);
    }
    return paths;
  }
  if (!value->is_string()) invalidArgument("'waveforms' must be a string.");
  const std::string text(value->as_string());
  if (text.empty()) return paths;
  std::size_t start = 0;
  while (true) {
    const auto sep = text.find(';', start);
    paths.push_back(appendPathElement(waveDir, text.substr(start, sep - start)));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return paths;
}

}  // namespace

CompileRequest checkCompileRequest(std::string devtype, std::string options, std::size_t index,
                                  const std::string& kwargs) {
  const boost::json::object kw = parseKeywords(kwargs);
  const AwgSequencerType sequencer = parseSequencer(kw);
  upperCase(devtype);
  upperCase(options);
  const DeviceType device(devtype, options);
  CompileRequest request{makeAwgDeviceProps(device, sequencer), {}, {}, {}};
  const AwgDeviceProps& props = request.props;

  std::string& filename = request.filename;
  filename = "output";
  std::string waveDir = defaultWaveformDirectory();

  double sampleRate = std::numeric_limits<double>::quiet_NaN();
  const auto* rate = kw.if_contains("samplerate");
  if (device.belongsTo(DeviceFamily::castra)) {
    if (!rate) invalidArgument("'samplerate' is mandatory for CASTRA.");
    if (!rate->is_double()) invalidArgument("'samplerate' must be a floating point value.");
    sampleRate = rate->as_double();
  } else if (rate && !rate->is_null()) {
    invalidArgument("'samplerate' is relevant for CASTRA only.");
  }
  if (const auto* v = kw.if_contains("filename")) {
    if (!v->is_string()) invalidArgument("'filename' must be a valid string.");
    filename = std::string(v->as_string());
  }
  const auto* wavepath = kw.if_contains("wavepath");
  if (wavepath) {
    if (!wavepath->is_string()) invalidArgument("'wavepath' must be a string.");
    waveDir = std::string(wavepath->as_string());
  }
  bool pipeliner = false;
  if (const auto* v = kw.if_contains("pipeliner")) {
    if (v->is_bool()) pipeliner = v->as_bool();
    else if (!v->is_null()) invalidArgument("'pipeliner' must be a boolean.");
  }
  request.waveforms = waveformPaths(kw, waveDir, wavepath != nullptr);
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
  return request;
}

std::pair<std::string, std::string> compileOcel(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargs) {
  const CompileRequest request = checkCompileRequest(std::move(devtype), std::move(options), index, kwargs);
  AWGCompiler compiler(request.config);
  try {
    std::ostringstream stream(std::ios::out | std::ios::binary);
    compiler.addWaveforms(request.waveforms);
    compiler.compileString(code);
    compiler.writeToStream(stream, request.filename);
    stream.seekp(0, std::ios::end);
    std::string image = stream.str();
    image.append((4 - image.size() % 4) % 4, '\0');
    boost::json::object extra;
    extra["messages"] = compiler.getCompileReport();
    extra["maxelfsize"] = static_cast<std::uint64_t>(request.props.maxElfSize);
    extra["wavemem"] = compiler.getJsonWaveformMemoryInfo();
    return {std::move(image), boost::json::serialize(extra)};
  } catch (const QZAWGCompilerException& e) {
    const std::string report = compiler.getCompileReport();
    boost::throw_exception(
        Exception(QZResult_enum::GeneralError, "Compilation failed: " + (report.empty() ? std::string(e.what()) : report)),
        BOOST_CURRENT_LOCATION);
  }
}

}  // namespace kavr
