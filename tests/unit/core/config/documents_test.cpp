// config.toml and credentials.toml: strict reading, canonical writing,
// sealing on every write.

#include <sys/stat.h>

#include "config_fixture.hpp"
#include "core/config/profile.hpp"
#include "core/config/secrets.hpp"
#include "core/config/toml_scan.hpp"

namespace mirel {
namespace {

using test::ConfigHome;
using test::read_file;

// Mixes accepted spellings (request_timeout and requesttimeout, qo_zub) with edge values:
// 4294967295 is the largest 32-bit unsigned number and 9223372036854775807 the largest signed
// 64-bit one. Zeros, an empty string, padded text and the bare [Dev] header are there because a
// careless reader could drop or tidy them.
const char* kEverySection = R"(
[prod]
region = "r1"
endpoint = "https://zub-r1.example.com"
checkpoint_dir = "/cp"
batch_report_dir = "/rep"
batch_report_format = "json"
progress_enabled = false
checkpoint_threshold = "8MB"
batch_concurrency = 0
list_concurrency = 2
multipart_concurrency = 3
progress_granularity = "byte"
overwrite_strategy = "skip"
max_retry_count = 4294967295
request_timeout = 30
connecttimeout = 5
max_connections = 9223372036854775807
[prod.zub]
ksn = "a.b.c"
idc = "i"
cluster = "c"
addr_family = "ipv6"
[prod.qo_zub]
auth_mode = "aksk"
control_endpoint = ""
account_id = "acct"
requesttimeout = 30
[prod.zubvector]
region = " spaced "
[prod.zubtable]
connect_timeout = 0
[prod.filaro]
auth_endpoint = "https://auth"
default_instance = "inst"
default_space = "sp"
progress_enabled = true
[Dev]
)";

TEST(ConfigDocument, EverySectionSurvivesReadWriteRead) {
    auto first = parse_config_text(kEverySection);
    ASSERT_TRUE(first) << first.error().message();
    const Profile& p = first->profiles.at("prod");
    // The document says request_timeout; both spellings fill the same field.
    EXPECT_EQ(p.requesttimeout, 30u);
    EXPECT_EQ(p.max_retry_count, 4294967295u);
    // Zero counts as a set value and must not be read as absent. The empty endpoint below follows
    // the same rule.
    EXPECT_EQ(p.batch_concurrency, 0u);
    ASSERT_TRUE(p.qo_zub);
    EXPECT_EQ(p.qo_zub->control_endpoint, "");
    // The reader does not trim; spaces inside the quotes are kept.
    EXPECT_EQ(p.zubvector->region, " spaced ");
    EXPECT_EQ(p.zubtable->connecttimeout, 0u);
    // A header with no keys still creates a profile, equal to a default one.
    EXPECT_TRUE(first->profiles.at("Dev") == Profile{});

    auto text = serialize_config_file(*first);
    ASSERT_TRUE(text);
    // Canonical spellings and byte order of profile names.
    EXPECT_NE(text->find("requesttimeout = 30"), std::string::npos);
    // The spelling used in the input must not be written back, or the file would drift between two
    // names for one field.
    EXPECT_EQ(text->find("request_timeout"), std::string::npos);
    EXPECT_NE(text->find("[prod.qo-zub]"), std::string::npos);
    // Uppercase letters come before lowercase ones in byte order, so Dev precedes prod although
    // the input has them the other way round.
    EXPECT_LT(text->find("[Dev]"), text->find("[prod]"));
    auto second = parse_config_text(*text);
    ASSERT_TRUE(second);
    // Comparing whole documents covers the fields not checked one by one above.
    EXPECT_EQ(*first, *second);
}

TEST(ConfigDocument, ProfileWithOnlySectionsHasNoOwnHeader) {
    ConfigFile cfg;
    cfg.profiles["dev"].zub.emplace();
    // Indexing the map is enough to create an empty profile. It needs its own header because no
    // section would mention it, while [dev.zub] already implies dev. The quotes are needed because
    // a bare TOML key cannot contain a space.
    cfg.profiles["my profile"];
    auto text = serialize_config_file(cfg);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "[dev.zub]\n\n[\"my profile\"]\n");
    auto back = parse_config_text(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, cfg);
}

// One document that must be refused. The name becomes part of the test's name, so it may hold just
// letters, digits and underscores.
struct BadDoc {
    const char* name;
    const char* text;
};

class ConfigStrictness : public ::testing::TestWithParam<BadDoc> {};

// One bad key fails the whole parse; the caller gets an error, not a document with the good parts.
TEST_P(ConfigStrictness, RejectsWholeDocument) { EXPECT_FALSE(parse_config_text(GetParam().text)); }

// Several rows turn on place or pairing. ksn is fine in [p.zub] but not directly in a profile, and
// default_space belongs to filaro. Two spellings of one key or section are refused together
// because both would fill the same slot, though either alone is accepted. Types are not converted:
// "4", 2.0 and "true" all fail, and 4294967296 is one past the 32-bit limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigStrictness,
    ::testing::Values(BadDoc{"top_level_value", "region = \"r\"\n"},
                      BadDoc{"schema_version", "schema_version = 1\n"},
                      BadDoc{"capital_key", "[p]\nRegion = \"r\"\n"},
                      BadDoc{"runtime_only_key", "[p]\nksn = \"k\"\n"},
                      BadDoc{"both_spellings", "[p]\nrequesttimeout = 1\nrequest_timeout = 1\n"},
                      BadDoc{"both_section_spellings", "[p.qo-zub]\n[p.qo_zub]\n"},
                      BadDoc{"digits_as_string", "[p]\nbatch_concurrency = \"4\"\n"},
                      BadDoc{"negative", "[p]\nbatch_concurrency = -1\n"},
                      BadDoc{"float", "[p]\nbatch_concurrency = 2.0\n"},
                      BadDoc{"bool_as_string", "[p]\nprogress_enabled = \"true\"\n"},
                      BadDoc{"u32_overflow", "[p]\nmax_retry_count = 4294967296\n"},
                      BadDoc{"threshold_as_int", "[p]\ncheckpoint_threshold = 20971520\n"},
                      BadDoc{"date_time", "[p]\nregion = 1979-05-27T07:32:00Z\n"},
                      BadDoc{"unknown_section", "[p.zubvectors]\n"},
                      BadDoc{"section_as_string", "[p]\nzub = \"x\"\n"},
                      BadDoc{"ksn_in_filaro", "[p.filaro]\nksn = \"k\"\n"},
                      BadDoc{"default_space_in_zub", "[p.zub]\ndefault_space = \"s\"\n"},
                      BadDoc{"dash_alias", "[p.qo-zub]\nrequest-timeout = 1\n"},
                      BadDoc{"filaro_dup", "[p.filaro]\nmax_connections = 1\nmaxconnections = 1\n"},
                      BadDoc{"table_dup", "[p.zubtable]\nmaxconnections = 1\nmax_connections = 1\n"},
                      BadDoc{"syntax", "[p\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class ConfigLoad : public ConfigHome {};

TEST_F(ConfigLoad, MissingFileIsEmptyButUnreadableIsAnError) {
    auto missing = ConfigFile::load(config_file());
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->profiles.empty());

    // A symlink loop cannot be stat'ed: that must not read as "no settings".
    std::filesystem::create_directories(zub_dir());
    // The first argument is the target, so config.toml points at loop and loop points back at
    // config.toml. Neither target has to exist when its link is made.
    std::filesystem::create_symlink(zub_dir() / "loop", config_file());
    std::filesystem::create_symlink(config_file(), zub_dir() / "loop");
    auto looped = ConfigFile::load(config_file());
    ASSERT_FALSE(looped);
    // A truly missing file loads successfully, so this variant reaches the caller for a file that
    // could not be read.
    EXPECT_EQ(looped.error().variant(), CliError::Variant::ConfigMissing);
    EXPECT_TRUE(looped.error().message().starts_with("Failed to read config file " + config_file().string() + ": "));
}

TEST_F(ConfigLoad, ParseFailureHidesDetailAndZubAuthModeNamesFirstProfile) {
    // The capital R makes the key unknown. The message gives the path and general advice, without
    // the key or its value.
    write_config("[p]\nRegion = \"x\"\n");
    auto bad = ConfigFile::load(config_file());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(),
              "Failed to parse config file " + config_file().string() + "; validate its TOML syntax and schema");

    // Profile b comes first in the text, yet the error names a, because profiles are checked in
    // name order. That keeps the message the same however the file is arranged. The auth_mode in
    // [a.qo-zub] is allowed.
    write_config("[b.zub]\nauth_mode = \"aksk\"\n[a.zub]\nauth_mode = \"aksk\"\n[a.qo-zub]\nauth_mode = \"aksk\"\n");
    auto refused = ConfigFile::load(config_file());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "auth_mode is not supported in [a.zub]; use [a.qo-zub]");
    EXPECT_EQ(refused.error().exit_code(), 6);
}

TEST(TomlScan, BoundsNestingBeforeTheParserRecurses) {
    // Builds the long rows at run time, so a depth of tens of thousands needs no huge literal.
    auto repeat = [](std::string_view s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::string text;
        bool refused;
    };
    // The accepted rows hold many dots and brackets that are not nesting: in numbers, strings,
    // comments and quoted names. The refused ones nest through headers, dotted keys, arrays or
    // inline tables. Depth adds up across these forms: 40 repeats plus the last name make 41
    // levels, within the limit alone, but a header and a key of that length reach 82. The last row
    // ends on a backslash with nothing after it; the scan must stop at the end of the text and
    // leave the syntax error to the parser.
    const Case cases[] = {
        {"[default.qo-zub]\nendpoint = \"a.b.c.d.e.f\"\nratio = 1.5\n", false},
        {"[p]\nx = [" + repeat("1.5, ", 200) + "]\n", false},  // dots of values separated by commas
        {"[p]\nk = '" + repeat(".[{", 100) + "'\nm = \"\"\"" + repeat(".\\\"[", 100) + "\"\"\"\n", false},
        {"# " + repeat(".[{", 100) + "\n[p]\n", false},
        {"[\"" + repeat(".", 100) + "\"]\n", false},  // dots inside a quoted header segment
        {"[" + repeat("a.", 35000) + "a]\n", true},
        {"[[" + repeat("a.", 100) + "a]]\n", true},
        {repeat("a.", 35000) + "a = 1\n", true},
        {"[p]\n" + repeat("\"a\".", 100) + "a = 1\n", true},
        {"a = " + repeat("[", 35000) + "\n", true},
        {"a = " + repeat("{b = ", 100) + "1" + repeat("}", 100) + "\n", true},
        {"[" + repeat("a.", 40) + "a]\n" + repeat("b.", 40) + "b = 1\n", true},  // header and key together
        {"a = {" + repeat("b.", 40) + "b = {" + repeat("c.", 40) + "c = 1}}\n", true},
        {"x = \"" + repeat("\\", 3), false},  // cut off inside an escape
    };
    // The failure message is cut to 80 characters because some texts are about 70000 long.
    for (const auto& c : cases) EXPECT_EQ(toml_nesting_problem(c.text).has_value(), c.refused) << c.text.substr(0, 80);
    // Pins the limit: 63 repeats plus the final name are 64 levels and pass, while one more makes
    // 65 and is refused.
    EXPECT_FALSE(toml_nesting_problem("[" + repeat("a.", 63) + "a]\n"));
    EXPECT_TRUE(toml_nesting_problem("[" + repeat("a.", 64) + "a]\n"));
}

TEST_F(ConfigLoad, DeeplyNestedDocumentsAreParseErrors) {
    // Builds a header of 35001 segments. Both loaders must turn it into their ordinary parse error
    // instead of exhausting the stack.
    std::string deep = "[";
    for (int i = 0; i < 35000; ++i) deep += "a.";
    deep += "a]\nregion = \"r\"\n";
    write_config(deep);
    auto cfg = ConfigFile::load(config_file());
    ASSERT_FALSE(cfg);
    EXPECT_EQ(cfg.error().message(),
              "Failed to parse config file " + config_file().string() + "; validate its TOML syntax and schema");
    EXPECT_EQ(cfg.error().exit_code(), 6);
    write_credentials("schema_version = 1\n" + deep);
    auto creds = CredentialsFile::load(credentials_file());
    ASSERT_FALSE(creds);
    EXPECT_EQ(creds.error().message(), "Failed to parse credentials file " + credentials_file().string() +
                                           "; validate its TOML syntax and schema");
    EXPECT_EQ(creds.error().exit_code(), 6);
}

TEST_F(ConfigLoad, WriteSealsPlainCredentialsEverywhereButLeavesCallerAndPlaceholders) {
    ConfigFile cfg;
    Profile& p = cfg.profiles["default"];
    // Text in angle brackets is a placeholder for the user to fill in, so it must stay readable in
    // the file.
    p.access_key_id = "<YOUR_ACCESS_KEY_ID>";
    p.secret_access_key = "plain-secret";
    // In this file an empty value stays a plain empty string, unlike in the credentials store,
    // where empty text is sealed as well.
    p.security_token = "";
    p.qo_zub.emplace().secret_access_key = "section-secret";
    // The ENC: prefix alone marks a value as sealed; it is written unchanged even though this one
    // is not real sealed text.
    p.zubvector.emplace().access_key_id = "ENC:not-really";
    ASSERT_TRUE(cfg.save_to(config_file()));

    EXPECT_EQ(cfg.profiles["default"].secret_access_key, "plain-secret");  // caller untouched
    const std::string text = read_file(config_file());
    EXPECT_EQ(text.find("plain-secret"), std::string::npos);
    EXPECT_EQ(text.find("section-secret"), std::string::npos);
    EXPECT_NE(text.find("access_key_id = \"<YOUR_ACCESS_KEY_ID>\""), std::string::npos);
    EXPECT_NE(text.find("security_token = \"\""), std::string::npos);
    EXPECT_NE(text.find("access_key_id = \"ENC:not-really\""), std::string::npos);

    auto back = ConfigFile::load(config_file());
    ASSERT_TRUE(back);
    const auto sealed = *back->profiles["default"].secret_access_key;
    ASSERT_TRUE(sealed.starts_with("ENC:"));
    // The home directory started empty, so the key found here came into being with the save.
    // Opening the value with it shows that the text was sealed and not merely removed.
    auto key = load_master_key(zub_dir());
    ASSERT_TRUE(key);
    EXPECT_EQ(decrypt_secret(*key, sealed).value(), "plain-secret");
    // A second save does not seal twice.
    ASSERT_TRUE(back->save_to(config_file()));
    auto again = ConfigFile::load(config_file());
    // Equal text shows that the second save passed the sealed value through.
    EXPECT_EQ(again->profiles["default"].secret_access_key, sealed);
}

TEST_F(ConfigLoad, SerializeRefusesIntegerBeyondTomlRange) {
    write_config("[p]\nregion = \"old\"\n");
    ConfigFile cfg;
    // This is the largest unsigned 64-bit number. It fits the field, but a TOML integer is signed
    // and ends at 9223372036854775807.
    cfg.profiles["p"].maxconnections = 18446744073709551615ull;
    auto r = cfg.save_to(config_file());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with("Failed to serialize config: "));
    // Serializing fails before the file is touched, so the earlier settings survive a refused
    // save.
    EXPECT_EQ(read_file(config_file()), "[p]\nregion = \"old\"\n");
}

// ---- credentials.toml ----

TEST(CredentialsDocument, RoundTripAndCanonicalLayout) {
    // The text opens with a UTF-8 byte order mark, which the reader must skip. It also uses an
    // inline table, the qo_zub spelling and a client_id, none of which appear in the output.
    const char* text = "\xEF\xBB\xBF"
                       "schema_version = 1\n"
                       "b = { access_key_id = \"a1\" }\n"
                       "[a.qo_zub]\nsecret_access_key = \"\"\n"
                       "[B.filaro.oauth]\naccess_token = \"t\"\nscope = [\"x\", \"y\"]\nclient_id = \"cid\"\n"
                       "expires_at = \"2030-01-01T00:00:00Z\"\n";
    auto doc = CredentialsFile::parse_toml(text);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->profiles.at("B").filaro->oauth->client_id, "cid");
    auto out = doc->to_toml();
    ASSERT_TRUE(out);
    // The version comes first, then the profiles in byte order: B, a, b. The inline table becomes
    // a header of its own, and the scope list takes one item per line.
    EXPECT_EQ(*out,
              "schema_version = 1\n"
              "\n[B.filaro.oauth]\naccess_token = \"t\"\nexpires_at = \"2030-01-01T00:00:00Z\"\n"
              "scope = [\n    \"x\",\n    \"y\",\n]\n"
              "\n[a.qo-zub]\nsecret_access_key = \"\"\n"
              "\n[b]\naccess_key_id = \"a1\"\n");
    auto back = CredentialsFile::parse_toml(*out);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->profiles.at("B").filaro->oauth->client_id);  // never written
    // Puts back the one field the writer leaves out, so that the comparison can cover the rest of
    // the document.
    back->profiles.at("B").filaro->oauth->client_id = "cid";
    EXPECT_EQ(*back, *doc);
}

TEST(CredentialsDocument, StrictReader) {
    // The empty text fails because the version key is required once there is a document to parse,
    // whereas a missing file loads as version 1. An expiry must be a quoted string; a TOML
    // date-time is refused.
    for (const char* bad : {"", "schema_version = -1\n", "schema_version = 4294967296\n", "schema_version = 1.0\n",
                            "schema_version = \"1\"\n", "schema_version = 1\np = \"x\"\n",
                            "schema_version = 1\n[p]\nregion = \"r\"\n",
                            "schema_version = 1\n[p.filaro.oauth]\nclient_secret = \"s\"\n",
                            "schema_version = 1\n[p.filaro.oauth]\nexpires_at = 2030-01-01T00:00:00Z\n",
                            "schema_version = 1\n[p.qo-zub]\n[p.qo_zub]\n"})
        EXPECT_FALSE(CredentialsFile::parse_toml(bad)) << bad;
    // The parser takes a well-formed version it does not support and reports it as read. Refusing
    // it is the job of load, which can then name the version found.
    auto two = CredentialsFile::parse_toml("schema_version = 2\n");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->schema_version, 2u);
}

}  // namespace
}  // namespace mirel
