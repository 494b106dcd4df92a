/*
 * Plans the installer's sizes, then streams it out in one pass: stub, zero padding, the
 * InstallData element, the integrity check and the trailer. PlanInstaller and Write walk the
 * fields with the same IsFieldWritten test, because the padding goes out before the fields and the
 * trailer states the planned package size. PackageWriter feeds each piece to the file and to two
 * running sums, an MD5 and the PE checksum, and the checksum is patched into the header at the
 * end. Callers use Write, then Bytes, then MoveIntoPlace, which drops the mapping that Bytes
 * reads.
 */
#include "commands/installer_file.h"

#include <algorithm>
#include <cstdio>

#include "package/installer_image.h"
#include "package/integrity.h"
#include "package/md5.h"
#include "pe/pe_image.h"
#include "zip/file_output.h"

namespace sfx::packer {
namespace {

constexpr std::size_t kPieceSize = 1u << 20;  // hashed and written while still in the cache
constexpr std::uint64_t kGiB = 1ull << 30;

// Must equal what PutField writes for the same name and value. It also nests: InstallData's value
// is the sum of its fields' sizes.
std::uint64_t FieldSize(ByteView name, std::uint64_t valueSize) {
    return OpeningTag(name).size() + valueSize + ClosingTag(name).size();
}

class PackageWriter {
public:
    PackageWriter(FileOutput& output, std::uint64_t checksumAt) : output_(output), checksum_(checksumAt) {}

    // Writes `bytes`, hashing them too while InstallData is being written;
    // the image checksum sees everything.
    bool Put(ByteView bytes) {
        // Zero bytes run no round and count as success; 2.5 MiB goes out as pieces of 1, 1 and 0.5
        // MiB.
        for (std::size_t at = 0; at < bytes.size(); at += kPieceSize) {
            const ByteView piece = bytes.substr(at, kPieceSize);
            if (hashing_) md5_.Update(piece);
            checksum_.Update(piece);
            if (!output_.Write(piece)) return false;
        }
        return true;
    }
    bool PutField(ByteView name, ByteView value) {
        return Put(OpeningTag(name)) && Put(value) && Put(ClosingTag(name));
    }
    void StartHashing() { hashing_ = true; }
    std::string FinishHashing() {
        hashing_ = false;
        return HexText(md5_.Finish());
    }
    std::uint32_t Checksum() const { return checksum_.Finish(); }

private:
    FileOutput& output_;
    Md5 md5_;
    PeChecksum checksum_;
    bool hashing_ = false;
};

}  // namespace

InstallerLayout PlanInstaller(ByteView stub, const PackageViews& values) {
    InstallerLayout layout;
    for (const PackageFieldInfo& info : kPackageFields)
        if (IsFieldWritten(info, values[info.field]))
            layout.installDataSize += FieldSize(info.tagName, values[info.field].size());
    layout.packageSize =
        FieldSize(tag_names::kInstallData, layout.installDataSize) + FieldSize(tag_names::kIntegrityCheck, kIntegrityTextSize);
    const std::uint64_t unpadded = stub.size() + layout.packageSize + kTrailerSize;
    // Rounds the whole file, trailer included, up to a multiple of 8: 1003 bytes leave 3, so 5 are
    // added. The outer % 8 turns the 8 of an already even 1000 into 0.
    layout.padding = (8 - unpadded % 8) % 8;
    layout.installerSize = unpadded + layout.padding;
    return layout;
}

std::string SizeText(std::uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    // Works from the right, so an insertion never shifts a place still to come: 1234567 gets a
    // comma at 4, then at 1, giving 1,234,567. Stopping at 3 spares 123456 a leading comma.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    // Hundredths cut, not rounded: just below 4 GiB must not read 4.00.
    char gib[32];
    std::snprintf(gib, sizeof gib, "%llu.%02llu", static_cast<unsigned long long>(bytes / kGiB),
                  static_cast<unsigned long long>(bytes % kGiB * 100 / kGiB));
    return digits + " bytes (" + gib + " GiB)";
}

InstallerFile::InstallerFile() = default;
InstallerFile::~InstallerFile() = default;

bool InstallerFile::Write(const std::string& output, ByteView stub, const PackageViews& values, ByteView salt,
                          std::string& error) {
    const InstallerLayout layout = PlanInstaller(stub, values);
    if (!file_.Create(output, error)) return false;
    // The stub's headers were read before the build went this far.
    PeHeaders headers;
    std::string ignored;
    ReadPeHeaders(stub, headers, ignored);
    FileOutput out(file_, kLargestInstallerSize);
    PackageWriter writer(out, headers.checksumAt);
    bool ok = writer.Put(stub) && writer.Put(std::string(layout.padding, '\0')) &&
              writer.Put(OpeningTag(tag_names::kInstallData));
    writer.StartHashing();
    // Once a write has failed, `ok` keeps the rest from being written; the digest taken below is
    // then incomplete, but goes nowhere.
    for (const PackageFieldInfo& info : kPackageFields)
        if (IsFieldWritten(info, values[info.field])) ok = ok && writer.PutField(info.tagName, values[info.field]);
    const std::string checkText = IntegrityTextOfDigest(writer.FinishHashing(), salt);
    std::string trailer;
    // Eight bytes, lowest first: a size of 0x0123 becomes 23 01 and six zeros. Padding and trailer
    // are not counted.
    for (std::uint64_t length = layout.packageSize, i = 0; i < 8; ++i, length >>= 8) trailer += char(length & 0xFF);
    trailer += kTrailerMagic;
    ok = ok && writer.Put(ClosingTag(tag_names::kInstallData)) &&
         writer.PutField(tag_names::kIntegrityCheck, checkText) && writer.Put(trailer);
    // The checksum covers the whole file (its own field counted as 0), so it goes in last.
    std::string checksum(4, '\0');
    // Taken after the last Put, since a piece put later would be missing from it. The four bytes,
    // lowest first, go straight to `out`, past the writer's sums.
    for (std::uint32_t value = writer.Checksum(), i = 0; i < 4; ++i, value >>= 8) checksum[i] = char(value & 0xFF);
    ok = ok && out.Seek(headers.checksumAt) && out.Write(checksum) && out.Flush();
    if (!ok || !file_.Finish(true, error)) {
        error = "cannot write " + output + ": " + (ok ? error : out.Error());
        return false;
    }
    mapped_ = std::make_unique<MappedFile>();
    return mapped_->Open(file_, error);
}

// Empty before Write and after MoveIntoPlace; a view taken in between must not be used once the
// file is moved.
ByteView InstallerFile::Bytes() const { return mapped_ ? mapped_->Bytes() : ByteView(); }

bool InstallerFile::MoveIntoPlace(const std::string& output, std::string& error) {
    mapped_.reset();  // Windows renames no mapped file
    return file_.MoveTo(output, error);
}

}  // namespace sfx::packer
