// A listing reply that names entries outside the prefix or folder asked for
// (a service that ignores the prefix, or a reply altered on the way) on every
// road of the three families that acts on a listing: those entries are never
// deleted, moved, downloaded, restored, aborted or written, they stay on the
// service, no report row names them, and one warning line says how many were
// dropped.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/three_families.hpp"

namespace mirel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What a road does with the folder's own entries, checked after the run.
enum class Effect { SourceGone, Downloaded, Uploaded, CopiedRemote, Restored, UploadsAborted, Previewed };

struct Road {
    std::string name;
    // "{src}" is the listed folder, "{dst}" a remote destination folder.
    std::vector<std::string> args;
    Effect effect;
    bool objects_only = false;  // no such road in the drive
    bool public_only = false;   // nor in the internal edition
    bool hierarchical = false;  // on a bucket with a hierarchical namespace
    // More files in a folder below than one page of a listing holds.
    std::size_t paged = 0;
};

const std::vector<Road> kRoads = {
    {"rm -r", {"rm", "{src}", "--recursive", "--force", "--confirm", "{src}"}, Effect::SourceGone},
    {"rm -r streamed", {"rm", "{src}", "--recursive", "--no-manifest", "--force", "--confirm", "{src}"},
     Effect::SourceGone},
    {"rm -r bottom-up", {"rm", "{src}", "--recursive", "--force", "--confirm", "{src}"}, Effect::SourceGone, true,
     false, true},
    {"rm -r --all-versions", {"rm", "{src}", "--recursive", "--all-versions", "--force", "--confirm", "{src}"},
     Effect::SourceGone, true},
    {"rm -r --include-uploads", {"rm", "{src}", "--recursive", "--include-uploads", "--force", "--confirm", "{src}"},
     Effect::UploadsAborted, true},
    {"mv -r down", {"mv", "{src}", "dl", "--recursive", "--force", "--confirm", "{src}"}, Effect::SourceGone},
    {"mv -r down streamed", {"mv", "{src}", "dl", "--recursive", "--no-manifest", "--force", "--confirm", "{src}"},
     Effect::SourceGone},
    // The drive renames a folder in one request, with no listing.
    {"mv -r remote", {"mv", "{src}", "{dst}", "--recursive", "--force", "--confirm", "{src}"}, Effect::SourceGone,
     true},
    {"cp -r down", {"cp", "{src}", "dl", "--recursive"}, Effect::Downloaded},
    {"cp -r down streamed", {"cp", "{src}", "dl", "--recursive", "--no-manifest"}, Effect::Downloaded},
    {"cp -r remote", {"cp", "{src}", "{dst}", "--recursive"}, Effect::CopiedRemote},
    {"sync down", {"sync", "{src}", "dl"}, Effect::Downloaded},
    {"sync down --delete", {"sync", "{src}", "dl", "--delete", "--force", "--confirm", "dl"}, Effect::Downloaded},
    {"sync up", {"sync", "up", "{src}"}, Effect::Uploaded},
    {"sync up --delete", {"sync", "up", "{src}", "--delete", "--force", "--confirm", "{src}"}, Effect::Uploaded},
    {"sync remote --delete", {"sync", "{src}", "{dst}", "--delete", "--force", "--confirm", "{dst}"},
     Effect::CopiedRemote},
    {"restore -r", {"restore", "{src}", "--recursive", "--force"}, Effect::Restored, true, true},
    {"rm -r level by level",
     {"rm", "{src}", "--recursive", "--recursive-list-mode", "hierarchical", "--force", "--confirm", "{src}"},
     Effect::SourceGone, true, true},
    {"rm -r level by level streamed",
     {"rm", "{src}", "--recursive", "--recursive-list-mode", "hierarchical", "--no-manifest", "--force", "--confirm",
      "{src}"},
     Effect::SourceGone, true, true},
    {"rm -r bottom-up streamed", {"rm", "{src}", "--recursive", "--no-manifest", "--force", "--confirm", "{src}"},
     Effect::SourceGone, true, false, true},
    {"rm -r --all-versions level by level",
     {"rm", "{src}", "--recursive", "--all-versions", "--force", "--confirm", "{src}"}, Effect::SourceGone, true,
     false, true},
    {"mv -r down level by level", {"mv", "{src}", "dl", "--recursive", "--force", "--confirm", "{src}"},
     Effect::SourceGone, true, false, true},
    {"cp -r down level by level", {"cp", "{src}", "dl", "--recursive", "--recursive-list-mode", "hierarchical"},
     Effect::Downloaded, true, true},
    {"sync down --delete level by level",
     {"sync", "{src}", "dl", "--delete", "--force", "--confirm", "dl", "--recursive-list-mode", "hierarchical"},
     Effect::Downloaded, true, true},
    {"restore -r level by level", {"restore", "{src}", "--recursive", "--force", "--recursive-list-mode", "hierarchical"},
     Effect::Restored, true, true},
    // The preview of a dry run counts what it would delete.
    {"rm -r --dry-run", {"rm", "{src}", "--recursive", "--dry-run"}, Effect::Previewed, true},
    {"rm -r paged", {"rm", "{src}", "--recursive", "--force", "--confirm", "{src}"}, Effect::SourceGone, false, false,
     false, 1001},
    {"cp -r down paged", {"cp", "{src}", "dl", "--recursive"}, Effect::Downloaded, false, false, false, 1001},
};

class OutsideListingE2E : public ThreeFamiliesTest {
protected:
    void SetUp() override {
        ThreeFamiliesTest::SetUp();
        consul.set_ksn_info(
            "hns", {200, R"({"ksn_info":{"ksn":[{"ksn":"morvane.zub.zubapi","idc":"lf"}],"update_time":1}})"});
        zub.create_bucket("hns");
        zub.set_hierarchical("hns");
    }

    // The names outside folder `n`: beside it, after it, and in another folder.
    static std::vector<std::string> outside(const std::string& n) { return {n, n + "z", "q/" + n + "-victim"}; }

    // Whether `text` (a request path, a header, a report) names an entry
    // outside folder `n`. The drive's folder `n` itself is no such entry.
    static bool names_outside(std::string text, const std::string& n, bool drive) {
        if (drive) {
            std::string kept;
            std::size_t at = 0;
            while (at < text.size()) {
                auto end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                const std::string line = text.substr(at, end - at);
                if (line.find(",delete_folder,") == std::string::npos && line.find("/folders/") == std::string::npos)
                    kept += line + "\n";
                at = end + 1;
            }
            text = kept;
        }
        return text.ends_with("/" + n) || text.find("/" + n + ",") != std::string::npos ||
               text.find("/" + n + "\n") != std::string::npos || text.find(n + "z") != std::string::npos ||
               text.find(n + "-victim") != std::string::npos;
    }

    // Every drive listing whose query holds `asked` also names these.
    static FilaroFault drive_extra(const std::string& asked, std::vector<std::string> files,
                                   std::vector<std::string> folders) {
        FilaroFault x;
        x.kind = FilaroFaultKind::ExtraListed;
        x.method = "GET";
        x.path_contains = asked;
        x.times = 1000;
        x.listed = std::move(files);
        x.listed_folders = std::move(folders);
        return x;
    }

    // The numbers the run's warning lines name.
    static std::vector<std::uint64_t> warned(const std::string& err, const std::string& asked_for) {
        static const std::regex line(
            "^warn: the listing named ([0-9]+) entr(y|ies) outside the requested (prefix|folder); "
            "(it was|they were) dropped and left as (it is|they are)$");
        std::vector<std::uint64_t> out;
        std::size_t at = 0;
        while (at < err.size()) {
            auto end = err.find('\n', at);
            if (end == std::string::npos) end = err.size();
            const std::string l = err.substr(at, end - at);
            std::smatch m;
            if (l.starts_with("warn: the listing named")) {
                EXPECT_TRUE(std::regex_match(l, m, line)) << l;
                EXPECT_NE(l.find("requested " + asked_for), std::string::npos) << l;
                out.push_back(m.size() > 1 ? std::stoull(m[1]) : 0);
            }
            at = end + 1;
        }
        return out;
    }

    // Runs `road` in family `f` over a fresh folder whose every listing also
    // names entries outside it, and checks what became of them.
    void check_road(Family f, const Road& road) {
        const bool on_drive = f == Family::Drive;
        const std::string n = "case" + std::to_string(++serial);
        const fs::path dir = work.path() / n;
        fs::create_directories(dir);
        const std::string bucket = road.hierarchical ? "hns" : "bkt";
        const std::string root = on_drive ? "filaro://i1/s1/" : "zub://" + bucket + "/";
        const std::string src = root + n + "/";
        const std::string dst = root + "to-" + n + "/";
        auto put = [&](const std::string& key, const std::string& data) {
            if (on_drive) drive.put_file("i1", "s1", key, data);
            else zub.put_object(bucket, key, data);
        };
        auto held = [&](const std::string& key) {
            return on_drive ? drive.file("i1", "s1", key) : zub.object(bucket, key);
        };
        if (road.hierarchical) {
            put(n + "/", "");
            put(n + "/sub/", "");
        }
        Files inside{{"a.txt", "A"}, {"sub/b.txt", "BB"}};
        for (std::size_t i = 0; i < road.paged; ++i) inside["many/k" + std::to_string(10000 + i)] = "";
        for (const auto& [rel, data] : inside) put(n + "/" + rel, data);
        for (const auto& k : outside(n)) put(k, "keep " + k);
        if (road.effect == Effect::Uploaded) {
            write_local(dir / "up/a.txt", "A2");
            write_local(dir / "up/sub/b.txt", "BB2");
        }
        if (road.effect == Effect::UploadsAborted) {
            for (const auto& k : {n + "/u", n + "z", "q/" + n + "-victim"}) {
                auto made = run(Family::Public, {"multipart", "create", "zub://" + bucket + "/" + k}, dir);
                EXPECT_EQ(made.exit_code, 0) << made.err;
            }
        }

        // Every listing of the folder, at every level, names the outside
        // entries and a folder elsewhere.
        // The internal edition sends the prefix as it is, the others encoded.
        const std::string asked = "prefix=" + n + (f == Family::Internal ? "/" : "%2F");
        if (on_drive) {
            drive.clear_faults();
            drive.add_fault(drive_extra(asked, outside(n), {"q/"}));
            drive.clear_journal();
        } else {
            zub.clear_faults();
            zub.add_fault({.kind = FaultKind::ExtraListed, .times = 1000, .method = "GET", .path_contains = asked,
                           .listed_keys = outside(n), .listed_prefixes = {"q/"}});
            zub.clear_requests();
        }

        std::vector<std::string> args;
        for (const auto& a : road.args) args.push_back(a == "{src}" ? src : a == "{dst}" ? dst : a);
        args.insert(args.end(), {"--report-path", "r.csv"});
        auto r = run(f, args, dir);
        EXPECT_EQ(r.exit_code, 0) << r.err << r.out;

        // Each listing that carried them dropped all four (the uploads
        // listing reads no folders).
        std::uint64_t expected = 0;
        if (on_drive) {
            for (const auto& q : drive.journal())
                if (q.method == "GET" && q.query.find(asked) != std::string::npos) expected += 4;
        } else {
            for (const auto& q : zub.requests())
                if (q.method == "GET" && q.target.find(asked) != std::string::npos)
                    expected += q.target.find("uploads") != std::string::npos ? 3 : 4;
        }
        EXPECT_GT(expected, 0u) << "no listing carried the extra entries";
        if (road.paged > 0) {
            std::size_t continued = 0;
            if (on_drive) {
                for (const auto& q : drive.journal())
                    continued += q.query.find(asked) != std::string::npos && q.query.find("marker=") != std::string::npos;
            } else {
                for (const auto& q : zub.requests())
                    continued += q.target.find(asked) != std::string::npos &&
                                 q.target.find("continuation-token=") != std::string::npos;
            }
            EXPECT_GT(continued, 0u) << "the listing was not paged";
        }
        EXPECT_EQ(warned(r.err, on_drive ? "folder" : "prefix"), std::vector<std::uint64_t>{expected}) << r.err;

        // Nothing outside was touched: still held, never named by a
        // request, a report row or a local file.
        for (const auto& k : outside(n)) EXPECT_EQ(held(k), "keep " + k) << k;
        if (on_drive) {
            for (const auto& q : drive.journal()) {
                if (q.query.find(asked) != std::string::npos) continue;
                // The source folder's own existence check names the folder.
                if (q.method == "HEAD" && q.path.ends_with("/files/" + n)) continue;
                EXPECT_FALSE(names_outside(q.path, n, true)) << q.method << " " << q.path << "?" << q.query;
                for (const auto& [h, v] : q.headers) EXPECT_FALSE(names_outside(v, n, true)) << h << ": " << v;
                EXPECT_EQ(q.body.find(n + "-victim"), std::string::npos) << q.body;
            }
        } else {
            for (const auto& q : zub.requests()) {
                if (q.target.find(asked) != std::string::npos) continue;
                const std::string path = q.target.substr(0, q.target.find('?'));
                EXPECT_FALSE(names_outside(path, n, false)) << q.method << " " << q.target;
                for (const auto& [h, v] : q.headers) EXPECT_FALSE(names_outside(v, n, false)) << h << ": " << v;
            }
        }
        if (fs::exists(dir / "r.csv")) {
            EXPECT_FALSE(names_outside(read_file(dir / "r.csv"), n, on_drive)) << read_file(dir / "r.csv");
        }
        for (const auto& [rel, data] : local_files(dir)) {
            EXPECT_FALSE(names_outside("/" + rel, n, false)) << rel;
        }

        // The folder's own entries took the road as usual.
        switch (road.effect) {
            case Effect::SourceGone:
                EXPECT_EQ(remote_files(f, n).size(), 0u);
                break;
            case Effect::Downloaded:
                EXPECT_EQ(local_files(dir / "dl"), inside);
                break;
            case Effect::Uploaded:
                EXPECT_EQ(held(n + "/a.txt"), "A2");
                EXPECT_EQ(held(n + "/sub/b.txt"), "BB2");
                break;
            case Effect::CopiedRemote:
                EXPECT_EQ(remote_files(f, "to-" + n), inside);
                break;
            case Effect::Restored: {
                std::size_t restores = 0;
                for (const auto& q : zub.requests())
                    restores += q.method == "POST" && q.target.find("restore") != std::string::npos;
                EXPECT_EQ(restores, 2u);
                break;
            }
            case Effect::Previewed:
            {
                EXPECT_EQ(remote_files(f, n), inside);
                const json plan = json::parse(r.out, nullptr, false);
                EXPECT_EQ(plan["data"]["impact"]["affected_objects"], inside.size()) << r.out;
                break;
            }
            case Effect::UploadsAborted: {
                EXPECT_EQ(remote_files(f, n).size(), 0u);
                auto left = run(Family::Public, {"multipart", "list", "zub://" + bucket}, dir);
                std::vector<std::string> keys;
                const json listed = json::parse(left.out);
                for (const auto& u : listed["data"]["uploads"])
                    if (u["key"].get<std::string>().find(n) != std::string::npos) keys.push_back(u["key"]);
                std::sort(keys.begin(), keys.end());
                EXPECT_EQ(keys, (std::vector<std::string>{n + "z", "q/" + n + "-victim"}));
                break;
            }
        }
    }
};

TEST_F(OutsideListingE2E, EntriesOutsideTheListedFolderAreDroppedOnEveryRoad) {
    for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
        for (const auto& road : kRoads) {
            if ((f == Family::Drive && road.objects_only) || (f != Family::Public && road.public_only)) continue;
            if (road.hierarchical && f == Family::Drive) continue;
            SCOPED_TRACE(family_name(f) + " " + road.name);
            check_road(f, road);
        }
    }
}

// A listing of the whole bucket or space has no outside: nothing is dropped
// and no line is written; the folder itself named in its own listing is no
// entry outside it.
TEST_F(OutsideListingE2E, ListingsWithNothingOutsideSayNothing) {
    zub.put_object("bkt", "w/a.txt", "A");
    drive.put_file("i1", "s1", "w/a.txt", "A");
    drive.add_fault(drive_extra("prefix=w%2F", {}, {"w", "w/"}));
    for (Family f : {Family::Public, Family::Internal, Family::Drive}) {
        SCOPED_TRACE(family_name(f));
        const std::string root = f == Family::Drive ? "filaro://i1/s1/" : "zub://bkt/";
        for (const auto& target : {root, root + "w/"}) {
            const fs::path dir = work.path() / ("quiet" + std::to_string(++serial));
            fs::create_directories(dir);
            auto r = run(f, {"cp", target, "dl", "--recursive"}, dir);
            ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
            EXPECT_EQ(r.err.find("warn: the listing named"), std::string::npos) << r.err;
            EXPECT_EQ(local_files(dir / "dl").size(), 1u);
        }
    }
}

}  // namespace
}  // namespace mirel::test
