// What `sfxpack inspect` and `build --sign` read of an Authenticode
// signature: the PKCS #7 SignedData in the PE certificate table, its signer's
// subject, its time stamp, and whether the image hash it signs is the file's.
// The certificate chain and the signature's own cryptography are not
// checked: a matching hash says the file is the one signed, not that the
// signer is trusted.
#pragma once

#include <string>

#include "utils/bytes.h"

namespace sfx::packer {

struct SignatureReport {
    bool present = false;  // the security directory names a certificate table
    std::string problem;   // why the signature could not be read; empty when it was
    std::string digestAlgorithm;  // "sha256", "sha1", or the dotted identifier of another
    ByteBuffer signedDigest;      // the image hash the signature carries
    ByteBuffer fileDigest;        // the file's image hash; empty when not computed
    bool hashChecked = false;     // the algorithm is one sfxpack computes
    bool hashMatches = false;
    std::string subject;        // the signing certificate's, "CN=..., O=..."; empty when not found
    std::string timeStamp;      // "YYYY-MM-DDTHH:MM:SSZ", empty without one
    std::string timeStampKind;  // "rfc3161" or "counter-signature"
    std::string hashNote;       // why the hash does not match, when the file tells
};

// Reads the signature of the PE file `image`. A file without a certificate
// table gives a report that is not present.
SignatureReport ReadSignature(ByteView image);

// The parts of a report a PKCS #7 SignedData blob alone gives (no file, so no
// hash compared); `problem` says what in it could not be read.
SignatureReport ReadSignedData(ByteView pkcs7);

// The Authenticode image hash of `image`: all its bytes but the checksum
// field, the security directory entry and the certificate table, with
// SHA-256 or SHA-1 ("sha256", "sha1"); empty for other algorithms or an
// image whose headers do not read.
ByteBuffer ImageHash(ByteView image, const std::string& algorithm);

}  // namespace sfx::packer
