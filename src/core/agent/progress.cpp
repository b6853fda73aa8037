#include "core/agent/progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stop_token>

#include <fmt/format.h>

#include "core/support/display_width.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

namespace {

ProgressPlan decide(bool enabled, std::optional<std::string> reason) {
    ProgressPlan p;
    p.enabled = enabled;
    p.render_to = "stderr";
    if (!enabled) p.disabled_reason = std::move(reason);
    return p;
}

}  // namespace

ProgressPlan zub_progress_disabled_reason(const GlobalArgs& g, bool profile_allows, Switch progress,
                                          bool stderr_is_tty) {
    if (g.quiet) return decide(false, "quiet");
    if (progress == Switch::Off) return decide(false, "no_progress");
    if (progress == Switch::On) return decide(true, std::nullopt);
    if (!profile_allows) return decide(false, "config");
    return decide(stderr_is_tty, "non_tty");
}

ProgressPlan resolve_list_echo(const GlobalArgs& g, Switch list_echo, bool stderr_is_tty) {
    if (g.quiet) return decide(false, "quiet");
    if (list_echo == Switch::Off) return decide(false, "no_list_echo");
    if (list_echo == Switch::On) return decide(true, std::nullopt);
    return decide(stderr_is_tty, "non_tty");
}

bool should_show_progress(const GlobalArgs& g, std::optional<bool> profile_enabled, Switch progress,
                          bool stderr_is_tty) {
    return zub_progress_disabled_reason(g, profile_enabled.value_or(true), progress, stderr_is_tty).enabled;
}

bool list_echo_enabled(const GlobalArgs& g, Switch list_echo, bool stderr_is_tty) {
    return resolve_list_echo(g, list_echo, stderr_is_tty).enabled;
}

bool progress_enabled_for_mode(const GlobalArgs& g, Switch list_echo, Switch progress, bool stderr_is_tty) {
    if (list_echo != Switch::Auto) return list_echo == Switch::On && !g.quiet;
    if (progress != Switch::Auto || g.quiet) return progress != Switch::Off && !g.quiet;
    return stderr_is_tty;
}

bool stderr_is_terminal() { return ::isatty(2) == 1; }

namespace {

// -1: not set yet; else bit 0 terminal, bit 1 colour.
std::atomic<int> g_progress_output{-1};

void write_said_line(std::string_view line);

struct NoteCtrlC {
    void operator()() const noexcept {
        // A reader that closed standard output stops the run too; no key was pressed.
        if (!support::output_closed()) note_ctrl_c_echo();
    }
};

// Kept for the life of the process, past every static's end.
std::stop_callback<NoteCtrlC>* g_note_ctrl_c = nullptr;

// Once: the lines a stopped run says step around a bar, and the first text
// after a Ctrl-C starts below its echo.
void watch_ctrl_c() {
    static std::once_flag once;
    std::call_once(once, [] {
        support::set_line_writer(write_said_line);
        g_note_ctrl_c = new std::stop_callback<NoteCtrlC>(support::observed_interrupt_token(), NoteCtrlC{});
    });
}

}  // namespace

void set_progress_output(ProgressOutput out) {
    g_progress_output.store((out.terminal ? 1 : 0) | (out.terminal && out.color ? 2 : 0));
    watch_ctrl_c();
}

ProgressOutput progress_output() {
    int v = g_progress_output.load();
    if (v < 0) return progress_output_for(stderr_is_terminal(), false);
    return {(v & 1) != 0, (v & 2) != 0};
}

ProgressOutput progress_output_for(bool stderr_is_tty, bool no_color) { return {stderr_is_tty, stderr_is_tty && !no_color}; }

namespace {

std::atomic<ProgressClock> g_progress_clock{nullptr};

std::chrono::steady_clock::time_point progress_now() {
    if (auto now = g_progress_clock.load()) return now();
    return std::chrono::steady_clock::now();
}

}  // namespace

void set_progress_clock(ProgressClock now) { g_progress_clock = now; }

namespace {

std::string hms(std::chrono::steady_clock::duration d) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    if (s < 60) return fmt::format("{}s", s);
    if (s < 3600) return fmt::format("{}m {}s", s / 60, s % 60);
    return fmt::format("{}h {}m", s / 3600, (s / 60) % 60);
}

std::string human_bytes(double b) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    while (b >= 1024 && u < 4) {
        b /= 1024;
        ++u;
    }
    return u == 0 ? fmt::format("{} B", static_cast<std::uint64_t>(b)) : fmt::format("{:.2f} {}", b, units[u]);
}

int color_code(std::string_view name) {
    constexpr std::pair<std::string_view, int> table[] = {{"black", 30}, {"red", 31},     {"green", 32}, {"yellow", 33},
                                                          {"blue", 34},  {"magenta", 35}, {"cyan", 36},  {"white", 37}};
    for (auto [n, c] : table)
        if (n == name) return c;
    return -1;
}

constexpr std::string_view kSpinner[] = {"⠁", "⠂", "⠄", "⡀", "⢀", "⠠", "⠐", "⠈"};

}  // namespace

namespace {

// `bar_cap`: at most this many bar cells; `bar_cells`: how many were drawn.
std::optional<std::string> render_line(std::string_view tpl, const ProgressState& s, std::string_view chars,
                                       bool color, std::size_t bar_cap, std::size_t* bar_cells) {
    if (chars.size() != 3) return std::nullopt;
    if (bar_cells) *bar_cells = 0;
    double secs = std::chrono::duration<double>(s.elapsed).count();
    // Only what this run moved makes the rate; a resume's earlier bytes do not.
    const std::uint64_t moved = s.pos - std::min(s.base, s.pos);
    double rate = secs > 0 ? static_cast<double>(moved) / secs : 0;
    std::string out;
    std::size_t i = 0;
    while (i < tpl.size()) {
        char c = tpl[i];
        if (c != '{') {
            if (c == '}') return std::nullopt;
            out += c;
            ++i;
            continue;
        }
        auto end = tpl.find('}', i);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view key = tpl.substr(i + 1, end - i - 1);
        i = end + 1;
        if (key == "prefix") out += s.prefix;
        else if (key == "msg") out += s.message;
        else if (key == "spinner") out += kSpinner[s.tick % std::size(kSpinner)];
        else if (key == "elapsed") out += hms(s.elapsed);
        else if (key == "pos") out += std::to_string(s.pos);
        else if (key == "len") out += std::to_string(s.len);
        else if (key == "bytes") out += human_bytes(static_cast<double>(s.pos));
        else if (key == "total_bytes") out += human_bytes(static_cast<double>(s.len));
        else if (key == "per_sec") out += fmt::format("{:.2f}/s", rate);
        else if (key == "bytes_per_sec") out += human_bytes(rate) + "/s";
        else if (key == "eta") {
            // Nothing moved yet: no estimate rather than a false "0s".
            if (s.len <= s.pos) out += "0s";
            else if (rate <= 0) out += "–";
            else
                out += hms(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(s.len - s.pos) / rate)));
        } else if (key == "wide_bar" || key.starts_with("bar")) {
            std::size_t width = 40;
            std::string_view done_color, todo_color;
            if (key.starts_with("bar:")) {
                std::string_view spec = key.substr(4);
                auto dot = spec.find('.');
                std::string_view w = spec.substr(0, dot);
                if (w.empty() || w.size() > 3 || w.find_first_not_of("0123456789") != std::string_view::npos)
                    return std::nullopt;
                width = std::stoul(std::string(w));
                if (dot != std::string_view::npos) {
                    std::string_view colors = spec.substr(dot + 1);
                    auto slash = colors.find('/');
                    done_color = colors.substr(0, slash);
                    todo_color = slash == std::string_view::npos ? "" : colors.substr(slash + 1);
                    if (color_code(done_color) < 0 || (!todo_color.empty() && color_code(todo_color) < 0))
                        return std::nullopt;
                }
            } else if (key != "bar" && key != "wide_bar") {
                return std::nullopt;
            }
            width = std::min(width, bar_cap);
            if (bar_cells) *bar_cells += width;
            std::size_t filled = s.len == 0 ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(s.pos, s.len) * width / s.len);
            std::string done_part(filled, chars[0]);
            std::string todo_part;
            if (filled < width) {
                todo_part += filled > 0 || s.pos > 0 ? chars[1] : chars[2];
                todo_part += std::string(width - filled - 1, chars[2]);
            }
            if (color && !done_color.empty() && !done_part.empty()) done_part = fmt::format("\x1b[{}m{}\x1b[0m", color_code(done_color), done_part);
            if (color && !todo_color.empty() && !todo_part.empty()) todo_part = fmt::format("\x1b[{}m{}\x1b[0m", color_code(todo_color), todo_part);
            out += done_part + todo_part;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

constexpr std::size_t kNoCap = static_cast<std::size_t>(-1);

}  // namespace

std::optional<std::string> render_progress(std::string_view tpl, const ProgressState& s, std::string_view chars,
                                           bool color) {
    return render_line(tpl, s, chars, color, kNoCap, nullptr);
}

std::size_t columns_from(unsigned window_columns, const char* columns_env) {
    if (window_columns > 0) return window_columns;
    if (columns_env && *columns_env) {
        std::string_view v(columns_env);
        if (v.size() <= 5 && v.find_first_not_of("0123456789") == std::string_view::npos) {
            const auto n = std::stoul(std::string(v));
            if (n > 0) return n;
        }
    }
    return 80;
}

std::size_t terminal_columns(int fd) {
    winsize ws{};
    const unsigned cols = ::ioctl(fd, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
    return columns_from(cols, cols > 0 ? nullptr : std::getenv("COLUMNS"));
}

namespace {

bool is_rate_key(std::string_view key) { return key == "per_sec" || key == "bytes_per_sec" || key == "eta"; }

// The template without its rate and ETA: a "(...)" group that holds only
// those goes whole, with the space before it; elsewhere the placeholder alone.
std::string without_rate(std::string_view tpl) {
    std::string t(tpl);
    for (;;) {
        std::size_t at = std::string::npos, end = 0;
        for (std::size_t i = t.find('{'); i != std::string::npos; i = t.find('{', i + 1)) {
            end = t.find('}', i);
            if (end == std::string::npos) return t;
            if (is_rate_key(std::string_view(t).substr(i + 1, end - i - 1))) {
                at = i;
                break;
            }
        }
        if (at == std::string::npos) return t;
        std::size_t from = at, to = end + 1;
        const auto open = t.rfind('(', at);
        const auto close = t.find(')', end);
        if (open != std::string::npos && close != std::string::npos && t.find(')', open) == close) {
            // Only rate and ETA placeholders inside the group.
            bool only_rate = true;
            for (std::size_t i = t.find('{', open); i != std::string::npos && i < close; i = t.find('{', i + 1)) {
                const auto e = t.find('}', i);
                if (e == std::string::npos || !is_rate_key(std::string_view(t).substr(i + 1, e - i - 1))) only_rate = false;
            }
            if (only_rate) {
                from = open > 0 && t[open - 1] == ' ' ? open - 1 : open;
                to = close + 1;
            }
        }
        t.erase(from, to - from);
    }
}

// The longest head of whole grapheme clusters that fits `columns`.
std::string_view head_within_width(std::string_view text, std::size_t columns) {
    std::size_t cut = 0, width = 0;
    while (cut < text.size()) {
        const std::size_t next = grapheme_end(text, cut);
        const std::size_t w = display_width(text.substr(cut, next - cut));
        if (width + w > columns) break;
        width += w;
        cut = next;
    }
    return text.substr(0, cut);
}

// A name cut to `columns` (at least 1): its tail behind "…".
std::string cut_name(std::string_view name, std::size_t columns) {
    if (display_width(name) <= columns) return std::string(name);
    return "…" + std::string(tail_within_width(name, columns - 1));
}

// The columns a name keeps before the rate and ETA go.
constexpr std::size_t kNameFloor = 12;
// Bar cells kept before the name goes.
constexpr std::size_t kMinBarCells = 10;

}  // namespace

std::optional<std::string> render_progress_fitted(std::string_view tpl, const ProgressState& s,
                                                  std::string_view chars, bool color, std::size_t columns) {
    const std::size_t budget = columns > 1 ? columns - 1 : 1;
    auto full = render_line(tpl, s, chars, false, kNoCap, nullptr);
    if (!full) return std::nullopt;
    if (display_width(*full) <= budget) return render_line(tpl, s, chars, color, kNoCap, nullptr);

    const std::size_t from = std::min(s.name_from, s.message.size());
    const std::size_t to = std::max(from, std::min(s.name_to, s.message.size()));
    const std::string name = s.message.substr(from, to - from);
    // Only a name the line shows can be cut to make room.
    const std::size_t name_width = tpl.find("{msg}") != std::string_view::npos ? display_width(name) : 0;
    auto named = [&](std::size_t name_columns) {
        ProgressState n = s;
        n.message = s.message.substr(0, from) + cut_name(name, name_columns) + s.message.substr(to);
        return n;
    };
    // Fits the line of `t` with bars of at most `cap` cells by cutting the
    // name, keeping at least `floor` columns of it.
    auto fit = [&](std::string_view t, std::size_t cap, std::size_t floor) -> std::optional<std::string> {
        auto line = render_line(t, s, chars, false, cap, nullptr);
        if (!line) return std::nullopt;
        const std::size_t width = display_width(*line);
        if (width <= budget) return render_line(t, s, chars, color, cap, nullptr);
        const std::size_t over = width - budget;
        if (name_width <= over || name_width - over < std::min(floor, name_width)) return std::nullopt;
        return render_line(t, named(name_width - over), chars, color, cap, nullptr);
    };
    // The line of `t` with its bars as wide as fits: the name is cut to
    // `floor` columns first, then the bars narrow, down to kMinBarCells each.
    auto fit_narrowing = [&](std::string_view t, std::size_t floor) -> std::optional<std::string> {
        if (auto l = fit(t, kNoCap, floor)) return l;
        std::size_t cells = 0;
        auto whole = render_line(t, s, chars, false, kNoCap, &cells);
        if (!whole || cells == 0) return std::nullopt;
        std::size_t bars = 0;
        for (auto i = t.find("{bar"); i != std::string_view::npos; i = t.find("{bar", i + 1)) ++bars;
        for (auto i = t.find("{wide_bar}"); i != std::string_view::npos; i = t.find("{wide_bar}", i + 1)) ++bars;
        bars = std::max<std::size_t>(bars, 1);
        const std::size_t per_bar = cells / bars;
        // As wide as with the name at `floor` columns (a cut between wide
        // characters may leave it one narrower).
        const std::size_t width = display_width(*whole) - (name_width > floor ? name_width - floor : 0);
        if (per_bar <= kMinBarCells || width <= budget) return std::nullopt;
        const std::size_t shrink = (width - budget + bars - 1) / bars;
        const std::size_t cap = std::max(kMinBarCells, per_bar - std::min(shrink, per_bar));
        return fit(t, cap, floor);
    };
    // The rate and ETA go only when not even the narrowest bars leave room
    // for them beside what is kept of the name.
    if (auto l = fit_narrowing(tpl, kNameFloor)) return l;
    const std::string plain = without_rate(tpl);
    if (auto l = fit_narrowing(plain, kNameFloor)) return l;
    const std::size_t cap = kMinBarCells;
    if (auto l = fit(plain, cap, 1)) return l;
    // Nothing left to give up: the head of the line, without colour.
    auto last = render_line(plain, name_width > 0 ? named(1) : s, chars, false, cap, nullptr);
    std::string head(head_within_width(last ? *last : *full, budget));
    while (head.ends_with(' ')) head.pop_back();
    return head;
}

namespace {

// Tab, line feed and carriage return as \t, \n, \r; every other C0 or C1
// control as \u{hex}; invalid bytes as U+FFFD.
std::string escape_item_controls(std::string_view text) {
    std::string out;
    for (char32_t c : utf8::decode_all(utf8::lossy(text)).value_or(std::vector<char32_t>{})) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        else utf8::append(out, c);
    }
    return out;
}

}  // namespace

std::string progress_item_text(std::string_view text) {
    std::string esc = escape_item_controls(text);
    if (display_width(esc) <= 60) return esc;
    return "…" + std::string(tail_within_width(esc, 60 - display_width("…")));
}

namespace {

// The terminal line the bars draw on. Bars and every other writer to
// standard output and error take turns through this lock; `shown` is the
// text of the bar drawn last, while one is drawn and not finished.
struct TerminalLine {
    std::mutex mu;
    const ProgressBar* owner = nullptr;
    std::string shown;
    // A ^C the terminal echoed that no redraw has cleared yet.
    std::atomic<bool> ctrl_c_echoed{false};
};

TerminalLine& terminal_line() {
    static TerminalLine t;
    return t;
}

void write_raw(std::string_view text, int fd = 2) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // progress is best effort
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

constexpr std::string_view kClearLine = "\r\x1b[2K";

// Columns of a drawn line, its colour sequences left out.
std::size_t visible_width(std::string_view line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b') {
            while (i < line.size() && line[i] != 'm') ++i;
            continue;
        }
        text += line[i];
    }
    return display_width(text);
}

// Parts (tenths, hundredths) of the length reached; none of a length of 0.
unsigned reached_of(std::uint64_t pos, std::uint64_t len, unsigned parts) {
    if (len == 0) return 0;
    return static_cast<unsigned>(static_cast<unsigned __int128>(std::min(pos, len)) * parts / len);
}
unsigned tenths(std::uint64_t pos, std::uint64_t len) { return reached_of(pos, len, 10); }

// A drawn bar is redrawn at most this often, unless it moved by another
// hundredth of its length: the many small steps of one body cost little,
// and a bar still shows each visible step.
constexpr auto kRedrawInterval = std::chrono::milliseconds(50);

// A bar that is not drawn in place writes whole lines, serialised with the
// other writers; it never owns the terminal line.
void write_plain_line(const std::string& line) {
    TerminalLine& t = terminal_line();
    std::lock_guard l(t.mu);
    write_raw(line + "\n");
}

// Draws (or, with `final_line`, finishes) a bar's line; `line` none clears it.
void draw_line(const ProgressBar* bar, const std::optional<std::string>& line, bool final_line) {
    TerminalLine& t = terminal_line();
    std::lock_guard l(t.mu);
    if (!line) {
        if (t.owner == bar) {
            write_raw(kClearLine);
            t.owner = nullptr;
            t.shown.clear();
            t.ctrl_c_echoed = false;
        }
        return;
    }
    std::string out = std::string(kClearLine) + *line;
    if (final_line) out += '\n';
    write_raw(out);
    t.ctrl_c_echoed = false;  // cleared with the line
    if (final_line) {
        // The finished line stays where it is; no bar is on the screen now.
        t.owner = nullptr;
        t.shown.clear();
    } else {
        t.owner = bar;
        t.shown = *line;
    }
}

}  // namespace

namespace progress_detail {

void begin_other_output(int fd) {
    TerminalLine& t = terminal_line();
    t.mu.lock();
    if (t.owner) {
        write_raw(kClearLine);
        t.ctrl_c_echoed = false;
    } else if (t.ctrl_c_echoed && ::isatty(fd) == 1) {
        // The echoed ^C stays, and the text starts below it.
        write_raw("\n", fd);
        t.ctrl_c_echoed = false;
    }
}

void end_other_output(std::string_view written) {
    TerminalLine& t = terminal_line();
    // Text that did not end its line is ended first, so the bar drawn again
    // below never overwrites it.
    if (t.owner) {
        if (!written.empty() && written.back() != '\n') write_raw("\n");
        // Drawn for a terminal that has narrowed since, the line would wrap:
        // its own tick draws it again at the new width.
        if (visible_width(t.shown) < terminal_columns(2)) write_raw(std::string(kClearLine) + t.shown);
    }
    t.mu.unlock();
}

}  // namespace progress_detail

namespace {

void write_said_line(std::string_view line) {
    progress_detail::begin_other_output(2);
    write_raw(line, 2);
    progress_detail::end_other_output(line);
}

}  // namespace

void note_ctrl_c_echo() {
    if (::isatty(2) == 1 || ::isatty(1) == 1) terminal_line().ctrl_c_echoed = true;
}

ProgressBar::ProgressBar(std::string tpl, std::string fallback, std::string prefix, std::uint64_t len,
                         std::string chars)
    : tpl_(std::move(tpl)),
      chars_(std::move(chars)),
      start_(progress_now()),
      live_(progress_output().terminal),
      color_(progress_output().color) {
    state_.prefix = std::move(prefix);
    state_.len = len;
    if (!render_progress(tpl_, state_, chars_, false)) tpl_ = std::move(fallback);
    // Plain lines are written on progress alone; only a drawn bar ticks.
    if (!live_) return;
    ticker_ = std::jthread([this](std::stop_token st) {
        std::unique_lock l(mu_);
        while (!st.stop_requested() && !done_) {
            cv_.wait_for(l, std::chrono::milliseconds(200));
            if (done_ || st.stop_requested()) break;
            ++state_.tick;
            draw_locked(true);
        }
    });
}

ProgressBar::~ProgressBar() { finish_and_clear(); }

std::optional<std::string> ProgressBar::line_locked() {
    state_.elapsed = progress_now() - start_;
    // The texts are escaped here; only our own cursor and colour sequences
    // reach the terminal raw.
    ProgressState shown = state_;
    shown.prefix = utf8::escape_controls(shown.prefix);
    const std::string_view msg = state_.message;
    const std::size_t from = std::min(state_.name_from, msg.size());
    const std::size_t to = std::max(from, std::min(state_.name_to, msg.size()));
    const std::string lead = utf8::escape_controls(msg.substr(0, from));
    const std::string name = utf8::escape_controls(msg.substr(from, to - from));
    shown.message = lead + name + utf8::escape_controls(msg.substr(to));
    shown.name_from = lead.size();
    shown.name_to = lead.size() + name.size();
    // Drawn in place: fitted to the terminal as it is now, so a resize is
    // followed at the next draw. Plain lines go to a log whole.
    if (live_) return render_progress_fitted(tpl_, shown, chars_, color_, terminal_columns(2));
    return render_progress(tpl_, shown, chars_, color_);
}

void ProgressBar::draw_locked(bool always) {
    if (live_) {
        const auto now = progress_now();
        const unsigned hundredths = reached_of(state_.pos, state_.len, 100);
        if (!always && drawn_ && now - last_draw_ < kRedrawInterval && hundredths == drawn_hundredths_) return;
        drawn_ = true;
        last_draw_ = now;
        drawn_hundredths_ = hundredths;
        if (auto line = line_locked()) draw_line(this, line, false);
        return;
    }
    // Plain lines: a spinner's first line, a bar's line each time it reaches
    // another tenth of its length, and the line either ends with; so a log
    // holds a few lines per display however many steps it takes.
    if (state_.len == 0) {
        if (!plain_written_ && !state_.message.empty()) write_plain_locked();
        return;
    }
    const unsigned reached = tenths(state_.pos, state_.len);
    if (reached <= plain_tenths_ || reached >= 10) return;
    plain_tenths_ = reached;
    write_plain_locked();
}

void ProgressBar::write_plain_locked() {
    if (auto line = line_locked()) write_plain_line(*line);
    plain_written_ = true;
    plain_pos_ = state_.pos;
}

void ProgressBar::stop_tick() {
    {
        std::lock_guard l(mu_);
        done_ = true;
    }
    cv_.notify_all();
    if (ticker_.joinable() && ticker_.get_id() != std::this_thread::get_id()) ticker_.join();
}

void ProgressBar::inc(std::uint64_t n) {
    std::lock_guard l(mu_);
    if (done_) return;
    state_.pos += n;
    draw_locked();
}

void ProgressBar::resume_at(std::uint64_t pos) {
    std::lock_guard l(mu_);
    if (done_ || pos <= state_.pos) return;
    raise_done_before_locked(pos);
}

void ProgressBar::inc_done_before(std::uint64_t n) {
    std::lock_guard l(mu_);
    if (done_ || n == 0) return;
    raise_done_before_locked(state_.pos + n);
}

void ProgressBar::raise_done_before_locked(std::uint64_t pos) {
    state_.base += pos - state_.pos;
    state_.pos = pos;
    // A plain log goes on from here, not with the tenths the resume skipped.
    if (live_) {
        draw_locked(true);
    } else {
        plain_tenths_ = tenths(state_.pos, state_.len);
        plain_pos_ = state_.pos;
    }
}

void ProgressBar::set_message(std::string msg) { set_message(std::move(msg), 0, std::string::npos); }

void ProgressBar::set_message(std::string msg, std::size_t name_from, std::size_t name_to) {
    std::lock_guard l(mu_);
    if (done_) return;
    state_.message = std::move(msg);
    state_.name_from = name_from;
    state_.name_to = name_to;
    if (live_ || state_.len == 0) draw_locked();
}

std::uint64_t ProgressBar::position() const {
    std::lock_guard l(mu_);
    return state_.pos;
}

// The last state as one final line; nothing is drawn after it.
void ProgressBar::finish_line(std::optional<std::string> msg) {
    {
        std::lock_guard l(mu_);
        if (done_) return;
    }
    stop_tick();
    std::lock_guard l(mu_);
    if (msg) {
        // A closing message tells counts, never a name to cut from its start.
        state_.message = std::move(*msg);
        state_.name_from = state_.name_to = state_.message.size();
    }
    if (live_) draw_line(this, line_locked().value_or(std::string()), true);
    else write_plain_locked();
}

void ProgressBar::finish() { finish_line(std::nullopt); }

void ProgressBar::finish_with_message(std::string msg) { finish_line(std::move(msg)); }

void ProgressBar::finish_and_clear() {
    {
        std::lock_guard l(mu_);
        if (done_) return;
    }
    stop_tick();
    if (live_) {
        draw_line(this, std::nullopt, false);
        return;
    }
    // A log keeps where a bar stopped, when it moved since its last line.
    std::lock_guard l(mu_);
    if (state_.len > 0 && state_.pos != plain_pos_) write_plain_locked();
}

}  // namespace mirel
