// The stub `sfxpack build` uses when no --stub is given: the shipped 32-bit
// stub installed with the packer.
#pragma once

#include <string>
#include <vector>

namespace sfx::packer {

// Where the stub is looked for, in order, for a program in `programFolder`
// (with its trailing separator): the installed layout (bin/ and
// share/sfxkit/), beside the program (the Windows zip), the build tree.
std::vector<std::string> DefaultStubCandidates(const std::string& programFolder);

// The first candidate that exists; otherwise false and one line naming where
// it looked. An empty folder: the system did not tell where the program is.
bool FindDefaultStub(const std::string& programFolder, std::string& stub, std::string& error);

}  // namespace sfx::packer
