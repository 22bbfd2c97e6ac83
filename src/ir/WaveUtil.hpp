// Conversions between double samples with marker bytes and 16-bit device sample words,
// and the content hash that keys parsed waveform files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavr::util::wave {

// Sample words: bits 15-2 sample, 1-0 markers (double2awg); bits 15-1 sample, 0 marker
// (double2awg1m); bits 15-0 sample (double2awg16). Samples are limited to [-1, 1] first;
// the low 16 bits of the result are the word.
int double2awg(double x, unsigned int marker);
int double2awg1m(double x, unsigned int marker);
int double2awg16(double x);

double awg2double(unsigned short word);
std::uint8_t awg2marker(unsigned short word);
// Reads a 32-bit word holding a signed 16-bit sample in bits 17-2 above two marker bits.
double awg2double16(unsigned int word);

// SHA-1 of the file's bytes as the five digest words; an unreadable file hashes as empty.
std::vector<unsigned int> hash(const std::string& path);
std::string hash2str(const std::vector<unsigned int>& words);

}  // namespace kavr::util::wave
