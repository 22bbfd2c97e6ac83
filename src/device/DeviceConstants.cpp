// One constant record per sequencer device type.
#include "device/DeviceConstants.hpp"

#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

#include "support/Exception.hpp"

namespace kavr {
namespace {

using T = AwgDeviceType;

// Columns in field order:
//  type          fifo   bitstream waveMem  page line  lines[lin,fifo] fixMax align regs user
//  waitOvh minLen gran minDig minIdx bits counters maxInstr maxWaves postUserReg
//  sampleClock vorlinkShift postOscReset mapped osc cwvfElision
constexpr DeviceConstants dravona{T::dravona,     false, 38322, 131072,  32, 4096, {4, 2},     16, 64, 16, 1024,
                                  6, 16, 8,  0,   16, 16, 0, 1024,  16000, 0,
                                  1.8e9,  0,  0, false, 0, false};
// The only record with FIFO play mode on. Its waveform memory of 1048576 bytes makes 256 lines of
// 4096 bytes.
constexpr DeviceConstants pontra{T::pontra,       true,  70147, 1048576, 64, 4096, {4, 2},     16, 64, 16, 1024,
                                 6, 32, 16, 128, 32, 16, 2, 16384, 16000, 1165,
                                 2.4e9,  10, 5, true,  0, true};
// Equal to dravona in every column but the type, so a change to one record does not reach the
// other.
constexpr DeviceConstants morvent{T::morvent,     false, 38322, 131072,  32, 4096, {4, 2},     16, 64, 16, 1024,
                                  6, 16, 8,  0,   16, 16, 0, 1024,  16000, 0,
                                  1.8e9,  0,  0, false, 0, false};
// Of the records with mapped waveforms, this is the only one that leaves cwvfElision off.
constexpr DeviceConstants taldrumQa{T::taldrumQa, false, 69878, 1048576, 64, 4096, {4, 2},     16, 64, 16, 1024,
                                    6, 32, 16, 128, 32, 16, 2, 16384, 16000, 1165,
                                    2.0e9,  10, 0, true,  6, false};
constexpr DeviceConstants taldrumSg{T::taldrumSg, false, 70146, 393216,  64, 4096, {104, 2},   16, 64, 16, 1024,
                                    6, 32, 16, 128, 16, 16, 2, 32768, 16000, 1165,
                                    2.0e9,  12, 3, true,  8, true};
// Repeats the taldrumSg values under its own type, because the record carries deviceType to
// whoever receives it.
constexpr DeviceConstants taldrumQcSg{T::taldrumQcSg, false, 70146, 393216, 64, 4096, {104, 2}, 16, 64, 16, 1024,
                                      6, 32, 16, 128, 16, 16, 2, 32768, 16000, 1165,
                                      2.0e9,  12, 3, true,  8, true};
// Short lines in large number: 24576 lines of 16 bytes give exactly the 393216 bytes of waveform
// memory.
constexpr DeviceConstants taldrumLi{T::taldrumLi, false, 69878, 393216,  16, 16,   {24576, 2}, 16, 64, 16, 1024,
                                    6, 32, 16, 128, 16, 16, 2, 32768, 16000, 1165,
                                    2.0e9,  12, 3, true,  8, true};
// The line is 48 bytes here, and 8192 of them again make 393216 bytes. The length rules scale with
// the granularity of 48 samples: the minimum of 96 is two steps and the digital trigger minimum of
// 384 is eight, the same ratios as 32 and 128 at a granularity of 16.
constexpr DeviceConstants bekovist{T::bekovist,   false, 69878, 393216,  48, 48,   {8192, 2},  16, 64, 16, 1024,
                                   6, 96, 48, 384, 96, 16, 2, 32768, 16000, 1165,
                                   1.2e10, 12, 3, true,  8, true};
// Same values as taldrumLi apart from the type.
constexpr DeviceConstants lumeta{T::lumeta,       false, 69878, 393216,  16, 16,   {24576, 2}, 16, 64, 16, 1024,
                                 6, 32, 16, 128, 16, 16, 2, 32768, 16000, 1165,
                                 2.0e9,  12, 3, true,  8, true};

}  // namespace

// Returns a copy, so a caller may keep or alter its record without touching the constants here.
DeviceConstants getDeviceConstants(AwgDeviceType type) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a newly added type.
  switch (type) {
    case T::dravona: return dravona;
    case T::pontra: return pontra;
    case T::morvent: return morvent;
    case T::taldrumQa: return taldrumQa;
    case T::taldrumSg: return taldrumSg;
    case T::taldrumQcSg: return taldrumQcSg;
    case T::taldrumLi: return taldrumLi;
    case T::bekovist: return bekovist;
    case T::lumeta: return lumeta;
    case T::none: break;
  }
  // Reached by none and by values that match no single enumerator, such as the mask 3 of dravona
  // and pontra together.
  boost::throw_exception(QZAWGCompilerException("Instantiated compiler for unsupported device type"),
                         BOOST_CURRENT_LOCATION);
}

}  // namespace kavr
