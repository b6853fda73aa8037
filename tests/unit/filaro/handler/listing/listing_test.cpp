// --by-name against the loopback fake: names become identifiers on the
// typed target, and an identifier a reply gives is checked as a typed name
// is, so a reply never moves a command to another resource than the one shown.

#include <string>

#include <gtest/gtest.h>

#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "support/filaro_fake_client.hpp"

namespace mirel::filaro {
namespace {

using test::FilaroFake;

TEST(ByName, ResolvesTheTypedEndsAndRefusesAnIdentifierWithASlash) {
    FilaroFake fake;
    fake.add_instance("inst-1", "Team");
    fake.add_space("inst-1", "sp-1", "Shared");
    fake.add_instance("a/b", "Odd");
    fake.add_space("a/b", "sp-2", "Shared");
    auto client = test::fake_filaro_client(fake, 0);
    ASSERT_TRUE(client);
    struct Case {
        const char* destination;
        const char* resolved;  // the destination's text after the lookup
        const char* error;     // or the refusal
    };
    const Case cases[] = {
        {"filaro://Team/Shared/d/x.txt", "filaro://inst-1/sp-1/d/x.txt", ""},
        // Identifiers are no names: the lookups miss and the text stays.
        {"filaro://inst-1/sp-1/y.txt", "filaro://inst-1/sp-1/y.txt", ""},
        // Read back as text this would be instance "a", space "b".
        {"filaro://Odd/Shared/x.txt", "",
         "invalid Filaro target 'filaro://a/b/sp-2/x.txt': an instance or space name cannot contain '/'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        auto ends = make_transfer_ends("qo-filaro cp", "./local.txt", c.destination);
        ASSERT_TRUE(ends) << ends.error().display();
        auto r = resolve_names(*client, true, *ends);
        EXPECT_EQ(ends->source.text(), "./local.txt");
        if (*c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(ends->destination.text(), c.resolved);
    }

    FilaroTarget single{"Team", "Shared", "d/"};
    ASSERT_TRUE(resolve_target_names(*client, single));
    EXPECT_EQ(single, (FilaroTarget{"inst-1", "sp-1", "d/"}));
    FilaroTarget odd{"Odd", "Shared", ""};
    EXPECT_FALSE(resolve_target_names(*client, odd));
}

}  // namespace
}  // namespace mirel::filaro
