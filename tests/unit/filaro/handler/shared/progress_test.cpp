// Which displays a drive command draws: the terminal, the flag pairs, the
// profile and --quiet.

#include <gtest/gtest.h>

#include "filaro/handler/shared/progress.hpp"

namespace mirel::filaro {
namespace {

constexpr auto Auto = Switch::Auto, On = Switch::On, Off = Switch::Off;

TEST(FilaroProgress, TransferDisplaysTable) {
    struct Case {
        bool quiet;
        std::optional<bool> profile;
        Switch progress, echo;
        bool tty;
        DriveDisplays want;
    };
    const Case cases[] = {
        {false, std::nullopt, Auto, Auto, true, {true, true}},
        {false, std::nullopt, Auto, Auto, false, {false, false}},
        {false, std::nullopt, On, On, false, {true, true}},
        {false, std::nullopt, Off, Off, true, {false, false}},
        {true, std::nullopt, On, On, true, {false, false}},
        {false, false, Auto, Auto, true, {false, true}},   // the profile turns progress off, never the echo
        {false, false, On, Auto, false, {true, false}},    // --progress over the profile
        {false, true, Auto, Auto, false, {false, false}},  // the profile never forces it on
        {false, std::nullopt, On, Off, true, {true, false}},
    };
    for (const auto& c : cases) {
        GlobalArgs g;
        g.quiet = c.quiet;
        EXPECT_EQ(transfer_displays(g, c.profile, c.progress, c.echo, c.tty), c.want)
            << c.quiet << c.profile.value_or(true) << int(c.progress) << int(c.echo) << c.tty;
    }
}

TEST(FilaroProgress, ScanDisplaysTable) {
    struct Case {
        bool quiet;
        Switch echo, progress;
        bool tty, want;
    };
    const Case cases[] = {
        {false, Auto, Auto, true, true},   {false, Auto, Auto, false, false},
        {false, Auto, Off, true, false},   // du --no-progress
        {false, On, Off, false, true},     // du --list-echo --no-progress: the echo pair decides
        {false, Off, On, true, false},     {false, Auto, On, false, true},
        {true, On, On, true, false},
    };
    for (const auto& c : cases) {
        GlobalArgs g;
        g.quiet = c.quiet;
        EXPECT_EQ(scan_displays(g, c.echo, c.progress, c.tty), (DriveDisplays{false, c.want}))
            << c.quiet << int(c.echo) << int(c.progress) << c.tty;
    }
}

TEST(FilaroProgress, OffDisplaysDrawNothing) {
    EXPECT_FALSE(start_traversal_spinner("qo-filaro find", "filaro://i/s/", false));
    auto bar = start_file_bar(false, "dir/a.bin", 10);
    bar.set(5);
    bar.inc(5);
    bar.finish(true);
}

}  // namespace
}  // namespace mirel::filaro
