// Small PE images for tests of the installer file format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sfx::test {

// The processor an image is built for: the 32-bit stub's (a PE32 image) or
// its 64-bit twin's (PE32+).
enum class PeMachine { I386, Amd64 };

// A well-formed PE image header with one section of `sectionSize` raw bytes
// filled with 0xCC; it need not run, only parse.
std::string MakePeImage(std::size_t sectionSize = 512, PeMachine machine = PeMachine::I386);

// Appends a certificate table the way a signing tool does (8-byte aligned,
// security directory updated) and returns the signed image.
std::string SignPeImage(std::string image, std::size_t certificateSize = 64);

// An icon file (.ico) of one 32-bit bitmap image per width, each square and
// filled with `colour` (BGRA), its mask clear; `type` 2 makes a cursor file.
std::string MakeIconFile(const std::vector<int>& widths, std::uint32_t colour = 0xFF2040C0, int type = 1);

// Writes `value` little-endian at `offset`.
void PutLittleEndian32(std::string& bytes, std::size_t offset, std::uint32_t value);

}  // namespace sfx::test
