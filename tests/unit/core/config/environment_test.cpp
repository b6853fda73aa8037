// The edition a snapshot's variables describe, and what a run sets for
// itself and for the processes it starts.
#include "core/config/environment.hpp"

#include <gtest/gtest.h>

#include "core/agent/global_args.hpp"

namespace mirel {
namespace {

TEST(EnvironmentEdition, SwitchesCountOnlyWhenExactlyOne) {
    struct Case {
        std::map<std::string, std::string> vars;
        EditionContext want;
    };
    // Expected values are the namespace, the hierarchical listing switch, the delete switch and
    // the copy source form. The form follows the namespace: Internal for Zub, Public for the other
    // two.
    const Case cases[] = {
        {{}, {ConfigBinary::Zub, false, false, CopySourceForm::Internal}},
        {{{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"}}, {ConfigBinary::QoZub, false, false, CopySourceForm::Public}},
        {{{"MIREL_ZUB_CONFIG_BINARY", "qozub"}, {"MIREL_ZUB_FORCE_HIERARCHICAL_LISTING", "1"}},
         {ConfigBinary::QoZub, true, false, CopySourceForm::Public}},
        {{{"MIREL_ZUB_CONFIG_BINARY", "filaro"}, {"MIREL_ZUB_FORCE_FNS_DELETE", "1"}},
         {ConfigBinary::Filaro, false, true, CopySourceForm::Public}},
        // An unknown namespace word reads as zub; other switch values do not count.
        {{{"MIREL_ZUB_CONFIG_BINARY", "Zub"},
          {"MIREL_ZUB_FORCE_HIERARCHICAL_LISTING", "true"},
          {"MIREL_ZUB_FORCE_FNS_DELETE", " 1"}},
         {ConfigBinary::Zub, false, false, CopySourceForm::Internal}},
        {{{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"},
          {"MIREL_ZUB_FORCE_HIERARCHICAL_LISTING", "0"},
          {"MIREL_ZUB_FORCE_FNS_DELETE", "yes"}},
         {ConfigBinary::QoZub, false, false, CopySourceForm::Public}},
    };
    for (const auto& c : cases) {
        Environment env(c.vars);
        // The map is sorted by name, so the label printed is the namespace word, as CONFIG comes
        // before FORCE. The empty map has no first entry and needs the separate text.
        EXPECT_EQ(env.edition(), c.want) << (c.vars.empty() ? "(none)" : c.vars.begin()->second);
    }
}

TEST(EnvironmentEdition, RunVariablesReachTheSnapshotTheEditionAndChildren) {
    GlobalArgs g;
    Environment env(std::map<std::string, std::string>{{"MIREL_ZUB_CONFIG_BINARY", "zub"},
                                                       {"MIREL_ZUB_FORCE_FNS_DELETE", "1"}});
    // One call updates three places: the edition in g, the snapshot in env and the variables
    // handed to child processes.
    set_run_variables(g, env, {{kConfigBinaryVariable, "qo-zub"}});
    // The run's namespace replaces the inherited one; a user's switch stays.
    EXPECT_EQ(g.edition, (EditionContext{ConfigBinary::QoZub, false, true, CopySourceForm::Public}));
    EXPECT_EQ(env.get("MIREL_ZUB_CONFIG_BINARY"), "qo-zub");
    // Holds what the run itself set. The inherited delete switch counts in the edition but is not
    // copied here.
    EXPECT_EQ(g.child_env, (std::map<std::string, std::string>{{"MIREL_ZUB_CONFIG_BINARY", "qo-zub"}}));

    // Switching back to zub also returns the copy source form to Internal, while the delete switch
    // from the starting environment still holds.
    set_run_variables(g, env, {{kConfigBinaryVariable, "zub"}, {kForceHierarchicalListingVariable, "1"}});
    EXPECT_EQ(g.edition, (EditionContext{ConfigBinary::Zub, true, true, CopySourceForm::Internal}));
    // Two entries: the namespace, which replaces its earlier value under the same name, and the
    // new listing switch.
    EXPECT_EQ(g.child_env.size(), 2u);
    EXPECT_EQ(g.child_env.at("MIREL_ZUB_FORCE_HIERARCHICAL_LISTING"), "1");
}

}  // namespace
}  // namespace mirel
