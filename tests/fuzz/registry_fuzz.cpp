// Random-input run of the registry's text handling (command words, search
// terms, selectors, localisation) under ASan/UBSan. Not part of CI: build it
// against a sanitizer build of the libraries, for example
//   cmake -S . -B /tmp/asan -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
//   cmake --build /tmp/asan --target mirel_zub_handler
//   g++ -std=c++23 -fsanitize=address,undefined -Isrc tests/fuzz/registry_fuzz.cpp \
//       /tmp/asan/libmirel_zub_handler.a ... (see the report of the run)
#include <cstdio>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "zub/handler/meta/capabilities.hpp"
#include "zub/handler/meta/skill_export.hpp"
#include "zub/registry/capability.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/force_guard.hpp"
#include "zub/registry/localize.hpp"

using namespace mirel::zub;

int main(int argc, char** argv) {
    std::mt19937_64 rng(argc > 1 ? std::stoull(argv[1]) : 1);
    int rounds = argc > 2 ? std::stoi(argv[2]) : 2000;
    const std::string pieces[] = {"qo-zub", " ", "\t", "\u3000", "storgeclass", "object", "delete", "-", "set-retention",
                                  "acl", "\xff", "\xe5\x8a", "加密", "复制", "\0", "ls", "cp", "--force", "\"", "../"};
    auto random_text = [&] {
        std::string s;
        int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            if (rng() % 4 == 0) s += static_cast<char>(rng() % 256);
            else s += pieces[rng() % std::size(pieces)];
        }
        return s;
    };
    for (int i = 0; i < rounds; ++i) {
        std::string t = random_text();
        registry::normalize_registry_command(t);
        registry::find_command_tree_entry(t);
        registry::capability_row_for_command(t, i % 2 == 0);
        registry::effective_capability(t);
        (void)registry::enforce_registry_guards(t, false);
        registry::skill_domain_for_command(t);
        registry::pascal_case_words(t);
        registry::public_zub_example(t);
        handler::score_fields({{"name", random_text()}, {"description", random_text()}}, t);
        handler::jaro_winkler(t, random_text());
        cli::CapabilitiesArgs a{i % 3 ? "groups" : random_text(), std::nullopt, t, std::nullopt};
        if (i % 50 == 0) (void)handler::capabilities_command(a);
        nlohmann::json v = {{"description", t}, {"usage", {{"source", t}}}, {"x", {t, {{"notes", t}}}}};
        registry::localize_output(v);
        if (i % 200 == 0) (void)handler::select_skills(t, "/nonexistent");
    }
    std::puts("ok");
}
