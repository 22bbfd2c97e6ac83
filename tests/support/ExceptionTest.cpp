// The exception family: what() texts, codes, classification and throwing with a location.
#include "support/Exception.hpp"

#include <functional>

#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/system/system_category.hpp>
#include <boost/throw_exception.hpp>

namespace kavr {
namespace {

// Builds exceptions through their different constructors and checks that text, code, kind and API
// code agree, then throws some through Boost and checks what a handler can still read. The table
// rows hold factories, so each exception is made inside the test that examines it. The later tests
// cover the throw location, copying, and building from a description through the traits.
struct Case {
  const char* label;
  // Returning the base by value slices derived exceptions, so their text and code must be stored
  // in the base to survive.
  std::function<Exception()> make;
  std::string what;
  std::uint32_t code;
  ErrorKind kind;
  // Differs from the plain code when the category is foreign: the system code 2 has no API
  // counterpart and maps to 0x8000.
  std::uint32_t apiCode;
};

// Three rules decide the text. With no message the class name is used, followed by the status code
// if one was given. An empty message is replaced by the text of the code, so InvalidArgument with
// "" reads "Invalid argument received". A Description is taken as it is, so its empty message
// stays empty.
const Case cases[] = {
    {"default", [] { return Exception(); }, "QZException", 0x8000, ErrorKind::unknown, 0x8000},
    {"message", [] { return Exception("boom"); }, "boom", 0x8000, ErrorKind::unknown, 0x8000},
    {"empty message", [] { return Exception(std::string()); }, "Error (general)", 0x8000,
     ErrorKind::unknown, 0x8000},
    {"code only", [] { return Exception(make_error_code(FileError)); },
     "QZException with status code: qz:api:32785", 0x8011, ErrorKind::unknown, 0x8011},
    {"code and empty message", [] { return Exception(make_error_code(InvalidArgument), ""); },
     "Invalid argument received", 0x801F, ErrorKind::badRequest, 0x801F},
    {"enum and message", [] { return Exception(InvalidArgument, "bad samplerate"); },
     "bad samplerate", 0x801F, ErrorKind::badRequest, 0x801F},
    {"enum and empty message", [] { return Exception(Timeout, ""); }, "Command timed out", 0x800D,
     ErrorKind::timeout, 0x800D},
    {"description keeps empty message",
     [] { return Exception(Exception::Description{make_error_code(FileError), ""}); }, "", 0x8011,
     ErrorKind::unknown, 0x8011},
    {"instrument code keeps itself", [] { return Exception(BlockLengthOutOfRange, "x"); }, "x",
     0x9003, ErrorKind::unknown, 0x9003},
    {"compiler, message", [] { return QZAWGCompilerException("no such wave"); }, "no such wave",
     0x8000, ErrorKind::unknown, 0x8000},
    {"compiler, empty", [] { return QZAWGCompilerException(""); }, "Error (general)", 0x8000,
     ErrorKind::unknown, 0x8000},
    {"compiler, default", [] { return QZAWGCompilerException(); }, "QZAWGCompilerException",
     0x8000, ErrorKind::unknown, 0x8000},
    {"read-only, empty", [] { return QZReadOnlyException(""); }, "Attempt to set a read-only node",
     0x8013, ErrorKind::badRequest, 0x8013},
    {"write-only, empty", [] { return QZWriteOnlyException(""); },
     "Attempt to get a write-only node", 0x8020, ErrorKind::badRequest, 0x8020},
    {"keyword, empty", [] { return QZInvalidKeywordException(""); },
     "Keyword could not be resolved", 0x4005, ErrorKind::badRequest, 0x4005},
    {"internal, default", [] { return QZInternalException(); }, "QZInternalException", 0x800F,
     ErrorKind::internal, 0x800F},
    {"timeout, default", [] { return QZTimeoutException(); }, "QZTimeoutException", 0x8000,
     ErrorKind::unknown, 0x8000},
    {"not found, default", [] { return QZNotFoundException(); }, "QZNotFoundException", 0x8000,
     ErrorKind::unknown, 0x8000},
    {"device not found, empty", [] { return QZDeviceNotFoundException(""); }, "Device not found",
     0x801B, ErrorKind::unavailable, 0x801B},
    {"firmware, default", [] { return QZDeviceFWException(); }, "QZDeviceFWException", 0x8019,
     ErrorKind::unavailable, 0x8019},
    {"io status", [] { return QZIOException(42ul); }, "QZIOException with status code: 42", 0x8000,
     ErrorKind::unknown, 0x8000},
    {"io message and code", [] { return QZIOException("", FileError); },
     "Unable to open file or read from it", 0x8011, ErrorKind::unknown, 0x8011},
    {"api message and code",
     [] { return QZAPIException("", make_error_code(DuplicateItem)); },
     "There is already a similar item", 0x8012, ErrorKind::internal, 0x8012},
    {"system code",
     [] { return Exception(boost::system::error_code(2, boost::system::system_category()), "m"); },
     "m", 2, ErrorKind::unknown, 0x8000},
};

TEST(Exception, TextsCodesAndKinds) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Exception e = c.make();
    EXPECT_EQ(std::string(e.what()), c.what);
    // The stored description must already hold the final text, so the replacement happens at
    // construction and not when what() is called.
    EXPECT_EQ(e.description().message, c.what);
    EXPECT_EQ(static_cast<std::uint32_t>(e.code().value()), c.code);
    EXPECT_EQ(getKind(e), c.kind);
    // An API code maps to itself even where its kind is unknown: 0x9003 stays 0x9003 and is not
    // reduced to the general error.
    EXPECT_EQ(special::toApiCode(e), static_cast<QZResult_enum>(c.apiCode));
  }
}

TEST(Exception, ThrownWithLocationKeepsTextAndRecordsSite) {
  int line = 0;
  try {
    // The throw has to stay on the very next line. Anything inserted between the two, even a
    // comment, makes the expected line number wrong.
    line = __LINE__ + 1;
    boost::throw_exception(QZAWGCompilerException("waveform too long"), BOOST_CURRENT_LOCATION);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "waveform too long");
    // The handler knows only std::exception, so a dynamic cast is needed to reach the Boost base
    // that holds the location.
    const auto* be = dynamic_cast<const boost::exception*>(&e);
    ASSERT_NE(be, nullptr);
    const int* thrownLine = boost::get_error_info<boost::throw_line>(*be);
    // Stops here if no line was recorded, since the next check dereferences the pointer.
    ASSERT_NE(thrownLine, nullptr);
    EXPECT_EQ(*thrownLine, line);
  }
  // The same handler catches the plain form, and the family's own handler catches both.
  const std::function<void()> throwers[] = {
      [] { throw QZAWGCompilerException("plain"); },
      [] { boost::throw_exception(QZAWGCompilerException("plain"), BOOST_CURRENT_LOCATION); },
  };
  for (const auto& thrower : throwers) {
    try {
      thrower();
      // Reached only when the thrower returns normally; without it a thrower that does nothing
      // would pass unnoticed.
      ADD_FAILURE() << "nothing thrown";
    } catch (const QZAWGCompilerException& e) {
      EXPECT_STREQ(e.what(), "plain");
    }
  }
}

TEST(Exception, CopyKeepsCodeMessageAndErrorInfo) {
  try {
    boost::throw_exception(Exception(InvalidArgument, "bad index"), BOOST_CURRENT_LOCATION);
  } catch (const Exception& e) {
    // Copies into a plain Exception, dropping the wrapper type that Boost throws. Code, message
    // and error info must all survive that.
    const Exception copy = e;
    EXPECT_STREQ(copy.what(), "bad index");
    EXPECT_EQ(copy.code(), make_error_code(InvalidArgument));
    // The file name was attached by the throw and not by the constructor, so finding it shows that
    // the copy took the attached info along.
    EXPECT_NE(boost::get_error_info<boost::throw_file>(copy), nullptr);
  }
}

// The traits pass the description on unchanged: Timeout with "" keeps the empty text here, while
// the constructor taking a code and a message would give "Command timed out".
TEST(Exception, TraitsBuildFromDescription) {
  using Traits = ErrorCodeTraits<boost::system::error_code>;
  EXPECT_FALSE(Traits::successCode().failed());
  EXPECT_EQ(Traits::defaultMessage(make_error_code(FileError)), "Unable to open file or read from it");
  const Exception e = Traits::asException({make_error_code(Timeout), ""});
  EXPECT_STREQ(e.what(), "");
  EXPECT_EQ(e.code(), make_error_code(Timeout));
}

}  // namespace
}  // namespace kavr
