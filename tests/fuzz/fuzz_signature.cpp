// Any bytes as the signature inspect reads: a whole PE file (from "MZ" on:
// its certificate table, the image hash), or else a PKCS #7 blob alone.
// Reading must never crash or read outside the bytes, and a report that
// says the hash matches must have computed it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "signing/authenticode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sfx::packer;
    const sfx::ByteView input(reinterpret_cast<const char*>(data), size);
    const SignatureReport report = input.substr(0, 2) == "MZ" ? ReadSignature(input) : ReadSignedData(input);
    if (report.hashMatches && (!report.hashChecked || report.fileDigest != report.signedDigest)) std::abort();
    return 0;
}
