// The library's exception: a standard exception carrying a result code and a message, and
// Boost.Exception data (throw location) when thrown through boost::throw_exception. The
// subclasses only fix a default message and, for some, the code.
#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/exception/exception.hpp>
#include <boost/system/error_code.hpp>

#include "support/ErrorCodes.hpp"

namespace kavr {

// An aggregate, so constructors can brace-initialise it in member order: the code first, then the
// text.
template <class Code>
struct GenericErrorDescription {
  Code code;
  std::string message;
};

// Declared ahead because asException returns one by value; a declaration accepts an incomplete
// return type, a call or a definition does not.
class Exception;

// Has no general definition, so using the traits of a code type without a specialization fails to
// compile.
template <class Code>
struct ErrorCodeTraits;

template <>
struct ErrorCodeTraits<boost::system::error_code> {
  static boost::system::error_code successCode() { return {}; }
  static std::string defaultMessage(const boost::system::error_code& code) { return code.message(); }
  static Exception asException(GenericErrorDescription<boost::system::error_code> description);
};

// An enum qualifies only if an unqualified make_error_code(e) compiles for it and yields something
// convertible to error_code. An integer or a ready error_code fails is_enum_v and so never selects
// the templated constructor of Exception.
template <class E>
concept ErrorCodeEnum = std::is_enum_v<E> && requires(E e) {
  { make_error_code(e) } -> std::convertible_to<boost::system::error_code>;
};

// Both bases matter to handlers: std::exception supplies what(), and boost::exception lets
// boost::throw_exception attach the throw location, which logExceptionToClog can print because it
// tries boost::exception first.
class Exception : public std::exception, public boost::exception {
public:
  using Description = GenericErrorDescription<boost::system::error_code>;

  Exception() noexcept;
  explicit Exception(std::string message) noexcept;
  explicit Exception(const boost::system::error_code& code);
  Exception(const boost::system::error_code& code, std::string message);
  // The enum becomes an error_code before it is stored, so the description does not depend on the
  // enum's type. An empty message is replaced by the code's own text; any other is kept as given.
  template <ErrorCodeEnum E>
  Exception(E code, std::string message) noexcept
      : description_{make_error_code(code), std::move(message)} {
    // Tests the member and not the parameter, whose content has been moved out by now.
    if (description_.message.empty())
      description_.message =
          ErrorCodeTraits<boost::system::error_code>::defaultMessage(description_.code);
  }
  explicit Exception(Description description) noexcept;
  ~Exception() override;

  const char* what() const noexcept override;
  boost::system::error_code code() const { return description_.code; }
  // The reference lives only as long as the exception, so a handler that keeps the description
  // must copy it.
  const Description& description() const { return description_; }

private:
  Description description_;
};

ErrorKind getKind(const Exception& e) noexcept;

namespace special {
QZResult_enum toApiCode(const Exception& e) noexcept;
}  // namespace special

// Subclasses whose code is GeneralError behave as Exception(std::string) for their message;
// the others replace an empty message by their code's text.
#define KAVR_EXCEPTION_WITH_DEFAULT(Name, Code)                         \
  class Name : public Exception {                                       \
  public:                                                               \
    Name() : Exception(Description{make_error_code(Code), #Name}) {}    \
    explicit Name(std::string message) : Exception(Code, std::move(message)) {} \
    ~Name() override;                                                   \
  };

// Without a default constructor, each throw has to supply a text. An empty one passes through the
// enum constructor: QZReadOnlyException("") ends up with the message of ReadOnlyNode.
#define KAVR_EXCEPTION_MESSAGE_ONLY(Name, Code)                                    \
  class Name : public Exception {                                                  \
  public:                                                                          \
    explicit Name(std::string message) noexcept : Exception(Code, std::move(message)) {} \
    ~Name() override;                                                              \
  };

// Each line makes a distinct type to catch. Default construction takes its text from #Name and not
// from the code: QZTimeoutException() carries "QZTimeoutException", with GeneralError as its code.
KAVR_EXCEPTION_WITH_DEFAULT(QZDeviceException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZSocketException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZOverflowException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZUnderrunException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZTimeoutException, GeneralError)
KAVR_EXCEPTION_MESSAGE_ONLY(QZReadOnlyException, ReadOnlyNode)
KAVR_EXCEPTION_MESSAGE_ONLY(QZWriteOnlyException, WriteOnlyNode)
KAVR_EXCEPTION_WITH_DEFAULT(QZNotFoundException, GeneralError)
KAVR_EXCEPTION_MESSAGE_ONLY(QZInvalidKeywordException, KeywordUnresolved)
KAVR_EXCEPTION_WITH_DEFAULT(QZTypeMismatchException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZOutOfRangeException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZInterruptException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZInternalException, CommandFailedOnServer)
KAVR_EXCEPTION_WITH_DEFAULT(QZDeviceNotVisibleException, DeviceNotVisible)
KAVR_EXCEPTION_WITH_DEFAULT(QZDeviceNotFoundException, DeviceNotFound)
KAVR_EXCEPTION_WITH_DEFAULT(QZDeviceInUseException, DeviceInUse)
KAVR_EXCEPTION_WITH_DEFAULT(QZDeviceInterfaceException, DeviceInterfaceUnsupported)
KAVR_EXCEPTION_WITH_DEFAULT(QZDeviceConnectionTimeoutException, DeviceConnectionTimeout)
KAVR_EXCEPTION_WITH_DEFAULT(QZDeviceDifferentInterfaceException, DeviceDifferentInterface)
KAVR_EXCEPTION_WITH_DEFAULT(QZDeviceFWException, DeviceFirmwareUpgrade)
KAVR_EXCEPTION_WITH_DEFAULT(QZAWGCompilerException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZAWGOptimizerException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZVersionException, GeneralError)
KAVR_EXCEPTION_WITH_DEFAULT(QZIllegalPathException, GeneralError)

#undef KAVR_EXCEPTION_WITH_DEFAULT
#undef KAVR_EXCEPTION_MESSAGE_ONLY

class QZAPIException : public Exception {
public:
  QZAPIException() : Exception(Description{make_error_code(GeneralError), "QZAPIException"}) {}
  explicit QZAPIException(std::string message) : Exception(std::move(message)) {}
  // Takes the message first, whereas Exception takes the code first. The code is a ready
  // error_code, so one of any category can be passed, not just an enum value.
  QZAPIException(std::string message, boost::system::error_code code)
      : Exception(code, std::move(message)) {}
  ~QZAPIException() override;
};

class QZIOException : public Exception {
public:
  QZIOException() : Exception(Description{make_error_code(GeneralError), "QZIOException"}) {}
  explicit QZIOException(std::string message) : Exception(std::move(message)) {}
  explicit QZIOException(unsigned long status);
  // The enum selects the templated base constructor, so an empty message turns into the text of
  // `code`.
  QZIOException(std::string message, QZResult_enum code) noexcept
      : Exception(code, std::move(message)) {}
  ~QZIOException() override;
};

}  // namespace kavr
