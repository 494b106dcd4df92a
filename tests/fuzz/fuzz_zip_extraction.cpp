// Any bytes as an archive: opening, listing and extracting them into a
// scratch folder must never crash, read out of bounds or write outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/zip_entries.h"
#include "archive/zip_extraction.h"

namespace {

struct Scratch {
    Scratch() {
        // scripts/fuzz points TMPDIR at tmpfs: extraction is mostly file system work.
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/fuzz-zip-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        archive = root + "/a.zip";
        target = root + "/parent/out";
        std::filesystem::create_directories(root + "/parent");
    }
    ~Scratch() { std::filesystem::remove_all(root); }
    std::string root, archive, target;
};

class CountingHandler : public sfx::ExtractionProgressHandler {
public:
    sfx::ProgressAnswer OnExtractionProgress(std::int32_t percentage) override {
        if (percentage < 0 || percentage > 100) std::abort();
        return sfx::ProgressAnswer::Nothing;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    {
        std::ofstream out(scratch.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    if (sfx::ZipArchive* archive = sfx::OpenZipArchive(scratch.archive.c_str())) {
        sfx::UniqueZipArchive owner(archive);
        sfx::ZipEntryInfo info;
        for (std::int32_t index = -1; sfx::ReadZipEntryInfo(*archive, index, info) == sfx::kZipEntryOk; ++index) {
        }
    }
    CountingHandler handler;
    sfx::ZipArchiveComponent component(&handler);
    component.ExtractZipToFolder(scratch.archive.c_str(), scratch.target.c_str());
    // Nothing but the archive and the parent of the target may be in the root,
    // and nothing but the target in that parent.
    for (const auto& item : std::filesystem::directory_iterator(scratch.root))
        if (item.path() != scratch.archive && item.path() != scratch.root + "/parent") std::abort();
    for (const auto& item : std::filesystem::directory_iterator(scratch.root + "/parent"))
        if (item.path() != scratch.target) std::abort();
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(scratch.target, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    std::filesystem::remove_all(scratch.target, ignored);
    return 0;
}
