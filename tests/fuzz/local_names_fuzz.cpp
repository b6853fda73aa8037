// Mutation-loop target for how local names become remote names on upload
// (see scripts/fuzz-local-names.sh). Properties: the remote name is valid
// UTF-8; the refusal agrees with the check; a name let through is no folder
// and the download's own join takes it, under the root, as the same names
// byte for byte; a refused name (a folder aside) the join refuses too; the
// final name of a path is one name, never a separator in it.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/support/local_names.hpp"
#include "core/support/safe_path.hpp"
#include "core/support/utf8.hpp"
#include "mutation_loop.hpp"

namespace {

void remote(std::string_view name) {
    const std::string r = mirel::support::local_name_as_remote(name);
    fuzz::require(mirel::utf8::valid(r), "remote name is not valid UTF-8");
    const auto why = mirel::support::unreturnable_remote_name(r);
    const bool refused = mirel::support::refuse_unreturnable_upload(name, r).has_value();
    fuzz::require(refused == why.has_value(), "refusal disagrees with the check");
    // A whole path longer than the system takes is for the write to refuse.
    if (r.size() > 3000) return;
    const std::filesystem::path root = "root";
    auto joined = mirel::safe_local_join(root, r);
    if (why) {
        if (!r.ends_with('/')) fuzz::require(!joined.has_value(), "a refused name is taken by the download");
        return;
    }
    fuzz::require(!r.empty() && !r.ends_with('/'), "empty or folder name let through");
    fuzz::require(joined.has_value(), "a name let through is refused by the download");
    fuzz::require(joined->lexically_relative(root).string() == r, "the download takes other names");
    if (auto last = mirel::support::local_final_name(name))
        fuzz::require(!last->empty() && last->find('/') == std::string::npos, "final name holds a separator");
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, fuzz::Reader> readers = {
        {"names",
         {remote,
          {"a.txt", "tb\\", ".\\x", "a\\\\b", "x\\/f", "\\lead", "x\xffy", "d/\xc3\xa9/e", "..\\..\\etc", "a/./b", "",
           "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok/\xe2\x80", "a:b", "ab:c", ":x", "C:/x", " lead", "trail ", "   ",
           "d /e ", "tab\tx", "nl\nx", "\x01", "..."}}},
    };
    return fuzz::run_readers(argc, argv, readers, "/\\.:\xff\xc3\xa9\xe2\x80\x8b abC\t\n");
}
