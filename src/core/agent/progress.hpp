#pragma once
// Progress on standard error: templated bars and spinners drawn by our own
// small renderer, redrawn by a steady tick, only when the caller decided the
// output is wanted (normally: standard error is a terminal).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/agent/dry_run.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/switch.hpp"

namespace mirel {

// Execution progress: --quiet or --no-progress turn it off (reason "quiet",
// which wins, or "no_progress"); --progress turns it on even without a
// terminal or over a profile value of false; a profile value of false gives
// "config"; otherwise on exactly on a terminal ("non_tty").
ProgressPlan zub_progress_disabled_reason(const GlobalArgs& g, bool profile_allows, Switch progress,
                                          bool stderr_is_tty);
// The listing echo; the profile takes no part.
ProgressPlan resolve_list_echo(const GlobalArgs& g, Switch list_echo, bool stderr_is_tty);
bool should_show_progress(const GlobalArgs& g, std::optional<bool> profile_enabled, Switch progress,
                          bool stderr_is_tty);
bool list_echo_enabled(const GlobalArgs& g, Switch list_echo, bool stderr_is_tty);
// The scanning spinner of du and find: the list-echo pair decides when either
// of it is given, else the progress pair; --quiet always turns it off.
bool progress_enabled_for_mode(const GlobalArgs& g, Switch list_echo, Switch progress, bool stderr_is_tty);
bool stderr_is_terminal();

// Where the bars of this run go. At a terminal a bar is drawn in place and
// redrawn by its tick, coloured unless colour is off; anywhere else (a
// forced --progress into a file or a pipe) it is written as plain lines, a
// few per bar, with no colour and no cursor movement.
struct ProgressOutput {
    bool terminal = false;
    bool color = false;
};
// Set once at start-up, before any bar exists; until then: a terminal on
// standard error, coloured.
void set_progress_output(ProgressOutput out);
ProgressOutput progress_output();
// The setting for a run: colour only at a terminal and only when neither
// --no-color nor NO_COLOR turned it off (both are folded into `no_color`).
ProgressOutput progress_output_for(bool stderr_is_tty, bool no_color);

// The clock the bars read for their elapsed time, rate, estimate and
// redraws; none: the steady clock. Tests set their own before any bar exists.
using ProgressClock = std::chrono::steady_clock::time_point (*)();
void set_progress_clock(ProgressClock now);

struct ProgressState {
    std::string prefix;
    std::string message;
    std::uint64_t pos = 0;
    std::uint64_t len = 0;
    std::uint64_t base = 0;  // of pos, done before this run (a resume): not part of the rate
    std::chrono::steady_clock::duration elapsed{};
    std::size_t tick = 0;  // spinner frame
    // The bytes of `message` that name what is worked on (a file, a
    // source): the first thing a line too wide for the terminal gives up.
    std::size_t name_from = 0;
    std::size_t name_to = std::string::npos;
};

// Renders one line of `tpl` ({prefix} {spinner} {msg} {elapsed} {pos} {len}
// {per_sec} {eta} {bytes} {total_bytes} {bytes_per_sec} {bar:W.done/todo}
// {wide_bar}); none for a template with an unknown or broken placeholder.
std::optional<std::string> render_progress(std::string_view tpl, const ProgressState& s, std::string_view chars,
                                           bool color);

// The columns of the terminal on `fd`: its window size, else COLUMNS, else 80.
std::size_t terminal_columns(int fd);
// The same from a window width (0: unknown) and the COLUMNS text (may be null).
std::size_t columns_from(unsigned window_columns, const char* columns_env);

// `render_progress` fitted to a terminal `columns` wide. A line never takes
// the last column (the cursor would wait there to wrap, and an echoed ^C or
// a resize would start a new line); one that does not fit gives up, in this
// order: the name in its message down to a few columns (its tail behind
// "…"), bar cells down to 10, the rate and ETA (the bars then take back
// what fits), the rest of the name, and last whatever is past the width.
std::optional<std::string> render_progress_fitted(std::string_view tpl, const ProgressState& s,
                                                  std::string_view chars, bool color, std::size_t columns);

// A bar or spinner with its own 200 ms tick thread; every change and every
// tick redraws the line in place. Thread-safe; finish() leaves the last line.
class ProgressBar {
public:
    // A template the renderer refuses falls back to `fallback`.
    ProgressBar(std::string tpl, std::string fallback, std::string prefix, std::uint64_t len,
                std::string chars = "=>-");
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void inc(std::uint64_t n = 1);
    // Raises the position to `pos` without counting the raise as moved by
    // this run (the bytes a resumed transfer had already done).
    void resume_at(std::uint64_t pos);
    // Advances by `n` done before this run (what a resumed item of a batch
    // had already moved): shown, but no part of the rate.
    void inc_done_before(std::uint64_t n);
    void set_message(std::string msg);
    // A message of which [name_from, name_to) names the item: cut first
    // when the line is too wide.
    void set_message(std::string msg, std::size_t name_from, std::size_t name_to);
    // Leaves the line drawn in its current state.
    void finish();
    void finish_with_message(std::string msg);
    void finish_and_clear();
    std::uint64_t position() const;
    // Drawn in place at a terminal (false: written as plain lines).
    bool live() const { return live_; }

private:
    std::optional<std::string> line_locked();
    // `always`: also when the last draw was just now (a tick, a resume).
    void draw_locked(bool always = false);
    void finish_line(std::optional<std::string> msg);
    void stop_tick();
    void raise_done_before_locked(std::uint64_t pos);
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::string tpl_;
    std::string chars_;
    ProgressState state_;
    std::chrono::steady_clock::time_point start_;
    const bool live_;
    const bool color_;
    void write_plain_locked();
    unsigned plain_tenths_ = 0;  // plain lines: the last tenth of the length written,
    bool plain_written_ = false;  // whether any, and the position of the last
    std::uint64_t plain_pos_ = 0;
    bool drawn_ = false;         // drawn in place: when and at which hundredth last
    std::chrono::steady_clock::time_point last_draw_{};
    unsigned drawn_hundredths_ = 0;
    bool done_ = false;
    std::jthread ticker_;
};

// Cuts an item text for a bar message: controls escaped, then, when wider
// than 60 columns, the longest tail of whole grapheme clusters that fits 59
// columns behind "…" (the end of a path, where the file name is, stays).
std::string progress_item_text(std::string_view text);

// Every other write to standard output or error goes between these two
// while a bar is on the screen: the bar's line is cleared first, and the bar
// is drawn again below text that ended its line. They also serialise such
// writes with the bars' own drawing, so no text is glued to a bar.
namespace progress_detail {
// `fd`: where the text goes (1 or 2).
void begin_other_output(int fd = 2);
void end_other_output(std::string_view written);
}  // namespace progress_detail

// Ctrl-C was pressed: a terminal echoes "^C" where its cursor is. The next
// text written at a terminal starts on a fresh line, unless a bar's redraw
// cleared that line first.
void note_ctrl_c_echo();

}  // namespace mirel
