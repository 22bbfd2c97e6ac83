// Result-code texts, groups, kinds and the two error categories.
#include "support/ErrorCodes.hpp"

#include <gtest/gtest.h>

#include <boost/system/system_category.hpp>

namespace kavr {
namespace {

// Checks literal tables against the lookups that turn a result code into a text, a group base and
// a kind, and a kind back into a code. The rows hold raw numbers that are cast to the enumeration
// at the call, so values no code is defined for can be asked about as well. The tests share only
// the constant table of codes and keep no state, so they can run in any order.
struct CodeCase {
  std::uint32_t value;
  const char* text;
  ErrorKind kind;
};

// A sample spanning every group, every kind and the entries that break the table's order.
const CodeCase codeCases[] = {
    {0x0000, "Success (no error)", ErrorKind::ok},
    {0x4000, "Warning (general)", ErrorKind::unknown},
    {0x4003, "Value or node not found", ErrorKind::notFound},
    {0x4004, "Unknown error code", ErrorKind::unknown},
    {0x4005, "Keyword could not be resolved", ErrorKind::badRequest},
    {0x8000, "Error (general)", ErrorKind::unknown},
    {0x8001, "USB communication failed", ErrorKind::unknown},
    {0x8002, "Memory allocation failed", ErrorKind::internal},
    {0x800D, "Command timed out", ErrorKind::timeout},
    {0x800F, "Command failed on the server", ErrorKind::internal},
    {0x8011, "Unable to open file or read from it", ErrorKind::unknown},
    {0x8013, "Attempt to set a read-only node", ErrorKind::badRequest},
    {0x8014, "Device is not visible to the server", ErrorKind::unavailable},
    {0x801A,
     "Data type mismatch. Trying to get data from a poll event with wrong target data type",
     ErrorKind::badRequest},
    {0x801B, "Device not found", ErrorKind::unavailable},
    {0x801D,
     "The maximum number of allowed simultaneous sessions (32) exceeded. Ensure unused sessions "
     "are closed",
     ErrorKind::overwhelmed},
    {0x801F, "Invalid argument received", ErrorKind::badRequest},
    {0x8020, "Attempt to get a write-only node", ErrorKind::badRequest},
    {0x8021, "Unknown error code", ErrorKind::unknown},
    {0x9000, "An error occurred on the device, but the error code was not provided. Please report",
     ErrorKind::unknown},
    {0x900B,
     "Received out-of-sequence frame (may never be reported if we keep the agreement, that the "
     "entire vector transfer has to be ACKed in case its first frame was ACKed)",
     ErrorKind::unknown},
    {0x9010, "Command timed out (nack)", ErrorKind::unknown},
    {0x9017, "Upload has been canceled", ErrorKind::unknown},
    {0x9101, "An error occurred on the device, but the error code was not provided. Please report",
     ErrorKind::unknown},
    {0x9102, "Too many pending downstream blocks - should not result in error, please report",
     ErrorKind::unknown},
    {0x9103, "An unknown error occurred on the device, please report", ErrorKind::unknown},
    {0x12345, "Unknown error code", ErrorKind::unknown},
};

// Each row takes two routes to its text, the direct lookup and the message of a Boost error code,
// and both must agree.
TEST(ErrorCodes, TextAndKindOfEachCode) {
  for (const auto& c : codeCases) {
    SCOPED_TRACE(c.value);
    const auto code = static_cast<QZResult_enum>(c.value);
    EXPECT_EQ(getApiErrorMessage(code), c.text);
    const auto ec = make_error_code(code);
    EXPECT_EQ(ec.message(), c.text);
    EXPECT_EQ(getKind(ec), c.kind);
    // Warnings count as failures too: 0x4000 is non-zero, and only 0 passes as success.
    EXPECT_EQ(ec.failed(), c.value != 0);
    // Membership goes by category and not by value, so even 0x12345, which has no text of its own,
    // is an API error.
    EXPECT_TRUE(isApiError(ec));
  }
}

TEST(ErrorCodes, EveryDefinedCodeHasItsOwnText) {
  // Every value of the four groups is either defined (own text) or falls back to the unknown text.
  int defined = 0;
  // The scan takes in 0x9200 itself, past the highest code in the table above, 0x9103.
  for (std::uint32_t v = 0; v <= 0x9200; ++v) {
    const auto& text = getApiErrorMessage(static_cast<QZResult_enum>(v));
    // Codes are counted and not distinct texts: 0x9000 and 0x9101 share one text and add two.
    // 0x4004 and 0x8021 carry the fallback text and add nothing.
    if (text != "Unknown error code") ++defined;
  }
  // Giving one more code in this range a text, or taking one away, changes this number.
  EXPECT_EQ(defined, 66);
  // The addresses are compared, so the lookup must hand out a reference to one shared fallback
  // string and not build a new one for each call.
  EXPECT_EQ(&getApiErrorMessage(static_cast<QZResult_enum>(0x4004)),
            &getApiErrorMessage(static_cast<QZResult_enum>(0x7777)));
}

// The rows sit on the edges of the groups. 0x4005 still belongs to 0x4000, while 0x4006 already
// falls to 0x8000. Only zero has base 0, so 0x0001 goes to 0x8000, and so does 0x9005.
TEST(ErrorCodes, GroupBase) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0x0000, 0x0000}, {0x4000, 0x4000}, {0x4004, 0x4000}, {0x4005, 0x4000}, {0x4006, 0x8000},
      {0x0001, 0x8000}, {0x8000, 0x8000}, {0x801F, 0x8000}, {0x9005, 0x8000}, {0x12345, 0x8000},
  };
  for (const auto& [value, base] : cases)
    EXPECT_EQ(getApiErrorBase(static_cast<QZResult_enum>(value)), base) << std::hex << value;
}

// Boost joins the category name and the value in decimal: 0x8000 prints as 32768 and 0x8011 as
// 32785. Renaming the category would change these texts.
TEST(ErrorCodes, BoostTextForm) {
  EXPECT_EQ(make_error_code(GeneralError).to_string(), "qz:api:32768");
  EXPECT_EQ(make_error_code(FileError).to_string(), "qz:api:32785");
  EXPECT_STREQ(singleApiErrorCategory.name(), "qz:api");
  EXPECT_STREQ(singleErrorKindCategory.name(), "qz:kind");
}

// The category decides before the value does: a generic code of 0 means success in Boost, yet its
// kind is unknown and not ok.
TEST(ErrorCodes, KindsOfForeignCategoriesAreUnknown) {
  const boost::system::error_code sys(2, boost::system::system_category());
  const boost::system::error_code gen(0, boost::system::generic_category());
  EXPECT_EQ(getKind(sys), ErrorKind::unknown);
  EXPECT_EQ(getKind(gen), ErrorKind::unknown);
  EXPECT_FALSE(isApiError(sys));
}

// The way back loses detail, because several codes share a kind and a kind returns one code.
// ReadOnlyNode becomes a bad request and comes back as InvalidArgument. Kinds without a code of
// their own, such as that of NotFound, come back as GeneralError, and so does TimeoutNack, whose
// kind is not timeout.
TEST(ErrorCodes, RoundTripThroughKind) {
  const std::pair<QZResult_enum, QZResult_enum> cases[] = {
      {Success, Success},          {Timeout, Timeout},           {InvalidArgument, InvalidArgument},
      {ReadOnlyNode, InvalidArgument}, {KeywordUnresolved, InvalidArgument},
      {NotFound, GeneralError},    {OutOfMemory, GeneralError},  {TooManySessions, GeneralError},
      {DeviceNotFound, GeneralError}, {TimeoutNack, GeneralError}, {GeneralWarning, GeneralError},
  };
  for (const auto& [code, back] : cases)
    EXPECT_EQ(toApiCode(getKind(make_error_code(code))), back) << std::hex << code;
}

// The last rows fit a value cut to its low 16 bits: 65545 - 65536 = 9, which reads "Timeout", and
// 65536 leaves 0, "Ok". Both 10, the first number past the kinds, and -1 read "Unknown".
TEST(ErrorCodes, KindTexts) {
  const std::pair<int, const char*> cases[] = {
      {0, "Ok"},           {1, "Cancelled"},  {2, "Unknown"},       {3, "Not Found"},
      {4, "Overwhelmed"},  {5, "Bad Request"}, {6, "Unimplemented"}, {7, "Internal"},
      {8, "Unavailable"},  {9, "Timeout"},    {10, "Unknown"},      {-1, "Unknown"},
      {65536, "Ok"},       {65545, "Timeout"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(singleErrorKindCategory.message(value), text);
  const auto condition = make_error_condition(ErrorKind::timeout);
  EXPECT_EQ(&condition.category(), &singleErrorKindCategory);
  EXPECT_EQ(condition.message(), "Timeout");
}

// Numbers outside the ten kinds, here 10, 12 and 99, must land on unknown or GeneralError in each
// direction and not pass through unchanged.
TEST(ErrorCodes, KindConversions) {
  EXPECT_EQ(toQzErrorKind(static_cast<ErrorKind>(12)), QZ_ERROR_KIND_UNKNOWN);
  EXPECT_EQ(toQzErrorKind(ErrorKind::timeout), QZ_ERROR_KIND_TIMEOUT);
  EXPECT_EQ(fromQzErrorKind(static_cast<QZErrorKind_enum>(10)), ErrorKind::unknown);
  EXPECT_EQ(fromQzErrorKind(QZ_ERROR_KIND_CANCELLED), ErrorKind::cancelled);
  EXPECT_EQ(toApiCode(static_cast<ErrorKind>(99)), GeneralError);
}

// A remote code carries its category as text, so the whole name has to match exactly: another
// case, a trailing space or a mere prefix is refused.
TEST(ErrorCodes, RemoteCategoryName) {
  const std::pair<const char*, bool> cases[] = {
      {"qz:api", true}, {"QZ:API", false}, {"qz:api ", false}, {"qz:ap", false},
      {"", false},      {"qz:kind", false},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(isApiError(RemoteErrorCode{name, 0}), expected) << '"' << name << '"';
}

}  // namespace
}  // namespace kavr
