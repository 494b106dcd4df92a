// Any bytes as a --zip archive: listing, checking and rewriting them must
// never crash, and whatever the packer rewrites must pass the installer's
// checks, which the packer promises for every installer it writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "archive/zip_memory.h"
#include "checks/archive_check.h"
#include "zip/zip_normaliser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sfx::packer;
    const sfx::ByteView input(reinterpret_cast<const char*>(data), size);
    ZipListing listing;
    std::string error;
    if (!ListZipEntries(input, listing, error)) return 0;
    ReadUnmarkedNamesAsUtf8(listing);
    FindInstallProblem(input, listing.entries);
    FindUtf8LookingName(listing.entries);
    if (!FindUnfixableProblem(listing.entries).empty()) return 0;
    sfx::ByteBuffer output;
    sfx::MemoryStream stream(&output);
    NormaliseReport report;
    if (!NormaliseZip(input, listing, sfx::ZipStreamFunctions(stream), report, error) || stream.Failed()) return 0;
    std::vector<ZipEntry> entries;
    if (!ListZipEntries(output, entries, error) || !FindInstallProblem(output, entries).empty()) std::abort();
    return 0;
}
