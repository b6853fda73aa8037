#pragma once
// The three families against their loopback fakes in one test: the public
// edition on the object fake, the internal edition on the same fake found by
// service-name discovery, and the drive on its own fake; one home for all.
// Remote folders are named alike in each: zub://bkt/NAME/, filaro://i1/s1/NAME/.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/consul/consul_fake.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::test {

enum class Family { Public, Internal, Drive };

inline std::string family_name(Family f) {
    switch (f) {
        case Family::Public: return "qo-zub-cli";
        case Family::Internal: return "zub-cli";
        case Family::Drive: return "qo-filaro-cli";
    }
    return "";
}

// Files by relative path, bytes as they are.
using Files = std::map<std::string, std::string>;

class ThreeFamiliesTest : public ::testing::Test {
protected:
    ZubFake zub{ZubFakeOptions{.access_key_id = kE2EAccessKey, .secret_access_key = kE2ESecretKey}};
    ConsulFake consul;
    FilaroFake drive;
    TempDir home;
    TempDir work;
    int serial = 0;

    void SetUp() override {
        consul.set_lookup("zub.access.qnr.service.lf",
                          {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(consul.port()) + "}]"});
        consul.set_ksn_info(
            "bkt", {200, R"({"ksn_info":{"ksn":[{"ksn":"morvane.zub.zubapi","idc":"lf"}],"update_time":1}})"});
        consul.set_lookup("morvane.zub.zubapi.service.lf",
                          {200, "[{\"Host\":\"127.0.0.1\",\"Port\":" + std::to_string(zub.port()) + "}]"});
        zub.create_bucket("bkt");
        drive.add_instance("i1");
        drive.add_space("i1", "s1");
    }

    // Runs `args` in the family's program, from `cwd`, with JSON output.
    ProcessResult run(Family f, const std::vector<std::string>& args, const std::filesystem::path& cwd) const {
        std::vector<std::string> argv;
        ProcessOptions o;
        switch (f) {
            case Family::Public:
                argv = zub_cli_argv(args);
                o = zub_cli_options({zub.endpoint(), home.path(), cwd});
                break;
            case Family::Internal:
                argv = {built_program("zub-cli").string(), "--ksn", "morvane.zub.zubapi", "--idc", "lf"};
                argv.insert(argv.end(), args.begin(), args.end());
                argv.insert(argv.end(), {"--output", "json"});
                o = internal_cli_options({"", home.path(), cwd}, consul.address());
                break;
            case Family::Drive:
                argv = {built_program("qo-filaro-cli").string(), "--output", "json"};
                argv.insert(argv.end(), args.begin(), args.end());
                o = filaro_cli_options(drive, home.path());
                o.cwd = cwd;
                break;
        }
        return run_process(argv, o);
    }

    static std::string remote_folder(Family f, const std::string& name) {
        return (f == Family::Drive ? "filaro://i1/s1/" : "zub://bkt/") + name + "/";
    }
    // What the service holds below the folder `name`.
    Files remote_files(Family f, const std::string& name) const {
        Files out;
        const std::string prefix = name + "/";
        const auto keys = f == Family::Drive ? drive.file_paths("i1", "s1") : zub.keys("bkt");
        for (const auto& k : keys) {
            if (!k.starts_with(prefix)) continue;
            auto data = f == Family::Drive ? drive.file("i1", "s1", k) : zub.object("bkt", k);
            out[k.substr(prefix.size())] = data.value_or("<gone>");
        }
        return out;
    }
    static void write_local(const std::filesystem::path& p, const std::string& data) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << data;
    }
    // Every regular file below `dir` (links are not followed); none when
    // there is no `dir`.
    static Files local_files(const std::filesystem::path& dir) {
        namespace fs = std::filesystem;
        Files out;
        if (!fs::exists(dir)) return out;
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
            if (it->symlink_status().type() == fs::file_type::regular)
                out[it->path().lexically_relative(dir).generic_string()] = read_file(it->path());
        return out;
    }
};

}  // namespace mirel::test
