// Local paths as users type them, on every transfer road of the three
// families (qo-zub-cli, zub-cli, qo-filaro-cli): a download into each
// spelling of one directory lands in that directory, an upload from each
// spelling of one tree gives the same keys. And two remote names that lead
// to one local file, or two local files that lead to one remote name: the
// first item admitted keeps it, the other fails its row naming the first, and
// only the first is ever transferred.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/utf8.hpp"

#include "fakes/consul/consul_fake.hpp"
#include "fakes/filaro/filaro_fake.hpp"
#include "fakes/zub/zub_fake.hpp"
#include "support/filaro_cli_env.hpp"
#include "support/test_support.hpp"
#include "support/three_families.hpp"
#include "support/zub_cli_env.hpp"

namespace mirel::test {
namespace {

namespace fs = std::filesystem;

// One directory `t` of a case, as typed from a working directory below the
// case ("@" stands for its absolute path; "link" is a link to it).
struct Spelling {
    std::string cwd;
    std::string text;
};
const std::vector<Spelling> kSpellings = {
    {"t", "."}, {"t", "./"}, {"t/sub", ".."}, {"", "t"}, {"", "t/"}, {"", "@"}, {"", "link"},
};

// A road: the command, its flags, and whether it moves one file (a.txt of
// the remote folder) rather than a tree.
struct Road {
    std::string verb;  // cp, mv or sync
    std::vector<std::string> flags;
    bool single = false;
    std::string name() const {
        std::string n = verb + (single ? " one file" : "");
        for (const auto& f : flags) n += " " + f;
        return n;
    }
    bool moves() const { return verb == "mv"; }
};
const std::vector<Road> kTreeRoads = {
    {"cp", {"--recursive"}},       {"cp", {"--recursive", "--no-manifest"}},
    {"sync", {}},                  {"mv", {"--recursive"}},
    {"mv", {"--recursive", "--no-manifest"}},
};
const std::vector<Road> kSingleRoads = {{"cp", {}, true}, {"mv", {}, true}};

// What a road is handed: the remote folder (ending in '/'), the local path as
// typed, and whether that path climbs out of the working directory.
struct Ends {
    Family family;
    std::string remote;
    std::string local;
    bool climbs;
};

// The command line of a download (`down`) or an upload: a move confirms its
// source; the object families ask to confirm a typed path that climbs.
std::vector<std::string> road_args(const Road& road, const Ends& e, bool down) {
    std::string from = down ? e.remote : e.local;
    const std::string to = down ? e.local : e.remote;
    if (road.single) from += "a.txt";
    std::vector<std::string> args{road.verb, from, to};
    args.insert(args.end(), road.flags.begin(), road.flags.end());
    if (road.moves()) args.insert(args.end(), {"--force", "--confirm", from});
    else if (e.family != Family::Drive && e.climbs)
        args.insert(args.end(), {"--force", "--confirm", road.single ? "../a.txt" : e.local});
    return args;
}

// A report row back as one line, for messages.
std::string fmt_row(const std::vector<std::string>& row) {
    std::string out;
    for (const auto& cell : row) out += (out.empty() ? "" : ",") + cell;
    return out;
}

const Files kTree = {{"a.txt", "A"}, {"sub/b.txt", "BB"}};

class LocalSpellingsE2E : public ThreeFamiliesTest {
protected:
    // A road that meets a clash: run with a report (exit 1 expected) and
    // split its rows into the sources that won and the rows refused.
    struct ClashRows {
        std::vector<std::string> won;
        std::vector<std::vector<std::string>> refused;
    };
    ClashRows run_clash(Family f, std::vector<std::string> args, const fs::path& cwd,
                        const std::string& report) const {
        args.insert(args.end(), {"--report-path", report, "--batch-concurrency", "4", "--list-concurrency", "1"});
        auto r = run(f, args, cwd);
        EXPECT_EQ(r.exit_code, 1) << r.err << r.out;
        ClashRows rows;
        for (const auto& row : csv_rows(cwd / report)) {
            if (row.size() < 5 || row[3].empty()) continue;  // deletions name no destination
            if (row[4] == "succeeded") rows.won.push_back(row[2]);
            if (row[4] == "failed") rows.refused.push_back(row);
        }
        return rows;
    }

    void seed(Family f, const std::string& name, const Files& files) {
        for (const auto& [rel, data] : files) {
            if (f == Family::Drive) drive.put_file("i1", "s1", name + "/" + rel, data);
            else zub.put_object("bkt", name + "/" + rel, data);
        }
    }
    // A fresh case: `t` (with `t/sub`), `link` to it, the working directory
    // and the typed text of the spelling.
    struct Case {
        fs::path dir, cwd;
        std::string text;
        std::string name;  // unique, for the remote folders
    };
    Case make_case(const Spelling& s) {
        Case c;
        c.name = "case" + std::to_string(++serial);
        c.dir = work.path() / c.name;
        fs::create_directories(c.dir / "t" / "sub");
        fs::create_directory_symlink("t", c.dir / "link");
        c.cwd = c.dir / s.cwd;
        c.text = s.text == "@" ? (c.dir / "t").string() : s.text;
        return c;
    }
};

// The same rows for each family.
class LocalSpellingsByFamily : public LocalSpellingsE2E, public ::testing::WithParamInterface<Family> {};

TEST_P(LocalSpellingsByFamily, DownloadsLandInTheTypedDirectory) {
    const Family f = GetParam();
    std::vector<Road> roads = kSingleRoads;
    roads.insert(roads.end(), kTreeRoads.begin(), kTreeRoads.end());
    for (const auto& road : roads) {
        for (const auto& s : kSpellings) {
            SCOPED_TRACE(family_name(f) + " " + road.name() + " into '" + s.text + "' from '" + s.cwd + "'");
            Case c = make_case(s);
            seed(f, c.name, kTree);
            const Ends ends{f, remote_folder(f, c.name), c.text, s.text == ".."};
            auto r = run(f, road_args(road, ends, true), c.cwd);
            ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
            Files want = road.single ? Files{{"t/a.txt", "A"}} : Files{{"t/a.txt", "A"}, {"t/sub/b.txt", "BB"}};
            EXPECT_EQ(local_files(c.dir), want);
            Files left = road.moves() ? (road.single ? Files{{"sub/b.txt", "BB"}} : Files{}) : kTree;
            EXPECT_EQ(remote_files(f, c.name), left);
        }
    }
}

TEST_P(LocalSpellingsByFamily, UploadsTakeKeysBelowTheTypedTree) {
    const Family f = GetParam();
    for (const auto& road : kTreeRoads) {
        for (const auto& s : kSpellings) {
            SCOPED_TRACE(family_name(f) + " " + road.name() + " from '" + s.text + "' in '" + s.cwd + "'");
            Case c = make_case(s);
            for (const auto& [rel, data] : kTree) write_local(c.dir / "t" / rel, data);
            const Ends ends{f, remote_folder(f, c.name), c.text, s.text == ".."};
            auto r = run(f, road_args(road, ends, false), c.cwd);
            ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
            EXPECT_EQ(remote_files(f, c.name), kTree);
            Files left = road.moves() ? Files{} : Files{{"t/a.txt", "A"}, {"t/sub/b.txt", "BB"}};
            EXPECT_EQ(local_files(c.dir), left);
            // A move takes the emptied tree away too, however it was typed
            // (a link typed as the source is never followed to remove it).
            if (road.moves() && s.text != "link") {
                EXPECT_FALSE(fs::exists(c.dir / "t"));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, LocalSpellingsByFamily,
                         ::testing::Values(Family::Public, Family::Internal, Family::Drive),
                         [](const ::testing::TestParamInfo<Family>& info) {
                             std::string name = family_name(info.param);
                             std::erase(name, '-');
                             return name;
                         });

// The object family copies, syncs and moves trees on disk too: the same
// spellings on either side, and a move into itself refused however the
// source is typed.
TEST_F(LocalSpellingsE2E, LocalTreesTakeEverySpellingOnEitherSide) {
    for (const auto& road : kTreeRoads) {
        if (road.flags.size() > 1) continue;  // --no-manifest takes the same local road
        // Into each spelling of t from src, then from each spelling of t to out.
        for (bool into : {true, false}) {
            const std::string from = into ? "src" : "t", to = into ? "t" : "out";
            for (const auto& s : kSpellings) {
                SCOPED_TRACE(road.name() + (into ? " into '" : " from '") + s.text + "' in '" + s.cwd + "'");
                Case c = make_case(s);
                for (const auto& [rel, data] : kTree) write_local(c.dir / from / rel, data);
                const Ends ends{Family::Public, (c.dir / (into ? from : to)).string(), c.text, s.text == ".."};
                auto r = run(Family::Public, road_args(road, ends, into), c.cwd);
                ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
                Files want{{to + "/a.txt", "A"}, {to + "/sub/b.txt", "BB"}};
                if (!road.moves()) want.insert({{from + "/a.txt", "A"}, {from + "/sub/b.txt", "BB"}});
                EXPECT_EQ(local_files(c.dir), want);
            }
        }
    }
    for (const auto& s : kSpellings) {
        SCOPED_TRACE("mv into itself from '" + s.text + "' in '" + s.cwd + "'");
        Case c = make_case(s);
        for (const auto& [rel, data] : kTree) write_local(c.dir / "t" / rel, data);
        const std::string inside = (fs::path(c.text) / "new").string();
        auto r = run(Family::Public, {"mv", c.text, inside, "--recursive", "--force", "--confirm", c.text}, c.cwd);
        EXPECT_EQ(r.exit_code, 6) << r.out;
        EXPECT_NE(error_message(r).find("must not be the source directory"), std::string::npos) << r.err;
        EXPECT_EQ(local_files(c.dir), (Files{{"t/a.txt", "A"}, {"t/sub/b.txt", "BB"}}));
    }
}

// ---- two remote names, one local file ----

struct Clash {
    std::string name;
    Files remote;       // relative names below the case's remote folder
    std::string local;  // the file both lead to, below the destination
    bool link_in_destination = false;  // <destination>/l links to <destination>/real
    bool listed_twice = false;         // the drive lists "x" a second time
};

// Every road that downloads a tree: the first name admitted (in listing
// order, whatever order the workers finish in) writes the file; the other
// gets a failed row naming it and is never fetched, so the run cannot report
// two successes for one file, and a move deletes nothing it did not place.
// Run twice, the same name wins.
// A folder given to cp or mv without --recursive is the user's slip: a
// validation error, nothing sent, the folder kept, however it is typed. The
// object family names --recursive; a spelling with no file name ("." or "..")
// and the drive keep their own texts.
TEST_F(LocalSpellingsE2E, AFolderWithoutRecursiveIsRefusedAndKept) {
    const fs::path dir = work.path() / "slip";
    write_local(dir / "proj" / "a.txt", "A");
    struct Spelled {
        std::string cwd, text;
    };
    const Spelled spellings[] = {{"slip", "proj"}, {"slip", "proj/"}, {"slip", "./proj"}, {"slip/proj", "."},
                                 {"slip/proj", "./"}, {"slip/proj/a.txt", ".."}, {"slip", (dir / "proj").string()}};
    fs::create_directories(work.path() / "slip/proj/a.txt.d");
    for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
        for (const std::string verb : {"cp", "mv"}) {
            for (const auto& s : spellings) {
                const std::string cwd = s.cwd == "slip/proj/a.txt" ? "slip/proj/a.txt.d" : s.cwd;
                SCOPED_TRACE(family_name(f) + " " + verb + " '" + s.text + "' from " + cwd);
                zub.clear_requests();
                drive.clear_journal();
                std::vector<std::string> args{verb, s.text, remote_folder(f, "slip")};
                if (verb == "mv") args.insert(args.end(), {"--force", "--confirm", s.text});
                auto r = run(f, args, work.path() / cwd);
                EXPECT_EQ(r.exit_code, 6) << r.err << r.out;
                const std::string said = error_message(r);
                const bool named = s.text.find_first_not_of("./") != std::string::npos;
                std::string want = "is a folder; add --recursive to upload a folder and everything below it";
                if (f == Family::Drive) want = verb == "cp" ? "upload source must be a file" : "move source must be a file";
                else if (!named) want = "does not include a valid file name";
                EXPECT_NE(said.find(want), std::string::npos) << said;
                EXPECT_EQ(remote_files(f, "slip"), Files{});
                EXPECT_EQ(local_files(dir / "proj"), (Files{{"a.txt", "A"}}));
            }
        }
    }
}

TEST_F(LocalSpellingsE2E, TwoRemoteNamesForOneLocalFileKeepTheFirstAndFailTheOther) {
    const std::vector<Clash> object_clashes = {
        // The empty segment goes from the relative key: both are d/x.
        {"empty segment", {{"x", "one"}, {"/x", "two"}}, "x"},
        {"link inside the destination", {{"l/x", "one"}, {"real/x", "two"}}, "real/x", true},
    };
    const std::vector<Clash> drive_clashes = {
        {"name listed twice", {{"x", "one"}}, "x", false, true},
        {"link inside the destination", {{"l/x", "one"}, {"real/x", "two"}}, "real/x", true},
    };
    for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
        for (const auto& clash : f == Family::Drive ? drive_clashes : object_clashes) {
            for (const auto& road : kTreeRoads) {
                SCOPED_TRACE(family_name(f) + " " + road.name() + ": " + clash.name);
                Case c = make_case({"", "d"});
                const std::string folder = remote_folder(f, c.name);
                // The relative name that won, or nothing when the run went wrong.
                auto run_once = [&](const std::string& dest) -> std::optional<std::string> {
                    fs::create_directories(c.dir / dest);
                    if (clash.link_in_destination) {
                        fs::create_directories(c.dir / dest / "real");
                        fs::create_directory_symlink("real", c.dir / dest / "l");
                    }
                    seed(f, c.name, clash.remote);
                    if (clash.listed_twice) {
                        drive.clear_faults();
                        FilaroFault twice;
                        twice.kind = FilaroFaultKind::HostilePath;
                        twice.body = c.name + "/x";
                        twice.method = "GET";
                        twice.path_contains = "prefix=" + c.name;
                        drive.add_fault(twice);
                    }
                    zub.clear_requests();
                    drive.clear_journal();
                    const std::string report = dest + ".csv";
                    const auto [won, refused] =
                        run_clash(f, road_args(road, {f, folder, dest, false}, true), c.dir, report);
                    if (won.size() != 1 || refused.size() != 1 || !won[0].starts_with(folder)) {
                        ADD_FAILURE() << "rows: " << read_file(c.dir / report);
                        return std::nullopt;
                    }
                    const std::string winner = won[0].substr(folder.size());
                    const std::string line = fmt_row(refused[0]);
                    EXPECT_NE(line.find("is already written by '" + won[0] + "'"), std::string::npos) << line;
                    EXPECT_EQ(local_files(c.dir / dest), (Files{{clash.local, clash.remote.at(winner)}}));
                    if (clash.listed_twice) return winner;
                    // The other name was never asked for, and a move kept it.
                    std::string loser;
                    for (const auto& [name, data] : clash.remote)
                        if (name != winner) loser = name;
                    EXPECT_EQ(refused[0][2], folder + loser);
                    EXPECT_EQ(remote_files(f, c.name).count(loser), 1u);
                    if (f != Family::Drive) {
                        for (const auto& q : zub.requests())
                            EXPECT_EQ(q.target.find("/bkt/" + c.name + "/" + loser), std::string::npos)
                                << q.method << " " << q.target;
                    } else {
                        for (const auto& q : drive.journal())
                            if (q.query.find("prefix=") == std::string::npos) {
                                EXPECT_EQ((q.path + "?" + q.query).find(loser), std::string::npos)
                                    << q.method << " " << q.path << "?" << q.query;
                            }
                    }
                    return winner;
                };
                auto first = run_once("d");
                auto again = run_once("d2");
                EXPECT_TRUE(first && again && *first == *again);
            }
        }
    }
}

// ---- two local files, one remote name ----

// Every object road that uploads a tree: "u\xFEv" and "u\xFFv" both become
// the remote name "u\u{FFFD}v". The first file admitted (in walk order) is
// sent; the other gets a failed row naming it and is never sent, so the run
// cannot report two successes for one object, and a move keeps the refused
// file. Run twice, the same file wins. (The drive refuses such names
// outright; on Linux no two other local names meet at one remote name, a
// backslash being a byte of a name.)
TEST_F(LocalSpellingsE2E, TwoLocalFilesForOneRemoteNameKeepTheFirstAndFailTheOther) {
    // Lengths no other request body of the run has: what was sent is told by size.
    const Files tree = {{"u\xFEv", "the first spelling"}, {"u\xFFv", "the other spelling, longer"}};
    const std::string remote_name = "u\xEF\xBF\xBDv";
    for (Family f : {Family::Public, Family::Internal}) {
        for (const auto& road : kTreeRoads) {
            SCOPED_TRACE(family_name(f) + " " + road.name());
            Case c = make_case({"", "src"});
            // The local name that won, or nothing when the run went wrong.
            auto run_once = [&](const std::string& tag) -> std::optional<std::string> {
                const std::string src = "src" + tag, name = c.name + tag, folder = remote_folder(f, name);
                for (const auto& [rel, data] : tree) write_local(c.dir / src / rel, data);
                zub.clear_requests();
                const std::string report = src + ".csv";
                const auto [won, refused] =
                    run_clash(f, road_args(road, {f, folder, src, false}, false), c.dir, report);
                if (won.size() != 1 || refused.size() != 1) {
                    ADD_FAILURE() << "rows: " << read_file(c.dir / report);
                    return std::nullopt;
                }
                // Both rows show the name as text; the data tells them apart.
                const Files remote = remote_files(f, name);
                if (remote.size() != 1 || !remote.count(remote_name)) {
                    ADD_FAILURE() << "remote holds " << remote.size() << " names";
                    return std::nullopt;
                }
                std::string winner, loser;
                for (const auto& [rel, data] : tree) (data == remote.at(remote_name) ? winner : loser) = rel;
                const std::string line = fmt_row(refused[0]);
                // The message shows the name as text.
                EXPECT_NE(line.find("remote destination '" + folder + remote_name + "' is already written by '" +
                                    utf8::lossy(won[0]) + "'"),
                          std::string::npos)
                    << line;
                EXPECT_EQ(refused[0][3], folder + remote_name);
                // The refused file was never sent, and stays where it was.
                for (const auto& q : zub.requests())
                    EXPECT_NE(q.body_size, tree.at(loser).size()) << q.method << " " << q.target;
                Files left = local_files(c.dir / src);
                EXPECT_EQ(left.count(loser) ? left.at(loser) : "<gone>", tree.at(loser));
                if (!road.moves()) {
                    EXPECT_EQ(left, tree);
                }
                return winner;
            };
            auto first = run_once("1");
            auto again = run_once("2");
            EXPECT_TRUE(first && again && *first == *again);
        }
    }
}

// ---- local names no download gives back ----

// Every road that uploads a tree, in the three families: a local name whose
// remote name a download would refuse (it holds a backslash, a ':' or a
// drive letter) is a failed row that says why. Nothing of it is sent, a
// move keeps it, and the run exits 1; the plain file beside it is uploaded.
TEST_F(LocalSpellingsE2E, LocalNamesNoDownloadGivesBackFailTheirRowAndStay) {
    // Lengths no other request body of the run has: what was sent is told by size.
    const Files hostile = {{"tb\\", "twenty-three bytes here"},
                           {".\\x", "dot segment, 25 bytes ..."},
                           {"a\\\\b", "empty segment, twenty-nine b"},
                           {"x\\/f", "a folder ending in a backslash"},
                           {"\\lead", "a leading backslash, thirty-three"},
                           {"a:b", "a drive letter, thirty-five bytes.."},
                           {"ab:c", "a colon inside the name, 37 bytes.."},
                           {"d:x/f", "a folder holding a colon, 39 bytes...."}};
    // The remote name is the local name, byte for byte.
    const std::map<std::string, std::string> remote_name = {
        {"tb\\", "tb\\"}, {".\\x", ".\\x"}, {"a\\\\b", "a\\\\b"}, {"x\\/f", "x\\/f"}, {"\\lead", "\\lead"},
        {"a:b", "a:b"},   {"ab:c", "ab:c"}, {"d:x/f", "d:x/f"}};
    Files tree = hostile;
    tree["ok.txt"] = "fine";
    for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
        for (const auto& road : kTreeRoads) {
            SCOPED_TRACE(family_name(f) + " " + road.name());
            Case c = make_case({"", "src"});
            for (const auto& [rel, data] : tree) write_local(c.dir / "src" / rel, data);
            zub.clear_requests();
            drive.clear_journal();
            const auto [won, refused] =
                run_clash(f, road_args(road, {f, remote_folder(f, c.name), "src", false}, false), c.dir, "r.csv");
            EXPECT_EQ(won, (std::vector<std::string>{"src/ok.txt"}));
            std::set<std::string> refused_names;
            for (const auto& row : refused) {
                const std::string local = row[2].substr(std::string("src/").size());
                refused_names.insert(local);
                const std::string line = fmt_row(row);
                EXPECT_NE(line.find("local name '" + row[2] + "' is not uploaded: its remote name '" +
                                    remote_name.at(local) + "'"),
                          std::string::npos)
                    << line;
            }
            std::set<std::string> want;
            for (const auto& [rel, data] : hostile) want.insert(rel);
            EXPECT_EQ(refused_names, want) << read_file(c.dir / "r.csv");
            EXPECT_EQ(remote_files(f, c.name), (Files{{"ok.txt", "fine"}}));
            for (const auto& [rel, data] : hostile) {
                if (f != Family::Drive) {
                    for (const auto& q : zub.requests())
                        EXPECT_NE(q.body_size, data.size()) << q.method << " " << q.target;
                } else {
                    for (const auto& q : drive.journal())
                        EXPECT_NE(q.body_size, data.size()) << q.method << " " << q.path << "?" << q.query;
                }
            }
            Files left = local_files(c.dir / "src");
            if (road.moves()) left.emplace("ok.txt", "fine");  // moved, or kept by a run that failed a row
            EXPECT_EQ(left, tree);
        }
    }
}

// Local names that are not UTF-8 take U+FFFD in their key on the object
// roads, so two of them that differ only there meet at one key: the first
// is sent, the other fails its row through the claim. The drive refuses
// such names outright.
TEST_F(LocalSpellingsE2E, LocalNamesThatAreNotUtf8TakeTheReplacementCharacter) {
    const Files tree = {{"n\xFFm", "solo"}, {"u\xFEv", "first"}, {"u\xFFv", "the other one"}};
    const std::string fffd = "\xEF\xBF\xBD";
    for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
        for (const auto& road : kTreeRoads) {
            SCOPED_TRACE(family_name(f) + " " + road.name());
            Case c = make_case({"", "src"});
            for (const auto& [rel, data] : tree) write_local(c.dir / "src" / rel, data);
            const auto [won, refused] =
                run_clash(f, road_args(road, {f, remote_folder(f, c.name), "src", false}, false), c.dir, "r.csv");
            const Files remote = remote_files(f, c.name);
            if (f == Family::Drive) {
                EXPECT_TRUE(won.empty());
                EXPECT_EQ(refused.size(), 3u) << read_file(c.dir / "r.csv");
                for (const auto& row : refused)
                    EXPECT_NE(fmt_row(row).find("local path contains non-UTF-8 characters"), std::string::npos);
                EXPECT_TRUE(remote.empty());
                continue;
            }
            EXPECT_EQ(won.size(), 2u) << read_file(c.dir / "r.csv");
            ASSERT_EQ(refused.size(), 1u) << read_file(c.dir / "r.csv");
            EXPECT_NE(fmt_row(refused[0]).find("is already written by"), std::string::npos) << fmt_row(refused[0]);
            ASSERT_EQ(remote.size(), 2u);
            EXPECT_EQ(remote.count("n" + fffd + "m"), 1u);
            ASSERT_EQ(remote.count("u" + fffd + "v"), 1u);
            EXPECT_TRUE(remote.at("u" + fffd + "v") == "first" || remote.at("u" + fffd + "v") == "the other one");
            // The refused one is still there, a move or not.
            const Files left = local_files(c.dir / "src");
            std::size_t kept = left.count("u\xFEv") + left.count("u\xFFv");
            EXPECT_GE(kept, 1u);
        }
    }
}

// The same between two prefixes: "x" and "/x" below the source both become
// x below the destination; the first listed is copied, the other fails its
// row naming it and is never read, and a move keeps it.
TEST_F(LocalSpellingsE2E, TwoListedKeysForOneRemoteKeyKeepTheFirstAndFailTheOther) {
    const Files listed = {{"x", "one"}, {"/x", "the other, longer"}};
    for (Family f : {Family::Public, Family::Internal}) {
        for (const auto& road : kTreeRoads) {
            SCOPED_TRACE(family_name(f) + " " + road.name());
            Case c = make_case({"", "d"});
            auto run_once = [&](const std::string& tag) -> std::optional<std::string> {
                const std::string from = c.name + "-src" + tag, to = c.name + "-dst" + tag;
                seed(f, from, listed);
                zub.clear_requests();
                const std::string report = "report" + tag + ".csv";
                const auto [won, refused] = run_clash(
                    f, road_args(road, {f, remote_folder(f, from), remote_folder(f, to), false}, true), c.dir, report);
                const std::string src = remote_folder(f, from), dst = remote_folder(f, to);
                if (won.size() != 1 || refused.size() != 1 || !won[0].starts_with(src) ||
                    !refused[0][2].starts_with(src)) {
                    ADD_FAILURE() << "rows: " << read_file(c.dir / report);
                    return std::nullopt;
                }
                const std::string winner = won[0].substr(src.size()), loser = refused[0][2].substr(src.size());
                EXPECT_NE(fmt_row(refused[0]).find("remote destination '" + dst + "x' is already written by '" +
                                                   won[0] + "'"),
                          std::string::npos)
                    << fmt_row(refused[0]);
                EXPECT_EQ(remote_files(f, to), (Files{{"x", listed.at(winner)}}));
                EXPECT_EQ(remote_files(f, from).count(loser), 1u);
                // Neither asked for nor named as a copy's source.
                const std::string never = "/bkt/" + from + "/" + loser;
                for (const auto& q : zub.requests()) {
                    EXPECT_EQ(q.target.find(never), std::string::npos) << q.method << " " << q.target;
                    for (const auto& [header, value] : q.headers)
                        EXPECT_FALSE(value.ends_with(never)) << q.method << " " << q.target << " " << header;
                }
                return winner;
            };
            auto first = run_once("1");
            auto again = run_once("2");
            EXPECT_TRUE(first && again && *first == *again);
        }
    }
}

}  // namespace
}  // namespace mirel::test
