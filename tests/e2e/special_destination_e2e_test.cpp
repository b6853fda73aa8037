// A download's local destination that exists and is no regular file: a
// device node (as root: /dev/null's own numbers, made in a temporary folder)
// or a named pipe. Every road of both families (single cp and mv down, the
// ranged road and its resume, batch items, the object download command, a
// local copy) refuses it before any body is fetched and leaves the node as
// it was: a rename of a temporary over it would have put a regular file in
// its place.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"
#include "support/zub_cli_env.hpp"

namespace {

namespace fs = std::filesystem;
using mirel::test::ProcessOptions;
using mirel::test::ProcessResult;
using mirel::test::run_process;
using mirel::test::TempDir;

enum class Node { Device, Fifo };

// Makes the node at `p`; false where this process may not (a device needs
// CAP_MKNOD).
bool make_node(const fs::path& p, Node kind) {
    if (kind == Node::Fifo) return ::mkfifo(p.c_str(), 0666) == 0;
    return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// The node is still there, of its kind (a device with the same numbers).
void expect_node(const fs::path& p, Node kind) {
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
    if (kind == Node::Fifo) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << p;
    } else {
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << p;
        EXPECT_EQ(st.st_rdev, makedev(1, 3)) << p;
    }
}

class SpecialDestinationE2E : public ::testing::Test {
protected:
    SpecialDestinationE2E() {
        zub.create_bucket("bkt");
        drive.add_instance("i");
        drive.add_space("i", "s");
    }

    ProcessResult run(bool in_drive, std::vector<std::string> args) {
        ProcessOptions o = in_drive ? mirel::test::filaro_cli_options(drive, home.path())
                                    : mirel::test::zub_cli_options({zub.endpoint(), home.path(), work.path(), {}});
        o.cwd = work.path();
        args.insert(args.begin(), mirel::test::built_program(in_drive ? "qo-filaro-cli" : "qo-zub-cli").string());
        args.insert(args.end(), {"--output", "json"});
        return run_process(args, o);
    }

    // GETs of the object (or drive file) named `name` since the run began.
    std::size_t body_gets(bool in_drive, const std::string& name) const {
        if (in_drive) return drive.count("GET", name);
        std::size_t n = 0;
        for (const auto& q : zub.requests()) n += q.method == "GET" && q.target.find(name) != std::string::npos;
        return n;
    }

    mirel::test::ZubFake zub{mirel::test::ZubFakeOptions{.access_key_id = mirel::test::kE2EAccessKey,
                                                         .secret_access_key = mirel::test::kE2ESecretKey}};
    mirel::test::FilaroFake drive;
    TempDir home, work;
};

struct Road {
    std::string name;
    bool drive;
    // The command, with {} where the node's path goes.
    std::vector<std::string> args;
    std::string node;  // the node's path, relative to the working folder
    std::string object;  // the name whose body must not be fetched
    bool batch = false;  // the item fails inside a batch (its row says why)
};

TEST_F(SpecialDestinationE2E, EveryDownloadRoadRefusesANodeThatIsNoFile) {
    const std::string body(3000, 'b');
    zub.put_object("bkt", "obj.bin", body);
    zub.put_object("bkt", "tree/obj.bin", body);
    drive.put_file("i", "s", "file.bin", body);
    drive.put_file("i", "s", "tree/file.bin", body);
    // Two ranges each, the second refused once: the first run leaves the
    // first range's part file for the resume.
    zub.put_object("bkt", "big.bin", std::string((20u << 20) + 1, 'z'));
    drive.put_file("i", "s", "big.bin", std::string((16u << 20) + 1, 'f'));
    const std::vector<std::string> ranged = {"--checkpoint", "--checkpoint-threshold", "1B"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const std::vector<Road> roads = {
        {"qo-zub cp", false, {"cp", "zub://bkt/obj.bin", "{}"}, "node", "obj.bin"},
        {"qo-zub cp, ranged", false, with({"cp", "zub://bkt/obj.bin", "{}"}, ranged), "node", "obj.bin"},
        {"qo-zub cp, ranged resume", false, with({"cp", "zub://bkt/big.bin", "{}"}, ranged), "node", "big.bin"},
        {"qo-zub mv", false, {"mv", "zub://bkt/obj.bin", "{}", "--force", "--confirm", "zub://bkt/obj.bin"}, "node",
         "obj.bin"},
        {"qo-zub cp -r", false, {"cp", "--recursive", "zub://bkt/tree/", "down/"}, "down/obj.bin", "tree/obj.bin", true},
        {"qo-zub cp -r, ranged", false, with({"cp", "--recursive", "zub://bkt/tree/", "down/"}, ranged), "down/obj.bin",
         "tree/obj.bin", true},
        {"qo-zub object download", false, {"object", "download", "zub://bkt/obj.bin", "--body", "{}"}, "node",
         "obj.bin"},
        {"qo-zub cp local", false, {"cp", "src.txt", "{}"}, "node", "-"},
        {"qo-filaro cp", true, {"cp", "filaro://i/s/file.bin", "{}"}, "node", "file.bin"},
        {"qo-filaro cp, ranged", true, with({"cp", "filaro://i/s/file.bin", "{}"}, ranged), "node", "file.bin"},
        {"qo-filaro cp, ranged resume", true, with({"cp", "filaro://i/s/big.bin", "{}"}, ranged), "node", "big.bin"},
        {"qo-filaro mv", true, {"mv", "--force", "--confirm", "filaro://i/s/file.bin", "filaro://i/s/file.bin", "{}"},
         "node", "file.bin"},
        {"qo-filaro cp -r", true, {"cp", "--recursive", "filaro://i/s/tree", "down"}, "down/file.bin", "file.bin",
         true},
        {"qo-filaro cp -r, ranged", true, with({"cp", "--recursive", "filaro://i/s/tree", "down"}, ranged),
         "down/file.bin", "file.bin", true},
    };
    fs::create_directories(work / "down");
    std::ofstream(work / "src.txt") << "local";
    bool devices = true;
    for (const Node kind : {Node::Fifo, Node::Device}) {
        for (const auto& road : roads) {
            SCOPED_TRACE(road.name + (kind == Node::Fifo ? " / a named pipe" : " / a device"));
            const fs::path node = work / road.node;
            fs::remove(node);
            const bool resume = road.name.ends_with("ranged resume");
            if (resume) {
                std::vector<std::string> first = road.args;
                for (auto& a : first)
                    if (a == "{}") a = road.node;
                if (road.drive) {
                    mirel::test::FilaroFault f;
                    f.status = 403;
                    f.method = "GET";
                    f.range_contains = "bytes=16777216-";
                    drive.add_fault(f);
                } else {
                    zub.add_fault(mirel::test::Fault{.kind = mirel::test::FaultKind::Status, .status = 403,
                                                     .method = "GET", .range_contains = "bytes=20971520-"});
                }
                auto left = run(road.drive, first);
                ASSERT_NE(left.exit_code, 0) << left.out << left.err;
                ASSERT_FALSE(fs::exists(node));
            }
            if (!make_node(node, kind)) {
                ASSERT_EQ(kind, Node::Device) << "mkfifo failed";
                devices = false;
                break;
            }
            std::vector<std::string> args = road.args;
            for (auto& a : args)
                if (a == "{}") a = road.node;
            zub.clear_requests();
            drive.clear_journal();
            auto r = run(road.drive, args);
            EXPECT_NE(r.exit_code, 0) << r.out << r.err;
            if (!road.batch) {
                EXPECT_EQ(r.exit_code, 9) << r.out << r.err;
            }
            const std::string said = fmt::format("local destination '{}' exists and is not a regular file", road.node);
            std::string told = r.out + r.err;
            // A batch item's failure is its row in the report.
            if (auto e = nlohmann::json::parse(r.out, nullptr, false);
                !e.is_discarded() && e.contains("data") && e["data"].is_object() && e["data"].contains("report_path") &&
                e["data"]["report_path"].is_string())
                told += mirel::test::read_file(e["data"]["report_path"].get<std::string>());
            EXPECT_NE(told.find(said), std::string::npos) << told;
            expect_node(node, kind);
            if (road.object != "-") {
                EXPECT_EQ(body_gets(road.drive, road.object), 0u);
            }
            // Nothing beside it but what was there: no temporary, no lock; a
            // resume's part file stays for a later run.
            std::size_t parts = 0;
            for (const auto& e : fs::directory_iterator(node.parent_path())) {
                const std::string n = e.path().filename().string();
                const bool part = n.ends_with(".range-1") || n.ends_with(".part-1");
                parts += part;
                EXPECT_TRUE(n == node.filename() || n == "down" || n == "src.txt" || part) << n;
            }
            EXPECT_EQ(parts, resume ? 1u : 0u);
            // A move keeps its source.
            if (road.name == "qo-zub mv") {
                EXPECT_TRUE(zub.object("bkt", "obj.bin"));
            }
            if (road.name == "qo-filaro mv") {
                EXPECT_TRUE(drive.file("i", "s", "file.bin"));
            }
            fs::remove(node);
            for (const auto& e : fs::directory_iterator(work.path()))
                if (e.path().filename().string().starts_with("node.")) fs::remove(e.path());
        }
    }
    if (!devices) GTEST_SKIP() << "no device node could be made here (needs CAP_MKNOD); the named pipes passed";
}

}  // namespace
