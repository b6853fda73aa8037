// The internal doctor: topic selection, failed checks in place of profile
// errors, secrets as presence, the network decisions and the live probe
// against a loopback server, a closed port and a reply that never comes.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/probe_server.hpp"
#include "support/test_support.hpp"
#include "internal/doctor.hpp"

namespace mirel::internal {
namespace {

using nlohmann::json;

// Each Fixture has its own directory, and g.config_path points at the config.toml written there.
// dir is declared before g, so the directory exists before the constructor body writes the file.
// check() narrows report() to one topic.
struct Fixture {
    test::TempDir dir;
    GlobalArgs g;
    Fixture(const std::string& config = "") {
        g.config_path = dir.write("config.toml", config);
    }
    json report(zub::cli::DoctorArgs args, std::map<std::string, std::string> env = {}) {
        // emplace adds HOME only when the caller's map has no such key, so a test can still pass
        // its own value.
        env.emplace("HOME", dir.path().string());  // no credentials file there
        auto r = internal_doctor_report(g, args, Environment(env));
        EXPECT_TRUE(r) << r.error().display();
        // The expectation above is not fatal. A failed report becomes a null json, so the test
        // records the failure and carries on instead of reading a value that is not there.
        return r ? *r : json();
    }
    json check(const char* topic, std::map<std::string, std::string> env = {}, bool live = false,
               std::uint64_t timeout_ms = 5000) {
        zub::cli::DoctorArgs a;
        a.check = topic;
        a.live_network = live;
        a.network_timeout_ms = timeout_ms;
        // A null report does not crash here: operator[] on a null json creates the element, so the
        // size expectation fails and a null check is returned.
        json r = report(a, std::move(env));
        EXPECT_EQ(r["checks"].size(), 1u);
        return r["checks"][0];
    }
};

TEST(InternalDoctor, TopicsAndOrder) {
    Fixture f;
    // Default arguments select no topic, so the full list runs. Other tests rely on the order
    // pinned here when they index into "checks".
    json all = f.report({});
    std::vector<std::string> names;
    for (const auto& c : all["checks"]) names.push_back(c["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"config", "auth", "registry", "network", "mcp", "completion"}));
    EXPECT_EQ(all["summary"]["total"], 6);
    EXPECT_EQ(all["profile"], "default");
    // "endpoint" is a second word for the network check, and the report still carries the name
    // "network".
    EXPECT_EQ(f.check("endpoint")["name"], "network");
    EXPECT_EQ(f.check("network")["name"], "network");
    // Topic words match by exact case, so "Auth" is refused although "auth" is accepted. The
    // message quotes the word as typed.
    for (auto topic : {"Auth", "permissions", "version", ""}) {
        zub::cli::DoctorArgs a;
        a.check = topic;
        auto r = internal_doctor_report(f.g, a, Environment());
        // This must be fatal because the next statement reads r.error(), which exists only when
        // the report was refused.
        ASSERT_FALSE(r) << topic;
        EXPECT_EQ(r.error().display(),
                  fmt::format("Validation error: unknown doctor check '{}': expected auth, config, registry, network, "
                              "endpoint, mcp, or completion",
                              topic));
    }
}

TEST(InternalDoctor, ProfileErrorsBecomeFailedChecks) {
    Fixture f;
    f.g.profile = "";
    json r = f.report({});
    // These are the positions of config, auth and network. Registry (2), mcp (4) and completion
    // (5) still pass under a bad profile, which gives the 3 failed and 3 passed in the summary
    // below.
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(r["checks"][i]["status"], "failed");
        EXPECT_EQ(r["checks"][i]["message"], "Validation error: Invalid profile name: profile must not be empty");
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(r["checks"][i]["details"], (json{{"recoverable", true}}));
    }
    EXPECT_EQ(r["summary"], (json{{"failed", 3}, {"passed", 3}, {"total", 6}, {"warnings", 0}}));

    // The file has only the profile "other", so selecting "nope" fails the config check. Once the
    // environment supplies a region, the same selection resolves and reports "r1".
    Fixture missing("[other.zub]\nregion = \"r\"\n");
    missing.g.profile = "nope";
    EXPECT_EQ(missing.check("config")["status"], "failed");
    json resolved = missing.check("config", {{"QUILL_ZUB_REGION", "r1"}});
    EXPECT_EQ(resolved["details"]["region"], "r1");
}

TEST(InternalDoctor, SecretsShowPresenceOnly) {
    Fixture f;
    json full = f.check("auth", {{"QUILL_ZUB_ACCESS_KEY", "AKIDSECRETPART1234"}, {"QUILL_ZUB_SECRET_KEY", "s3cr3tVALUE"}});
    EXPECT_EQ(full["status"], "passed");
    // The access key keeps its last four characters, so "AKIDSECRETPART1234" shows as "****1234".
    // The secret key shows no characters of its own.
    EXPECT_EQ(full["details"]["access_key_id"], "****1234");
    EXPECT_EQ(full["details"]["secret_access_key"], "****");
    EXPECT_EQ(full["details"]["security_token"], nullptr);
    EXPECT_EQ(full["details"]["has_security_token"], false);
    // Searching the dump of the whole check covers the message and each detail, so a secret copied
    // into an unexpected field is caught too.
    EXPECT_EQ(full.dump().find("SECRETPART"), std::string::npos);
    EXPECT_EQ(full.dump().find("s3cr3t"), std::string::npos);
    // An access key without its secret key is a warning, not a failure.
    json half = f.check("auth", {{"QUILL_ZUB_ACCESS_KEY", "AKID1234"}});
    EXPECT_EQ(half["status"], "warning");
    EXPECT_EQ(half["message"], "zub-cli credentials are incomplete (check QUILL_ZUB_* or [profile.zub])");
}

TEST(InternalDoctor, ConfigAndNetworkDecisions) {
    // One row drives both the config and the network check with the same environment. An empty
    // cli_endpoint means no endpoint was given on the command line.
    struct Row {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<std::string> cli_endpoint;
        bool live;
        const char* config_status;
        const char* network_status;
        const char* message;
    };
    // The two discovery rows differ only in `live` and expect the same message, because a live
    // probe needs an explicit endpoint. The rows that do have an endpoint keep `live` false, so
    // this table asks for no probe of those hosts.
    const Row rows[] = {
        {"discovery", {{"QUILL_ZUB_KSN", "svc"}, {"QUILL_ZUB_REGION", "r"}}, {}, false, "passed", "passed",
         "zub-cli will use KSN service discovery; live endpoint probe is skipped without --endpoint"},
        {"discovery live", {{"QUILL_ZUB_KSN", "svc"}, {"QUILL_ZUB_REGION", "r"}}, {}, true, "passed", "passed",
         "zub-cli will use KSN service discovery; live endpoint probe is skipped without --endpoint"},
        {"ksn without region", {{"QUILL_ZUB_KSN", "svc"}}, {}, false, "warning", "warning",
         "zub-cli KSN service discovery is configured, but region is required for signing"},
        {"nothing", {{"QUILL_ZUB_REGION", "r"}}, {}, false, "warning", "warning",
         "zub-cli requires either an endpoint or KSN service discovery for network access"},
        {"endpoint", {{"QUILL_ZUB_ENDPOINT", "zub.example"}}, {}, false, "passed", "passed",
         "zub-cli endpoint is configured"},
        {"command-line endpoint", {}, "cli.example", false, "passed", "passed", "zub-cli endpoint is configured"},
    };
    for (const auto& r : rows) {
        Fixture f;
        f.g.endpoint = r.cli_endpoint;
        EXPECT_EQ(f.check("config", r.env)["status"], r.config_status) << r.name;
        json n = f.check("network", r.env, r.live);
        EXPECT_EQ(n["status"], r.network_status) << r.name;
        EXPECT_EQ(n["message"], r.message) << r.name;
        EXPECT_EQ(n["details"]["live_check"], r.live) << r.name;
        EXPECT_EQ(n["details"]["endpoint_cli_override"], r.cli_endpoint ? json(*r.cli_endpoint) : json(nullptr));
        if (r.cli_endpoint) {
            EXPECT_EQ(n["details"]["endpoint"], *r.cli_endpoint);
        }
        // "skipped" depends on the missing endpoint and not on the live flag: "discovery live" has
        // live_check true and still carries it.
        EXPECT_EQ(n["details"].contains("skipped"), !n["details"]["has_explicit_endpoint"].get<bool>()) << r.name;
    }
    // A ksn of blanks is no ksn, and is shown as it stands.
    Fixture blanks("[default.zub]\nksn = \"  \"\nregion = \"r\"\n");
    // Since the blank ksn does not count and no endpoint is set, the region alone leaves the same
    // warning as the "nothing" row above.
    json c = blanks.check("config");
    EXPECT_EQ(c["status"], "warning");
    EXPECT_EQ(c["details"]["has_ksn"], false);
    EXPECT_EQ(c["details"]["ksn"], "  ");
    // The second member is the expected result, so true marks text that has a non-blank character,
    // as " svc " does. The first pair is spelled out so that the list's type can be deduced, and
    // the others take that type.
    for (auto [text, blank] : {std::pair{"", false}, {"  \t", false}, {" svc ", true}})
        EXPECT_EQ(has_non_blank_text(std::string(text)), blank) << text;
    EXPECT_FALSE(has_non_blank_text(std::nullopt));
}

TEST(InternalDoctor, LiveProbe) {
    // Builds a new Fixture for each probe and passes the endpoint as the command-line override,
    // with the live check on.
    auto probe = [](const std::string& endpoint, std::uint64_t timeout_ms) {
        Fixture f;
        f.g.endpoint = endpoint;
        return f.check("endpoint", {}, true, timeout_ms);
    };
    {
        // A 404 still shows that the endpoint answered, so the check passes and only records the
        // status. The 503 in the next block gives a warning.
        test::ProbeServer s(404);
        json c = probe(s.endpoint(), 5000);
        EXPECT_EQ(c["status"], "passed");
        EXPECT_EQ(c["details"]["http_status"], 404);
        EXPECT_EQ(c["details"]["url"], s.endpoint());
        EXPECT_EQ(c["details"]["ksn_supported"], false);
    }
    {
        test::ProbeServer s(503);
        EXPECT_EQ(probe(s.endpoint(), 5000)["status"], "warning");
    }
    // Declared outside the block so that the address outlives its server. Probing it after the
    // block finds nothing listening, and the last expectation uses it again with the scheme cut
    // off.
    std::string closed;
    {
        test::ProbeServer s(200);
        closed = s.endpoint();
    }
    json refused = probe(closed, 5000);
    EXPECT_EQ(refused["status"], "failed");
    EXPECT_EQ(refused["details"]["is_connect"], true);
    // Only the start of the message is compared, which leaves the text after "after " free to vary
    // between runs.
    EXPECT_TRUE(refused["message"].get<std::string>().starts_with("probe failed after "));
    {
        // The server holds its answer until it is destroyed: only the limit can end the probe.
        test::ProbeServer s(200);
        s.hold();
        // The limit is 50 ms instead of the 5000 used elsewhere, so the wait for an answer that is
        // held back stays short.
        json slow = probe(s.endpoint(), 50);
        EXPECT_EQ(slow["status"], "failed");
        EXPECT_EQ(slow["details"]["is_timeout"], true);
    }
    // Without a scheme the probe goes to https.
    EXPECT_EQ(probe(closed.substr(7), 5000)["details"]["url"], "https://" + closed.substr(7));
}

}  // namespace
}  // namespace mirel::internal
