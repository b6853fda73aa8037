// The credentials store: load, validate, sealed save, per-family lookup.

#include <fmt/format.h>

#include "config_fixture.hpp"
#include "core/config/profile.hpp"
#include "core/config/secrets.hpp"

namespace mirel {
namespace {

using test::ConfigHome;
using test::read_file;

// Adds nothing to the fixture but a suite name. Googletest builds a new fixture object for each
// TEST_F, so no file carries over between tests.
class CredentialsStore : public ConfigHome {};

TEST_F(CredentialsStore, MissingFileIsEmptyAndBadFilesFail) {
    // Nothing has been written yet: a missing file loads as a usable empty document with version
    // 1, not as an error.
    auto empty = CredentialsFile::load(credentials_file());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->schema_version, 1u);
    EXPECT_FALSE(empty->has_oauth_tokens("p"));
    // An unknown profile is not an error either; it resolves to credentials with no field set.
    EXPECT_EQ(empty->resolve_aksk("p", CredentialSection::QoZub, credentials_file()).value(), StoredAkskCredentials{});

    // This text is valid to the parser, which accepts version 2; load adds the version check and
    // gives it a message of its own.
    write_credentials("schema_version = 2\n");
    EXPECT_EQ(CredentialsFile::load(credentials_file()).error().message(),
              "unsupported credentials schema_version 2; expected 1");
    write_credentials("schema_version = \n");
    EXPECT_EQ(CredentialsFile::load(credentials_file()).error().message(),
              "Failed to parse credentials file " + credentials_file().string() +
                  "; validate its TOML syntax and schema");
}

TEST_F(CredentialsStore, SaveSealsEverySecretOnceAndKeepsMemoryPlain) {
    CredentialsFile doc;
    ASSERT_TRUE(doc.set_aksk("p", CredentialSection::QoZub, "secret_access_key", "topsecret"));
    // An empty string is a set value, not an absent one, so it must survive the save and come back
    // as "".
    ASSERT_TRUE(doc.set_aksk("p", CredentialSection::Shared, "access_key_id", ""));
    StoredOAuthCredentials oauth;
    oauth.access_token = "tok";
    oauth.expires_at = "2030";
    ASSERT_TRUE(doc.set_oauth("p", oauth));
    ASSERT_TRUE(doc.save(credentials_file()));
    // Sealing must not reach the caller's object: after the save it still holds the plain text.
    EXPECT_EQ(doc.profiles["p"].qo_zub->secret_access_key, "topsecret");

    const std::string text = read_file(credentials_file());
    EXPECT_EQ(text.find("topsecret"), std::string::npos);
    // The quotes are part of the search because a bare tok would also match inside the key name
    // access_token.
    EXPECT_EQ(text.find("\"tok\""), std::string::npos);
    // The expiry is not treated as a secret and stays readable.
    EXPECT_NE(text.find("expires_at = \"2030\""), std::string::npos);

    auto loaded = CredentialsFile::load(credentials_file()).value();
    const std::string sealed = *loaded.profiles["p"].qo_zub->secret_access_key;
    ASSERT_TRUE(sealed.starts_with("ENC:"));
    // The loaded values are already sealed, and saving them must keep the same text. A second
    // round of sealing would change it.
    ASSERT_TRUE(loaded.save(credentials_file()));
    EXPECT_EQ(CredentialsFile::load(credentials_file())->profiles["p"].qo_zub->secret_access_key, sealed);

    // Load leaves the values sealed; they are opened at lookup. The access key id comes from the
    // shared level, since the qo-zub section has just the secret.
    auto aksk = loaded.resolve_aksk("p", CredentialSection::QoZub, credentials_file()).value();
    EXPECT_EQ(aksk.secret_access_key, "topsecret");
    EXPECT_EQ(aksk.access_key_id, "");  // empty text was sealed too and opens to empty
    EXPECT_EQ(loaded.filaro_oauth("p", credentials_file())->access_token, "tok");
    EXPECT_TRUE(loaded.has_oauth_tokens("p"));
    loaded.remove_oauth("p");
    EXPECT_FALSE(loaded.has_oauth_tokens("p"));
    // Removing the tokens keeps the surrounding filaro section in place.
    EXPECT_TRUE(loaded.profiles["p"].filaro);
}

TEST_F(CredentialsStore, FamilyLookupOverlaysSections) {
    // Profile p has both fields at the shared level and overrides just the id in qo-zub. The
    // overlay works field by field, so qo-zub resolves to a2 with s1, while zub, having no
    // section, gets a1.
    write_credentials(
        "schema_version = 1\n[p]\naccess_key_id = \"a1\"\nsecret_access_key = \"s1\"\n[p.qo-zub]\naccess_key_id = \"a2\"\n"
        "[q]\nsecret_access_key = \"ENC:AAAA\"\n");
    auto doc = CredentialsFile::load(credentials_file()).value();
    auto path = credentials_file();
    EXPECT_EQ(doc.resolve_aksk("p", CredentialSection::QoZub, path)->access_key_id, "a2");
    EXPECT_EQ(doc.resolve_aksk("p", CredentialSection::QoZub, path)->secret_access_key, "s1");
    EXPECT_EQ(doc.resolve_aksk("p", CredentialSection::Zub, path)->access_key_id, "a1");
    EXPECT_EQ(doc.resolve_aksk("p", CredentialSection::Shared, path)->access_key_id, "a1");
    // Filaro does not fall back to the shared level, so it stays empty although p has shared keys.
    EXPECT_EQ(doc.resolve_aksk("p", CredentialSection::Filaro, path).value(), StoredAkskCredentials{});
    // An unopenable shared value fails the families that use it, not filaro.
    EXPECT_FALSE(doc.resolve_aksk("q", CredentialSection::QoZub, path));
    EXPECT_TRUE(doc.resolve_aksk("q", CredentialSection::Filaro, path));
}

TEST(CredentialsEdits, ReservedNameAndUnknownField) {
    CredentialsFile doc;
    // The name is also the document's top-level version key. It is refused before a profile entry
    // is made.
    auto reserved = doc.set_aksk("schema_version", CredentialSection::Shared, "access_key_id", "x");
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.error().message(), "'schema_version' is reserved and cannot be used as a credentials profile");
    EXPECT_TRUE(doc.profiles.empty());
    auto field = doc.set_aksk("p", CredentialSection::Zub, "Access_Key_Id", "x");
    ASSERT_FALSE(field);
    EXPECT_EQ(field.error().message(), "unsupported credential field 'Access_Key_Id'");
    // Here the entry for p is made before the field name is refused, so it remains.
    EXPECT_TRUE(doc.profiles.contains("p"));
}

TEST(UnifiedLogin, ErrorVariantsByCode) {
    struct Case {
        const char* code;
        int exit;
    } cases[] = {{"CliConfigNoProfiles", 3}, {"CliSsoTokenRefreshExpired", 2}, {"CliConfigUnmarshal", 6},
                 {"StsProviderAssumeRole", 8}, {"EcsRoleDisabled", 1}, {"clicofignoprofiles", 1}};
    // The exit code depends on the error code, with 1 for the last two rows, while the message
    // repeats the code exactly as given.
    for (const auto& c : cases) {
        CliError e = unified_login_error(c.code);
        EXPECT_EQ(e.exit_code(), c.exit) << c.code;
        EXPECT_EQ(e.message(), fmt::format("[{}] unified login credentials are unavailable", c.code));
    }
}

}  // namespace
}  // namespace mirel
