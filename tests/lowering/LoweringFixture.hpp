// Test fixture of the lowering: parses a program with the front end, prepares the predefined
// and global scopes and the services of one compilation for a device type, lowers the program
// and exposes what came out: messages with their lines, the root's values and the instruction
// list in text form (before any optimisation).
#pragma once

#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asm/AsmCommands.hpp"
#include "builtins/CustomFunctions.hpp"
#include "common/CompilerMessageCollection.hpp"
#include "device/AWGCompilerConfig.hpp"
#include "device/AwgDeviceType.hpp"
#include "device/DeviceConstants.hpp"
#include "frontend/OcelAst.hpp"
#include "frontend/OcelParser.hpp"
#include "frontend/OcelParserContext.hpp"
#include "ir/EvalResults.hpp"
#include "ir/Node.hpp"
#include "lowering/FrontEndLoweringFacade.hpp"
#include "values/Resources.hpp"
#include "waveform/WaveformGenerator.hpp"
#include "waveform/Wavetable.hpp"

namespace kavr::test {

// One lowering run; usable without a test framework (the benchmarks use it directly).
class LoweringRun {
public:
  // Lowers `program`. A syntax error leaves "syntax error" in `thrown`; an exception leaving the
  // lowering is kept there too (its what() text), as the driver would report it.
  void lower(const std::string& program, AwgDeviceType type = AwgDeviceType::taldrumSg) {
    messages = CompilerMessageCollection{};
    thrown.clear();
    result.reset();
    mainNode.reset();

    OcelParserContext parserContext;
    parserContext.setErrorCallback([this](int line, const std::string& text) { messages.parserMessage(line, text); });
    parserContext.reset();
    OcelParseResult parsed = parseOcelText(parserContext, program);
    if (!parsed.scannerCreated || parserContext.hadSyntaxError()) {
      thrown = "syntax error";
      return;
    }

    config = AWGCompilerConfig{};
    config.deviceType = type;
    constants = getDeviceConstants(type);
    auto warn = [this](const std::string& text) { messages.warningMessage(text, -1); };
    wavetable = std::make_shared<WavetableFront>(constants, 0, 0, boost::filesystem::path{});
    asmCommands = std::make_shared<AsmCommands>(type, 1, wavetable, warn);
    waveformGenerator = std::make_shared<WaveformGenerator>(wavetable, warn);
    customFunctions = std::make_shared<CustomFunctions>(config, constants, wavetable, waveformGenerator, asmCommands, warn);

    if (prepareWavetable) prepareWavetable(*wavetable);

    auto predefined = std::make_shared<StaticResources>(warn);
    predefined->init(config, constants);
    customFunctions->staticResources = predefined;
    global = std::make_shared<GlobalResources>(predefined);
    Resources::newLabel("start");

    try {
      tree = toOcelAst(parsed.root);
      if (!tree) return;
      auto lowered = handOverTree
                         ? FrontEndLoweringFacade::lower(global, std::move(tree), messages, asmCommands,
                                                         customFunctions, waveformGenerator, wavetable, maxUnroll, 0,
                                                         rootValuesRead)
                         : FrontEndLoweringFacade::lower(global, *tree, messages, asmCommands, customFunctions,
                                                         waveformGenerator, wavetable, maxUnroll, 0, rootValuesRead);
      mainNode = lowered.first;
      result = lowered.second;
    } catch (const std::exception& e) {
      thrown = e.what();
    }
  }

  // One line per message: "error 3: text" or "warning 3: text".
  std::vector<std::string> messageLines() const {
    std::vector<std::string> lines;
    for (const CompilerMessage& m : messages.messages()) {
      const char* kind = m.type == CompilerMessage::Error ? "error" : m.type == CompilerMessage::Warning ? "warning" : "info";
      lines.push_back(std::string(kind) + " " + std::to_string(m.line) + ": " + m.text);
    }
    return lines;
  }
  std::string messagesText() const {
    std::string text;
    for (const std::string& line : messageLines()) text += line + "\n";
    return text;
  }
  bool hadError() const { return messages.hadCompilerError(); }

  // The root's instruction list, one entry per line: the listing text of an instruction or
  // label (mnemonic and operands, no comment), "placeholder <kind>" for a placeholder entry.
  std::string asmText() const { return result ? listing(result->asmList) : std::string{}; }
  static std::string listing(const AsmList& list) {
    std::string text;
    for (const AsmList::Asm& entry : list.entries) {
      if (entry.node) {
        text += "placeholder " + nodeKind(entry.node->type) + "\n";
      } else if (static_cast<int>(entry.instruction.command) != -1) {
        std::string line = entry.instruction.str(false);
        if (!line.empty() && line.front() == '\t') line.erase(0, 1);
        text += line + "\n";
      }
    }
    return text;
  }
  static std::string nodeKind(Node::NodeType type) {
    switch (type) {
      case Node::NodeType::branch: return "branch";
      case Node::NodeType::loop: return "loop";
      case Node::NodeType::setvar: return "setvar";
      case Node::NodeType::play: return "play";
      default: return std::to_string(static_cast<unsigned>(type));
    }
  }

  // The global scope's variable of that name (or a visible predefined one); null when unknown.
  Resources::Variable* variable(const std::string& name) const { return global ? global->getVariable(name) : nullptr; }
  // The compile-time number held by a const or cvar of the global scope; NaN when there is none.
  double number(const std::string& name) const {
    Resources::Variable* v = variable(name);
    if (!v || v->value.kind == Value::eUNSPECIFIED || v->value.kind == Value::eSTRING) return std::nan("");
    return v->value.toDouble();
  }

  // Runs on the fresh waveform table before lowering, for example to register file waveforms.
  std::function<void(WavetableFront&)> prepareWavetable;
  std::int32_t maxUnroll = 131072;
  // Off as in the driver, which reads none of the root's values.
  bool rootValuesRead = true;
  // The tree goes to the lowering, as the driver hands it over; `tree` is then empty.
  bool handOverTree = false;
  CompilerMessageCollection messages;
  std::string thrown;
  std::shared_ptr<EvalResults> result;
  std::shared_ptr<Node> mainNode;
  std::unique_ptr<OcelAstNode> tree;

  AWGCompilerConfig config{};
  DeviceConstants constants{};
  std::shared_ptr<WavetableFront> wavetable;
  std::shared_ptr<AsmCommands> asmCommands;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<CustomFunctions> customFunctions;
  std::shared_ptr<GlobalResources> global;
};

}  // namespace kavr::test

#ifndef OCEL_LOWERING_RUN_ONLY
#include <gtest/gtest.h>

namespace kavr::test {

class LoweringFixture : public ::testing::Test, public LoweringRun {};

}  // namespace kavr::test
#endif
