// Local names of hostile bytes as a round trip, in the three families
// (qo-zub-cli, zub-cli, qo-filaro-cli): blanks at either end, ':', '\',
// dots, control characters, long and multi-byte names go up on every upload
// road (cp -r, mv -r, sync, cp and mv of one file) and come back on every
// download road byte for byte; or, when a download would refuse the name it
// is stored under, they fail their row at upload saying why, nothing of them
// is sent, and a move keeps them.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/utf8.hpp"
#include "fakes/consul/consul_fake.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/csv_cells.hpp"
#include "support/test_support.hpp"
#include "support/three_families.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::test::hostile_names {
namespace {

namespace fs = std::filesystem;

// One local name below the source, and why each family refuses it at
// upload (nothing: it comes back down as it is).
struct Name {
    std::string local;
    std::optional<std::string> object_refusal = std::nullopt, drive_refusal = std::nullopt;
    const std::optional<std::string>& refusal(Family f) const {
        return f == Family::Drive ? drive_refusal : object_refusal;
    }
};

const std::string kControl = "holds a control character";
const std::string kColon = "contains ':'";
const std::string kDrive = "holds a drive letter";
const std::string kBackslash = "contains a backslash";

std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string s;
    while (s.size() + unit.size() <= bytes) s += unit;
    return s;
}

// Names that go up and come back (the blank-ended ones are the table below).
const std::vector<Name> kNames = {
    {"in side"},
    {"..x"},
    {"x.."},
    {"..."},
    {".hidden"},
    {"x."},
    {"-dash"},
    {"%2F"},
    {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80"},
    {repeated("L", 255)},
    {repeated("\xE4\xB8\xAD", 255)},
    {repeated("\xF0\x9F\x98\x80", 255)},
    {"d/.e"},
    {"d/\xC3\xA9/f"},
    // Control characters: object keys hold them, drive names never.
    {"tab\tx", std::nullopt, kControl},
    {"\x01start", std::nullopt, kControl},
    {"del\x7f", std::nullopt, kControl},
    {"esc\x1b[0m", std::nullopt, kControl},
    // What every download refuses, so no upload sends.
    {"a:b", kDrive, kDrive},
    {"C:", kDrive, kDrive},
    {"x:y:z", kDrive, kDrive},
    {"ab:c", kColon, kColon},
    {":x", kColon, kColon},
    {"ab:", kColon, kColon},
    {"x:", kDrive, kDrive},
    {"tb\\", kBackslash, kBackslash},
    {"\\lead", kBackslash, kBackslash},
    {"a\\b", kBackslash, kBackslash},
    {".\\x", kBackslash, kBackslash},
    {"..\\y", kBackslash, kBackslash},
    {"sd\\\\x/f", kBackslash, kBackslash},
    {"dd:/f", kColon, kColon},
    {"e:/f", kDrive, kDrive},
};

// Blanks at either end (and a name of blanks only): every road that lists
// (cp -r, mv -r and sync down) must give them back untrimmed.
const std::vector<Name> kBlankEnded = {
    {" lead"}, {"trail "}, {" both "}, {"   "}, {"d /e "}, {"\t tab", std::nullopt, kControl},
};

// Line breaks in names: the object family carries them, the drive refuses
// them at upload.
const std::vector<Name> kLineBreaks = {
    {"nl\nx", std::nullopt, kControl},
    {"cr\rx", std::nullopt, kControl},
    {"\n", std::nullopt, kControl},
};

// What differs between two trees, by name, with the data's size.
std::string differences(const Files& got, const Files& want) {
    std::string out;
    for (const auto& [k, v] : got)
        if (!want.count(k)) out += "  unexpected '" + utf8::escape_controls(k) + "'\n";
        else if (want.at(k) != v) out += "  other data for '" + utf8::escape_controls(k) + "'\n";
    for (const auto& [k, v] : want)
        if (!got.count(k)) out += "  missing '" + utf8::escape_controls(k) + "'\n";
    return out;
}
#define EXPECT_TREE(got, want)                                  \
    do {                                                        \
        const std::string diff = differences((got), (want));   \
        EXPECT_TRUE(diff.empty()) << #got << ":\n" << diff;    \
    } while (0)

struct Road {
    std::string verb;
    std::vector<std::string> flags;
    bool single = false;
    bool moves() const { return verb == "mv"; }
    std::string name() const {
        std::string n = verb + (single ? " one file" : "");
        for (const auto& f : flags) n += " " + f;
        return n;
    }
};
const std::vector<Road> kRoads = {
    {"cp", {"--recursive"}},
    {"cp", {"--recursive", "--no-manifest"}},
    {"sync", {}},
    {"mv", {"--recursive"}},
    {"mv", {"--recursive", "--no-manifest"}},
    {"cp", {}, true},
    {"mv", {}, true},
};

// The data of the i-th name: a length no other request body of a run has,
// so what was sent is told by size.
std::string data_of(std::size_t i) { return "data of name " + std::to_string(i) + std::string(1000 + 13 * i, '.'); }

class HostileNamesE2E : public ThreeFamiliesTest {
protected:
    std::string fresh() { return "f" + std::to_string(++serial); }
    void clear_journals() {
        zub.clear_requests();
        drive.clear_journal();
    }
    // No request of the run carried a body of `size` bytes.
    void expect_nothing_sent_of(Family f, std::size_t size, const std::string& what) const {
        if (f != Family::Drive) {
            for (const auto& q : zub.requests())
                EXPECT_NE(q.body_size, size) << what << ": " << q.method << " " << q.target;
        } else {
            for (const auto& q : drive.journal())
                EXPECT_NE(q.body_size, size) << what << ": " << q.method << " " << q.path << "?" << q.query;
        }
    }

    // The names a road takes: one file at a time takes the top-level names
    // (a folder's name is the user's typing there, not the local name's).
    static std::vector<std::size_t> taken(const std::vector<Name>& names, const Road& road) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!road.single || names[i].local.find('/') == std::string::npos) out.push_back(i);
        return out;
    }

    // Uploads the names a road takes from a fresh source into a fresh remote
    // folder and checks the outcome; returns the folder.
    std::string upload(Family f, const Road& road, const std::vector<Name>& names) {
        const std::string folder = fresh();
        const fs::path dir = work.path() / folder;
        const auto picked = taken(names, road);
        Files all, sent, kept;
        for (std::size_t i : picked) {
            write_local(dir / "src" / names[i].local, data_of(i));
            all[names[i].local] = data_of(i);
            (names[i].refusal(f) ? kept : sent)[names[i].local] = data_of(i);
        }
        const std::string remote = remote_folder(f, folder);
        clear_journals();
        std::string said;  // every refusal the run gave
        if (!road.single) {
            std::vector<std::string> args{road.verb, "src", remote};
            args.insert(args.end(), road.flags.begin(), road.flags.end());
            if (road.moves()) args.insert(args.end(), {"--force", "--confirm", "src"});
            args.insert(args.end(), {"--report-path", "r.csv"});
            auto r = run(f, args, dir);
            EXPECT_EQ(r.exit_code, kept.empty() ? 0 : 1) << r.err << r.out;
            said = read_file(dir / "r.csv");
        } else {
            for (std::size_t i : picked) {
                const std::string source = "src/" + names[i].local;
                std::vector<std::string> args{road.verb, source, remote};
                if (road.moves()) args.insert(args.end(), {"--force", "--confirm", source});
                auto r = run(f, args, dir);
                EXPECT_EQ(r.exit_code, names[i].refusal(f) ? 6 : 0) << names[i].local << ": " << r.err << r.out;
                said += error_message(r) + "\n";
            }
        }
        for (std::size_t i : picked) {
            const Name& n = names[i];
            if (!n.refusal(f)) continue;
            const std::string want = "local name '" + utf8::escape_controls("src/" + n.local) +
                                     "' is not uploaded: its remote name '" + utf8::escape_controls(n.local) +
                                     "' " + *n.refusal(f) + ", which no download could give back";
            EXPECT_NE(said.find(want), std::string::npos) << "no refusal for '" << n.local << "': " << said;
            expect_nothing_sent_of(f, data_of(i).size(), n.local);
        }
        // Byte for byte what the names spell, nothing else; a move took
        // only what it sent.
        EXPECT_TREE(remote_files(f, folder), sent);
        if (remote_files(f, folder) != sent) ADD_FAILURE() << "what the run said of its rows:\n" << said;
        // A move takes what it sent, or (a run with a failed row deletes no
        // source) keeps it; what it refused stays in any case.
        Files left = local_files(dir / "src");
        if (road.moves() && !road.single && !kept.empty())
            for (const auto& [k, v] : sent) left.erase(k);
        EXPECT_TREE(left, road.moves() ? kept : all);
        return folder;
    }

    // Downloads the folder on a road into a fresh destination and checks
    // that every name came back as it is.
    void download(Family f, const Road& road, const std::string& folder, const Files& want) {
        const fs::path dir = work.path() / (folder + "-down" + std::to_string(++serial));
        const fs::path out = dir / "out";
        fs::create_directories(out);
        const std::string remote = remote_folder(f, folder);
        if (!road.single) {
            std::vector<std::string> args{road.verb, remote, "out"};
            args.insert(args.end(), road.flags.begin(), road.flags.end());
            if (road.moves()) args.insert(args.end(), {"--force", "--confirm", remote});
            args.insert(args.end(), {"--report-path", "r.csv"});
            auto r = run(f, args, dir);
            // A drive folder the upload stored nothing in does not exist:
            // nothing is moved out of it.
            const bool missing = f == Family::Drive && road.moves() && want.empty();
            EXPECT_EQ(r.exit_code, missing ? 4 : 0) << r.err << r.out << read_file(dir / "r.csv");
            if (missing) {
                EXPECT_NE(error_message(r).find("source folder does not exist: " + remote), std::string::npos)
                    << r.err;
            }
        } else {
            for (const auto& [rel, data] : want) {
                const std::string source = remote + rel;
                const fs::path into = (out / rel).parent_path();
                fs::create_directories(into);
                std::vector<std::string> args{road.verb, source, into.string() + "/"};
                if (road.moves()) args.insert(args.end(), {"--force", "--confirm", source});
                auto r = run(f, args, dir);
                EXPECT_EQ(r.exit_code, 0) << "'" << rel << "': " << r.err << r.out;
            }
        }
        EXPECT_TREE(local_files(out), want);
        EXPECT_TREE(remote_files(f, folder), road.moves() ? Files{} : want);
    }

    void round_trip(const std::vector<Name>& names) {
        for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
            for (const auto& up : kRoads) {
                SCOPED_TRACE(family_name(f) + " up by " + up.name());
                upload(f, up, names);
            }
            // Every download road gives back what the uploads stored.
            for (const auto& down : kRoads) {
                SCOPED_TRACE(family_name(f) + " down by " + down.name());
                const Road up{"cp", {"--recursive"}};
                const std::string folder = upload(f, up, names);
                download(f, down, folder, remote_files(f, folder));
            }
        }
    }
};

TEST_F(HostileNamesE2E, NamesComeBackByteForByteOrFailTheirRowAtUploadAndStay) { round_trip(kNames); }

TEST_F(HostileNamesE2E, BlankEndedNamesComeBackByteForByte) { round_trip(kBlankEnded); }

TEST_F(HostileNamesE2E, LineBreakNamesComeBackByteForByte) { round_trip(kLineBreaks); }

// The final name of a local path is what the system calls it: a backslash
// there is part of the name, so the upload neither drops it nor splits the
// name at it. Both names are refused (a download would refuse them), nothing
// is stored under the shorter name, and a move keeps the file.
TEST_F(HostileNamesE2E, BackslashInTheSourcesOwnNameIsNoSeparator) {
    for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
        for (const std::string verb : {"cp", "mv"}) {
            SCOPED_TRACE(family_name(f) + " " + verb);
            const std::string folder = fresh();
            const fs::path dir = work.path() / folder;
            write_local(dir / "tb\\", "the file");
            write_local(dir / "sd\\\\x" / "f", "below");
            const std::string remote = remote_folder(f, folder);
            std::vector<std::string> one{verb, "tb\\", remote + "s/"};
            if (verb == "mv") one.insert(one.end(), {"--force", "--confirm", "tb\\"});
            auto r = run(f, one, dir);
            EXPECT_EQ(r.exit_code, 6) << r.err << r.out;
            EXPECT_NE(error_message(r).find("local name 'tb\\' is not uploaded: its remote name 'tb\\' " + kBackslash),
                      std::string::npos)
                << r.err;
            std::vector<std::string> tree{verb, "sd\\\\x", remote + "p/", "--recursive", "--include-parent",
                                          "--report-path", "r.csv"};
            if (verb == "mv") tree.insert(tree.end(), {"--force", "--confirm", "sd\\\\x"});
            r = run(f, tree, dir);
            EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
            EXPECT_NE(read_file(dir / "r.csv").find("its remote name 'sd\\\\x/f' " + kBackslash), std::string::npos)
                << read_file(dir / "r.csv");
            EXPECT_EQ(remote_files(f, folder), Files{});
            EXPECT_EQ(read_file(dir / "tb\\"), "the file");
            EXPECT_EQ(read_file(dir / "sd\\\\x" / "f"), "below");
        }
    }
}

// Listed names that no download takes, among names that it does: on every
// road that lists (cp -r planned and streamed, sync, mv -r planned and
// streamed) each is one failed row saying why and the run goes on; the names
// around it are taken, nothing lands outside the destination, a move keeps
// every source it did not take, and the envelope's counts are the report's.
TEST_F(HostileNamesE2E, ListedNamesNoDownloadTakesFailTheirOwnRowAndTheRunGoesOn) {
    const std::vector<std::string> fine = {"a1", "a2", "z1", "z2"};
    const std::vector<Road> roads = {
        {"cp", {"--recursive"}},       {"cp", {"--recursive", "--no-manifest"}}, {"sync", {}},
        {"mv", {"--recursive"}},       {"mv", {"--recursive", "--no-manifest"}},
    };
    for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
        std::vector<std::string> unsafe = {"m:x", "b\\c"};
        if (f != Family::Drive) unsafe.insert(unsafe.end(), {"../up", "d//e"});
        for (const auto& road : roads) {
            SCOPED_TRACE(family_name(f) + " " + road.name());
            const std::string folder = fresh();
            const fs::path dir = work.path() / folder;
            fs::create_directories(dir / "out");
            Files listed;
            for (const auto& n : fine) listed[n] = "data of " + n;
            for (const auto& n : unsafe) listed[n] = "unsafe " + n;
            for (const auto& [n, data] : listed) {
                if (f == Family::Drive) drive.put_file("i1", "s1", folder + "/" + n, data);
                else zub.put_object("bkt", folder + "/" + n, data);
            }
            const std::string remote = remote_folder(f, folder);
            std::vector<std::string> args{road.verb, remote, "out"};
            args.insert(args.end(), road.flags.begin(), road.flags.end());
            if (road.moves()) args.insert(args.end(), {"--force", "--confirm", remote});
            args.insert(args.end(), {"--report-path", "r.csv", "--no-progress"});
            auto r = run(f, args, dir);
            ASSERT_EQ(r.exit_code, 1) << r.err << r.out;

            std::string header;
            const auto rows = csv_rows(dir / "r.csv", &header);
            std::map<std::string, std::size_t> column;
            for (const auto& name : split_csv(header)) column.emplace(name, column.size());
            // The drive's report names its message column "error".
            if (!column.count("message")) column["message"] = column["error"];
            for (const char* name : {"operation", "source", "status"}) ASSERT_TRUE(column.count(name)) << header;
            std::map<std::string, std::size_t> by_status;
            std::map<std::string, std::map<std::string, std::string>> status_of;  // source -> operation -> status
            for (const auto& row : rows) {
                const std::string& source = row.at(column.at("source"));
                ++by_status[row.at(column.at("status"))];
                EXPECT_TRUE(status_of[source].emplace(row.at(column.at("operation")), row.at(column.at("status"))).second)
                    << "two rows for " << source;
                if (row.at(column.at("status")) == "failed") {
                    EXPECT_NE(row.at(column.at("message")).find("unsafe remote path"), std::string::npos)
                        << source << ": " << row.at(column.at("message"));
                }
            }
            // One row per name, and for a move one more for its source.
            ASSERT_EQ(status_of.size(), listed.size()) << read_file(dir / "r.csv");
            EXPECT_EQ(by_status["failed"], unsafe.size()) << read_file(dir / "r.csv");
            for (const auto& n : unsafe) {
                const auto& ops = status_of[remote + n];
                ASSERT_FALSE(ops.empty()) << n << " has no row: " << read_file(dir / "r.csv");
                EXPECT_EQ(ops.size(), road.moves() ? 2u : 1u) << n;
            }
            // The envelope counts what the report holds.
            const auto env = nlohmann::json::parse(r.out, nullptr, false);
            ASSERT_FALSE(env.is_discarded()) << r.out;
            ASSERT_TRUE(env["data"].is_object()) << r.out;
            // The drive's counts are under "summary".
            const auto& data = env["data"].contains("summary") ? env["data"]["summary"] : env["data"];
            EXPECT_EQ(data.value("failed", std::size_t{0}), by_status["failed"]) << r.out;
            if (data.contains("succeeded")) {
                EXPECT_EQ(data["succeeded"].get<std::size_t>(), by_status["succeeded"]) << r.out;
            }

            // The names around them came down; nothing else did, nowhere else.
            Files want;
            for (const auto& n : fine) want[n] = listed[n];
            EXPECT_TREE(local_files(dir / "out"), want);
            EXPECT_FALSE(fs::exists(dir / "up"));
            Files kept = remote_files(f, folder);
            for (const auto& n : unsafe) EXPECT_EQ(kept[n], listed[n]) << n;
            // A source goes only with its copy taken and its delete booked.
            for (const auto& n : fine) {
                const auto& ops = status_of[remote + n];
                const bool gone = !kept.count(n);
                if (!road.moves()) {
                    EXPECT_FALSE(gone) << n;
                } else {
                    EXPECT_EQ(gone, ops.count("delete-source") && ops.at("delete-source") == "succeeded") << n;
                }
            }
        }
    }
}

}  // namespace
}  // namespace mirel::test::hostile_names
