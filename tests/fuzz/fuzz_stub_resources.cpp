// Any --stub bytes through the packer's PE reading and resource rewriting:
// the headers, the resource directory and version resources must never crash
// or read out of bounds, and a stub that is rewritten must read back with its
// headers, checksum and new resources in step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pe/file_resources.h"
#include "pe/pe_image.h"

namespace {

using namespace sfx::packer;

void ReadEveryVersion(const std::vector<ResourceEntry>& resources) {
    for (const ResourceEntry& resource : resources) {
        VersionStrings version;
        if (resource.type.number == kResourceVersion) ReadVersionResource(resource.data, version);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sfx::ByteView stub(reinterpret_cast<const char*>(data), size);
    PeHeaders headers;
    std::vector<ResourceEntry> resources;
    std::string error;
    if (ReadPeHeaders(stub, headers, error) && ReadResources(stub, headers, resources, error))
        ReadEveryVersion(resources);
    VersionStrings ignored;
    ReadVersionResource(stub, ignored);  // the input as a version resource itself
    std::vector<ResourceEntry> icon;
    MakeIconResources(stub, 0x409, icon, error);  // and as an icon file

    VersionStrings version;
    version.fileVersion = {1, 2, 3, 4};
    version.strings["ProductName"] = u"Fuzz";
    std::vector<ResourceEntry> added = {{{kResourceVersion, {}}, {1, {}}, kVersionLanguage, 0,
                                         MakeVersionResource(version)}};
    added.push_back({{0, u"NAMED"}, {7, {}}, 0x804, 0, "named type"});
    sfx::ByteBuffer result;
    if (!ReplaceResources(stub, {kResourceIcon, kResourceGroupIcon}, added, result, error)) return 0;
    PeHeaders written;
    if (!ReadPeHeaders(result, written, error)) std::abort();
    const std::uint32_t checksum = ComputePeChecksum(result, written.checksumAt);
    for (int i = 0; i < 4; ++i) result[written.checksumAt + std::size_t(i)] = char((checksum >> (8 * i)) & 0xFF);
    if (!CheckInstallerImage(result, added, error)) std::abort();
    return 0;
}
