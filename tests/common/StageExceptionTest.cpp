// The stage exceptions: each class's own text for an empty message, the message otherwise,
// the extra fields they carry, and that each is still caught by its own name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "asm/AsmOptimize.hpp"
#include "assembler/ElfException.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/CompilerException.hpp"
#include "frontend/OcelAst.hpp"
#include "ir/Value.hpp"
#include "ir/VarTypes.hpp"
#include "values/MathCompiler.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {
namespace {

// Builds a function that throws E and returns its what(). E is named by the caller while the types
// in Extra are deduced, so thrownAs<OptimizeException>(std::int32_t{7}) ends up throwing
// OptimizeException(message, 7).
template <typename E, typename... Extra>
std::function<std::string(const std::string&)> thrownAs(Extra... extra) {
  // Captures by value because the extra arguments are parameters that are gone once thrownAs
  // returns, while the tables call the closure later.
  return [=](const std::string& message) -> std::string {
    try {
      throw E(message, extra...);
    } catch (const E& e) {
      // The return type makes a std::string of the text here, before the exception that owns the
      // characters is destroyed at the end of the handler.
      return e.what();
    }
  };
}

TEST(StageException, FallbackTextForAnEmptyMessage) {
  // ElfException is the odd row: its own text also becomes a prefix, so "m" reads "ELF Exception:
  // m" where the others return the message alone. The two CustomFunctions classes share one
  // fallback text.
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> what;
    const char* fallback;
    const char* withMessage;  // what() of the message "m"
  } cases[] = {
      {"CompilerException", thrownAs<CompilerException>(), "Compiler Exception", "m"},
      {"OcelAstException", thrownAs<OcelAstException>(), "OcelAst Exception", "m"},
      {"WaveformGeneratorException", thrownAs<WaveformGeneratorException>(), "WaveformGenerator Exception", "m"},
      {"WaveformGeneratorValueException", thrownAs<WaveformGeneratorValueException>(std::size_t{2}),
       "WaveformGenerator Value Exception", "m"},
      {"WavetableException", thrownAs<WavetableException>(), "Wavetable Exception", "m"},
      {"ValueException", thrownAs<ValueException>(), "Value Exception", "m"},
      {"VarTypeException", thrownAs<VarTypeException>(), "VarType Exception", "m"},
      {"MathCompilerException", thrownAs<MathCompilerException>(), "MathCompiler Exception", "m"},
      {"ResourcesException", thrownAs<ResourcesException>(), "Resource Exception", "m"},
      {"OptimizeException", thrownAs<OptimizeException>(std::int32_t{7}), "Optimize Exception", "m"},
      {"CustomFunctionsException", thrownAs<CustomFunctionsException>(), "CustomFunctions Exception", "m"},
      {"CustomFunctionsValueException", thrownAs<CustomFunctionsValueException>(std::size_t{1}),
       "CustomFunctions Exception", "m"},
      {"ElfException", thrownAs<ElfException>(), "ELF Exception", "ELF Exception: m"},
  };
  // Both calls go through the same closure, so the extra arguments stay equal and only the message
  // differs.
  for (const auto& c : cases) {
    EXPECT_EQ(c.what(""), c.fallback) << c.name;
    EXPECT_EQ(c.what("m"), c.withMessage) << c.name;
  }
}

TEST(StageException, ExtraFieldsStay) {
  // The message comes first and the extra value second; the field is read from a temporary,
  // without throwing.
  EXPECT_EQ(OptimizeException("m", 7).line, 7);
  EXPECT_EQ(WaveformGeneratorValueException("m", 3).argument, 3u);
  // Needs a named object because the variable name is not a constructor argument here but is set
  // afterwards, and must leave the index from construction unchanged.
  CustomFunctionsValueException e("m", 2);
  e.setVarName("amplitude");
  EXPECT_EQ(e.argumentIndex, 2u);
  EXPECT_EQ(e.varName, "amplitude");
}

}  // namespace
}  // namespace kavr
