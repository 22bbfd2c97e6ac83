// The text road of the assembler: assembler text read line by line into expression trees (for
// the instruction list reader, or encoded like records), and the small image of its own that
// holds the words together with the text.
#include <climits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <boost/throw_exception.hpp>

#include "assembler/AWGAssemblerImpl.hpp"
#include "assembler/AsmParser.hpp"
#include "assembler/ElfWriter.hpp"
#include "common/ErrorMessages.hpp"
#include "support/Exception.hpp"
#include "support/Logging.hpp"

// The generated scanner, declared without its header's macros.
struct yy_buffer_state;
int asmlex_init_extra(kavr::AsmParserContext* context, void** scanner);
yy_buffer_state* asm_scan_bytes(const char* bytes, int length, void* scanner);
void asm_delete_buffer(yy_buffer_state* buffer, void* scanner);
int asmlex_destroy(void* scanner);

#ifndef OCEL_ASSEMBLER_RELEASE
#error "OCEL_ASSEMBLER_RELEASE names the release written into the assembler's image"
#endif

namespace kavr {

namespace {

const char* const kSyntaxError = "Syntax error while assembling machine code";

// The assembler's image puts its code this far above the configured offset.
constexpr std::uint32_t kImageCodeOffset = 128;

// One scanner serves every line of a text; its buffer is replaced line by line.
class Scanner {
public:
  explicit Scanner(AsmParserContext& context) {
    if (asmlex_init_extra(&context, &scanner_) != 0) scanner_ = nullptr;
  }
  ~Scanner() {
    if (scanner_) asmlex_destroy(scanner_);
  }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  void* get() const { return scanner_; }

private:
  void* scanner_ = nullptr;
};

std::string afterLineComment(std::string_view line) {
  const auto at = line.find("//");
  return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 2));
}

[[noreturn]] void failWithReport(const AWGAssemblerImpl& assembler) {
  std::cout << assembler.getReport() << std::endl;
  BOOST_THROW_EXCEPTION(QZAWGCompilerException(kSyntaxError));
}

}  // namespace

std::shared_ptr<AsmExpression> AWGAssemblerImpl::parseLine(void* scanner, std::string_view line) {
  // The scanner sizes its buffer as an int: the line and two end marks.
  if (line.size() > static_cast<std::size_t>(INT_MAX - 2)) {
    parserContext.raiseError("line too long");
    parserContext.setSyntaxError();
    parserContext.incrementLineNumber();
    return nullptr;
  }
  // The bytes with their length, so a NUL byte is an unexpected character like any other.
  struct Buffer {
    void* scanner;
    yy_buffer_state* state;
    ~Buffer() { asm_delete_buffer(state, scanner); }
  } buffer{scanner, asm_scan_bytes(line.data(), static_cast<int>(line.size()), scanner)};
  AsmExpression* raw = nullptr;
  const int failed = asmparse(&parserContext, &raw, scanner);
  std::unique_ptr<AsmExpression> tree(raw);
  // The tokens' texts were copied into the tree; their copies are needed no longer.
  parserContext.cleanStringCopies();
  parserContext.incrementLineNumber();
  if (failed != 0) {
    KAVR_LOG(error) << "asmParser error";
    return nullptr;
  }
  return std::shared_ptr<AsmExpression>(tree.release());
}

std::shared_ptr<AsmExpression> AWGAssemblerImpl::getAST(const std::string& line) {
  Scanner scanner(parserContext);
  if (!scanner.get()) {
    KAVR_LOG(error) << "Couldn't initialize asmParser";
    return nullptr;
  }
  return parseLine(scanner.get(), line);
}

AWGAssemblerImpl::Expressions AWGAssemblerImpl::readText(const std::string& text, TextRoad road,
                                                         std::vector<std::uint64_t>& lines) {
  parserContext.clearSyntaxError();
  parserContext.setErrorCallback([this](int l, const std::string& t) { parserMessage(l, t); });
  line = 0;
  Expressions trees;
  Scanner scanner(parserContext);
  if (!scanner.get()) {
    KAVR_LOG(error) << "Couldn't initialize asmParser";
    parserMessage(parserContext.currentLineNumber(), "Couldn't initialize asmParser");
    return trees;
  }

  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string_view lineText(text.data() + begin, end - begin);
    begin = end + 1;

    std::shared_ptr<AsmExpression> tree = parseLine(scanner.get(), lineText);
    ++line;
    // The listing stands beside the words, so only the road that makes words keeps it; a
    // label-only line makes no word.
    if (tree) {
      if (road == TextRoad::words && tree->command != Command::label) listing.emplace_back(lineText);
      tree->comment = afterLineComment(lineText);
      tree->disableOpt = !parserContext.doOpt();
      trees.push_back(std::move(tree));
      lines.push_back(line);
    } else if (road == TextRoad::expressions && parserContext.isLineComment()) {
      auto comment = std::make_shared<AsmExpression>();
      comment->command = Command::comment;
      comment->comment = afterLineComment(lineText);
      trees.push_back(std::move(comment));
      lines.push_back(line);
      parserContext.incrementProgramCounter();
    }
    parserContext.endLineComment();
  }
  parserContext.cleanStringCopies();
  return trees;
}

AWGAssemblerImpl::Expressions AWGAssemblerImpl::assembleStringToExpressionsVec(const std::string& text,
                                                                               std::vector<std::uint64_t>* lines) {
  std::vector<std::uint64_t> own;
  std::vector<std::uint64_t>& textLines = lines ? *lines : own;
  textLines.clear();
  Expressions trees = readText(text, TextRoad::expressions, textLines);
  if (parserContext.hadSyntaxError()) failWithReport(*this);
  return trees;
}

void AWGAssemblerImpl::assembleString(const std::string& text) {
  std::vector<std::uint64_t> lines;
  const Expressions trees = readText(text, TextRoad::words, lines);
  assembleExpressions(trees, lines);
}

void AWGAssemblerImpl::assembleFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    BOOST_THROW_EXCEPTION(QZAWGCompilerException(ErrorMessages::format(ErrorMessageT::noInputFile, path)));
  }
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  std::ostringstream content;
  if (in.is_open()) content << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    BOOST_THROW_EXCEPTION(QZAWGCompilerException("Input file '" + path + "' could not be read"));
  }
  fileName = path;
  source = std::move(content).str();
  assembleString(source);
}

void AWGAssemblerImpl::writeToFile(const std::string& path) {
  if (parserContext.hadSyntaxError() || opcode.empty()) return;
  ElfWriter writer(2);
  writer.setMemoryOffset(static_cast<unsigned long>(memoryOffset) + kImageCodeOffset);
  writer.addCode(std::vector<unsigned int>(opcode.begin(), opcode.end()));
  const std::string version = "Ocel sequencer assembler " OCEL_ASSEMBLER_RELEASE;
  const std::string name = std::filesystem::path(fileName).filename().string();
  writer.addData(version.data(), version.size(), ".comment");
  writer.addData(name.data(), name.size(), ".filename");
  writer.addData(source.data(), source.size(), ".asm");
  opcode.clear();
  if (!writer.writeFile(path)) {
    BOOST_THROW_EXCEPTION(QZAWGCompilerException(ErrorMessages::format(ErrorMessageT::cantWriteFile, path)));
  }
}

}  // namespace kavr
