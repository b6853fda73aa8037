// Local names up to the longest a folder entry takes (255 bytes, in one-,
// two-, three- and four-byte characters) come down on every download road of
// both families, a file at a time, in ranges with and without --checkpoint,
// and in cp -r and sync: whatever the run keeps beside a file while it works
// fits in a folder entry, and nothing of it is left afterwards.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::test {
namespace {

namespace fs = std::filesystem;

// A name of `bytes` bytes: `unit` repeated, then ".b" and "x" to fill up.
std::string name_of(std::size_t bytes, std::string_view unit = "n") {
    std::string s;
    while (s.size() + unit.size() + 2 <= bytes) s += unit;
    s += ".b";
    return s + std::string(bytes - s.size(), 'x');
}

struct LongName {
    std::string what;
    std::string name;
};

// Lengths around where ".<tag>-<pid>-<12 hex digits>" stops fitting after a
// name; the longest in every width of character. The 240- and 255-byte names
// begin alike.
const std::vector<LongName>& long_names() {
    static const std::vector<LongName> names = {
        {"200 bytes", name_of(200)},
        {"222 bytes", name_of(222)},
        {"223 bytes", name_of(223)},
        {"240 bytes", name_of(240)},
        {"255 bytes", name_of(255)},
        {"255 bytes of two-byte characters", name_of(255, "\xc3\xa9")},
        {"255 bytes of three-byte characters", name_of(255, "\xe6\x96\x87")},
        {"255 bytes of four-byte characters", name_of(255, "\xf0\x9f\x98\x80")},
    };
    return names;
}

// Each file's bytes name it, so a mix-up shows.
std::string content_of(const std::string& name) { return std::string(3000, 'c') + name; }

// One way down: `args` for one file (per_file) or for the whole folder,
// from the remote folder `src` (ending with "/") into the local folder `to`.
struct Road {
    std::string what;
    bool per_file;
    std::function<std::vector<std::string>(const std::string& src, const std::string& name, const fs::path& to)> args;
};

std::vector<Road> roads() {
    return {
        {"cp of one file", true,
         [](const std::string& src, const std::string& name, const fs::path& to) {
             return std::vector<std::string>{"cp", src + name, (to / name).string()};
         }},
        {"cp in ranges", true,
         [](const std::string& src, const std::string& name, const fs::path& to) {
             return std::vector<std::string>{"cp", src + name, (to / name).string(), "--checkpoint-threshold", "1KB"};
         }},
        {"cp in ranges with --checkpoint", true,
         [](const std::string& src, const std::string& name, const fs::path& to) {
             return std::vector<std::string>{"cp",           src + name, (to / name).string(), "--checkpoint",
                                             "--checkpoint-threshold", "1KB"};
         }},
        {"cp -r", false,
         [](const std::string& src, const std::string&, const fs::path& to) {
             return std::vector<std::string>{"cp", "--recursive", src, to.string()};
         }},
        {"cp -r in ranges with --checkpoint", false,
         [](const std::string& src, const std::string&, const fs::path& to) {
             return std::vector<std::string>{"cp", "--recursive", "--checkpoint", "--checkpoint-threshold", "1KB",
                                             src, to.string()};
         }},
        {"sync", false,
         [](const std::string& src, const std::string&, const fs::path& to) {
             return std::vector<std::string>{"sync", src, to.string()};
         }},
    };
}

// Runs every road into a folder of its own under `work` and checks that
// the folder then holds every name with its bytes, and nothing else.
void every_road(const fs::path& work, const std::string& src,
                const std::function<ProcessResult(std::vector<std::string>)>& run) {
    std::set<std::string> want;
    for (const auto& n : long_names()) want.insert(n.name);
    int folder = 0;
    for (const auto& road : roads()) {
        SCOPED_TRACE(road.what);
        const fs::path to = work / ("down" + std::to_string(++folder));
        for (const auto& n : long_names()) {
            if (!road.per_file && &n != &long_names().front()) break;
            SCOPED_TRACE(road.per_file ? n.what : "every name");
            auto r = run(road.args(src, n.name, to));
            EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
        }
        std::set<std::string> got;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(to, ec)) got.insert(e.path().filename().string());
        EXPECT_EQ(got, want);
        for (const auto& n : long_names()) {
            if (!got.contains(n.name)) continue;
            EXPECT_EQ(read_file(to / n.name), content_of(n.name)) << n.what;
        }
    }
}

class LongNamesE2E : public ::testing::Test {
protected:
    TempDir home, work;
};

TEST_F(LongNamesE2E, ObjectsComeDownUnderNamesOfEveryLength) {
    ZubFake fake{ZubFakeOptions{.access_key_id = kE2EAccessKey, .secret_access_key = kE2ESecretKey}};
    fake.create_bucket("bkt");
    for (const auto& n : long_names()) fake.put_object("bkt", "src/" + n.name, content_of(n.name));
    const auto options = zub_cli_options({fake.endpoint(), home.path(), work.path()});
    every_road(work.path(), "zub://bkt/src/", [&](std::vector<std::string> args) {
        return run_process(zub_cli_argv(std::move(args)), options);
    });
}

TEST_F(LongNamesE2E, DriveFilesComeDownUnderNamesOfEveryLength) {
    FilaroFake fake;
    fake.add_instance("i1");
    fake.add_space("i1", "s1");
    for (const auto& n : long_names()) fake.put_file("i1", "s1", "src/" + n.name, content_of(n.name));
    auto options = filaro_cli_options(fake, home.path());
    options.cwd = work.path();
    every_road(work.path(), "filaro://i1/s1/src/", [&](std::vector<std::string> args) {
        args.insert(args.begin(), {built_program("qo-filaro-cli").string(), "--output", "json"});
        return run_process(args, options);
    });
}

}  // namespace
}  // namespace mirel::test
