// Result-code texts, the two error categories and the mapping between codes and kinds.
#include "support/ErrorCodes.hpp"

#include <array>
#include <unordered_map>
#include <utility>

namespace kavr {
namespace {

// Result codes become text and coarse kinds here, and kinds become codes again. The code texts are
// copied once into a hash map, in dynamic initialisation, and are only read afterwards; the kind
// table is a compile-time constant indexed by the kind's number. For a boost code of the API
// category, message() ends in the map, while the default condition goes through kindOfCode, whose
// result getKind reads back. Unknown input gets a fallback text, kind or code instead of an error,
// so the noexcept functions need no failure path. The way back from a kind is coarser than the way
// in.
struct CodeText {
  QZResult_enum code;
  const char* text;
};

// Order matters only for duplicates (the first insertion wins); 0x9101 shares 0x9000's text.
constexpr CodeText codeTexts[] = {
    {Success, "Success (no error)"},
    {GeneralWarning, "Warning (general)"},
    {FifoUnderrun, "FIFO underrun"},
    {FifoOverflow, "FIFO overflow"},
    {NotFound, "Value or node not found"},
    {KeywordUnresolved, "Keyword could not be resolved"},
    {GeneralError, "Error (general)"},
    {UsbError, "USB communication failed"},
    {OutOfMemory, "Memory allocation failed"},
    {MutexInitError, "Unable to initialize mutex"},
    {MutexDestroyError, "Unable to destroy mutex"},
    {MutexLockError, "Unable to lock mutex"},
    {MutexUnlockError, "Unable to unlock mutex"},
    {ThreadStartError, "Unable to start thread"},
    {ThreadJoinError, "Unable to join thread"},
    {SocketInitError, "Unable to initialize socket"},
    {SocketConnectError, "Unable to connect to socket"},
    {HostnameNotFound, "Hostname not found"},
    {ConnectionInvalid, "Connection invalid"},
    {Timeout, "Command timed out"},
    {CommandFailedInternally, "Command failed internally"},
    {CommandFailedOnServer, "Command failed on the server"},
    {BufferTooSmall, "Provided buffer is too small"},
    {FileError, "Unable to open file or read from it"},
    {DuplicateItem, "There is already a similar item"},
    {ReadOnlyNode, "Attempt to set a read-only node"},
    {WriteOnlyNode, "Attempt to get a write-only node"},
    {DeviceNotVisible, "Device is not visible to the server"},
    {DeviceInUse, "Device is already connected to a different server"},
    {DeviceInterfaceUnsupported, "Device does not support the specified interface"},
    {DeviceConnectionTimeout, "Device connection attempt timed out"},
    {DeviceDifferentInterface, "Device already connected over a different interface"},
    {DeviceFirmwareUpgrade, "Device needs a firmware upgrade"},
    {DataTypeMismatch,
     "Data type mismatch. Trying to get data from a poll event with wrong target data type"},
    {DeviceNotFound, "Device not found"},
    {NotSupportedInContext,
     "Command or provided arguments combination is not supported within this context"},
    {TooManySessions,
     "The maximum number of allowed simultaneous sessions (32) exceeded. Ensure unused sessions "
     "are closed"},
    {NotSupportedOnTamsa, "This functionality is not supported on TAMSA devices"},
    {InvalidArgument, "Invalid argument received"},
    {DeviceErrorNoCode,
     "An error occurred on the device, but the error code was not provided. Please report"},
    {BlockAddressUnknown, "Requested block address does not belong to any known aperture"},
    {BlockOffsetOutOfRange,
     "Requested block address belongs to an aperture, but the offset is above the active range"},
    {BlockLengthOutOfRange,
     "Requested block address belongs to an aperture, but the offset+length is above the active "
     "range"},
    {ReadOnlyAperture, "Write access attempted to a read-only aperture or a read-only node"},
    {FirmwareConfigurationError,
     "Access to the requested register cannot be handled by the firmware (firmware configuration "
     "error)"},
    {VectorNotIndexed, "Number of indices requested on a non-indexed vector node"},
    {VectorHeaderTooShort, "Vector transfer header error: received less data than the header size"},
    {VectorFrameIndexTooLarge,
     "Vector transfer header error: indicated frame index is greater than the indicated frame "
     "count"},
    {VectorPayloadTooLong,
     "Vector transfer header error: the indicated offset and payload length exceeds the indicated "
     "overall length"},
    {VectorExtraWordsTooMany,
     "Vector transfer header error: the indicated number of extra words exceeds the indicated "
     "overall length"},
    {VectorFrameOutOfSequence,
     "Received out-of-sequence frame (may never be reported if we keep the agreement, that the "
     "entire vector transfer has to be ACKed in case its first frame was ACKed)"},
    {VectorIndexOutOfRange,
     "Vector transfer error: accessing indexed element outside the current active range"},
    {VectorTypeMismatch, "Vector transfer error: data have different type than expected"},
    {VectorLengthMismatch, "Vector transfer error: data have different length than expected"},
    {VectorExtraLengthMismatch,
     "Vector transfer error: data have different extra length than expected"},
    {TimeoutNack, "Command timed out (nack)"},
    {ResourceInactive, "The accessed resource is not active (should not be needed)"},
    {ResourceBusy, "The accessed resource is busy"},
    {ActionFailed, "The requested action could not be executed for an unknown reason"},
    {VectorReadQueueFull,
     "The requested vector read could not be started as there was not enough space in the "
     "intermediate queue"},
    {DeviceBusy, "The device is busy processing the current request"},
    {ValueAdjusted, "The value supplied was adjusted by the device to a closest supported one"},
    {UploadCanceled, "Upload has been canceled"},
    {TooManyPendingBlocks,
     "Too many pending downstream blocks - should not result in error, please report"},
    {DeviceErrorCodeMissing,
     "An error occurred on the device, but the error code was not provided. Please report"},
    {DeviceUnknownError, "An unknown error occurred on the device, please report"},
};

// emplace leaves an existing key alone, which is what makes the first entry of a repeated code
// win; operator[] with assignment would let the last one win.
std::unordered_map<QZResult_enum, std::string> buildMessages() {
  std::unordered_map<QZResult_enum, std::string> map;
  map.max_load_factor(1.0f);
  for (const auto& entry : codeTexts) map.emplace(entry.code, entry.text);
  return map;
}

// Depends on nothing but the constexpr table above, so the order in which other files initialise
// their globals cannot leave it half filled. Text lookups need this initialiser to have run.
const std::unordered_map<QZResult_enum, std::string> apiErrorMessages = buildMessages();
// A string object, not a literal, because getApiErrorMessage returns a reference and needs
// something that outlives the call.
const std::string unknownError = "Unknown error code";

// The text serves messages of the kind category; the code is what toApiCode answers for the kind.
struct KindInfo {
  const char* text;
  QZResult_enum apiCode;
};

// The position is the numeric value of ErrorKind, so the rows must stay in enum order: badRequest
// is 5 and finds "Bad Request" with InvalidArgument. The size is fixed at ten; a missing row would
// still compile and leave a null text. Kinds without a matching code of their own carry
// GeneralError, so NotFound (0x4003) becomes notFound and comes back as 0x8000.
constexpr std::array<KindInfo, 10> kindInfo{{
    {"Ok", Success},
    {"Cancelled", GeneralError},
    {"Unknown", GeneralError},
    {"Not Found", GeneralError},
    {"Overwhelmed", GeneralError},
    {"Bad Request", InvalidArgument},
    {"Unimplemented", GeneralError},
    {"Internal", GeneralError},
    {"Unavailable", GeneralError},
    {"Timeout", Timeout},
}};

// Many codes fall into one kind, and a code without a case is unknown, among them GeneralError and
// every code from 0x9000 up. The cast matches the unsigned enumerators and turns a negative value
// into a large one that reaches the default. A new code needs a case here only if it should be
// more specific than unknown.
ErrorKind kindOfCode(int value) {
  switch (static_cast<std::uint32_t>(value)) {
    case Success: return ErrorKind::ok;
    case NotFound: return ErrorKind::notFound;
    case KeywordUnresolved:
    case ReadOnlyNode:
    case DataTypeMismatch:
    case NotSupportedInContext:
    case NotSupportedOnTamsa:
    case InvalidArgument:
    case WriteOnlyNode: return ErrorKind::badRequest;
    case OutOfMemory:
    case CommandFailedInternally:
    case CommandFailedOnServer:
    case BufferTooSmall:
    case DuplicateItem: return ErrorKind::internal;
    case Timeout: return ErrorKind::timeout;
    case DeviceNotVisible:
    case DeviceInUse:
    case DeviceDifferentInterface:
    case DeviceFirmwareUpgrade:
    case DeviceNotFound: return ErrorKind::unavailable;
    case TooManySessions: return ErrorKind::overwhelmed;
    default: return ErrorKind::unknown;
  }
}

}  // namespace

// constinit makes the compiler reject any change that would need run-time construction. The
// categories pass no id to their base, so Boost compares them by address: codes have to refer to
// these two objects, and a second instance would count as a different category.
constinit const QzApiErrorCategory singleApiErrorCategory;
constinit const ErrorKindCategory singleErrorKindCategory;

// isApiError for remote codes compares against the same literal, so the two must change together.
const char* QzApiErrorCategory::name() const noexcept { return "qz:api"; }

// This is what lets a code be compared with a kind condition: Boost asks the code's category for
// its default condition and compares that. Timeout (0x800D), for example, becomes value 9 in the
// kind category.
boost::system::error_condition QzApiErrorCategory::default_error_condition(
    int value) const noexcept {
  return make_error_condition(kindOfCode(value));
}

// The enum has a fixed 32-bit underlying type, so casting an unlisted number is well defined; it
// then gets the fallback text.
std::string QzApiErrorCategory::message(int value) const {
  return getApiErrorMessage(static_cast<QZResult_enum>(value));
}

const char* ErrorKindCategory::name() const noexcept { return "qz:kind"; }

// Going through an unsigned type lets one comparison cover both ends: -1 becomes 65535, which is
// not below 10, and gives "Unknown".
std::string ErrorKindCategory::message(int value) const {
  const auto kind = static_cast<std::uint16_t>(value);
  return kind < kindInfo.size() ? kindInfo[kind].text : "Unknown";
}

// The reference points into the map or at the fallback string, neither of which changes after
// initialisation, so callers may keep it while the program's globals live. find, unlike
// operator[], adds no entry for an unknown code.
const std::string& getApiErrorMessage(QZResult_enum code) noexcept {
  const auto it = apiErrorMessages.find(code);
  return it == apiErrorMessages.end() ? unknownError : it->second;
}

// Works by numeric range, not by table: 0x4001 gives GeneralWarning, 0x4006 and 0x9016 give
// GeneralError. A warning numbered above KeywordUnresolved would need the upper bound moved.
QZResult_enum getApiErrorBase(QZResult_enum code) noexcept {
  if (code == Success) return Success;
  if (code >= GeneralWarning && code <= KeywordUnresolved) return GeneralWarning;
  return GeneralError;
}

// Looks at the category only, so a Success code of the API category also answers true.
bool isApiError(const boost::system::error_code& code) noexcept {
  return code.category() == singleApiErrorCategory;
}

// A remote code has no category object to compare, hence the test by name; its value is not looked
// at here either.
bool isApiError(const RemoteErrorCode& code) noexcept { return code.category == "qz:api"; }

boost::system::error_condition make_error_condition(ErrorKind kind) noexcept {
  return {static_cast<int>(kind), singleErrorKindCategory};
}

// The code's own category supplies the condition. One that does not map to these kinds gives
// unknown, even for value 0, so a default-constructed boost code is not reported as ok.
ErrorKind getKind(const boost::system::error_code& code) noexcept {
  const auto condition = code.default_error_condition();
  if (condition.category() == singleErrorKindCategory)
    return static_cast<ErrorKind>(condition.value());
  return ErrorKind::unknown;
}

// The bound check covers kinds made by casting an arbitrary number; those give GeneralError.
QZResult_enum toApiCode(ErrorKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < kindInfo.size() ? kindInfo[index].apiCode : GeneralError;
}

// A plain cast suffices because both enums use the same numbers. The limit 9 is the last kind,
// here and in the reverse function, and has to grow with the enums.
QZErrorKind_enum toQzErrorKind(ErrorKind kind) noexcept {
  const auto value = static_cast<std::uint32_t>(kind);
  return value <= 9 ? static_cast<QZErrorKind_enum>(value) : QZ_ERROR_KIND_UNKNOWN;
}

// The range is checked on the 32-bit value, before narrowing to the 16-bit ErrorKind: 65536 would
// otherwise shrink to 0 and read as ok.
ErrorKind fromQzErrorKind(QZErrorKind_enum kind) noexcept {
  const auto value = static_cast<std::uint32_t>(kind);
  return value <= 9 ? static_cast<ErrorKind>(value) : ErrorKind::unknown;
}

}  // namespace kavr

// Defined outside the namespace because the enum is global, and argument-dependent lookup searches
// the enum's own namespace.
boost::system::error_code make_error_code(QZResult_enum code) {
  return {static_cast<int>(code), kavr::singleApiErrorCategory};
}
