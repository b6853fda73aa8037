// Local file primitives of the transfers: checksums of files and ranges,
// range copies, positioned writes, temporaries that never outlive a failure
// nor take the place of a node that is no file, a ranged download's part
// files, and the clean-up of what a dead process left behind.
#include "core/support/local_files.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "core/support/crypto.hpp"
#include "core/support/private_file.hpp"
#include "core/support/range_parts.hpp"
#include "core/support/utf8.hpp"
#include "support/test_support.hpp"
#include "unit/core/support/io_expect.hpp"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

// An open descriptor closed at the end of the scope.
struct Fd {
    int fd;
    explicit Fd(const fs::path& p, int flags) : fd(::open(p.c_str(), flags | O_CLOEXEC, 0600)) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

TEST(LocalFiles, ChecksumsOfFilesAndRanges) {
    test::TempDir dir;
    const fs::path p = dir.write("digits", "123456789");
    auto whole = file_crc64(p);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, 0x995DC9BBDF1939FAULL);

    Fd f(p, O_RDONLY);
    ASSERT_GE(f.fd, 0);
    auto mid = fd_range_crc64(f.fd, 2, 3, "digits");
    ASSERT_TRUE(mid);
    EXPECT_EQ(*mid, crypto::crc64("345"));
    auto empty = fd_range_crc64(f.fd, 9, 0, "digits");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, 0u);

    // A file that shrank under the transfer is an error, not a short sum.
    test::expect_io_error(fd_range_crc64(f.fd, 5, 10, "digits"), IoKind::UnexpectedEof, "digits");
    test::expect_io_error(file_crc64(dir / "missing"), IoKind::NotFound, dir / "missing");
    test::expect_io_error(file_crc64(dir.path()), IoKind::Other, dir.path());
}

TEST(LocalFiles, CopyRangeWritesAtTheGivenOffsets) {
    test::TempDir dir;
    const fs::path src = dir.write("src", "0123456789");
    const fs::path dst = dir.write("dst", "abcdefghij");
    Fd in(src, O_RDONLY), out(dst, O_RDWR);
    ASSERT_TRUE(copy_range(in.fd, 2, out.fd, 5, 3, "dst"));
    EXPECT_EQ(test::read_file(dst), "abcde234ij");
    ASSERT_TRUE(copy_range(in.fd, 8, out.fd, 10, 2, "dst"));
    EXPECT_EQ(test::read_file(dst), "abcde234ij89");

    test::expect_io_error(copy_range(in.fd, 7, out.fd, 0, 5, "dst"), IoKind::UnexpectedEof, "dst");
    Fd ro(dst, O_RDONLY);
    auto bad = copy_range(in.fd, 0, ro.fd, 0, 4, "read-only dst");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().variant(), CliError::Variant::Io);
    EXPECT_NE(bad.error().message().find("read-only dst"), std::string::npos) << bad.error().display();
}

TEST(LocalFiles, PositionedWrites) {
    test::TempDir dir;
    const fs::path p = dir / "out";
    Fd f(p, O_RDWR | O_CREAT);
    ASSERT_GE(f.fd, 0);
    ASSERT_TRUE(pwrite_all(f.fd, "tail", 4, "out"));
    ASSERT_TRUE(pwrite_all(f.fd, "head", 0, "out"));
    EXPECT_EQ(test::read_file(p), "headtail");

    Fd ro(p, O_RDONLY);
    auto bad = pwrite_all(ro.fd, "x", 0, "out");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().variant(), CliError::Variant::Io);
    EXPECT_NE(bad.error().message().find("out"), std::string::npos);
}

TEST(LocalFiles, TemporaryIsGoneAfterEveryFailure) {
    test::TempDir dir;
    // No folder to create it in: the error names the temporary's path.
    auto nowhere = TempSibling::create(dir / "no/such/dir/f.bin", "zub-partial");
    test::expect_io_error(nowhere, IoKind::NotFound, dir / "no/such/dir");

    {
        auto t = TempSibling::create(dir / "f.bin", "zub-partial");
        ASSERT_TRUE(t);
        ASSERT_EQ(::write(t->fd(), "first try", 9), 9);
        ASSERT_TRUE(t->reset());
        ASSERT_EQ(::write(t->fd(), "2nd", 3), 3);
        EXPECT_EQ(test::read_file(t->path()), "2nd");
        // The rename fails (its folder is missing) and nothing is left.
        test::expect_io_error(t->rename_to(dir / "gone/f.bin"), IoKind::NotFound, dir / "gone/f.bin");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A rename puts a regular file in the place of whatever held the name: a
// device, a pipe or a socket found there is refused with the conflict, by
// the early check and by every road of putting a temporary in place, and the
// node stays. A regular file, a folder and a link are left to the rename
// (a link is replaced itself, never what it leads to).
TEST(LocalFiles, ANodeThatIsNoFileIsNeverReplaced) {
    test::TempDir dir;
    enum class Kind { Fifo, Socket, Device, File, Folder, LinkToFifo };
    struct Case {
        const char* name;
        Kind kind;
        bool refused;
    };
    const Case cases[] = {{"named pipe", Kind::Fifo, true},    {"socket", Kind::Socket, true},
                          {"device", Kind::Device, true},      {"regular file", Kind::File, false},
                          {"folder", Kind::Folder, false},     {"link to a named pipe", Kind::LinkToFifo, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path node = dir / "node";
        fs::remove_all(node);
        fs::remove(dir / "pipe");
        int sock = -1;
        switch (c.kind) {
            case Kind::Fifo: ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0); break;
            case Kind::Socket: {
                sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un at{};
                at.sun_family = AF_UNIX;
                std::snprintf(at.sun_path, sizeof at.sun_path, "%s", node.c_str());
                ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
                break;
            }
            case Kind::Device:
                if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) continue;  // needs CAP_MKNOD
                break;
            case Kind::File: dir.write("node", "old"); break;
            case Kind::Folder: fs::create_directory(node); break;
            case Kind::LinkToFifo:
                ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
                fs::create_symlink(dir / "pipe", node);
                break;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(node.c_str(), &before), 0);
        auto early = refuse_special_destination(node);
        EXPECT_EQ(!early.has_value(), c.refused);
        if (!early) {
            EXPECT_EQ(early.error().variant(), CliError::Variant::Conflict);
            EXPECT_EQ(early.error().message(),
                      "local destination '" + node.string() + "' exists and is not a regular file");
        }
        if (c.refused) {
            // Every way a temporary takes its name: nothing replaces the node.
            for (int road = 0; road < 4; ++road) {
                Result<void> put;
                if (road == 3) {
                    put = write_file_replacing(node, "record", false);
                } else {
                    auto t = TempSibling::create(node, "zub-partial");
                    ASSERT_TRUE(t);
                    put = road == 0 ? t->commit(node) : road == 1 ? t->rename_to(node) : t->swap_into(node);
                }
                ASSERT_FALSE(put) << road;
                EXPECT_EQ(put.error().variant(), CliError::Variant::Conflict) << road;
                struct stat after {};
                ASSERT_EQ(::lstat(node.c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino) << road;
                EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << road;
            }
            std::size_t left = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++left;
            EXPECT_EQ(left, 1u);  // no temporary stays beside it
        }
        if (sock >= 0) ::close(sock);
    }
}

// A ranged download's part files: done only as a regular file of its
// range's exact length; published once whole; joined in order with their
// CRC-64s combined (a fetched part's given, another read), a part that
// changed its length refused; removed in order, a missing one passed over,
// any other failure stopping the removal there.
TEST(RangeParts, CompleteJoinedAndRemoved) {
    test::TempDir dir;
    const std::string whole = "0123456789abcdefghij";
    const std::vector<RangeSpan> spans = {{0, 8}, {8, 8}, {16, 4}};
    std::vector<fs::path> parts;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        parts.push_back(dir / ("f.range-" + std::to_string(i + 1)));
        auto t = TempSibling::create(parts.back(), "zub-partial");
        ASSERT_TRUE(t);
        ASSERT_TRUE(pwrite_all(t->fd(), whole.substr(spans[i].offset, spans[i].length), 0, t->path().string()));
        auto short_of = publish_range_part(*t, parts.back(), spans[i].length + 1);
        ASSERT_FALSE(short_of);
        EXPECT_EQ(short_of.error().variant(), CliError::Variant::TransferFailed);
        ASSERT_TRUE(publish_range_part(*t, parts.back(), spans[i].length));
        EXPECT_TRUE(range_part_complete(parts.back(), spans[i].length));
        EXPECT_FALSE(range_part_complete(parts.back(), spans[i].length + 1));
    }
    fs::create_symlink(parts[0], dir / "link");
    EXPECT_FALSE(range_part_complete(dir / "link", 8));
    fs::remove(dir / "link");

    auto joined = join_range_parts(parts, spans, {crypto::crc64(whole.substr(0, 8)), std::nullopt, std::nullopt},
                                   dir / "f", "zub-partial");
    ASSERT_TRUE(joined) << joined.error().display();
    EXPECT_EQ(joined->crc64, crypto::crc64(whole));
    EXPECT_EQ(test::read_file(joined->file.path()), whole);
    ASSERT_TRUE(joined->file.commit(dir / "f"));
    EXPECT_EQ(test::read_file(dir / "f"), whole);

    fs::resize_file(parts[1], 7);
    auto changed = join_range_parts(parts, spans, {std::nullopt, std::nullopt, std::nullopt}, dir / "g", "zub-partial");
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().variant(), CliError::Variant::Io);
    EXPECT_FALSE(fs::exists(dir / "g"));

    fs::remove(parts[0]);
    fs::remove(parts[1]);
    fs::create_directories(parts[1] / "in-the-way");
    test::expect_io_error(remove_range_parts(parts), IoKind::Other, parts[1]);
    EXPECT_TRUE(fs::exists(parts[2]));  // after the failure: left
    fs::remove_all(parts[1]);
    EXPECT_TRUE(remove_range_parts(parts));
    EXPECT_FALSE(fs::exists(parts[2]));
}

TEST(LocalFiles, DestinationFileNames) {
    const std::pair<fs::path, std::string> cases[] = {
        {"dir/a.txt", "a.txt"}, {"a.txt", "a.txt"},     {"dir/", "download"}, {"", "download"},
        {".", "download"},      {"dir/..", "download"}, {"bad\xff", "download"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(destination_file_name(in), want) << in;
}

// A file name of `bytes` bytes: `unit` repeated, then ASCII to fill up.
std::string name_of(std::size_t bytes, std::string_view unit = "n") {
    std::string s;
    while (s.size() + unit.size() <= bytes) s += unit;
    return s + std::string(bytes - s.size(), 'x');
}

// The name of a temporary fits in a folder entry whatever the destination's
// name: a short one keeps the whole name before its tag, a long one a cut
// that ends on a whole character and a hash of its own, so two long names
// that begin alike get temporaries of their own. The temporary is made, and
// once orphaned it is swept as the destination's own, not another's.
TEST(LocalFiles, TemporaryNamesFitBesideNamesOfEveryLength) {
    struct Case {
        std::string what;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"1 byte", "a"},
        {"200 bytes", name_of(200)},
        {"219 bytes", name_of(219)},
        {"222 bytes", name_of(222)},
        {"223 bytes", name_of(223)},
        {"240 bytes", name_of(240)},
        {"255 bytes", name_of(255)},
        {"255 bytes of two-byte characters", name_of(255, "\xc3\xa9")},
        {"255 bytes of three-byte characters", name_of(255, "\xe6\x96\x87")},
        {"255 bytes of four-byte characters", name_of(255, "\xf0\x9f\x98\x80")},
    };
    const std::string dead = "999999999-0123456789ab";  // above any pid the system hands out
    for (const std::string tag : {"zub-partial", "filaro", "tmp"}) {
        std::set<std::string> stems;
        for (const auto& k : cases) {
            SCOPED_TRACE(tag + " / " + k.what);
            test::TempDir dir;
            const fs::path dest = dir / k.name;
            const std::string stem = temporary_stem(dest, tag);
            const std::string name = temporary_name(dest, tag);
            EXPECT_LE(name.size(), kMaxFileNameBytes);
            EXPECT_TRUE(utf8::valid(name));
            EXPECT_TRUE(name.starts_with(stem + "." + tag + "-")) << name;
            EXPECT_EQ(temporary_stem(dest, tag), stem);  // the sweep finds it again
            EXPECT_NE(temporary_name(dest, tag), name);
            if (k.name.size() + tag.size() + 25 <= kMaxFileNameBytes) EXPECT_EQ(stem, k.name);
            else EXPECT_EQ(stem.substr(0, stem.size() - 17), k.name.substr(0, stem.size() - 17));
            EXPECT_TRUE(stems.insert(stem).second) << "shared with another name: " << stem;

            auto t = TempSibling::create(dest, tag);
            ASSERT_TRUE(t) << t.error().display();
            EXPECT_EQ(t->path().parent_path(), dir.path());
            ASSERT_TRUE(t->rename_to(dest));
            EXPECT_TRUE(fs::is_regular_file(dest));

            // Orphans of this name and of another that begins alike (its
            // last character changed).
            std::size_t last = k.name.size() - 1;
            while (last > 0 && (static_cast<unsigned char>(k.name[last]) & 0xC0) == 0x80) --last;
            const std::string other = temporary_stem(dir / (k.name.substr(0, last) + "y"), tag);
            dir.write(stem + "." + tag + "-" + dead, "orphan");
            if (other != stem) dir.write(other + "." + tag + "-" + dead, "another's");
            remove_orphaned_partials(dest, tag);
            EXPECT_FALSE(fs::exists(dir / (stem + "." + tag + "-" + dead)));
            if (other != stem) {
                EXPECT_TRUE(fs::exists(dir / (other + "." + tag + "-" + dead)));
                remove_orphaned_partials_in(dir.path(), tag);
                EXPECT_FALSE(fs::exists(dir / (other + "." + tag + "-" + dead)));
            }
        }
    }
}

// A stem is cut only where its name and the room after it would pass the
// longest file name, and then by no more than it must (and the bytes of a
// character it would split).
TEST(LocalFiles, FittedStemsAreCutOnlyAsFarAsNeeded) {
    for (const std::string_view unit : {"n", "\xc3\xa9", "\xe6\x96\x87", "\xf0\x9f\x98\x80"}) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{36}, std::size_t{60}, std::size_t{77}}) {
            for (std::size_t bytes = 150; bytes <= kMaxFileNameBytes; ++bytes) {
                const std::string name = name_of(bytes, unit);
                const std::string stem = fitted_stem(name, room);
                SCOPED_TRACE(testing::Message() << unit << " " << room << " " << bytes);
                if (bytes + room <= kMaxFileNameBytes) {
                    EXPECT_EQ(stem, name);
                    continue;
                }
                EXPECT_LE(stem.size() + room, kMaxFileNameBytes);
                EXPECT_GE(stem.size() + room + unit.size(), kMaxFileNameBytes + 1);
                EXPECT_TRUE(utf8::valid(stem));
                EXPECT_EQ(stem, fitted_stem(name, room));
            }
        }
    }
}

// Temporaries of a process that no longer runs are removed; anything else
// that merely resembles one stays: a live owner, our own, a link, a folder,
// another tag, a malformed name.
TEST(LocalFiles, OrphanedTemporariesOfDeadProcessesOnly) {
    test::TempDir dir, outside;
    const std::string dead = "999999999-0123456789ab";  // above any pid the system hands out
    const std::string mine = std::to_string(::getpid()) + "-0123456789ab";
    dir.write("f.bin.zub-partial-" + dead, "orphan");
    dir.write("g.bin.zub-partial-" + dead, "orphan of another file");
    dir.write("f.bin.zub-partial-1-0123456789ab", "init never dies");
    dir.write("f.bin.zub-partial-" + mine, "ours");
    dir.write("f.bin.tmp-" + dead, "other tag");
    dir.write("f.bin.zub-partial-" + dead + "0", "too long");
    dir.write("f.bin.zub-partial-99x-0123456789ab", "not a pid");
    fs::create_directories(dir / ("f.bin.zub-partial-999999998-0123456789ab"));
    const fs::path target = outside.write("t", "kept");
    fs::create_symlink(target, dir / ("f.bin.zub-partial-999999997-0123456789ab"));

    auto names = [&] {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.insert(e.path().filename().string());
        return out;
    };
    const auto before = names();

    remove_orphaned_partials(dir / "f.bin");
    auto after = names();
    EXPECT_EQ(after.size(), before.size() - 1);
    EXPECT_FALSE(after.contains("f.bin.zub-partial-" + dead));
    EXPECT_TRUE(after.contains("g.bin.zub-partial-" + dead));

    remove_orphaned_partials_in(dir.path());
    after = names();
    EXPECT_EQ(after.size(), before.size() - 2);
    EXPECT_FALSE(after.contains("g.bin.zub-partial-" + dead));
    EXPECT_EQ(test::read_file(target), "kept");
    EXPECT_TRUE(fs::is_symlink(dir / "f.bin.zub-partial-999999997-0123456789ab"));
}

// One sync of the whole file system stands for a sync of each file only on
// the local file systems that write every dirty file with it; a network or
// FUSE file system may answer it without asking its server for anything.
TEST(LocalFiles, OnlyLocalFileSystemsSyncAsAWhole) {
    const std::vector<std::pair<long, bool>> cases = {
        {0xEF53, true},       {0x58465342, true},  {0x9123683E, true},  {0xF2F52010, true},
        {0x794C7630, true},   {0x01021994, true},  {0x6969, false},     {0x65735546, false},
        {0xFF534D42, false},  {0xFE534D42, false}, {0x01021997, false}, {0x00C36400, false},
        {0, false},
    };
    for (const auto& [type, whole] : cases) EXPECT_EQ(syncs_whole_file_system(type), whole) << std::hex << type;
}

}  // namespace
}  // namespace mirel::support
