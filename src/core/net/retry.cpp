/*
 * Decides whether a failed exchange may be tried again and how long to wait first. The predicates
 * judge a method, a status or an error, with idempotency passed in by the caller. The wait comes
 * either from the attempt number or from the server's retry-after header, which is read as seconds
 * first and as an HTTP date second. Nothing here sleeps, sends or keeps state, and the current
 * time is a parameter.
 */
#include "core/net/retry.hpp"
#include "core/support/ascii.hpp"

#include <array>
#include <cctype>
#include <charconv>

namespace mirel::net {
namespace {

bool visible_or_tab(std::string_view v) {
    for (unsigned char c : v)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
    return true;
}

std::string_view trim_ws(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

int month_index(std::string_view m) {
    static constexpr std::array<std::string_view, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (names[i] == m) return i + 1;
    return 0;
}

// Writes out even when it fails: "1x" leaves 1 there, so use it only after true. Callers pass at
// most four characters, which keeps the int from overflowing.
bool digits(std::string_view s, int& out) {
    if (s.empty()) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// HH:MM:SS
bool parse_clock(std::string_view s, int& h, int& m, int& sec) {
    // The length test comes first so that the fixed positions read below exist.
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
    // Second 60 is let through for leap seconds; make_time then carries it over, so 08:49:60
    // becomes 08:50:00.
    return digits(s.substr(0, 2), h) && digits(s.substr(3, 2), m) && digits(s.substr(6, 2), sec) && h < 24 &&
           m < 60 && sec < 61;
}

std::optional<std::chrono::system_clock::time_point> make_time(int y, int mo, int d, int h, int mi, int s) {
    using namespace std::chrono;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Refuses days the calendar lacks, such as 31 Feb, before the conversion to a day count.
    if (!ymd.ok()) return std::nullopt;
    return sys_days(ymd) + hours(h) + minutes(mi) + seconds(s);
}

// Runs of spaces yield no empty parts, so the padded day in "Nov  6" still gives five parts for
// asctime. The parts are views into s and must not outlive it.
std::vector<std::string_view> split_spaces(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

}  // namespace

bool method_is_idempotent(std::string_view method) {
    return method == "OPTIONS" || method == "GET" || method == "PUT" || method == "DELETE" || method == "HEAD";
}

bool is_retryable_status(std::uint16_t status, bool idempotent) {
    if (status == 429 || (status >= 500 && status <= 599)) return true;
    return status == 408 && idempotent;
}

bool is_retryable_send_error(const HttpError& e, bool idempotent) {
    // Tested before the connect flag, so a cancelled send stays final even if it was still
    // connecting.
    if (is_build_error(e) || e.cancelled) return false;
    if (e.connect) return true;
    return idempotent;  // time-out, body or decode failure
}

bool is_retryable_transport_error(const CliError& e, bool idempotent) {
    const HttpError* h = e.http_error();
    return e.variant() == CliError::Variant::Http && h && is_retryable_send_error(*h, idempotent);
}

// Unlike is_retryable_transport_error it takes no idempotency, so a time-out counts as retryable
// whatever the method was.
bool is_retryable_error(const CliError& e) {
    if (e.variant() == CliError::Variant::TransferFailed) return true;
    const HttpError* h = e.http_error();
    return e.variant() == CliError::Variant::Http && h && !is_build_error(*h) && !h->cancelled;
}

std::chrono::milliseconds retry_backoff_delay(std::uint32_t attempt) {
    // Attempt 0 waits 200 ms, attempt 3 waits 1600 ms, and 5 or more 6400 ms. The cap also keeps
    // the shift below the width of the integer.
    return kBackoffBase * (1u << std::min(attempt, kBackoffMaxExponent));
}

std::optional<std::chrono::system_clock::time_point> parse_http_date(std::string_view text) {
    auto parts = split_spaces(text);
    int y = 0, d = 0, h = 0, mi = 0, s = 0;
    // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    if (parts.size() == 6 && parts[0].size() == 4 && parts[0].back() == ',' && parts[5] == "GMT") {
        int mo = month_index(parts[2]);
        if (mo && parts[1].size() == 2 && digits(parts[1], d) && parts[3].size() == 4 && digits(parts[3], y) &&
            parse_clock(parts[4], h, mi, s))
            return make_time(y, mo, d, h, mi, s);
        // The shape already matched this form, so a bad field ends the parse without trying the
        // others.
        return std::nullopt;
    }
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    if (parts.size() == 4 && parts[0].size() > 4 && parts[0].back() == ',' && parts[3] == "GMT") {
        auto dm = parts[1];
        // Pins the day, month and year to fixed positions, as in "06-Nov-94", before they are cut
        // out.
        if (dm.size() != 9 || dm[2] != '-' || dm[6] != '-') return std::nullopt;
        int mo = month_index(dm.substr(3, 3));
        int yy = 0;
        if (!mo || !digits(dm.substr(0, 2), d) || !digits(dm.substr(7, 2), yy) || !parse_clock(parts[2], h, mi, s))
            return std::nullopt;
        // Two-digit years more than 50 years ahead belong to the past century.
        y = yy < 70 ? 2000 + yy : 1900 + yy;
        return make_time(y, mo, d, h, mi, s);
    }
    // asctime: Sun Nov  6 08:49:37 1994
    if (parts.size() == 5 && parts[0].size() == 3) {
        int mo = month_index(parts[1]);
        if (mo && parts[2].size() <= 2 && digits(parts[2], d) && parse_clock(parts[3], h, mi, s) &&
            parts[4].size() == 4 && digits(parts[4], y))
            return make_time(y, mo, d, h, mi, s);
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> retry_after_delay(std::uint16_t status, const HeaderList& headers,
                                                           std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    if (!(status == 429 || (status >= 500 && status <= 599))) return std::nullopt;
    auto raw = find_header(headers, "retry-after");
    // A control or non-ASCII byte voids the whole header, as if the server had sent none.
    if (!raw || !visible_or_tab(*raw)) return std::nullopt;
    std::string_view v = trim_ws(*raw);
    milliseconds delay;
    if (auto secs = ascii::parse_plus_digits(v)) {
        // Compared as plain seconds before converting, so a huge number cannot overflow the
        // milliseconds: 120 gives 120000 ms, 900 gives 600000 ms.
        delay = *secs >= static_cast<std::uint64_t>(kMaxServerDelay.count()) ? duration_cast<milliseconds>(kMaxServerDelay)
                                                                             : duration_cast<milliseconds>(seconds(*secs));
    } else if (auto when = parse_http_date(v)) {
        delay = *when > now ? duration_cast<milliseconds>(*when - now) : milliseconds(0);
    } else {
        return std::nullopt;
    }
    // Needed for the date branch, where a date a day ahead would otherwise wait a day.
    return std::min(delay, duration_cast<milliseconds>(kMaxServerDelay));
}

}  // namespace mirel::net
