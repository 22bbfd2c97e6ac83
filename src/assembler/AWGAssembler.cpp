// The assembler handle: every operation goes to the one implementation it owns.
#include "assembler/AWGAssembler.hpp"

#include "assembler/AWGAssemblerImpl.hpp"

namespace kavr {

AWGAssembler::AWGAssembler(const DeviceConstants& constants)
    : impl_(std::make_unique<AWGAssemblerImpl>(constants)) {}

// Defined here, where AWGAssemblerImpl is complete: unique_ptr cannot delete the type the header
// only forward-declares.
AWGAssembler::~AWGAssembler() = default;

void AWGAssembler::assembleAsmList(RecordSpan records) {
  impl_->assembleAsmList(records);
}

// Refers to the implementation's own vector, which the next assembleAsmList clears and refills.
const std::vector<std::uint32_t>& AWGAssembler::getOpcode() const { return impl_->opcode; }

std::string AWGAssembler::getReport() const { return impl_->getReport(); }

// The offset shifts only the printed addresses: with 16, word 2 is shown at 00000012.
void AWGAssembler::printOpcode(int offset) { impl_->printOpcode(offset); }

// Set this before assembleAsmList, which collects listing lines and label names as it counts
// words; switching it on afterwards adds nothing to printOpcode.
void AWGAssembler::keepListing(bool keep) { impl_->keepListing = keep; }

std::vector<std::shared_ptr<AsmExpression>> AWGAssembler::assembleStringToExpressionsVec(const std::string& text) {
  return impl_->assembleStringToExpressionsVec(text);
}

void AWGAssembler::assembleString(const std::string& text) { impl_->assembleString(text); }

void AWGAssembler::assembleFile(const std::string& path) { impl_->assembleFile(path); }

void AWGAssembler::setMemoryOffset(unsigned int offset) { impl_->memoryOffset = offset; }

void AWGAssembler::writeToFile(const std::string& path) { impl_->writeToFile(path); }

}  // namespace kavr
