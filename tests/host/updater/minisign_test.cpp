/*
 * Checks minisign public keys and signatures from their Base64 text to the verdict on the signed
 * bytes. MinisignKey makes real signatures of a small file; PublicKey::parse and
 * FileSignature::read take them in, and the data is then checked either whole with verify_whole or
 * in pieces with add and a closing verify_added. The refusal tests edit the decoded text of good
 * keys and signatures and encode it again, so that one part at a time is wrong.
 */
#include "host/updater/minisign.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "host/updater/base64.hpp"
#include "host/updater/update_fixtures.hpp"

namespace tolvane::host::updater {
namespace {

using testing::MinisignKey;
using testing::TempDir;
using testing::to_base64;

// An empty optional means refusal, which differs from the empty string that "" decodes to. Refused
// are wrong or misplaced padding, white space, including a final line end, and the URL-safe
// characters - and _.
TEST(DecodeBase64, AcceptsOnlyPaddedStandardBase64) {
    const struct {
        std::string_view text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", ""},       {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zg=", {}},  {"Z=g=", {}},
        {"Zm9v\n", {}}, {"Zm 9", {}},  {"Zg===", {}},  {"Zm-_", {}},    {"====", {}},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_base64(c.text);
        if (c.bytes) {
            ASSERT_TRUE(decoded) << c.text;
            EXPECT_EQ(*decoded, *c.bytes) << c.text;
        } else {
            EXPECT_FALSE(decoded) << c.text;
        }
    }
}

class MinisignTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::write_file(file_, "the archive bytes"); }

    std::string sign(bool legacy) const { return key_.sign(file_, "version:1.2.3", legacy); }

    std::expected<void, std::string> verify(const std::string& signature,
                                            std::string_view data) const {
        // A refusal while reading and one while verifying come back through the same error, so the
        // table of refusals below need not say at which step a case fails. The key is dereferenced
        // unchecked because the fixture's own key must parse.
        auto read = FileSignature::read(*PublicKey::parse(key_.pubkey_base64()), signature);
        if (!read)
            return std::unexpected(read.error());
        return read->verify_whole(data);
    }

    MinisignKey key_;
    TempDir dir_;
    std::filesystem::path file_ = dir_.path() / "archive.tar.gz";
};

TEST_F(MinisignTest, KeyIdIsTheOneMinisignNames) {
    const auto key = PublicKey::parse(key_.pubkey_base64());
    ASSERT_TRUE(key) << key.error();
    const auto file = *decode_base64(key_.pubkey_base64());
    EXPECT_EQ(file.substr(0, file.find('\n')),
              "untrusted comment: minisign public key " + key_id_text(key->key_id));
}

// The bytes are read from last to first: 0E E8 BF 96 DA F2 D6 0D becomes 0DD6F2DA96BFE80E, and
// dropping the leading zero leaves 15 digits. The last case drops 15 zeros.
TEST(MinisignKeyId, IsWrittenAsMinisignPrintsIt) {
    // A little-endian number in upper-case hex without leading zeros, as in the key's comment.
    EXPECT_EQ(key_id_text({0x0E, 0xE8, 0xBF, 0x96, 0xDA, 0xF2, 0xD6, 0x0D}), "DD6F2DA96BFE80E");
    EXPECT_EQ(key_id_text({0x9F, 0xF8, 0xBC, 0x39, 0x8A, 0xEC, 0x55, 0xFB}), "FB55EC8A39BCF89F");
    EXPECT_EQ(key_id_text({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
}

TEST_F(MinisignTest, RefusesMalformedPublicKeys) {
    const auto key_file = *decode_base64(key_.pubkey_base64());
    const auto key_line = key_file.substr(key_file.find('\n') + 1);
    // A key file is two lines, a comment with a fixed start and the key. In the short key, RWQ=
    // decodes to the two bytes "Ed", the algorithm mark with no key after it.
    const struct {
        const char* name;
        std::string base64;
    } cases[] = {
        {"not Base64", "!!!!"},
        {"key line only", to_base64(key_line)},
        {"three lines", to_base64(key_file + "extra\n")},
        {"short key", to_base64("untrusted comment: k\nRWQ=\n")},
        {"wrong comment", to_base64("comment: k\n" + key_line)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(PublicKey::parse(c.base64)) << c.name;
}

TEST_F(MinisignTest, VerifiesBothSignatureFormsAndGivesTheTrustedComment) {
    const auto key = *PublicKey::parse(key_.pubkey_base64());
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        auto signature = FileSignature::read(key, sign(legacy));
        ASSERT_TRUE(signature) << signature.error();
        // The two forms exclude each other: a signature that is not legacy is over a hash of the
        // file.
        EXPECT_EQ(signature->prehashed(), !legacy);
        EXPECT_EQ(signature->trusted_comment(), "version:1.2.3");
        const auto verified = signature->verify_whole("the archive bytes");
        EXPECT_TRUE(verified) << verified.error();
    }
}

// How the data is cut, empty pieces included, must not change the result. The failing rows lack
// the last byte or have one too many.
TEST_F(MinisignTest, ChecksAPrehashedSignaturePieceByPiece) {
    const auto key = *PublicKey::parse(key_.pubkey_base64());
    const struct {
        std::vector<std::string_view> pieces;
        bool verifies;
    } cases[] = {
        {{"the ", "", "archive", " bytes"}, true},
        {{"the archive bytes"}, true},
        {{"the archive ", "byte"}, false},
        {{"the archive bytes", "!"}, false},
    };
    for (const auto& c : cases) {
        // Read afresh for each row, because verify_added uses up the hash.
        auto signature = *FileSignature::read(key, sign(false));
        for (const auto piece : c.pieces)
            ASSERT_TRUE(signature.add(piece));
        EXPECT_EQ(signature.verify_added().has_value(), c.verifies)
            << ::testing::PrintToString(c.pieces);
        // The hash is spent: nothing more can be added or checked against it.
        EXPECT_FALSE(signature.add("more"));
        EXPECT_FALSE(signature.verify_added());
    }
    // The legacy form signs the file itself: there is no hash to feed.
    auto legacy = *FileSignature::read(key, sign(true));
    EXPECT_FALSE(legacy.add("the archive bytes"));
    EXPECT_FALSE(legacy.verify_added());
}

TEST_F(MinisignTest, RefusesWhatDoesNotVerify) {
    const auto key = *PublicKey::parse(key_.pubkey_base64());
    const MinisignKey other;
    // The search text starts with a line end so that it cannot match inside "untrusted comment: "
    // on the first line. It is 18 characters long, so start is the first character of the comment
    // itself, which is replaced up to its line end.
    const auto with_trusted_comment = [](std::string signature, std::string comment) {
        auto file = *decode_base64(signature);
        const auto start = file.find("\ntrusted comment: ") + 18;
        file.replace(start, file.find('\n', start) - start, comment);
        return to_base64(file);
    };
    // Decodes the signature line, the second of the file, overwrites its first two bytes with the
    // algorithm mark and encodes it again. The signature bytes after the mark stay as they were.
    const auto with_algorithm = [](std::string signature, std::string algorithm) {
        auto file = *decode_base64(signature);
        const auto start = file.find('\n') + 1;
        auto line = *decode_base64(file.substr(start, file.find('\n', start) - start));
        line.replace(0, 2, algorithm);
        file.replace(start, file.find('\n', start) - start, to_base64(line));
        return to_base64(file);
    };
    // The signatures are functions so that one is made when its row runs. A prehashed signature
    // marked "Ed" is checked against the file's bytes instead of their hash, so it fails as a
    // mismatch, while "EC" is refused as unknown.
    const struct {
        const char* name;
        std::function<std::string()> signature;
        std::string data;
        std::string error;
    } cases[] = {
        {"changed data", [&] { return sign(false); }, "the archive bytez", "does not match"},
        {"changed data, legacy", [&] { return sign(true); }, "the archive byte", "does not match"},
        {"another key", [&] { return other.sign(file_); }, "the archive bytes",
         "not with the update key " + key_id_text(key.key_id)},
        {"altered trusted comment", [&] { return with_trusted_comment(sign(false), "forged"); },
         "the archive bytes", "trusted comment has been altered"},
        {"prehashed marked legacy", [&] { return with_algorithm(sign(false), "Ed"); },
         "the archive bytes", "does not match"},
        {"unknown algorithm", [&] { return with_algorithm(sign(false), "EC"); },
         "the archive bytes", "algorithm is not supported"},
        {"not Base64", [] { return std::string("****"); }, "the archive bytes", "not Base64"},
        {"not a signature file", [] { return to_base64("one line\n"); }, "the archive bytes",
         "not a minisign signature file"},
    };
    for (const auto& c : cases) {
        const auto verified = verify(c.signature(), c.data);
        ASSERT_FALSE(verified) << c.name;
        // The expected text is a part of the message, so the wording around it may change.
        EXPECT_NE(verified.error().find(c.error), std::string::npos)
            << c.name << ": " << verified.error();
    }
}

}  // namespace
}  // namespace tolvane::host::updater
