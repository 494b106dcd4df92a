// The Authenticode image hash, and the signature of a whole PE file.
#include "package/installer_image.h"
#include "signing/authenticode.h"
#include "signing/sha.h"

namespace sfx::packer {
namespace {

constexpr std::uint16_t kPkcsSignedData = 2;  // WIN_CERT_TYPE_PKCS_SIGNED_DATA

template <typename Digest>
ByteBuffer HashRanges(ByteView image, std::uint64_t checksumAt, std::uint64_t entryAt, std::uint64_t end) {
    Digest digest;
    digest.Update(image.substr(0, std::size_t(checksumAt)));
    digest.Update(image.substr(std::size_t(checksumAt + 4), std::size_t(entryAt - checksumAt - 4)));
    digest.Update(image.substr(std::size_t(entryAt + 8), std::size_t(end - entryAt - 8)));
    return digest.Finish();
}

}  // namespace

ByteBuffer ImageHash(ByteView image, const std::string& algorithm) {
    const PeLayout pe = ReadPeLayout(image);
    if (!pe.valid || pe.securityEntryAt == 0) return {};
    const std::uint64_t checksumAt = pe.checksumAt, entryAt = pe.securityEntryAt;
    // The bytes up to the certificate table, taken in file order: the
    // headers, the sections and what follows them, as sfxpack writes them.
    const std::uint64_t end = pe.certificateSize != 0 ? pe.certificateOffset : image.size();
    if (end < entryAt + 8) return {};
    if (algorithm == "sha256") return HashRanges<Sha256>(image, checksumAt, entryAt, end);
    if (algorithm == "sha1") return HashRanges<Sha1>(image, checksumAt, entryAt, end);
    return {};
}

SignatureReport ReadSignature(ByteView image) {
    SignatureReport report;
    const PeLayout pe = ReadPeLayout(image);
    if (!pe.valid || pe.certificateSize == 0) return report;
    report.present = true;
    // WIN_CERTIFICATE { dwLength, wRevision, wCertificateType, bCertificate[] }: the first entry.
    const ByteView table = image.substr(std::size_t(pe.certificateOffset), std::size_t(pe.certificateSize));
    if (table.size() < 8) {
        report.problem = "the certificate table is too short for an entry";
        return report;
    }
    const std::uint32_t length = ReadLittleEndian32(BytePointer(table));
    const std::uint16_t type = ReadLittleEndian16(BytePointer(table) + 6);
    if (length < 8 || length > table.size()) {
        report.problem = "the certificate table's entry does not fit in it";
        return report;
    }
    if (type != kPkcsSignedData) {
        report.problem = "the certificate table holds no PKCS #7 signature (type " + std::to_string(type) + ")";
        return report;
    }
    report = ReadSignedData(table.substr(8, length - 8));
    if (!report.problem.empty()) return report;
    report.fileDigest = ImageHash(image, report.digestAlgorithm);
    report.hashChecked = !report.fileDigest.empty();
    report.hashMatches = report.hashChecked && report.fileDigest == report.signedDigest;
    // Bytes after the table are covered by no signature: Windows refuses such a file.
    const std::uint64_t tableEnd = pe.certificateOffset + pe.certificateSize;
    if (report.hashChecked && tableEnd < image.size()) {
        report.hashMatches = false;
        report.hashNote = std::to_string(image.size() - tableEnd) + " bytes follow the certificate table";
    }
    return report;
}

}  // namespace sfx::packer
