// The run's client for a runtime: the edition's requests by the credential
// road, the run's switches on every road.
#include "zub/handler/group_front.hpp"

#include <gtest/gtest.h>

namespace mirel::zub::handler {
namespace {

// Builds a client for the same profile by two credential roads and checks that each keeps the
// edition of the run, not a default one.
TEST(RuntimeClient, UnifiedLoginKeepsTheRunsSwitches) {
    ZubRuntime unified;
    unified.profile.region = "cn-north";
    unified.profile.endpoint = "http://127.0.0.1:9";
    unified.auth_mode = AuthMode::Unified;
    unified.unified_provider = std::make_shared<const UnifiedProviderSpec>(UnifiedProviderSpec{std::nullopt, "p"});
    // Copied after region and endpoint are set, so the two runtimes differ only in how they
    // authenticate.
    ZubRuntime keys = unified;
    keys.auth_mode = AuthMode::Aksk;
    keys.unified_provider.reset();
    keys.profile.access_key_id = "AK";
    keys.profile.secret_access_key = "SK";
    // All four combinations of the two switches are tried on both runtimes, eight clients in all.
    // Whatever the public edition's own defaults are, some combination differs from them, so a
    // client that fell back to the defaults would be caught.
    for (const bool listing : {false, true}) {
        for (const bool fns : {false, true}) {
            GlobalArgs g;
            g.edition = EditionContext::public_edition();
            g.edition.hierarchical_listing = listing;
            g.edition.fns_delete = fns;
            for (const ZubRuntime* rt : {&unified, &keys}) {
                auto c = runtime_client(*rt, g, "zub");
                ASSERT_TRUE(c) << c.error().display();
                EXPECT_EQ(c->edition(), g.edition) << (rt == &unified ? "unified" : "keys");
            }
        }
    }
}

}  // namespace
}  // namespace mirel::zub::handler
