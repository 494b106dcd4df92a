/*
 * Checks the text that ties install data to a salt: how it is computed, how it is compared with a
 * stored one, and the form of the built-in salt. Known results pin down the computation. The other
 * tests show that one changed byte of data or salt gives another text, and that the comparison
 * refuses a text that differs in case, length or trailing characters.
 */
#include "package/integrity.h"

#include <gtest/gtest.h>

#include "support/package_fixture.h"

namespace sfx {
namespace {

// Gives 1024 bytes holding each byte value four times, so that NUL and values above 0x7F take
// part; a computation that stopped at the first NUL would give another text.
std::string Bytes0To255FourTimes() {
    std::string bytes;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(ComputeIntegrityText, MatchesAnIndependentComputationOfTheChain) {
    // Made with Python's hashlib from the same salt and inputs.
    struct Known {
        std::string installData;
        const char* checkText;
    } const known[] = {
        {"", "f8427e18fbd2414a780df952fa36534081bcc9cd5f377f9e377f9e"},
        {"abc", "e17f7230195195647975d928abdffc6abac2aa383a75bda675bda6"},
        {Bytes0To255FourTimes(), "a8855bb7512d39b34abe1dff38a30f8d954c7a191d8db3118db311"},
    };
    for (const Known& k : known) EXPECT_EQ(ComputeIntegrityText(k.installData, test::TestSalt()), k.checkText);
}

TEST(ComputeIntegrityText, DependsOnTheDataAndTheSaltOnly) {
    const std::string salt = test::TestSalt();
    const std::string text = ComputeIntegrityText("data", salt);
    EXPECT_EQ(text.size(), kIntegrityTextSize);
    EXPECT_EQ(ComputeIntegrityText(std::string("data"), salt), text);
    EXPECT_NE(ComputeIntegrityText("datb", salt), text);
    std::string otherSalt = salt;
    otherSalt[0] ^= 1;
    EXPECT_NE(ComputeIntegrityText("data", otherSalt), text);
}

TEST(IntegrityTextMatches, ComparesExactly) {
    const std::string salt = test::TestSalt();
    const std::string text = ComputeIntegrityText("data", salt);
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // If the text held no letter, upper would equal it and the refusal expected below would fail
    // for the wrong reason.
    ASSERT_NE(upper, text);
    EXPECT_TRUE(IntegrityTextMatches("data", text, salt));
    EXPECT_FALSE(IntegrityTextMatches("data", upper, salt));
    EXPECT_FALSE(IntegrityTextMatches("data", text + "\r\n", salt));
    EXPECT_FALSE(IntegrityTextMatches("data", text + " ", salt));
    // 53 is one short of the 54 characters of a check text: a correct beginning is not enough.
    EXPECT_FALSE(IntegrityTextMatches("data", text.substr(0, 53), salt));
    EXPECT_FALSE(IntegrityTextMatches("data", "", salt));
}

TEST(BuiltInPackageSalt, IsSeventyNineBytesOfDoubleByteText) {
    const ByteView salt = BuiltInPackageSalt();
    ASSERT_EQ(salt.size(), kPackageSaltSize);
    EXPECT_EQ(salt.find('\0'), ByteView::npos);
    EXPECT_NE(std::find_if(salt.begin(), salt.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x81; }),
              salt.end());
}

}  // namespace
}  // namespace sfx
