// The pipeline driver: parse, scopes, syntax tree, lowering, closing entries, first optimiser
// pass, prefetch with the back-end waveform table, second optimiser pass; and the accessors
// the image writer reads afterwards.
#include "driver/Compiler.hpp"

#include <algorithm>

#include <boost/assert/source_location.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/numeric/conversion/cast.hpp>
#include <boost/throw_exception.hpp>
#include <fstream>
#include <iostream>

#include "asm/AsmCommands.hpp"
#include "asm/AsmOptimize.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/CancelCallback.hpp"
#include "common/ErrorMessages.hpp"
#include "common/ProgressCallback.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/DeviceConstants.hpp"
#include "frontend/Expression.hpp"
#include "frontend/OcelAst.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Node.hpp"
#include "ir/VarTypes.hpp"
#include "lowering/FrontEndLoweringFacade.hpp"
#include "prefetch/Prefetch.hpp"
#include "support/Exception.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr {

namespace {

const std::string kDashLine(47, '-');

[[noreturn]] void fail(const char* summary) {
  boost::throw_exception(CompilerException(summary), BOOST_CURRENT_LOCATION);
}

// Parent links of every node below the root; the walk keeps its own stack, in its own frame
// while bodies nest no deeper than it holds. It changes no owning link, so it holds the links
// themselves instead of a reference to every node.
void linkParents(const std::shared_ptr<Node>& root) {
  boost::container::small_vector<const std::shared_ptr<Node>*, 32> pending{&root};
  while (!pending.empty()) {
    const std::shared_ptr<Node>& n = *pending.back();
    pending.pop_back();
    auto adopt = [&](const std::shared_ptr<Node>& child) {
      if (!child) return;
      child->parent = n;
      pending.push_back(&child);
    };
    adopt(n->next);
    for (const auto& b : n->branches) adopt(b);
    adopt(n->loop);
  }
}

// Debug dumps only: a path that cannot be opened is the caller's mistake, reported with its name.
// A short write (a full disk) must not pass for a complete dump either.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (out) out << content << std::flush;
  if (!out) {
    boost::throw_exception(QZAWGCompilerException(ErrorMessages::format(ErrorMessageT::cantWriteFile, path)),
                           BOOST_CURRENT_LOCATION);
  }
}

}  // namespace

Compiler::Compiler(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                   std::shared_ptr<WavetableFront> wavetableFront)
    : config(config), deviceConstants(deviceConstants), wavetableFront(std::move(wavetableFront)) {
  const auto warning = [this](const std::string& text) { messageCollection.warningMessage(text, -1); };
  asmCommands = std::make_shared<AsmCommands>(config, this->wavetableFront, warning);
  waveformGenerator = std::make_shared<WaveformGenerator>(this->wavetableFront, warning);
  customFunctions = std::make_shared<CustomFunctions>(config, deviceConstants, this->wavetableFront,
                                                      waveformGenerator, asmCommands, warning);
  this->wavetableFront->setWarningCallback(
      [this](const std::string& text, int line) { messageCollection.warningMessage(text, line); });
  parserContext.setErrorCallback(
      [this](int line, const std::string& text) { messageCollection.parserMessage(line, text); });
}

Compiler::~Compiler() = default;

std::pair<std::vector<Assembler>, std::shared_ptr<WavetableIR>> Compiler::compile(const std::string& text) {
  std::shared_ptr<WavetableIR> wavetable = compileInPlace(text);
  if (lentCount == 0) return {{}, std::move(wavetable)};
  std::vector<Assembler> out = records();
  lentCount = 0;  // what the list holds now is no record any more
  return {std::move(out), std::move(wavetable)};
}

RecordSpan Compiler::lentRecords() const {
  if (lentCount == 0) return RecordSpan(std::vector<Assembler>());
  const auto& entries = asmList.entries;
  return RecordSpan::lent(&entries.front().instruction, sizeof(AsmList::Asm), entries.size(), lentCount);
}

std::shared_ptr<WavetableIR> Compiler::compileInPlace(const std::string& text) {
  lentCount = 0;
  startCompilation();
  // A text without carriage returns is parsed in place: a copy would hold a large program once more.
  std::shared_ptr<Expression> tree =
      text.find('\r') == std::string::npos ? parse(text) : parse(unifyLineEndings(text));
  if (!tree || cancelled()) return newWavetable();
  printParserTree(tree);

  const Scopes scopes = makeScopes();
  std::shared_ptr<EvalResults> root = lower(std::move(tree), scopes);
  // from here on: the program is lowered, with no error reported
  AsmList::Asm rootLoad = closeProgram(std::move(root), *scopes.global);
  // from here on: one list from the start label to end, its schedule nodes rooted in rootLoad
  AsmOptimize optimizer = makeOptimizer();
  asmList = optimizer.optimizePreWaveform(std::move(asmList));
  if (config.asmListDumpPath) writeFile(*config.asmListDumpPath, asmList.serialize());
  if (config.serializationRoundTrip) readBackFromText(rootLoad);

  std::shared_ptr<WavetableIR> wavetable = prefetchAndFillIn(std::move(rootLoad));
  // from here on: no placeholders and no schedule nodes; the waveform table has its memory layout
  optimizeAndAllocate(optimizer);
  // from here on: physical registers only, or an error reported that the check below ends on
  prependSynchronisationClears();
  addSourceLineComments();
  printFinalList();
  if (messageCollection.hadCompilerError()) fail("Compiler error while assembling output file");
  if (config.debugFlags & AWGCompilerConfig::debugScopes) scopes.global->printAll();

  usesDeviceSampleRate = scopes.predefined->deviceSampleRateUsed;
  lentCount = static_cast<std::size_t>(std::count_if(asmList.entries.begin(), asmList.entries.end(), [](const auto& e) {
    return e.instruction.command != Assembler::Command::none;
  }));
  return wavetable;
}

void Compiler::startCompilation() {
  messageCollection.reset();
  if (config.deviceIndex >= config.deviceCount) {
    throw CompilerException(
        ErrorMessages::format(ErrorMessageT::invalidDeviceNumber, config.deviceIndex, config.deviceCount));
  }
  AsmList::Asm::createUniqueID(true);
  customFunctions->resetRecords();
  auto progress = progressCallback.lock();
  if (!progress) progress = std::make_shared<ProgressCallback>();
  progress->setProgress(0.0);
}

bool Compiler::cancelled() const {
  const auto cancel = cancelCallback.lock();
  return cancel && cancel->isCancelled();
}

std::shared_ptr<WavetableIR> Compiler::newWavetable() const {
  return std::make_shared<WavetableIR>(*wavetableFront, deviceConstants, config.memoryOffset,
                                       static_cast<std::size_t>(std::max(config.waveCacheSize, 0)),
                                       config.waveCacheDirectory, cancelCallback);
}

void Compiler::printParserTree(const std::shared_ptr<Expression>& tree) {
  if (!(config.debugFlags & AWGCompilerConfig::debugParserTree)) return;
  std::cout << "Generated Abstract Syntax Tree (Parser):\n" << kDashLine << "\n";
  printAST(tree, "");
  std::cout.flush();
}

Compiler::Scopes Compiler::makeScopes() {
  Scopes scopes;
  scopes.predefined = std::make_shared<StaticResources>(
      [this](const std::string& t) { messageCollection.warningMessage(t, -1); });
  scopes.predefined->init(config, deviceConstants);
  scopes.global = std::make_shared<GlobalResources>(scopes.predefined);
  customFunctions->staticResources = scopes.predefined;
  return scopes;
}

// Needs: the parser tree and the scopes. Produces: the root's results and mainNode, or the
// compile's failure. The one place where the stages' own exceptions become that failure.
std::shared_ptr<EvalResults> Compiler::lower(std::shared_ptr<Expression> tree, const Scopes& scopes) {
  std::shared_ptr<EvalResults> root;
  {
    std::unique_ptr<OcelAstNode> ast;  // handed to the lowering, which takes it down as it goes
    try {
      // Handed over whole: the records go while the tree grows.
      ast = toOcelAst(std::move(tree), earlyNodes);
      earlyNodes = EarlyNodes();
      if (ast && (config.debugFlags & AWGCompilerConfig::debugSyntaxTree)) {
        std::cout << "Generated Abstract Syntax Tree:\n" << kDashLine << "\n";
        printOcelAst(*ast);
        std::cout.flush();
      }
      if (ast) {
        auto lowered = FrontEndLoweringFacade::lower(scopes.global, std::move(ast), messageCollection, asmCommands,
                                                     customFunctions, waveformGenerator, wavetableFront,
                                                     config.maxUnroll, deviceConstants.maxInstructions,
                                                     false);  // closeProgram reads no value of the root
        mainNode = lowered.first;
        root = lowered.second;
      }
    } catch (const ResourcesException& e) {
      messageCollection.errorMessage(e.what(), -1);
      throw CompilerException("Internal compiler error");
    } catch (const boost::numeric::bad_numeric_cast& e) {
      messageCollection.errorMessage(e.what(), -1);
      throw CompilerException("Numeric error in sequence");
    } catch (const std::exception& e) {
      messageCollection.errorMessage(e.what(), -1);
      throw CompilerException("Error in sequence");
    } catch (...) {
      messageCollection.errorMessage(errMsg[ErrorMessageT::unexpectedError], -1);
      throw CompilerException("Error in sequence");
    }
  }
  if (messageCollection.hadCompilerError() || scannerError) fail("Compiler error while evaluating sequence");
  return root ? root : std::make_shared<EvalResults>();
}

// Needs: the root's results. Produces: asmList as the start label, the root load placeholder,
// the root's code and the closing entries; returns the root load entry.
AsmList::Asm Compiler::closeProgram(std::shared_ptr<EvalResults> root, const GlobalResources& scope) {
  asmCommands->currentLine = 0;
  AsmList::Asm start = asmCommands->asmLabel(Resources::newLabel("start"));

  AsmList::Asm rootLoad = asmCommands->asmLoadPlaceholder();
  rootLoad.node = asmCommands->makeNode(Node::NodeType::load, rootLoad.id, config.deviceCount);
  rootLoad.node->next = (scope.hasMain() && mainNode) ? mainNode : root->node;
  linkParents(rootLoad.node);

  // The root's list is taken whole and framed in place: the lowering leaves room at both ends
  // for the two entries before it and the three after, so no entry moves again. A list without
  // that room (a program of one statement) moves once into a list that has it.
  if (root.use_count() == 1) asmList = std::move(root->asmList);
  else asmList = root->asmList;
  root.reset();
  AsmList::Entries& entries = asmList.entries;
  if (entries.front_free_capacity() < kProgramFrameFront || entries.back_free_capacity() < kProgramFrameBack) {
    AsmList::Entries framed(kProgramFrameFront, entries.size() + kProgramFrameBack,
                            boost::container::reserve_only_tag_t());
    for (AsmList::Asm& entry : entries) framed.Base::push_back(std::move(entry));
    entries.swap(framed);
  }
  entries.Base::push_front(rootLoad);
  entries.Base::push_front(std::move(start));
  asmList.append(asmCommands->wwvf());
  asmList.append(asmCommands->nop());
  asmList.append(asmCommands->end());
  return rootLoad;
}

AsmOptimize Compiler::makeOptimizer() {
  return AsmOptimize(
      static_cast<unsigned>(deviceConstants.registerCount), config.optimizationFlags,
      [this](const std::string& t, int line) { messageCollection.errorMessage(t, line); },
      [this](const std::string& t, int line) { messageCollection.infoMessage(t, line); }, cancelCallback);
}

void Compiler::readBackFromText(AsmList::Asm& rootLoad) {
  AsmList::Asm::createUniqueID(true);
  Node::idCounter_ = 0;
  AsmList readBack = AsmList::deserialize(asmList.serialize());
  // The root load is the entry after the start label, with its node read back; the old list
  // stays until it is taken, so no node goes while it is referenced.
  rootLoad = readBack.entries.at(1);
  asmList = std::move(readBack);
}

std::shared_ptr<WavetableIR> Compiler::prefetchAndFillIn(AsmList::Asm rootLoad) {
  auto backEnd =
      runPrefetcher(newWavetable(), std::move(asmList), asmCommands, std::move(rootLoad), deviceConstants, config);
  asmList = std::move(backEnd.first);
  releaseScheduleNodes();
  return std::move(backEnd.second);
}

// Once filled in, nothing reads the schedule tree again: it goes before the register passes
// build their tables. From the front, so a node's parent has gone before its entry lets go and
// each node dies there, with no work list to take the chain down.
void Compiler::releaseScheduleNodes() {
  mainNode.reset();
  for (auto& entry : asmList.entries) entry.node.reset();
  asmCommands->releaseNodeStore();
}

void Compiler::optimizeAndAllocate(AsmOptimize& optimizer) {
  try {
    asmList = optimizer.optimizePostWaveform(std::move(asmList));
  } catch (const OptimizeException& e) {
    messageCollection.errorMessage(e.what(), e.line);
    // The optimiser hands the list back as the prefetch pass left it; the recorded error
    // ends the compile.
    asmList = std::move(optimizer.workingList());
  }
}

// The Dravona variant starts every program by clearing the synchronisation addresses.
void Compiler::prependSynchronisationClears() {
  if (config.deviceType != AwgDeviceType::dravona && config.deviceType != AwgDeviceType::morvent) return;
  AsmList unsync = asmCommands->unsyncDravona();
  asmList.entries.insert(asmList.entries.begin(), std::make_move_iterator(unsync.entries.begin()),
                         std::make_move_iterator(unsync.entries.end()));
}

// The first real instruction of each source line carries the line as its comment; a line
// whose instructions are interrupted by entries of line 0 is annotated again.
void Compiler::addSourceLineComments() {
  if (!config.sourceLineComments) return;
  int remembered = 0;
  for (auto& entry : asmList.entries) {
    const int l = entry.line;
    if (l == 0) {
      remembered = 0;
      continue;
    }
    const auto cmd = entry.instruction.command;
    if (l >= 1 && l != remembered && static_cast<std::size_t>(l) <= sourceLines.size() &&
        !sourceLines[l - 1].empty() && cmd != Assembler::Command::none && cmd != Assembler::Command::nop &&
        cmd != Assembler::Command::label) {
      entry.instruction.comment = std::to_string(l) + ": " + sourceLines[l - 1];
      remembered = l;
    }
  }
}

void Compiler::printFinalList() const {
  if (!(config.debugFlags & AWGCompilerConfig::debugOutputFile)) return;
  std::cout << "\nOutput file:\n" << kDashLine << "\n";
  asmList.print(false, std::cout, true);
  std::cout.flush();
}

// Placeholders are dropped; labels, messages and comments stay. The instructions move out:
// the list keeps each entry's command and line, all the line map reads.
std::vector<Assembler> Compiler::records() {
  std::vector<Assembler> out;
  out.reserve(lentCount);
  for (auto& entry : asmList.entries) {
    if (entry.instruction.command == Assembler::Command::none) continue;
    out.push_back(std::move(entry.instruction));
    entry.instruction.command = out.back().command;
  }
  return out;
}

std::shared_ptr<Expression> Compiler::parse(const std::string& text) {
  parserContext.reset();
  sourceLines.clear();  // a facade may compile again: only this text's lines label the listing
  // The parser-tree printout needs the records whole; otherwise statements leave them early.
  parserContext.setConvertEarly(!(config.debugFlags & AWGCompilerConfig::debugParserTree));
  OcelParseResult result = parseOcelText(parserContext, text);
  earlyNodes = std::move(result.early);
  if (!result.scannerCreated) fail("Lexer error while parsing sequence");
  if (parserContext.hadSyntaxError()) fail("Syntax error while parsing sequence");
  // A character the scanner drops is reported without failing the parse, so the lowering still
  // reports what follows; the compile fails once that is done.
  const auto& reported = messageCollection.messages();
  scannerError = std::any_of(reported.begin(), reported.end(),
                             [](const CompilerMessage& m) { return m.type == CompilerMessage::Error; });
  if (scannerError && !result.root) fail("Syntax error while parsing sequence");
  if (!config.sourceLineComments) return result.root;  // only the listing's line comments read the lines
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      sourceLines.push_back(text.substr(start));
      break;
    }
    sourceLines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result.root;
}

std::string Compiler::unifyLineEndings(const std::string& text) const {
  if (text.find("\r\n") != std::string::npos) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      out.push_back(text[i]);
    }
    return out;
  }
  if (text.find('\r') != std::string::npos) {
    std::string out = text;
    for (char& c : out) {
      if (c == '\r') c = '\n';
    }
    return out;
  }
  return text;
}

void Compiler::printAST(const std::shared_ptr<Expression>& node, const std::string& indent) {
  std::cout << std::dec;
  // Deep parser trees are printed without recursing once per level.
  struct Item {
    std::shared_ptr<Expression> node;
    std::string prefix;  // written before the node: its parent's indent and branch mark
    std::string indent;  // the indent of its own children
  };
  std::vector<Item> pending{{node, "", indent}};
  while (!pending.empty()) {
    Item item = std::move(pending.back());
    pending.pop_back();
    std::cout << item.prefix;
    const auto& n = item.node;
    if (!n) {
      std::cout << "NULL\n";
      continue;
    }
    std::cout << str(n->type);
    if (n->type == eOPERATOR) std::cout << " (" << str(n->op) << ")";
    if (n->type == eCOMMAND) std::cout << " (" << str(n->command) << ")";
    if (!n->children.empty()) {
      std::cout << "  (line: " << n->line << ")\n";
      for (std::size_t i = n->children.size(); i-- > 0;) {
        const bool last = i + 1 == n->children.size();
        pending.push_back({n->children[i], item.indent + (last ? "`-" : "|-"), item.indent + (last ? "  " : "| ")});
      }
      continue;
    }
    switch (n->type) {
      case eVARIABLE:
        std::cout << " = " << n->text;
        if (n->varType != VarType::eNOTYPE) std::cout << " (" << str(n->varType) << ")";
        std::cout << (n->direction == eOUT ? " [OUT]" : n->direction == eIN ? " [IN]" : " [INOUT]");
        break;
      case eVARIABLETYPE:
        std::cout << " = " << str(n->varType);
        break;
      case eVALUE:
        if (n->varType == VarType::eSTRING)
          std::cout << " = " << n->text << " (STRING)";
        else
          std::cout << " = " << n->value << " (VALUE)";
        break;
      default:
        std::cout << "????";
        break;
    }
    std::cout << "  (line: " << n->line << ")\n";
  }
}

std::pair<AsmList, std::shared_ptr<WavetableIR>> Compiler::runPrefetcher(std::shared_ptr<WavetableIR> wavetable,
                                                                         const AsmList& list,
                                                                         std::shared_ptr<AsmCommands> commands,
                                                                         AsmList::Asm rootLoad,
                                                                         const DeviceConstants& constants,
                                                                         const AWGCompilerConfig& configuration) {
  AsmList copy = list;
  return runPrefetcher(std::move(wavetable), std::move(copy), std::move(commands), std::move(rootLoad), constants,
                       configuration);
}

std::pair<AsmList, std::shared_ptr<WavetableIR>> Compiler::runPrefetcher(std::shared_ptr<WavetableIR> wavetable,
                                                                         AsmList&& list,
                                                                         std::shared_ptr<AsmCommands> commands,
                                                                         AsmList::Asm rootLoad,
                                                                         const DeviceConstants& constants,
                                                                         const AWGCompilerConfig& configuration) {
  if (configuration.wavetableDumpPath || configuration.serializationRoundTrip) {
    const boost::json::value form = wavetable->toJson();
    if (configuration.wavetableDumpPath) writeFile(*configuration.wavetableDumpPath, boost::json::serialize(form));
    // The self-check: from here on the table is the one read back from its own form.
    if (configuration.serializationRoundTrip) {
      wavetable = WavetableIR::fromJson(form, constants, configuration.memoryOffset,
                                        static_cast<std::size_t>(std::max(configuration.waveCacheSize, 0)),
                                        configuration.waveCacheDirectory, cancelCallback);
    }
  }
  Prefetch prefetch(
      configuration, constants, std::move(commands), rootLoad.node, wavetable,
      [this](const std::string& t) { messageCollection.warningMessage(t, -1); }, cancelCallback);
  // Until load placement only the pass reads the tree: it makes the loads that stay there.
  prefetch.deferPlayLoads = true;

  try {
    prefetch.preparePlays();
  } catch (const QZAWGCompilerException& e) {
    messageCollection.errorMessage(e.what(), -1);
  }
  try {
    wavetable->setUsedWaveforms(prefetch.getUsedWavesForDevice(static_cast<std::size_t>(configuration.deviceIndex)));
    wavetable->assignWaveIndexImplicit();
    wavetable->alignWaveformSizes();
    wavetable->assignWaveformAllocationSizes();
    if (configuration.fifoPlayMode) prefetch.determineFixedWaves();
    wavetable->updateWaveforms(configuration.fifoPlayMode && configuration.directCache, constants.mappedWaveforms);
  } catch (const WavetableException& e) {
    messageCollection.errorMessage(e.what(), -1);
    throw CompilerException("Error updating waveforms");
  }
  try {
    prefetch.placeLoads();
  } catch (const QZAWGCompilerException& e) {
    messageCollection.errorMessage(e.what(), -1);
  }
  if (configuration.debugFlags & AWGCompilerConfig::debugScheduleTree) {
    std::cout << "Generated Tree:\n" << kDashLine << "\n";
    prefetch.print(nullptr, 0);
    std::cout.flush();
  }
  AsmList filled;
  try {
    filled = prefetch.fillInPlaceholders(std::move(list));
  } catch (const QZAWGCompilerException& e) {
    throw CompilerException(e.what());
  }
  usedChannels = static_cast<int>(prefetch.getUsedChannels());
  fourChannelMode = prefetch.getUsedFourChannelMode();
  return {std::move(filled), std::move(wavetable)};
}

void Compiler::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
  cancelCallback = callback;
  waveformGenerator->cancelCallback = std::move(callback);
}

const std::vector<NodeMapItem>& Compiler::getNodeAccessList() const { return customFunctions->nodeAccessList; }

const std::unordered_map<NodeMapItem, std::set<AccessMode>>& Compiler::getNodeToModeMap() const {
  return customFunctions->nodeAccessModes;
}

int Compiler::getExternalTriggering() const { return customFunctions->externalTriggering; }

std::set<std::string> Compiler::getUsedOptions() const { return customFunctions->usedOptions; }

void Compiler::setLineNr(int line) {
  lineNr = line;
  asmCommands->currentLine = line;
  wavetableFront->setLineNr(line);
}

std::vector<int> Compiler::getLineMap(int base) const {
  std::vector<int> map;
  map.reserve(4 * asmList.entries.size());  // four words per instruction, sized once
  int n = 0;
  int f = 1;
  for (const auto& entry : asmList.entries) {
    const auto cmd = entry.instruction.command;
    if (cmd == Assembler::Command::none) continue;
    if (cmd == Assembler::Command::label) {
      ++f;
      continue;
    }
    map.insert(map.end(), {base + n, n, f, entry.line});
    ++n;
    ++f;
  }
  return map;
}

}  // namespace kavr
