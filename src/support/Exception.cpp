// Constructors and classification of the library's exception family.
#include "support/Exception.hpp"

namespace kavr {

// Each exception carries one description, an error code plus a message, which the constructors
// fill and everything else only reads. Constructors that take a message replace an empty one with
// a standard text, while a ready-made description is stored unchanged. Classification starts from
// the code and never from the message, so a handler can recover the kind or an API code from the
// base class alone.
Exception ErrorCodeTraits<boost::system::error_code>::asException(
    GenericErrorDescription<boost::system::error_code> description) {
  return Exception(std::move(description));
}

// GeneralError has no specific kind, so getKind answers unknown for this exception.
Exception::Exception() noexcept : description_{make_error_code(GeneralError), "QZException"} {}

Exception::Exception(std::string message) noexcept
    : description_{make_error_code(GeneralError), std::move(message)} {
  // An empty message becomes "Error (general)", so what() has something to show.
  if (description_.message.empty()) description_.message = getApiErrorMessage(GeneralError);
}

// to_string() joins category name and value, so Timeout reads "qz:api:32781" after the colon.
Exception::Exception(const boost::system::error_code& code)
    : description_{code, "QZException with status code: " + code.to_string()} {}

Exception::Exception(const boost::system::error_code& code, std::string message)
    : description_{code, std::move(message)} {
  // Tests the member, because the parameter has already been moved from.
  if (description_.message.empty())
    description_.message = ErrorCodeTraits<boost::system::error_code>::defaultMessage(code);
}

// No default is filled in here: an empty message in the description stays empty.
Exception::Exception(Description description) noexcept : description_(std::move(description)) {}

Exception::~Exception() = default;

// The pointer belongs to the exception's own string and is valid only while that object lives.
const char* Exception::what() const noexcept { return description_.message.c_str(); }

ErrorKind getKind(const Exception& e) noexcept { return getKind(e.code()); }

// An API code passes through with its exact number. Any other goes by way of its kind and loses
// detail: a foreign code without a known kind ends as GeneralError.
QZResult_enum special::toApiCode(const Exception& e) noexcept {
  const auto code = e.code();
  if (isApiError(code)) return static_cast<QZResult_enum>(code.value());
  return kavr::toApiCode(getKind(code));
}

// The status survives only in the text; code() is GeneralError whatever its value.
QZIOException::QZIOException(unsigned long status)
    : Exception(Description{make_error_code(GeneralError),
                            "QZIOException with status code: " + std::to_string(status)}) {}

// Out-of-line destructors anchor each class's type information in this file.
QZAPIException::~QZAPIException() = default;
QZIOException::~QZIOException() = default;
QZDeviceException::~QZDeviceException() = default;
QZSocketException::~QZSocketException() = default;
QZOverflowException::~QZOverflowException() = default;
QZUnderrunException::~QZUnderrunException() = default;
QZTimeoutException::~QZTimeoutException() = default;
QZReadOnlyException::~QZReadOnlyException() = default;
QZWriteOnlyException::~QZWriteOnlyException() = default;
QZNotFoundException::~QZNotFoundException() = default;
QZInvalidKeywordException::~QZInvalidKeywordException() = default;
QZTypeMismatchException::~QZTypeMismatchException() = default;
QZOutOfRangeException::~QZOutOfRangeException() = default;
QZInterruptException::~QZInterruptException() = default;
QZInternalException::~QZInternalException() = default;
QZDeviceNotVisibleException::~QZDeviceNotVisibleException() = default;
QZDeviceNotFoundException::~QZDeviceNotFoundException() = default;
QZDeviceInUseException::~QZDeviceInUseException() = default;
QZDeviceInterfaceException::~QZDeviceInterfaceException() = default;
QZDeviceConnectionTimeoutException::~QZDeviceConnectionTimeoutException() = default;
QZDeviceDifferentInterfaceException::~QZDeviceDifferentInterfaceException() = default;
QZDeviceFWException::~QZDeviceFWException() = default;
QZAWGCompilerException::~QZAWGCompilerException() = default;
QZAWGOptimizerException::~QZAWGOptimizerException() = default;
QZVersionException::~QZVersionException() = default;
// A further class that declares its destructor without a body needs a line here too, or linking
// fails.
QZIllegalPathException::~QZIllegalPathException() = default;

}  // namespace kavr
