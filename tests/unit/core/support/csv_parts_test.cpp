// Report part files: header only in a new part, appending to an existing
// one, errors that name the path, and recorded parts that are no longer
// plain files.
#include "core/support/csv_parts.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "unit/core/support/io_expect.hpp"

namespace mirel {
namespace {

namespace fs = std::filesystem;

TEST(CsvParts, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},      {"", ""},           {"a,b", "\"a,b\""},   {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"x\ny", "\"x\ny\""},    {"cr\r", "\"cr\r\""}, {"semi;colon", "semi;colon"}, {" spaced ", " spaced "},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
}

TEST(CsvParts, PartNamesKeepTheStemBesideTheFirstPart) {
    EXPECT_EQ(report_part_path("out/run.csv", 1), fs::path("out/run.csv"));
    EXPECT_EQ(report_part_path("out/run.csv", 2), fs::path("out/run.part-0002.csv"));
    EXPECT_EQ(report_part_path("run.tar.csv", 12345), fs::path("run.tar.part-12345.csv"));
    EXPECT_EQ(report_part_path("out/.hidden", 3), fs::path("out/.hidden.part-0003.csv"));
    // No usable stem: no file name, or one that is not UTF-8.
    EXPECT_EQ(report_part_path("out/", 2), fs::path("out/report.part-0002.csv"));
    EXPECT_EQ(report_part_path("out/r\xff.csv", 2), fs::path("out/report.part-0002.csv"));
}

// A resumed run appends to its part without a second header; a fresh one
// starts the part over.
TEST(CsvParts, HeaderGoesOnlyIntoAnEmptyPart) {
    test::TempDir dir;
    const fs::path base = dir / "new/run.csv";
    auto first = open_report_part(base, 1, "h1,h2\n", false);
    ASSERT_TRUE(first) << first.error().display();
    EXPECT_EQ(first->bytes, 6u);
    ASSERT_EQ(::write(first->fd, "a,b\n", 4), 4);
    ::close(first->fd);

    auto resumed = open_report_part(base, 1, "h1,h2\n", false);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->bytes, 10u);
    ASSERT_EQ(::write(resumed->fd, "c,d\n", 4), 4);
    ::close(resumed->fd);
    EXPECT_EQ(test::read_file(base), "h1,h2\na,b\nc,d\n");

    auto fresh = open_report_part(base, 1, "h1,h2\n", true);
    ASSERT_TRUE(fresh);
    ::close(fresh->fd);
    EXPECT_EQ(test::read_file(base), "h1,h2\n");
}

TEST(CsvParts, WriterErrorsNameThePath) {
    test::TempDir dir;
    dir.write("file", "x");
    // The report's folder would have to be made inside a regular file.
    auto under_file = ReportWriter::open(dir / "file/sub/run.csv", {"h"});
    test::expect_io_error(under_file, IoKind::Other, dir / "file/sub");

    // The report's own name is a folder.
    fs::create_directories(dir / "taken.csv");
    auto onto_dir = ReportWriter::open(dir / "taken.csv", {"h"});
    test::expect_io_error(onto_dir, IoKind::Other, dir / "taken.csv");
    EXPECT_TRUE(fs::is_empty(dir / "taken.csv"));
}

TEST(CsvParts, GatheredRowsReachTheFileOnCloseAndDestruction) {
    test::TempDir dir;
    {
        auto w = ReportWriter::open(dir / "a.csv", {"k", "v"});
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->write_line({"x", "1"}));
        ASSERT_TRUE(w->close());
        EXPECT_TRUE(w->close());  // a second close is no error
    }
    EXPECT_EQ(test::read_file(dir / "a.csv"), "k,v\nx,1\n");
    {
        auto w = ReportWriter::open(dir / "b.csv", {"k"});
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->write_line({"y,z"}));
    }
    EXPECT_EQ(test::read_file(dir / "b.csv"), "k\n\"y,z\"\n");
}

// Only regular files named in our own list are removed: a recorded name that
// is now a link or a folder stays, and so does what a link points at.
TEST(CsvParts, RecordedPartsThatAreNotPlainFilesStay) {
    test::TempDir dir, outside;
    const fs::path target = outside.write("precious.csv", "keep");
    dir.write("run.csv.parts", "# mirel-cli report parts\nrun.part-0002.csv\nrun.part-0003.csv\nrun.part-0004.csv\n");
    fs::create_symlink(target, dir / "run.part-0002.csv");
    fs::create_directories(dir / "run.part-0003.csv");
    dir.write("run.part-0004.csv", "old part");

    auto w = ReportWriter::open(dir / "run.csv", {"h"});
    ASSERT_TRUE(w) << w.error().display();
    EXPECT_TRUE(fs::is_symlink(dir / "run.part-0002.csv"));
    EXPECT_EQ(test::read_file(target), "keep");
    EXPECT_TRUE(fs::is_directory(dir / "run.part-0003.csv"));
    EXPECT_FALSE(fs::exists(dir / "run.part-0004.csv"));
    EXPECT_FALSE(fs::exists(dir / "run.csv.parts"));
}

}  // namespace
}  // namespace mirel
