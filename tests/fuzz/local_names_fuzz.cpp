// Mutation-loop target for how local names become remote names on upload
// (see scripts/fuzz-local-names.sh). Properties: the remote name is valid
// UTF-8 without a backslash; a name let through has no empty, "." or ".."
// segment and does not end in "/"; the refusal agrees with the check.

#include <map>
#include <string>
#include <string_view>

#include "core/support/local_names.hpp"
#include "core/support/utf8.hpp"
#include "mutation_loop.hpp"

namespace {

void remote(std::string_view name) {
    const std::string r = mirel::support::local_name_as_remote(name);
    fuzz::require(mirel::utf8::valid(r), "remote name is not valid UTF-8");
    fuzz::require(r.find('\\') == std::string::npos, "remote name keeps a backslash");
    const auto why = mirel::support::unreturnable_remote_name(r);
    const bool refused = mirel::support::refuse_unreturnable_upload(name, r).has_value();
    fuzz::require(refused == why.has_value(), "refusal disagrees with the check");
    if (why) return;
    fuzz::require(!r.empty() && !r.ends_with('/'), "empty or folder name let through");
    for (const auto& seg : fuzz::split(r, '/'))
        fuzz::require(!seg.empty() && seg != "." && seg != "..", "empty, . or .. segment let through");
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, fuzz::Reader> readers = {
        {"names",
         {remote,
          {"a.txt", "tb\\", ".\\x", "a\\\\b", "x\\/f", "\\lead", "x\xffy", "d/\xc3\xa9/e", "..\\..\\etc", "a/./b", "",
           "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok/\xe2\x80"}}},
    };
    return fuzz::run_readers(argc, argv, readers, "/\\.\xff\xc3\xa9\xe2\x80\x8b ab");
}
