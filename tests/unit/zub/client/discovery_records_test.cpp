/*
 * Checks the strict decoding of Consul endpoint lists and the versioned endpoint cache of the
 * service HTTP client. Bodies are either decoded in full or refused as a whole. The cache steps
 * run in order, since each depends on the version the previous one left.
 */
#include "zub/client/discovery_records.hpp"

#include <gtest/gtest.h>

namespace mirel::zub {
namespace {

TEST(ConsulEndpoints, Decodes) {
    // An endpoint may be an object or an array in field order. Unknown fields are skipped, and a
    // repeated tag takes the later value, 7 here.
    auto r = decode_consul_endpoints(
        R"([{"Host":"10.0.0.1","Port":8080,"Tags":{"weight":"5","weight":"7"},"Extra":[1]},["::1",65535]] )");
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].tags.at("weight"), "7");
    EXPECT_EQ((*r)[1].port, 65535);
    EXPECT_TRUE((*r)[1].tags.empty());
    EXPECT_TRUE(decode_consul_endpoints("[]")->empty());
}

TEST(ConsulEndpoints, Refuses) {
    for (const char* body : {"{}", R"([{"Host":"h","Port":1,"Tags":null}])", R"([{"Host":"h","Port":65536}])",
                             R"([{"Host":"h","Port":-1}])", R"([{"Host":"h","Port":80.0}])", R"([{"Host":"h","Port":"80"}])",
                             R"([["h",1,{},4]])", R"([["h"]])", R"([{"host":"h","Port":1}])", "[] x",
                             R"([{"Host":"h","Host":"g","Port":1}])"})
        EXPECT_FALSE(decode_consul_endpoints(body).has_value()) << body;
}

TEST(ServiceHttpClient, CacheTakesOnlyNewerVersions) {
    auto c = new_service_http_client("bucket", DiscoverySettings{"ksn-a", "", "default", AddrFamily::V4}, nullptr);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ((*c)->bucket, "bucket");
    EXPECT_TRUE((*c)->update_cache({ServiceEntry{"10.0.0.1", 80, 10}}, 5));
    EXPECT_FALSE((*c)->update_cache({}, 5));
    // Versions 5 and 4 do not beat the stored 5, so the entry survives; version 6 replaces it even
    // with an empty list.
    EXPECT_FALSE((*c)->update_cache({}, 4));
    EXPECT_EQ((*c)->cache().entries.size(), 1u);
    EXPECT_TRUE((*c)->update_cache({}, 6));
    EXPECT_EQ((*c)->cache().version, 6);
    EXPECT_TRUE((*c)->cache().entries.empty());
}

}  // namespace
}  // namespace mirel::zub
