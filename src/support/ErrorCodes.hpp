// Result codes of the library, their fixed texts and the coarse error kinds they fall into.
// Codes travel as boost::system::error_code values of the "qz:api" category; kinds as
// error conditions of the "qz:kind" category.
#pragma once

#include <cstdint>
#include <string>

#include <boost/system/error_category.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/error_condition.hpp>

// Numbers, categories and kinds declared here form one chain: a code is wrapped in a boost
// error_code, its category translates it to a kind condition, and the free functions go between
// kinds, codes and the global enum. The numbers themselves carry meaning, since getApiErrorBase
// sorts codes by range. The fixed 32-bit type lets any received number be cast to the enum, listed
// or not.
enum QZResult_enum : std::uint32_t {
  Success = 0x0000,

  GeneralWarning = 0x4000,
  FifoUnderrun = 0x4001,
  FifoOverflow = 0x4002,
  NotFound = 0x4003,
  // Upper end of the range that getApiErrorBase treats as warnings; the unused 0x4004 lies inside
  // it.
  KeywordUnresolved = 0x4005,

  GeneralError = 0x8000,
  UsbError = 0x8001,
  OutOfMemory = 0x8002,
  MutexInitError = 0x8003,
  MutexDestroyError = 0x8004,
  MutexLockError = 0x8005,
  MutexUnlockError = 0x8006,
  ThreadStartError = 0x8007,
  ThreadJoinError = 0x8008,
  SocketInitError = 0x8009,
  SocketConnectError = 0x800A,
  HostnameNotFound = 0x800B,
  ConnectionInvalid = 0x800C,
  Timeout = 0x800D,
  CommandFailedInternally = 0x800E,
  CommandFailedOnServer = 0x800F,
  BufferTooSmall = 0x8010,
  FileError = 0x8011,
  DuplicateItem = 0x8012,
  ReadOnlyNode = 0x8013,
  DeviceNotVisible = 0x8014,
  DeviceInUse = 0x8015,
  DeviceInterfaceUnsupported = 0x8016,
  DeviceConnectionTimeout = 0x8017,
  DeviceDifferentInterface = 0x8018,
  DeviceFirmwareUpgrade = 0x8019,
  DataTypeMismatch = 0x801A,
  DeviceNotFound = 0x801B,
  NotSupportedInContext = 0x801C,
  TooManySessions = 0x801D,
  NotSupportedOnTamsa = 0x801E,
  InvalidArgument = 0x801F,
  WriteOnlyNode = 0x8020,

  // From here on the codes have texts but no kind of their own: kindOfCode answers unknown for
  // them.
  DeviceErrorNoCode = 0x9000,
  BlockAddressUnknown = 0x9001,
  BlockOffsetOutOfRange = 0x9002,
  BlockLengthOutOfRange = 0x9003,
  ReadOnlyAperture = 0x9004,
  FirmwareConfigurationError = 0x9005,
  VectorNotIndexed = 0x9006,
  VectorHeaderTooShort = 0x9007,
  VectorFrameIndexTooLarge = 0x9008,
  VectorPayloadTooLong = 0x9009,
  VectorExtraWordsTooMany = 0x900A,
  VectorFrameOutOfSequence = 0x900B,
  VectorIndexOutOfRange = 0x900C,
  VectorTypeMismatch = 0x900D,
  VectorLengthMismatch = 0x900E,
  VectorExtraLengthMismatch = 0x900F,
  TimeoutNack = 0x9010,
  ResourceInactive = 0x9011,
  ResourceBusy = 0x9012,
  ActionFailed = 0x9013,
  VectorReadQueueFull = 0x9014,
  DeviceBusy = 0x9015,
  ValueAdjusted = 0x9016,
  UploadCanceled = 0x9017,
  DeviceErrorCodeMissing = 0x9101,
  TooManyPendingBlocks = 0x9102,
  DeviceUnknownError = 0x9103,
};

// Global twin of kavr::ErrorKind for callers that only see the global enumerations.
enum QZErrorKind_enum : std::uint32_t {
  // The values must equal those of kavr::ErrorKind, because the conversions in both directions are
  // range-checked casts without a table.
  QZ_ERROR_KIND_OK = 0,
  QZ_ERROR_KIND_CANCELLED = 1,
  QZ_ERROR_KIND_UNKNOWN = 2,
  QZ_ERROR_KIND_NOT_FOUND = 3,
  QZ_ERROR_KIND_OVERWHELMED = 4,
  QZ_ERROR_KIND_BAD_REQUEST = 5,
  QZ_ERROR_KIND_UNIMPLEMENTED = 6,
  QZ_ERROR_KIND_INTERNAL = 7,
  QZ_ERROR_KIND_UNAVAILABLE = 8,
  QZ_ERROR_KIND_TIMEOUT = 9,
};

// Global like its enum, so an unqualified call finds it from any namespace.
boost::system::error_code make_error_code(QZResult_enum code);

namespace kavr {

// The values are also indexes into the table of kind texts and codes, so they must stay contiguous
// from 0; reordering them means reordering that table and the global enum.
enum class ErrorKind : std::uint16_t {
  ok = 0,
  cancelled = 1,
  unknown = 2,
  notFound = 3,
  overwhelmed = 4,
  badRequest = 5,
  unimplemented = 6,
  internal = 7,
  unavailable = 8,
  timeout = 9,
};

// An error code whose category is known only by name (received from elsewhere).
struct RemoteErrorCode {
  // Compared with the text "qz:api" to recognise a code of this library.
  std::string category;
  int value = 0;
};

// The constexpr constructor is needed for the constant-initialised instance below.
class QzApiErrorCategory final : public boost::system::error_category {
public:
  constexpr QzApiErrorCategory() noexcept = default;
  const char* name() const noexcept override;
  boost::system::error_condition default_error_condition(int value) const noexcept override;
  std::string message(int value) const override;
};

// Leaves default_error_condition to the base class, which keeps value and category. An error_code
// made directly in this category therefore yields its own kind in getKind.
class ErrorKindCategory final : public boost::system::error_category {
public:
  constexpr ErrorKindCategory() noexcept = default;
  const char* name() const noexcept override;
  std::string message(int value) const override;
};

// Constant-initialised and trivially destructible: usable during any static initialisation.
extern const QzApiErrorCategory singleApiErrorCategory;
extern const ErrorKindCategory singleErrorKindCategory;

// Never fails: an unlisted code gives a reference to a shared fallback text.
const std::string& getApiErrorMessage(QZResult_enum code) noexcept;
QZResult_enum getApiErrorBase(QZResult_enum code) noexcept;
bool isApiError(const boost::system::error_code& code) noexcept;
bool isApiError(const RemoteErrorCode& code) noexcept;

// Boost's convention for turning an enum into a condition; it sits in the namespace of ErrorKind
// so that argument-dependent lookup finds it.
boost::system::error_condition make_error_condition(ErrorKind kind) noexcept;
ErrorKind getKind(const boost::system::error_code& code) noexcept;
// Not an inverse of getKind: several codes share a kind, and most kinds give GeneralError.
QZResult_enum toApiCode(ErrorKind kind) noexcept;
QZErrorKind_enum toQzErrorKind(ErrorKind kind) noexcept;
ErrorKind fromQzErrorKind(QZErrorKind_enum kind) noexcept;

}  // namespace kavr
