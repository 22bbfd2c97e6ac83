// The pipeline driver: runs the stages of one compilation in their fixed order, routes every
// stage's diagnostics into one message collection and decides at fixed points whether the
// compilation goes on. The facade assembles and writes what it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/CompilerException.hpp"
#include "common/CompilerMessageCollection.hpp"
#include "device/NodeMap.hpp"
#include "frontend/OcelParserContext.hpp"
#include "ir/AsmList.hpp"
#include "ir/Assembler.hpp"
#include "ir/AssemblerRecords.hpp"

namespace kavr {

class AsmCommands;
class AsmOptimize;
class CancelCallback;
class CustomFunctions;
class EvalResults;
class GlobalResources;
class Node;
class ProgressCallback;
class StaticResources;
class WaveformGenerator;
class WavetableFront;
class WavetableIR;
struct AWGCompilerConfig;
struct DeviceConstants;
struct Expression;
enum class AccessMode : std::int32_t;

class Compiler {
public:
  Compiler(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
           std::shared_ptr<WavetableFront> wavetableFront);
  ~Compiler();
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  // Needs: a program text. Produces: the final instruction records (placeholders dropped) and
  // the back-end waveform table. Throws CompilerException when a stage failed; the messages
  // then hold what was reported.
  std::pair<std::vector<Assembler>, std::shared_ptr<WavetableIR>> compile(const std::string& text);
  // The same with the records left in the instruction list, where lentRecords reads them
  // until the next compile: a caller that reads them once needs no copy.
  std::shared_ptr<WavetableIR> compileInPlace(const std::string& text);
  // The records of the last compileInPlace; none when it returned early or threw.
  RecordSpan lentRecords() const;
  std::shared_ptr<Expression> parse(const std::string& text);
  std::string unifyLineEndings(const std::string& text) const;
  void printAST(const std::shared_ptr<Expression>& node, const std::string& indent);
  void reset() { messageCollection.reset(); }

  // Needs: the table and the list after the first optimiser pass. Produces: the list with every
  // placeholder filled in and the table with its memory layout.
  std::pair<AsmList, std::shared_ptr<WavetableIR>> runPrefetcher(std::shared_ptr<WavetableIR> wavetable,
                                                                 const AsmList& list,
                                                                 std::shared_ptr<AsmCommands> commands,
                                                                 AsmList::Asm rootLoad,
                                                                 const DeviceConstants& constants,
                                                                 const AWGCompilerConfig& configuration);
  // The same, taking the entries of `list` once every stage that can fail is done; until then
  // the list stays as it was.
  std::pair<AsmList, std::shared_ptr<WavetableIR>> runPrefetcher(std::shared_ptr<WavetableIR> wavetable,
                                                                 AsmList&& list,
                                                                 std::shared_ptr<AsmCommands> commands,
                                                                 AsmList::Asm rootLoad,
                                                                 const DeviceConstants& constants,
                                                                 const AWGCompilerConfig& configuration);

  void setCancelCallback(std::weak_ptr<CancelCallback> callback);
  void setProgressCallback(std::weak_ptr<ProgressCallback> callback) { progressCallback = std::move(callback); }

  const std::vector<NodeMapItem>& getNodeAccessList() const;
  const std::unordered_map<NodeMapItem, std::set<AccessMode>>& getNodeToModeMap() const;
  std::vector<int> getChannelInfo() const { return {usedChannels, fourChannelMode ? 1 : 0}; }
  bool usedDeviceSampleRate() const { return usesDeviceSampleRate; }
  const std::vector<CompilerMessage>& getCompileMessages() const { return messageCollection.messages(); }
  const CompilerMessageCollection& messages() const { return messageCollection; }
  void setLineNr(int line);
  std::vector<int> getLineMap(int base) const;
  // The external-triggering kind and the option names the program relies on (built-ins).
  int getExternalTriggering() const;
  std::set<std::string> getUsedOptions() const;

  const OcelParserContext& getParserContext() const { return parserContext; }
  // After a compile that succeeded the entries keep their command and line only: the
  // instructions went into the records returned. compileInPlace leaves them whole.
  const AsmList& getAsmList() const { return asmList; }

private:
  // The scopes of one compilation: the predefined constants and the top scope over them.
  struct Scopes {
    std::shared_ptr<StaticResources> predefined;
    std::shared_ptr<GlobalResources> global;
  };

  // The stages of compile, in the order it calls them.
  void startCompilation();
  bool cancelled() const;
  std::shared_ptr<WavetableIR> newWavetable() const;
  void printParserTree(const std::shared_ptr<Expression>& tree);
  Scopes makeScopes();
  std::shared_ptr<EvalResults> lower(std::shared_ptr<Expression> tree, const Scopes& scopes);
  AsmList::Asm closeProgram(std::shared_ptr<EvalResults> root, const GlobalResources& scope);
  AsmOptimize makeOptimizer();
  void readBackFromText(AsmList::Asm& rootLoad);
  std::shared_ptr<WavetableIR> prefetchAndFillIn(AsmList::Asm rootLoad);
  void releaseScheduleNodes();
  void optimizeAndAllocate(AsmOptimize& optimizer);
  void prependSynchronisationClears();
  void addSourceLineComments();
  void printFinalList() const;
  std::vector<Assembler> records();

  const AWGCompilerConfig& config;
  const DeviceConstants& deviceConstants;
  int lineNr = 0;
  int usedChannels = 0;
  bool fourChannelMode = false;
  bool usesDeviceSampleRate = false;
  bool scannerError = false;  // the scanner reported a character it dropped
  std::size_t lentCount = 0;   // the records compileInPlace left in the list; 0 when none
  std::shared_ptr<Node> mainNode;
  CompilerMessageCollection messageCollection;
  std::vector<std::string> sourceLines;
  AsmList asmList;
  std::shared_ptr<WavetableFront> wavetableFront;
  std::shared_ptr<AsmCommands> asmCommands;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<CustomFunctions> customFunctions;
  std::weak_ptr<CancelCallback> cancelCallback;
  std::weak_ptr<ProgressCallback> progressCallback;
  OcelParserContext parserContext;
  EarlyNodes earlyNodes;  // of the last parse, until the lowering takes the tree
};

}  // namespace kavr
