// config set keys: completion of typed keys, routing refusals, value kinds.

#include "config_fixture.hpp"
#include "core/config/keys.hpp"
#include "core/config/resolve.hpp"

namespace mirel {
namespace {

// Makes an environment that acts as the named program. A word that is not recognised falls back to
// zub, so a typing slip in a row would test the zub rules without an error.
Environment family(const char* word) {
    Environment env;
    env.set_config_binary(parse_config_binary(word).value_or(ConfigBinary::Zub));
    return env;
}

// One typed key and the outcome expected for it under the given program. The error text is not
// looked at when a path is given.
struct KeyCase {
    const char* family;
    const char* key;
    std::vector<std::string> path;  // empty: expect `error`
    const char* error;
};

class ValidateKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ValidateKey, CompletesOrRefuses) {
    const auto& c = GetParam();
    // The second argument is the profile used when the key names none: region becomes default,
    // region. The result is a list of segments in the form that set_key_path takes.
    auto r = validate_config_set_key(c.key, "default", family(c.family));
    if (c.path.empty()) {
        ASSERT_FALSE(r) << c.key;
        EXPECT_EQ(r.error().message(), c.error);
        EXPECT_EQ(r.error().exit_code(), 6);
    } else {
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.path);
    }
}

// The same refusal covers idc as well as ksn, and also ksn placed in a qo-zub section under zub
// itself.
const char* kKsn = "KSN config fields are only supported by zub";

// A bare region or batch-concurrency stays at the shared level, while a bare endpoint, timeout or
// access key goes into the program's own section. Naming a profile changes this for credentials:
// prod.access_key_id stays shared, yet staging.endpoint still gets the section. Segments keep the
// spelling that was typed. In a..b.c.d the empty segment is reported before the excess number of
// segments, so the message differs from that for a.b.c.d.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateKey,
    ::testing::Values(
        KeyCase{"qo-zub", "region", {"default", "region"}, ""},
        KeyCase{"qo-zub", "endpoint", {"default", "qo-zub", "endpoint"}, ""},
        KeyCase{"qo-zub", "request_timeout", {"default", "qo-zub", "request_timeout"}, ""},
        KeyCase{"qo-zub", "batch-concurrency", {"default", "batch-concurrency"}, ""},
        KeyCase{"qo-zub", "access_key_id", {"default", "qo-zub", "access_key_id"}, ""},
        KeyCase{"qo-zub", "prod.access_key_id", {"prod", "access_key_id"}, ""},
        KeyCase{"qo-zub", "staging.endpoint", {"staging", "qo-zub", "endpoint"}, ""},
        KeyCase{"qo-zub", "ksn", {}, kKsn},
        KeyCase{"qo-zub", "default.zub.idc", {}, kKsn},
        KeyCase{"qo-zub", "default.filaro.auth_mode", {},
                "auth_mode for filaro is only supported by qo-filaro; use `qo-filaro config set auth_mode "
                "<aksk|oauth|unified>`"},
        KeyCase{"qo-zub", "default.zubtable.auth_mode", {}, "auth_mode is not supported in the zubtable config namespace"},
        KeyCase{"qo-zub", "a.b.c.d", {}, "Invalid config key 'a.b.c.d': too many segments (max 3)"},
        KeyCase{"qo-zub", "a..b.c.d", {},
                "Invalid config key 'a..b.c.d'. Expected: <field> or <profile>.<field> or <profile>.<binary>.<field>"},
        KeyCase{"zub", "control_endpoint", {},
                "control_endpoint is only supported by qo-zub; use `qo-zub config set control_endpoint <value>`"},
        KeyCase{"zub", "default.qo-zub.auth_mode", {},
                "auth_mode is not supported by zub; use `qo-zub config set auth_mode <aksk|unified>`"},
        KeyCase{"zub", "ksn", {"default", "zub", "ksn"}, ""},
        KeyCase{"zub", "default.qo_zub.ksn", {}, kKsn}));

// A path that is already split, the raw text of the value, and the error expected for it.
struct SetCase {
    std::vector<std::string> path;
    const char* value;
    const char* error;  // nullptr: success
};

class SetKeyPath : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetKeyPath, AppliesOrRefuses) {
    const auto& c = GetParam();
    // Starts from an empty document, so a successful row also shows that the profile and section
    // are created on demand.
    ConfigFile doc;
    auto r = doc.set_key_path(c.path, c.value);
    if (c.error) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.error);
    } else {
        EXPECT_TRUE(r) << r.error().message();
    }
}

// No program is involved here; the path alone decides. Timeouts must be positive, so 0 is refused,
// while max_retry_count is bounded by 32 bits and 4294967296 is one too many. The port check looks
// at the host part: a colon followed by the end, a slash or a question mark is refused, but colons
// inside [::1] or in the path a:b are not port separators. An address with no colon passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetKeyPath,
    ::testing::Values(
        SetCase{{"default", "zubvector", "checkpoint_dir"}, "x", "Unknown zubvector override key 'checkpoint_dir'"},
        SetCase{{"default", "zubvector", "request_timeout"}, "0",
                "invalid value '0' for request_timeout: expected a positive integer"},
        SetCase{{"default", "zubvector", "request_timeout"}, " 45 ", nullptr},
        SetCase{{"default", "foo", "region"}, "x", "Unknown binary 'foo'. Valid: zub, qo-zub, zubvector, zubtable, filaro"},
        SetCase{{"a", "b", "c", "d"}, "x", R"(Invalid config key path: ["a", "b", "c", "d"] (expected 1-3 segments))"},
        SetCase{{"default", "qo-zub", "progress_enabled"}, "2", "invalid boolean value '2': expected true/false"},
        SetCase{{"default", "qo-zub", "max_retry_count"}, "-1",
                "invalid value '-1' for max_retry_count: expected an unsigned integer"},
        SetCase{{"default", "qo-zub", "max_retry_count"}, "4294967296",
                "invalid value '4294967296' for max_retry_count: expected an unsigned integer"},
        SetCase{{"default", "zub", "auth_mode"}, "aksk", "auth_mode is not supported by zub; use the qo-zub config namespace"},
        SetCase{{"default", "qo-zub", "auth_mode"}, "x", "invalid qo-zub auth_mode 'x': expected aksk or unified"},
        SetCase{{"default", "filaro", "ksn"}, "x", "Unknown filaro override key 'ksn'"},
        SetCase{{"default", "qo-zub", "default_space"}, "x", "Unknown zub override key 'default_space'"},
        SetCase{{"default", "requesttimeout"}, "", "invalid value '' for requesttimeout: expected a positive integer"},
        SetCase{{"default", "ksn"}, "x",
                "Unknown shared config key 'ksn'. Valid keys: region, access_key_id, secret_access_key, "
                "security_token, endpoint, checkpoint_dir, batch_report_dir, batch_report_format, progress_enabled, "
                "checkpoint_threshold, batch_concurrency, list_concurrency, multipart_concurrency, "
                "progress_granularity, overwrite_strategy, max_retry_count, requesttimeout, connecttimeout, "
                "maxconnections"},
        // An address with ':' and no port would quietly go to the default port.
        SetCase{{"default", "endpoint"}, "http://127.0.0.1:",
                "invalid value 'http://127.0.0.1:' for endpoint: the port after ':' is empty; give a port number or "
                "leave out the ':'"},
        SetCase{{"default", "qo-zub", "control_endpoint"}, "https://user@[::1]:/x",
                "invalid value 'https://user@[::1]:/x' for control_endpoint: the port after ':' is empty; give a port "
                "number or leave out the ':'"},
        SetCase{{"default", "filaro", "auth_endpoint"}, "auth.example:?a",
                "invalid value 'auth.example:?a' for auth_endpoint: the port after ':' is empty; give a port number or "
                "leave out the ':'"},
        SetCase{{"default", "endpoint"}, "http://127.0.0.1:9000", nullptr},
        SetCase{{"default", "endpoint"}, "https://[::1]/a:b", nullptr},
        SetCase{{"default", "endpoint"}, "zub.example.com", nullptr},
        SetCase{{"default", "request-timeout"}, "1",
                "Unknown shared config key 'request-timeout'. Valid keys: region, access_key_id, secret_access_key, "
                "security_token, endpoint, checkpoint_dir, batch_report_dir, batch_report_format, progress_enabled, "
                "checkpoint_threshold, batch_concurrency, list_concurrency, multipart_concurrency, "
                "progress_granularity, overwrite_strategy, max_retry_count, requesttimeout, connecttimeout, "
                "maxconnections"}));

TEST(SetKeyPathValues, StoredNormalised) {
    ConfigFile doc;
    // A path of one segment goes to the default profile, and an empty string is stored as a set
    // value.
    ASSERT_TRUE(doc.set_key_path({"region"}, ""));
    // The hyphenated spelling works for this key, though request-timeout is refused in the cases
    // above.
    ASSERT_TRUE(doc.set_key_path({"default", "batch-concurrency"}, "8"));
    // Spaces are trimmed and case is folded before the word is stored. qo_zub and qo-zub reach the
    // same section, so the next two calls add to this one.
    ASSERT_TRUE(doc.set_key_path({"default", "qo_zub", "auth_mode"}, " UNIFIED "));
    ASSERT_TRUE(doc.set_key_path({"default", "qo-zub", "progress_enabled"}, "Yes"));
    // A leading plus is accepted and does not affect the number.
    ASSERT_TRUE(doc.set_key_path({"default", "qo-zub", "max_retry_count"}, "+7"));
    // The plural is accepted here as another name for the zubtable section, though the config file
    // reader refuses the similar plural zubvectors.
    ASSERT_TRUE(doc.set_key_path({"default", "zubtables", "region"}, "t"));
    ASSERT_TRUE(doc.set_key_path({"default", "filaro", "auth_mode"}, "OAuth"));
    const Profile& p = doc.profiles.at("default");
    EXPECT_EQ(p.region, "");
    EXPECT_EQ(p.batch_concurrency, 8u);
    EXPECT_EQ(p.qo_zub->auth_mode, "unified");
    EXPECT_EQ(p.qo_zub->progress_enabled, true);
    EXPECT_EQ(p.qo_zub->max_retry_count, 7u);
    EXPECT_EQ(p.zubtable->region, "t");
    EXPECT_EQ(p.filaro->auth_mode, "oauth");
}

TEST(ValueParsers, Bounds) {
    // Zero is valid for this parser; parse_positive_value is the one for settings where zero makes
    // no sense.
    EXPECT_EQ(parse_unsigned_value(" 0 ", "k").value(), 0u);
    EXPECT_EQ(parse_unsigned_value("4294967295", "k").value(), 4294967295u);
    // A sign needs at least one digit after it.
    EXPECT_FALSE(parse_unsigned_value("+", "k"));
    // The positive parser covers the full unsigned 64-bit range. The value refused next is one
    // higher and must fail rather than wrap round to 0.
    EXPECT_EQ(parse_positive_value("18446744073709551615", "k").value(), 18446744073709551615ull);
    EXPECT_FALSE(parse_positive_value("18446744073709551616", "k"));
    // Just certain words count as booleans, but case and surrounding spaces do not matter, as the
    // next line shows.
    EXPECT_FALSE(parse_bool_value("enabled"));
    EXPECT_EQ(parse_bool_value(" Off ").value(), false);
}

}  // namespace
}  // namespace mirel
