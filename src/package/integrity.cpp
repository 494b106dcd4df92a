/*
 * Derives a check text by chaining MD5 texts over the salt and the data's own digest, then
 * compares it with the stored one.
 */
#include "package/integrity.h"

#include "package/md5.h"

namespace sfx {

// The text must hold at least count characters, or the subtraction wraps round.
static std::string LastCharacters(const std::string& text, std::size_t count) {
    return text.substr(text.size() - count);
}

std::string ComputeIntegrityText(ByteView installData, ByteView salt) {
    return IntegrityTextOfDigest(Md5Text(installData), salt);
}

std::string IntegrityTextOfDigest(ByteView installDataDigest, ByteView salt) {
    const std::string m1(installDataDigest);
    const std::string b = LastCharacters(m1, 6);
    std::string chain = std::string(salt) + m1 + b;
    const std::string m2 = Md5Text(chain);
    const std::string d = b + LastCharacters(m2, 10);
    chain += m2 + m2;  // the chain grows; the salt is not repeated
    const std::string m3 = Md5Text(chain);
    // 16 characters from d, 32 from m3 and 6 repeated make 54.
    return d + m3 + LastCharacters(m3, 6);
}

bool IntegrityTextMatches(ByteView installData, ByteView storedCheckText, ByteView salt) {
    return ComputeIntegrityText(installData, salt) == storedCheckText;
}

}  // namespace sfx
