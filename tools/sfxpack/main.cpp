/*
 * Runs the sfxpack command line, flushing standard output while the UTF-8 console setting still
 * holds.
 */
#include <iostream>

#include "platform/platform.h"
#include "sfxpack.h"

int main(int argc, char** argv) {
    sfx::packer::Utf8Console console;
    const int status = sfx::RunSfxpack(sfx::packer::ProgramArguments(argc, argv), std::cout, std::cerr);
    std::cout.flush();
    return status;
}
