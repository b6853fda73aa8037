/*
 * Exercises service discovery from settings to a finished request URL. The plain tests cover the
 * pieces: profile and environment parsing, lookup URLs, endpoint weights, route ageing and the
 * cache of ksn records. The ResolveTest cases then join them, running a client against a fake
 * Consul agent that also plays the naming service: a request may ask that service for a ksn, looks
 * the ksn up, and gets a URL with a concrete address. Replies must be set on the fake before the
 * resolve call that needs them, and the fake's request log shows which steps ran.
 */
#include <gtest/gtest.h>

#include "core/net/unreachable.hpp"
#include "fakes/consul/consul_fake.hpp"
#include "zub/client/discovery.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub {
namespace {

using namespace std::chrono_literals;

// The map is moved into the lambda, so the lookup stays valid after the caller's argument is gone.
// A name missing from the map gives nullopt, which keeps an unset variable distinct from one set
// to an empty string.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view n) -> std::optional<std::string> {
        auto it = vars.find(std::string(n));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(DiscoverySettingsTest, FromProfile) {
    Profile p;
    p.ksn = "  ";
    // The result has two layers: the outer one holds an error, the inner one says whether
    // discovery is configured. A blank ksn is therefore a success without settings, not a failure.
    EXPECT_FALSE(*discovery_settings_from_profile(p));
    p.ksn = " photo.store ";
    // Blanks and letter case do not matter for the family, and an underscore is taken for the
    // hyphen of dual-stack.
    p.addr_family = " Dual_Stack ";
    auto s = **discovery_settings_from_profile(p);
    EXPECT_EQ(s.ksn, "photo.store");
    EXPECT_EQ(s.idc, "");
    EXPECT_EQ(s.cluster, "default");
    EXPECT_EQ(s.addr_family, AddrFamily::Dual);
    p.addr_family = "ipv4";
    auto bad = discovery_settings_from_profile(p);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Invalid addr_family 'ipv4'; expected v4, v6, or dual-stack");
}

TEST(DiscoveryTest, ConsulAddressParsing) {
    EXPECT_EQ(*parse_consul_address("[fd00::1]", 2280), "[fd00::1]:2280");
    EXPECT_EQ(*parse_consul_address("[fd00::5]:8500", 2280), "[fd00::5]:8500");
    // Several colons without brackets mean a bare IPv6 address, so it gets brackets and the
    // default port instead of being split at its last colon.
    EXPECT_EQ(*parse_consul_address("fd00::9", 2280), "[fd00::9]:2280");
    // Since abc is not a port number, the whole text is kept as the host and the default port is
    // added.
    EXPECT_EQ(*parse_consul_address("node:abc", 2280), "node:abc:2280");
    EXPECT_EQ(*parse_consul_address("node-a:9999", 1234), "node-a:9999");
    EXPECT_EQ(parse_consul_address("[fd00::5", 1).error().message(), "Unclosed IPv6 bracket in '[fd00::5'");
    EXPECT_EQ(parse_consul_address("[fd00::8]x", 1).error().message(),
              "Unexpected characters after IPv6 bracket in '[fd00::8]x'");
    EXPECT_EQ(parse_consul_address("[::1]:", 1).error().message(), "Invalid port in Consul address '[::1]:'");
}

TEST(DiscoveryTest, AgentAddressFromEnvironment) {
    DiscoverySettings s{"svc", "", "default", AddrFamily::Unset};
    // The rows pin the order of the sources. A malformed CONSUL_HTTP_ADDR falls through to
    // MY_HOST_IP, CONSUL_HTTP_PORT does not apply to CONSUL_HTTP_ADDR (2280 stays, not 9000), and
    // a port inside CONSUL_HTTP_HOST beats CONSUL_HTTP_PORT (9999, not 1234).
    struct Case {
        std::map<std::string, std::string> env;
        std::string url;
    } cases[] = {
        {{}, "http://127.0.0.1:2280/v1/lookup/name"},
        {{{"CONSUL_HTTP_ADDR", "10.0.0.5"}, {"CONSUL_HTTP_PORT", "9000"}}, "http://10.0.0.5:2280/v1/lookup/name"},
        {{{"CONSUL_HTTP_ADDR", "[fd00::5"}, {"MY_HOST_IP", "10.1.1.1"}}, "http://10.1.1.1:2280/v1/lookup/name"},
        {{{"MY_HOST_IPV6", "fd00::7"}}, "http://[fd00::7]:2280/v1/lookup/name"},
        {{{"CONSUL_HTTP_HOST", "node-a:9999"}, {"CONSUL_HTTP_PORT", "1234"}}, "http://node-a:9999/v1/lookup/name"},
        {{{"CONSUL_HTTP_HOST", "[fd00::8]x"}}, "http://[fd00::8]x:2280/v1/lookup/name"},
    };
    for (const auto& c : cases) {
        auto r = ConsulResolver::from_env(s, env_of(c.env));
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)->consul()->lookup_url, c.url);
    }
    // A malformed CONSUL_HTTP_HOST does not stop the resolver from being made. The error appears
    // when a lookup URL is built from it, so callers must check that step as well.
    auto r = *ConsulResolver::from_env(s, env_of({{"CONSUL_HTTP_HOST", "[fd00::8]x"}}));
    auto url = build_consul_lookup_url(r->consul()->lookup_url, {"a", std::nullopt, std::nullopt, AddrFamily::Unset},
                                       env_of({}));
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message().rfind("Invalid Consul URL: ", 0), 0u);
}

TEST(DiscoveryTest, LookupUrlQuery) {
    std::string base = "http://127.0.0.1:2280/v1/lookup/name";
    // With no family set, having just an IPv4 host address selects v4. The name gains the
    // .service.dc1 suffix from the idc.
    EXPECT_EQ(*build_consul_lookup_url(base, {"photo.store", "dc1", "default", AddrFamily::Unset},
                                       env_of({{"QUILLD_HOST_IP", "10.0.0.1"}})),
              base + "?name=photo.store.service.dc1&addr-family=v4&cluster=default");
    // A name that already contains .service. is sent as it stands, so dc1 is not appended. The
    // explicit V4 wins over the environment, and having both host addresses adds unique=v6.
    EXPECT_EQ(*build_consul_lookup_url(base, {"a.service.b", "dc1", std::nullopt, AddrFamily::V4},
                                       env_of({{"QUILLD_HOST_IP", "x"}, {"QUILLD_HOST_IPV6", "y"}})),
              base + "?name=a.service.b&addr-family=v4&unique=v6");
    EXPECT_EQ(*build_consul_lookup_url(base, {"a", std::nullopt, std::nullopt, AddrFamily::Unset}, env_of({})),
              base + "?name=a");
}

TEST(DiscoveryTest, EndpointsWeightsAndTestList) {
    auto e = parse_consul_endpoint({"10.0.0.1", 80, {}});
    EXPECT_EQ(e->weight, 10u);
    // A weight that does not read as an unsigned integer falls back to 10 without refusing the
    // endpoint.
    for (std::string w : {"-5", "3.5", ""}) EXPECT_EQ(parse_consul_endpoint({"::1", 80, {{"weight", w}}})->weight, 10u);
    // Zero is kept here; it is raised to one at the time of choosing, as the weighted choice test
    // shows.
    EXPECT_EQ(parse_consul_endpoint({"::1", 80, {{"weight", "0"}}})->weight, 0u);
    EXPECT_EQ(parse_consul_endpoint({"::1", 81, {{"weight", "+7"}}})->addr.to_string(), "[::1]:81");
    // The host must be an IP literal: a name is refused as a failed transfer, not resolved any
    // further.
    auto bad = parse_consul_endpoint({"node.example", 80, {}});
    EXPECT_EQ(bad.error().variant(), CliError::Variant::TransferFailed);

    DiscoverySettings s{"svc", "", "default", AddrFamily::Unset};
    // Entries are split at semicolons and trimmed, and unreadable ones are skipped, so this text
    // yields two endpoints. When nothing readable remains, as in the last check, there is no test
    // list at all rather than an empty one.
    auto r = *ConsulResolver::from_env(s, env_of({{"TEST_ZUBAPI_ADDR", "10.0.0.1:80; bad ;[::1]:81;"}}));
    ASSERT_TRUE(r->test_endpoints());
    ASSERT_EQ(r->test_endpoints()->size(), 2u);
    EXPECT_EQ((*r->test_endpoints())[1].addr.to_string(), "[::1]:81");
    EXPECT_FALSE((*ConsulResolver::from_env(s, env_of({{"TEST_ZUBAPI_ADDR", "bad"}})))->test_endpoints());
}

TEST(DiscoveryTest, ForgetAndStaleness) {
    auto a = *parse_socket_addr("10.0.0.1:80");
    auto b = *parse_socket_addr("10.0.0.2:80");
    std::vector<DiscoveredEndpoint> one{{a, 10}};
    // A sole endpoint is kept even when it failed, so the route does not become empty.
    forget_failed_endpoint(one, a);
    EXPECT_EQ(one.size(), 1u);
    // Every copy of the failed address goes, not just the first, leaving b alone.
    std::vector<DiscoveredEndpoint> three{{a, 10}, {b, 10}, {a, 10}};
    forget_failed_endpoint(three, a);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].addr, b);

    BucketRoute route;
    // A route without endpoints counts as stale whatever its fetch time, which makes a new route
    // trigger a lookup.
    EXPECT_TRUE(route_is_stale(route));
    route.endpoints = {{a, 10}};
    auto t0 = MonoClock::now();
    route.fetched_at = t0;
    // The lifetime is ten seconds with the end excluded: 9.9 s is still fresh, exactly 10 s is
    // stale.
    EXPECT_FALSE(route_is_stale(route, t0 + 9900ms));
    EXPECT_TRUE(route_is_stale(route, t0 + 10s));
}

TEST(DiscoveryTest, WeightedChoiceFollowsWeights) {
    auto a = *parse_socket_addr("10.0.0.1:80");
    auto b = *parse_socket_addr("10.0.0.2:80");
    std::vector<DiscoveredEndpoint> list{{a, 0}, {b, 0}};  // zero counts as one
    int hits_a = 0;
    // Equal weights should give about 1000 hits in 2000 draws. The standard deviation is about 22,
    // so bounds 200 away from the mean leave room for chance while still catching a choice that
    // leans to one side.
    for (int i = 0; i < 2000; ++i) hits_a += *choose_weighted_endpoint(list) == a;
    EXPECT_GT(hits_a, 800);
    EXPECT_LT(hits_a, 1200);
    list = {{a, 1000000}, {b, 1}};
    EXPECT_EQ(*choose_weighted_endpoint({{b, 5}}), b);
    // An empty list gives no choice, so a result may be dereferenced without a check only when the
    // list is known to have entries.
    EXPECT_FALSE(choose_weighted_endpoint({}));
}

TEST(KsnRecordsTest, Parsing) {
    // A missing or null ksn_info parses as a success without info. An empty object is different:
    // info is present, with an empty ksn list.
    EXPECT_FALSE(parse_ksn_result("{}")->ksn_info);
    EXPECT_FALSE(parse_ksn_result(R"({"ksn_info":null})")->ksn_info);
    auto empty = parse_ksn_result(std::string(R"({"ksn_info":{}})") + "\n");
    ASSERT_TRUE(empty && empty->ksn_info);
    EXPECT_TRUE(empty->ksn_info->ksn.empty());
    // Entries may be objects or arrays in field order, and one list may mix them. The unknown
    // field x is skipped, and weights may be fractions.
    auto full = parse_ksn_result(R"({"ksn_info":{"ksn":[{"ksn":"a","weight":2.5,"x":[1]},["b",1,"dc","c"]],"update_time":5}})");
    ASSERT_TRUE(full) << full.error().display();
    EXPECT_EQ(full->ksn_info->ksn.size(), 2u);
    EXPECT_EQ(full->ksn_info->ksn[1].cluster, "c");
    EXPECT_EQ(full->ksn_info->update_time, 5);
    // The nesting sits under an unknown field, so skipped values must be limited in depth too. The
    // parser has to return a Json error here; unbounded recursion over 100000 levels could exhaust
    // the stack.
    const std::string deep = R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    for (std::string_view bad : {std::string_view(R"({"ksn_info":{"ksn":null}})"),
                                 std::string_view(R"({"ksn_info":{"ksn":[{"weight":"1"}]}})"),
                                 std::string_view(R"({"ksn_info":{"update_time":1.5}})"),
                                 std::string_view(R"({"ksn_info":{},"ksn_info":{}})"), std::string_view("{} {}"),
                                 std::string_view(deep)}) {
        auto r = parse_ksn_result(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().variant(), CliError::Variant::Json);
    }
}

// The steps share one state and must stay in this order, because each update is judged against the
// time stored by the last accepted one.
TEST(KsnRecordsTest, CacheChoiceAndGate) {
    RemoteKsnState st;
    KsnEntry defaults{"cfg", 100, "dc0", "default"};
    EXPECT_EQ(choose_ksn_entry(st.cache, defaults).ksn, "cfg");
    // Time 0 is not newer than that of the initial cache, so x is not stored.
    update_ksn_cache_if_newer(st, KsnInfo{{{"x", 1, "", ""}}, 0, 0});
    EXPECT_TRUE(st.cache.entries.empty());
    // Weights of 0 and -1 do not rule an entry out. Either may be chosen, so the checks below
    // compare with the first choice instead of a fixed name.
    update_ksn_cache_if_newer(st, KsnInfo{{{"a", 0, "", ""}, {"b", -1, "", ""}}, 0, 5});
    auto first = choose_ksn_entry(st.cache, defaults);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(choose_ksn_entry(st.cache, defaults).ksn, first.ksn);  // sticky
    // Blank or non-positive fields of the chosen entry are filled from the defaults: idc becomes
    // dc0 and weight 100, whichever of the two was picked.
    EXPECT_EQ(first.idc, "dc0");
    EXPECT_EQ(first.weight, 100);
    update_ksn_cache_if_newer(st, KsnInfo{{{"c", 3, "dc9", ""}}, 0, 5});
    EXPECT_EQ(st.cache.entries[0].ksn, first.ksn == "a" ? "a" : "a");  // equal time: ignored
    // Time 6 is newer, so the list is replaced, but its entry has no ksn and cannot be used. The
    // defaults are then returned whole: idc is dc0, not the dc9 of that entry.
    update_ksn_cache_if_newer(st, KsnInfo{{{"", 3, "dc9", ""}}, 0, 6});
    auto d = choose_ksn_entry(st.cache, defaults);
    EXPECT_EQ(d.ksn, "cfg");
    EXPECT_EQ(d.idc, "dc0");

    auto t0 = st.last_refresh;
    EXPECT_FALSE(ksn_refresh_due(st, t0 + 29s));
    // The limit is strict: exactly 30 s is not yet due, one millisecond more is.
    EXPECT_FALSE(ksn_refresh_due(st, t0 + 30s));
    EXPECT_TRUE(ksn_refresh_due(st, t0 + 30s + 1ms));
    // The true answer above also restarted the period, so 31 s after t0 is only 999 ms into the
    // new one. Asking is thus not free of effects, and swapping these checks would change their
    // results.
    EXPECT_FALSE(ksn_refresh_due(st, t0 + 31s));

    EXPECT_EQ(ksn_info_url_templates("TESTI18N-1"), ksn_info_url_templates("testi18n-1"));
    // The longer region name must not be taken for test merely because it begins with it.
    EXPECT_NE(ksn_info_url_templates("testi18n"), ksn_info_url_templates("test"));
    EXPECT_NE(ksn_info_url_templates("").find("/obj/zub-qnr-service/{idc}/{bucket}"), std::string::npos);
}

// Gives each test its own fake agent, so replies and request logs do not carry over. The clients
// are locals of the test bodies and are destroyed before the fake they talk to.
class ResolveTest : public ::testing::Test {
protected:
    // Builds a client whose profile names the ksn photo.store in dc1, the fallback when the naming
    // service gives no answer. The agent address is written last and replaces one passed in extra;
    // other variables pass through.
    ZubClient internal_client(std::map<std::string, std::string> extra = {}) {
        Profile p;
        p.region = "cn-north";
        p.access_key_id = "ak";
        p.secret_access_key = "sk";
        p.ksn = "photo.store";
        p.idc = "dc1";
        extra["CONSUL_HTTP_ADDR"] = consul.address();
        auto c = ZubClient::create(p, "zub", true, nullptr, nullptr, env_of(extra));
        EXPECT_TRUE(c) << c.error().display();
        return std::move(*c);
    }
    test::ConsulFake consul;
};

TEST_F(ResolveTest, LooksUpOncePerFreshRouteAndForgetsFailedAddresses) {
    consul.set_lookup("photo.store.service.dc1",
                      {200, R"([{"Host":"10.0.0.1","Port":80},{"Host":"10.0.0.2","Port":81,"Tags":{"weight":"5"}}])"});
    auto c = internal_client();
    // The client's own endpoint is a placeholder, since the real address is not known until a
    // request is resolved.
    EXPECT_EQ(*c.bucket_endpoint("photos"), std::string(kDiscoveryPlaceholderBase) + "/photos");
    EXPECT_FALSE(c.control_endpoint());
    // The bucket is read from the path, not from the second argument; the route is found under
    // photos below.
    auto r1 = resolve_ksn_endpoint(c, "ignored", "/photos/a.txt");
    ASSERT_TRUE(r1) << r1.error().display();
    EXPECT_TRUE(r1->url.starts_with("http://10.0.0."));
    EXPECT_TRUE(r1->url.ends_with("/photos/a.txt"));
    auto r2 = resolve_ksn_endpoint(c, "ignored", "photos/b.txt");
    ASSERT_TRUE(r2);
    // The naming service was not found (no instances), so the configured ksn serves.
    auto lookups = consul.lookups();
    // Two requests cost two lookups in total: the first asks for the naming service and then for
    // the configured ksn, and the second reuses the fresh route.
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[0], "/v1/lookup/name?name=zub.access.qnr.service.dc1");
    EXPECT_EQ(lookups[1], "/v1/lookup/name?name=photo.store.service.dc1&cluster=default");

    // Passing true reports a failed connection, which drops the address from the shared route: two
    // endpoints become one.
    report_discovery_outcome(c, r1->choice, true);
    auto route = c.ksn_resolver()->find_bucket_route("photos");
    ASSERT_EQ(route->endpoints.size(), 1u);
    report_discovery_outcome(c, DiscoveryChoice{"photos", route->endpoints[0].addr}, true);
    EXPECT_EQ(route->endpoints.size(), 1u);  // the last address stays

    EXPECT_EQ(resolve_ksn_endpoint(c, "x", "/").error().message(),
              "KSN requests require a bucket in the QuillZUB V1 request path");
}

TEST_F(ResolveTest, NamingServiceAnswerChoosesAnotherKsn) {
    consul.set_lookup("zub.access.qnr.service.dc1", {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" +
                                                              std::to_string(consul.port()) + "}]"});
    consul.set_ksn_info("photos", {200, R"({"ksn_info":{"ksn":[{"ksn":"other.store"}],"update_time":3}})"});
    consul.set_lookup("other.store.service.dc1", {200, R"([{"Host":"10.9.9.9","Port":90}])"});
    auto c = internal_client();
    auto r = resolve_ksn_endpoint(c, "", "/photos/k");
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->url, "http://10.9.9.9:90/photos/k");
    ASSERT_EQ(consul.ksn_requests().size(), 1u);
    EXPECT_EQ(consul.ksn_requests()[0], "/qnr/GetKSNInfo?bucket=photos&idc=dc1");
    EXPECT_EQ(consul.ksn_request_headers()[0], "-");
}

TEST_F(ResolveTest, LookupFailuresReachTheRequest) {
    // A lookup that answers without a usable instance keeps its words and
    // exit code and is marked as a name that did not resolve, so a batch
    // stops on it; an answer that does not read stays an HTTP error.
    struct Case {
        test::FakeReply reply;
        CliError::Variant variant;
        const char* message;  // empty: not compared
        bool marked;
    };
    const Case cases[] = {
        {{200, "[]"}, CliError::Variant::TransferFailed, "No available addresses from KSN resolver", true},
        {{503, ""}, CliError::Variant::TransferFailed, "Consul lookup returned status 503 Service Unavailable", true},
        {{200, R"([{"Host":"node.example","Port":1}])"}, CliError::Variant::TransferFailed, "", true},
        {{200, R"({"not":"a list"})"}, CliError::Variant::Http, "", false},
    };
    auto c = internal_client();
    std::size_t looked = 0;
    // One client serves all the rows, so a failure remembered from one row would spoil the next.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reply.body);
        consul.set_lookup("photo.store.service.dc1", k.reply);
        auto r = resolve_ksn_endpoint(c, "", "/photos/k");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().variant(), k.variant);
        if (*k.message) {
            EXPECT_EQ(r.error().message(), k.message);
        }
        if (k.variant == CliError::Variant::TransferFailed) {
            EXPECT_EQ(r.error().exit_code(), 8);
        }
        // The pointer is null when the error is not marked as unreachable, so the details are read
        // only after the check against k.marked.
        const HttpError* h = net::unreachable_failure(r.error());
        ASSERT_EQ(h != nullptr, k.marked);
        if (h) {
            EXPECT_EQ(h->origin, "service photo.store.service.dc1");
            EXPECT_EQ(h->unreachable, HttpError::Unreachable::NameNotResolved);
            EXPECT_FALSE(h->status);
        }
        // Each request looks again.
        std::size_t now = 0;
        // The log also holds the naming service lookups, so only those for the configured ksn are
        // counted. The count must grow by one per row, which shows that a failed lookup leaves no
        // route behind.
        for (const auto& t : consul.lookups()) now += t.find("name=photo.store.service.dc1") != std::string::npos;
        EXPECT_EQ(now, ++looked);
    }
}

TEST_F(ResolveTest, TestListBypassesTheAgent) {
    auto c = internal_client({{"TEST_ZUBAPI_ADDR", "127.0.0.1:9"}});
    auto r = resolve_ksn_endpoint(c, "", "/photos/k");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->url, "http://127.0.0.1:9/photos/k");
    // With a test list, neither the naming service nor the ksn is looked up, and no bucket route
    // is stored.
    EXPECT_TRUE(consul.lookups().empty());
    EXPECT_FALSE(c.ksn_resolver()->find_bucket_route("photos"));
}

TEST(DiscoveryTest, AgentTimeOutFromEnvironment) {
    DiscoverySettings s{"photo.store", "", "default", AddrFamily::Unset};
    // A nullopt value leaves the variable unset, while an empty string sets it. The text must be
    // an unsigned decimal, with an optional plus and no blanks, or 500 ms applies. The largest
    // 64-bit value still reads and is capped at INT32_MAX; one more overflows and falls back to
    // 500.
    struct Case {
        std::optional<std::string> value;
        std::int64_t ms;
    } cases[] = {
        {"250", 250}, {"+250", 250}, {std::nullopt, 500}, {" 250", 500}, {"-1", 500}, {"2.5", 500}, {"", 500},
        // Zero would be no limit: a stalled agent would hang the run.
        {"0", 500}, {"+0", 500}, {"000", 500},
        {"18446744073709551615", INT32_MAX}, {"18446744073709551616", 500},
    };
    for (const auto& tc : cases) {
        std::map<std::string, std::string> vars;
        if (tc.value) vars["CONSUL_HTTP_TIMEOUT"] = *tc.value;
        auto r = ConsulResolver::from_env(s, env_of(vars));
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)->consul()->http->options().request_timeout.count(), tc.ms) << tc.value.value_or("(unset)");
    }
}

// A hostile agent or naming service cannot make the process hold more than
// the reply limit; the fakes show exactly what the client sent.
TEST_F(ResolveTest, RepliesAreCappedAndRequestsCarryNothingExtra) {
    consul.set_lookup("zub.access.qnr.service.dc1", {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" +
                                                              std::to_string(consul.port()) + "}]"});
    // Valid, but past the limit: dropped like any failed refresh, so the
    // configured ksn serves.
    std::string padding(kDiscoveryReplyLimit, ' ');
    // Trailing blanks are legal JSON, so size is the sole reason to refuse this body: the padding
    // alone fills the limit and the record goes beyond it.
    consul.set_ksn_info("photos",
                        {200, R"({"ksn_info":{"ksn":[{"ksn":"other.store"}],"update_time":3}})" + padding});
    consul.set_lookup("other.store.service.dc1", {200, R"([{"Host":"10.9.9.9","Port":90}])"});
    consul.set_lookup("photo.store.service.dc1", {200, R"([{"Host":"10.0.0.1","Port":80}])" + padding});
    auto c = internal_client();
    auto r = resolve_ksn_endpoint(c, "", "/photos/k");
    ASSERT_FALSE(r);
    // An oversized naming reply is survivable, but an oversized lookup reply fails the request,
    // because no address is left to use.
    EXPECT_EQ(r.error().variant(), CliError::Variant::Http);
    EXPECT_NE(r.error().message().find("exceeds 1048576 bytes"), std::string::npos) << r.error().message();

    auto seen = consul.requests();
    // The three are the naming service lookup, the GetKSNInfo request and the lookup of the
    // configured ksn. No lookup for other.store appears, which proves that the oversized answer
    // was dropped and not used.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].target, "/qnr/GetKSNInfo?bucket=photos&idc=dc1");
    EXPECT_EQ(seen[2].target, "/v1/lookup/name?name=photo.store.service.dc1&cluster=default");
    std::string host = "127.0.0.1:" + std::to_string(consul.port());
    using Headers = std::map<std::string, std::string>;
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(seen[i].method, "GET");
        // The whole header map is compared, so a header added by the HTTP library or the client
        // fails the test.
        EXPECT_EQ(seen[i].headers, (Headers{{"host", host}}));
        EXPECT_EQ(seen[i].body_size, 0u);
    }
    EXPECT_EQ(seen[1].headers, (Headers{{"host", host}, {"x-zub-remote-ksn", "-"}}));
}

TEST(DiscoveredUrlTest, Paths) {
    auto a = *parse_socket_addr("10.0.0.1:80");
    EXPECT_EQ(discovered_url(a, "/b/k"), "http://10.0.0.1:80/b/k");
    // A missing leading slash is supplied, and an empty path becomes a single slash, so the path
    // never runs into the port.
    EXPECT_EQ(discovered_url(a, "b/k"), "http://10.0.0.1:80/b/k");
    EXPECT_EQ(discovered_url(a, ""), "http://10.0.0.1:80/");
}

}  // namespace
}  // namespace mirel::zub
