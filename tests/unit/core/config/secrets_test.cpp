// ENC: sealing under the .key master key, and atomic replacement of files.

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "config_fixture.hpp"
#include "core/config/secrets.hpp"
#include "core/support/crypto.hpp"

namespace mirel {
namespace {

namespace fs = std::filesystem;
using test::ConfigHome;
using test::read_file;

// Checks how secrets are sealed, how their files are written and how values are masked for
// display. load_or_create_master_key supplies the 32-byte key that encrypt_secret and
// decrypt_secret work with, while decrypt_if_encrypted is given only the directory and looks for
// the key there. The file tests make write_file_atomically fail at a named step through
// set_atomic_write_fault, then look at the target and its neighbours. That hook stays installed
// until it is replaced or cleared.
class Sealing : public ConfigHome {};

TEST_F(Sealing, FreshKeyIsPrivateAndSealsRoundTrip) {
    auto key = load_or_create_master_key(zub_dir() / "nested");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    struct stat st{};
    ASSERT_EQ(::stat((zub_dir() / "nested" / ".key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((zub_dir() / "nested").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second call reads the stored key back; a fresh one would leave everything sealed so far
    // unreadable.
    EXPECT_EQ(load_or_create_master_key(zub_dir() / "nested").value(), *key);  // never rewritten

    auto a = encrypt_secret(*key, "s3cret");
    auto b = encrypt_secret(*key, "s3cret");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);  // fresh nonces
    // `ENC:` takes 4 characters. The 6 bytes of text plus 28 for nonce and tag make 34, which
    // base64 rounds up to 12 groups of 4, so the total is 52.
    EXPECT_EQ(a->size(), 4 + 4 * ((28 + 6 + 2) / 3));
    EXPECT_EQ(decrypt_secret(*key, *a).value(), "s3cret");
    // Even an empty secret carries nonce and tag: 28 bytes make 10 groups, 40 characters plus the
    // prefix.
    EXPECT_EQ(encrypt_secret(*key, "")->size(), 44u);
}

TEST_F(Sealing, OpeningFailuresCarryTheirMessages) {
    auto key = load_or_create_master_key(zub_dir()).value();
    auto other = std::string(32, 'k');
    auto sealed = encrypt_secret(key, "value-1").value();  // 35 bytes: padded
    std::string raw = *crypto::base64_decode(sealed.substr(4));
    std::string tampered = raw;
    // One flipped bit is enough for GCM authentication to fail.
    tampered.back() ^= 1;
    std::string unpadded = sealed;
    while (unpadded.back() == '=') unpadded.pop_back();
    // Guards the test itself: if the sealed text had no padding, stripping it would change nothing
    // and the base64 case would prove nothing.
    ASSERT_NE(unpadded, sealed);

    // The prefix is matched by case, so `enc:` is refused at once. The last row seals a lone 0xFF
    // byte under the right key: it decrypts well and is turned away only by the UTF-8 check.
    struct Case {
        std::string text;
        std::string key;
        std::string prefix;
    } cases[] = {
        {"enc:abc", key, "value is not ENC:-prefixed"},
        {"ENC:", key, "Ciphertext too short (missing nonce/tag)"},
        {unpadded, key, "Invalid base64 ciphertext: "},
        {"ENC:" + crypto::base64_encode(tampered), key, "AES-GCM decrypt failed: "},
        {sealed, other, "AES-GCM decrypt failed: "},
        {"ENC:" + crypto::base64_encode(raw.substr(0, 12) + crypto::aes256gcm_seal(key, raw.substr(0, 12), "\xff")),
         key, "Decrypted value is not valid UTF-8: "},
    };
    for (const auto& c : cases) {
        auto r = decrypt_secret(c.key, c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().variant(), CliError::Variant::ValidationError);
        EXPECT_TRUE(r.error().message().starts_with(c.prefix)) << r.error().message();
    }
}

TEST_F(Sealing, MissingKeyNeverReplacedWhenOpening) {
    auto key = load_or_create_master_key(zub_dir()).value();
    std::optional<std::string> value = encrypt_secret(key, "v").value();
    fs::remove(zub_dir() / ".key");
    const auto before = value;
    auto r = decrypt_if_encrypted(value, zub_dir());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("missing"), std::string::npos);
    // The call works on the caller's own value, so a failure has to leave the sealed text as it
    // was.
    EXPECT_EQ(value, before);
    EXPECT_FALSE(fs::exists(zub_dir() / ".key"));  // no new key that would orphan the value
}

TEST_F(Sealing, CorruptKeyIsReportedAndKept) {
    // One byte short of a key. The file is reported and left alone, since overwriting it would end
    // any chance of recovering what was sealed under it.
    home.write(".zub/.key", std::string(31, 'x'));
    auto r = load_or_create_master_key(zub_dir());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), fmt::format("Master key at {} is corrupted (expected 32 bytes, found 31)",
                                               (zub_dir() / ".key").string()));
    EXPECT_EQ(read_file(zub_dir() / ".key"), std::string(31, 'x'));
}

TEST_F(Sealing, RacingCreatorsAgreeOnOneKey) {
    std::vector<std::string> keys(8);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each one writes to its own element
    // and none of them moves.
    for (auto& k : keys) threads.emplace_back([&] { k = load_or_create_master_key(zub_dir()).value(); });
    for (auto& t : threads) t.join();
    for (const auto& k : keys) EXPECT_EQ(k, keys[0]);
    // The file has to match as well: a thread that returned a key other than the stored one would
    // seal values that could not be opened later.
    EXPECT_EQ(read_file(zub_dir() / ".key"), keys[0]);
}

class AtomicReplace : public ConfigHome {
protected:
    // Hooks in these tests capture locals by reference, so none may stay installed once the test
    // body has ended.
    ~AtomicReplace() override { set_atomic_write_fault(nullptr); }
    std::vector<std::string> siblings() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(zub_dir())) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AtomicReplace, SuccessLeavesOnlyTheTarget) {
    const auto target = zub_dir() / "config.toml";
    fs::create_directories(zub_dir());
    ASSERT_TRUE(write_file_atomically(target, "one"));
    // The second write goes over an existing file, and the listing below shows that no temporary
    // or backup file stays behind.
    ASSERT_TRUE(write_file_atomically(target, "two"));
    EXPECT_EQ(read_file(target), "two");
    EXPECT_EQ(siblings(), std::vector<std::string>{"config.toml"});
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicReplace, FailureAtAnyStepKeepsTheOldFile) {
    const auto target = zub_dir() / "config.toml";
    home.write(".zub/config.toml", "old content");
    for (std::string step : {"create", "write", "fsync", "backup", "rename"}) {
        // Starts as true because the hook does not reach `rename` when an earlier step fails.
        bool target_present_during_rename = true;
        set_atomic_write_fault([&](std::string_view s) -> std::optional<int> {
            // The old file must still be under its own name just before the rename, so that there
            // is no moment without a config file.
            if (s == "rename") target_present_during_rename = fs::exists(target);
            if (s == step) return ENOSPC;
            return std::nullopt;
        });
        auto r = write_file_atomically(target, "new content that is longer");
        ASSERT_FALSE(r) << step;
        EXPECT_EQ(r.error().variant(), CliError::Variant::Io);
        EXPECT_EQ(read_file(target), "old content") << step;
        EXPECT_TRUE(target_present_during_rename) << step;
        EXPECT_EQ(siblings(), std::vector<std::string>{"config.toml"}) << step;
    }
}

TEST_F(AtomicReplace, FailedBackupRemovalIsReportedWithNewContentInPlace) {
    const auto target = zub_dir() / "config.toml";
    home.write(".zub/config.toml", "old");
    // The backup is removed after the rename, so here an error does not mean the file is
    // unchanged: the caller gets a failure while the new content is already in place.
    set_atomic_write_fault([](std::string_view s) -> std::optional<int> {
        return s == "remove_backup" ? std::optional<int>(EACCES) : std::nullopt;
    });
    auto r = write_file_atomically(target, "new");
    ASSERT_FALSE(r);
    EXPECT_EQ(read_file(target), "new");
}

TEST(Redaction, DisplayFormsAndSecretNames) {
    EXPECT_EQ(redact_value(""), "****");
    // Up to four characters are hidden entirely, as the visible tail would be the whole value.
    EXPECT_EQ(redact_value("abcd"), "****");
    EXPECT_EQ(redact_value("abcde"), "****bcde");
    EXPECT_EQ(redact_value("ENC:"), "ENC:****");
    // Lowercase `enc:` is not the sealed prefix, so this is masked like any other text.
    EXPECT_EQ(redact_value("enc:xyz1"), "****xyz1");
    // The last four bytes would start at 0xA9, the second half of a two-byte character, so the
    // tail shrinks to three.
    EXPECT_EQ(redact_value("ab\xC3\xA9xyz"), "****xyz");  // never cuts a character
    // Unlike redact_value, this form shows no tail, however long the value is.
    EXPECT_EQ(redact_secret("SECRETVALUE9876"), "****");
    EXPECT_EQ(redact_secret("ENC:sealed"), "ENC:****");
    EXPECT_TRUE(is_secret_key_name("PASSWD"));
    EXPECT_TRUE(is_secret_key_name("X-Zub-Signature"));
    EXPECT_TRUE(is_secret_key_name("my_refresh_token_2"));
    EXPECT_FALSE(is_secret_key_name(""));
    EXPECT_FALSE(is_secret_key_name("pass-word"));
    // The bare word does not count, though `my_refresh_token_2` above does.
    EXPECT_FALSE(is_secret_key_name("token"));
}

}  // namespace
}  // namespace mirel
