// The PKCS #7 SignedData of an Authenticode signature (RFC 2315, and
// Microsoft's Authenticode format): only the parts a report names are read,
// each through der::Reader, so that a malformed blob gives a problem, never
// a read outside it.
#include "signing/authenticode.h"

#include <vector>

#include "signing/der_reader.h"

namespace sfx::packer {
namespace {

using der::Element;
using der::Reader;

namespace oid {
// ObjectIdText's results are compared with these as text, so they keep its form: decimal arcs
// joined by dots. A malformed identifier gives empty text there and so equals none of them.
constexpr const char* kSignedData = "1.2.840.113549.1.7.2";
constexpr const char* kSpcIndirectData = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kTstInfo = "1.2.840.113549.1.9.16.1.4";
constexpr const char* kRfc3161TimeStamp = "1.3.6.1.4.1.311.3.3.1";
constexpr const char* kCounterSignature = "1.2.840.113549.1.9.6";
constexpr const char* kSigningTime = "1.2.840.113549.1.9.5";
constexpr const char* kSha1 = "1.3.14.3.2.26";
constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
}  // namespace oid

// The parts of a SignedData the reports use.
struct SignedDataParts {
    std::string contentType;  // of the signed content
    // The elements are views into the blob being read, not copies, so they hold only as long as
    // its bytes do.
    Element content;          // the signed content, inside its [0]
    Element certificates;     // [0] IMPLICIT SET OF Certificate; empty when absent
    Element firstSigner;      // the first SignerInfo
};

// The tag is tested first, so that a value of another type with the same bytes does not match. A
// default Element has tag 0 and matches nothing.
bool IsObjectId(const Element& element, const char* dotted) {
    return element.tag == der::kObjectId && der::ObjectIdText(element.content) == dotted;
}

// `contentInfo`: ContentInfo ::= SEQUENCE { contentType, [0] EXPLICIT SignedData }.
bool ReadSignedDataParts(const Element& contentInfo, SignedDataParts& parts, std::string& problem) {
    Reader info = der::Inside(contentInfo);
    Element type, explicitContent, signedData, version, digestAlgorithms, encapsulated, signerInfos;
    // The reader moves on with each Take, so the fields must be asked for in their encoded order.
    // The explicit [0] is a wrapper whose value is a whole SEQUENCE, hence the second Inside.
    if (contentInfo.tag != der::kSequence || !info.Take(der::kObjectId, type) || !IsObjectId(type, oid::kSignedData) ||
        !info.Take(der::kContext0, explicitContent) || !der::Inside(explicitContent).Take(der::kSequence, signedData)) {
        problem = "not a PKCS #7 SignedData structure";
        return false;
    }
    Reader data = der::Inside(signedData);
    if (!data.Take(der::kInteger, version) || !data.Take(der::kSet, digestAlgorithms) ||
        !data.Take(der::kSequence, encapsulated)) {
        problem = "the SignedData is malformed";
        return false;
    }
    Reader content = der::Inside(encapsulated);
    Element contentType, wrapped;
    // Next takes the content whatever its tag, because that depends on contentType:
    // ReadSignedDigest wants a SEQUENCE and Rfc3161Time an OCTET STRING, and each checks the tag
    // itself.
    if (!content.Take(der::kObjectId, contentType) || !content.Take(der::kContext0, wrapped) ||
        !der::Inside(wrapped).Next(parts.content)) {
        problem = "the signed content is missing or malformed";
        return false;
    }
    parts.contentType = der::ObjectIdText(contentType.content);
    // Both this field and the [1] after it are optional, so each is read only when its tag comes
    // next. The results of Next can be ignored: on a malformed element it empties the reader, and
    // the Take of signerInfos below then fails.
    if (data.NextIs(der::kContext0)) data.Next(parts.certificates);
    Element crls;
    if (data.NextIs(der::kContext1)) data.Next(crls);
    if (!data.Take(der::kSet, signerInfos) || !der::Inside(signerInfos).Take(der::kSequence, parts.firstSigner)) {
        problem = "the SignedData names no signer";
        return false;
    }
    return true;
}

// Characters RFC 4514 escapes in an attribute value.
std::string EscapedValue(const std::string& value) {
    std::string escaped;
    // A '#' or blank is escaped at the start and a blank at the end, but not in between. The value
    // "Example, Ltd" becomes "Example\, Ltd", which keeps its comma apart from the ones NameText
    // joins with.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';' ||
                             (i == 0 && (c == '#' || c == ' ')) || (i + 1 == value.size() && c == ' ');
        if (special) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// An identifier not in the table stays in its dotted form; an empty one, which is what
// ObjectIdText gives for malformed bytes, becomes "?".
std::string AttributeName(const std::string& dotted) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"2.5.4.3", "CN"},  {"2.5.4.6", "C"},          {"2.5.4.7", "L"},
        {"2.5.4.8", "ST"},  {"2.5.4.10", "O"},         {"2.5.4.11", "OU"},
        {"2.5.4.9", "STREET"}, {"2.5.4.5", "SERIALNUMBER"}, {"1.2.840.113549.1.9.1", "E"},
        {"0.9.2342.19200300.100.1.25", "DC"}};
    for (const auto& [id, name] : kNames)
        if (dotted == id) return name;
    return dotted.empty() ? "?" : dotted;
}

// A Name as RFC 4514 writes it (the most specific part first), joined with ", "
// as Windows shows it: "CN=Example Signer, O=Example".
std::string NameText(const Element& name) {
    std::vector<std::string> parts;
    Reader sets = der::Inside(name);
    // Each SET is one part of the name. It can hold several attributes, which are joined with "+"
    // into that one part. The walk ends at the first element that is not a SET.
    for (Element set; sets.Take(der::kSet, set);) {
        std::string part;
        Reader attributes = der::Inside(set);
        for (Element attribute; attributes.Take(der::kSequence, attribute);) {
            Reader fields = der::Inside(attribute);
            // Declared inside the loop so that nothing carries over from the attribute before. If
            // the type cannot be read it stays empty, and the attribute shows as "?=?"; if only
            // the value cannot, its name is kept and the value shows as "?".
            Element type, value;
            std::string text;
            if (!fields.Take(der::kObjectId, type) || !fields.Next(value) || !der::StringValue(value, text))
                text = "?";
            part += (part.empty() ? "" : "+") + AttributeName(der::ObjectIdText(type.content)) + "=" +
                    EscapedValue(text);
        }
        parts.push_back(part);
    }
    std::string text;
    // The encoding runs from the general to the specific, so the parts are joined backwards:
    // O=Example followed by CN=Example Signer gives "CN=Example Signer, O=Example".
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) text += (text.empty() ? "" : ", ") + *part;
    return text;
}

// SignerInfo ::= SEQUENCE { version, issuerAndSerialNumber, digestAlgorithm,
//   [0] IMPLICIT authenticatedAttributes OPTIONAL, digestEncryptionAlgorithm,
//   encryptedDigest, [1] IMPLICIT unauthenticatedAttributes OPTIONAL }.
struct SignerParts {
    Element issuer, serial;  // empty when the signer names its certificate otherwise
    Element authenticated, unauthenticated;
};

// Serves the main signer and a counter-signature alike, since both are SignerInfos. On false,
// `parts` may be partly filled and is not to be used.
bool ReadSignerParts(const Element& signerInfo, SignerParts& parts) {
    Reader signer = der::Inside(signerInfo);
    Element version, identifier, digestAlgorithm, encryption, encryptedDigest;
    if (!signer.Take(der::kInteger, version) || !signer.Next(identifier) ||
        !signer.Take(der::kSequence, digestAlgorithm))
        return false;
    // Only the issuer and serial number form is a SEQUENCE. Any other identifier is accepted but
    // leaves `issuer` empty, for which SubjectOf finds no subject; the rest of the signer is still
    // read.
    if (identifier.tag == der::kSequence) {
        Reader names = der::Inside(identifier);
        if (!names.Take(der::kSequence, parts.issuer) || !names.Take(der::kInteger, parts.serial)) return false;
    }
    // The implicit [0] stands in place of the SET's own tag, so the attributes lie directly inside
    // this element and FindAttribute can walk it as it is.
    if (signer.NextIs(der::kContext0)) signer.Next(parts.authenticated);
    if (!signer.Take(der::kSequence, encryption) || !signer.Take(der::kOctetString, encryptedDigest)) return false;
    if (signer.NextIs(der::kContext1)) signer.Next(parts.unauthenticated);
    return true;
}

// The subject of the certificate that the issuer and serial number name.
std::string SubjectOf(const Element& certificates, const SignerParts& signer) {
    if (signer.issuer.whole.empty()) return {};
    Reader list = der::Inside(certificates);
    for (Element certificate; list.Take(der::kSequence, certificate);) {
        Element tbs, version, serial, algorithm, issuer, validity, subject;
        // A certificate that does not read is passed over, so a later one can still match.
        if (!der::Inside(certificate).Take(der::kSequence, tbs)) continue;
        Reader fields = der::Inside(tbs);
        // The version is left out of a version 1 certificate; without this test the serial number
        // would be looked for in the wrong place.
        if (fields.NextIs(der::kContext0)) fields.Next(version);
        // A serial number is unique only for one issuer, so both must match. The issuer is
        // compared byte for byte with its header, so the same name in another string type does not
        // match.
        if (fields.Take(der::kInteger, serial) && fields.Take(der::kSequence, algorithm) &&
            fields.Take(der::kSequence, issuer) && fields.Take(der::kSequence, validity) &&
            fields.Take(der::kSequence, subject) && issuer.whole == signer.issuer.whole &&
            serial.content == signer.serial.content)
            return NameText(subject);
    }
    return {};
}

// The first value of the attribute `type` in a SET OF Attribute.
bool FindAttribute(const Element& attributes, const char* type, Element& value) {
    Reader list = der::Inside(attributes);
    for (Element attribute; list.Take(der::kSequence, attribute);) {
        Reader fields = der::Inside(attribute);
        Element id, values;
        // The search ends at the first attribute of this type with a SET of values, even when that
        // SET is empty: the result is then false and `value` stays as it was.
        if (fields.Take(der::kObjectId, id) && IsObjectId(id, type) && fields.Take(der::kSet, values))
            return der::Inside(values).Next(value);
    }
    return false;
}

// An RFC 3161 token: a SignedData over TSTInfo ::= SEQUENCE { version, policy,
// messageImprint, serialNumber, genTime, ... }.
bool Rfc3161Time(const Element& token, std::string& time) {
    SignedDataParts parts;
    std::string unused;
    // The problem text is dropped because a token that does not read only leaves the report
    // without this time stamp; it does not make the signature unreadable.
    if (!ReadSignedDataParts(token, parts, unused) || parts.contentType != oid::kTstInfo ||
        parts.content.tag != der::kOctetString)
        return false;
    Element info, version, policy, imprint, serial, generated;
    // The octet string's value is itself an encoded TSTInfo, so a new Reader starts on its bytes.
    if (!Reader(parts.content.content).Take(der::kSequence, info)) return false;
    Reader fields = der::Inside(info);
    // The fields before genTime are taken only to step over them, and `time` is written only when
    // the whole chain holds.
    return fields.Take(der::kInteger, version) && fields.Take(der::kObjectId, policy) &&
           fields.Take(der::kSequence, imprint) && fields.Take(der::kInteger, serial) &&
           fields.Take(der::kGeneralizedTime, generated) && der::TimeValue(generated, time);
}

// A PKCS #9 counter-signature: a SignerInfo whose signingTime is the time stamp.
bool CounterSignatureTime(const Element& counterSigner, std::string& time) {
    SignerParts parts;
    Element signingTime;
    // ReadSignerParts must run before the attributes are looked at, as it fills them; the order of
    // the && terms ensures that. The time is sought among the authenticated attributes only.
    return counterSigner.tag == der::kSequence && ReadSignerParts(counterSigner, parts) &&
           !parts.authenticated.whole.empty() && FindAttribute(parts.authenticated, oid::kSigningTime, signingTime) &&
           der::TimeValue(signingTime, time);
}

// The RFC 3161 token is tried first. When it is absent or does not read, the counter-signature
// gets its turn. The kind is set only together with a time, so either both fields are filled or
// both are empty.
void ReadTimeStamp(const SignerParts& signer, SignatureReport& report) {
    if (signer.unauthenticated.whole.empty()) return;
    Element value;
    if (FindAttribute(signer.unauthenticated, oid::kRfc3161TimeStamp, value) && Rfc3161Time(value, report.timeStamp))
        report.timeStampKind = "rfc3161";
    else if (FindAttribute(signer.unauthenticated, oid::kCounterSignature, value) &&
             CounterSignatureTime(value, report.timeStamp))
        report.timeStampKind = "counter-signature";
    else
        report.timeStamp.clear();
}

// SpcIndirectDataContent ::= SEQUENCE { data SEQUENCE, messageDigest DigestInfo },
// DigestInfo ::= SEQUENCE { AlgorithmIdentifier, OCTET STRING }.
bool ReadSignedDigest(const Element& indirect, SignatureReport& report) {
    Element data, digestInfo, algorithm, algorithmId, digest;
    Reader fields = der::Inside(indirect);
    // `data` is taken only to reach the digest that follows it.
    if (indirect.tag != der::kSequence || !fields.Take(der::kSequence, data) ||
        !fields.Take(der::kSequence, digestInfo))
        return false;
    Reader info = der::Inside(digestInfo);
    if (!info.Take(der::kSequence, algorithm) || !info.Take(der::kOctetString, digest) ||
        !der::Inside(algorithm).Take(der::kObjectId, algorithmId))
        return false;
    const std::string dotted = der::ObjectIdText(algorithmId.content);
    // "sha256" and "sha1" are the names ImageHash accepts, so the two places must agree. For any
    // other algorithm the dotted text goes there, the hash comes back empty and ReadSignature
    // leaves hashChecked false.
    report.digestAlgorithm = dotted == oid::kSha256 ? "sha256" : dotted == oid::kSha1 ? "sha1" : dotted;
    report.signedDigest = ByteBuffer(digest.content);
    return true;
}

}  // namespace

// The checks run from the outside in, and the first failure fills `problem` and returns. The
// report may already hold the digest by then, so callers look at `problem` first, as ReadSignature
// does.
SignatureReport ReadSignedData(ByteView pkcs7) {
    SignatureReport report;
    report.present = true;
    Element contentInfo;
    SignedDataParts parts;
    // Only the first element is read; bytes after it are ignored. When Next itself fails, as on an
    // empty blob, ReadSignedDataParts has not run and `problem` is still empty, so it is filled
    // below.
    if (!Reader(pkcs7).Next(contentInfo) || !ReadSignedDataParts(contentInfo, parts, report.problem)) {
        if (report.problem.empty()) report.problem = "not a PKCS #7 SignedData structure";
        return report;
    }
    if (parts.contentType != oid::kSpcIndirectData) {
        report.problem = "the signed content is not Authenticode's (" + parts.contentType + ")";
        return report;
    }
    if (!ReadSignedDigest(parts.content, report)) {
        report.problem = "the signed image hash is malformed";
        return report;
    }
    SignerParts signer;
    if (!ReadSignerParts(parts.firstSigner, signer)) {
        report.problem = "the signer's information is malformed";
        return report;
    }
    // A subject or time stamp that is not found leaves its field empty and is no problem: the
    // digest can still be compared.
    if (!parts.certificates.whole.empty()) report.subject = SubjectOf(parts.certificates, signer);
    ReadTimeStamp(signer, report);
    return report;
}

}  // namespace sfx::packer
