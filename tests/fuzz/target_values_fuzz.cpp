// Fuzz target of the low-level target values and integer options (see
// scripts/fuzz-targets-and-templates.sh): zub://bucket URIs, object-list URIs,
// bucket flags, the ranged signed integers, and the u8/u32/u64 options read
// through the real turbo and multipart records. Properties: no crash, hang or
// sanitizer report; an accepted bucket is non-empty without "/" and reads
// back the same; an integer is accepted exactly when it is an optionally
// signed run of digits inside its range, and keeps that value.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/parser.hpp"
#include "mutation_loop.hpp"
#include "zub/cli/multipart_args.hpp"
#include "zub/cli/record_rows.hpp"
#include "zub/cli/target_values.hpp"
#include "zub/cli/turbo_args.hpp"

using namespace mirel::zub::cli;

namespace {

using fuzz::require;

void uris(std::string_view text) {
    if (auto b = parse_bucket_uri_value(text)) {
        require(!b->empty() && b->find('/') == std::string::npos, "bucket is one segment");
        // The closing "/" keeps white space at the name's end (the client
        // refuses such a name before sending).
        auto again = parse_bucket_uri_value("zub://" + *b + "/");
        require(again && *again == *b, "bucket reads back");
    }
    if (auto u = parse_object_list_uri_value(text)) {
        require(u->starts_with("zub://") && u->size() > 6 && (*u)[6] != '/', "list URI names a bucket");
        auto again = parse_object_list_uri_value(*u);
        require(again && *again == *u, "list URI reads back");
    }
    if (auto f = parse_bucket_flag_value(text)) {
        require(!f->empty() && f->find('/') == std::string::npos, "bucket flag is a name");
        auto again = parse_bucket_flag_value(*f);
        require(again && *again == *f, "bucket flag reads back");
    }
}

// The value a run of digits (one optional sign) stands for, saturated far
// outside every range; none for any other text.
std::optional<__int128> reference_value(std::string_view s, bool signs) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || (signs && s[0] == '-'))) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    __int128 v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        if (v < (__int128{1} << 100)) v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

void ranged(std::string_view text) {
    constexpr std::int64_t lo64 = INT64_MIN, hi64 = INT64_MAX;
    const std::pair<std::int64_t, std::int64_t> ranges[] = {{0, 1}, {-5, 5}, {lo64, hi64}, {0, hi64}, {lo64, -1}};
    const auto ref = reference_value(text, true);
    for (auto [lo, hi] : ranges) {
        auto r = parse_ranged_integer(text, lo, hi);
        const bool want = ref && *ref >= lo && *ref <= hi;
        require(r.has_value() == want, "ranged acceptance");
        if (r) require(*r == std::to_string(static_cast<std::int64_t>(*ref)), "ranged value");
    }
}

std::expected<mirel::cli::Matches, mirel::cli::ParseError> parse_line(const mirel::cli::CommandSpec& spec,
                                                                     std::vector<std::string> words) {
    words.insert(words.begin(), "fuzz");
    return mirel::cli::parse(spec, words);
}

template <class R>
const mirel::cli::CommandSpec& spec_of() {
    static const mirel::cli::CommandSpec s{.name = "fuzz", .args = record_args<R>()};
    return s;
}

// Accepted exactly when the reference says so, with the reference value;
// "--flag VALUE" and "--flag=VALUE" alike. An option narrower than 64 bits
// reads a signed number and then checks its range, so "-0" is 0.
template <class R, class Field>
void integer_option(std::vector<std::string> words, std::string_view flag, std::string_view text, __int128 max,
                    Field get) {
    const bool narrower = max < __int128{UINT64_MAX};
    const auto ref = reference_value(text, narrower);
    const bool want = ref && *ref >= 0 && *ref <= max;
    for (bool joined : {false, true}) {
        auto line = words;
        if (joined) {
            line.push_back(std::string(flag) + "=" + std::string(text));
        } else {
            line.push_back(std::string(flag));
            line.push_back(std::string(text));
        }
        auto m = parse_line(spec_of<R>(), line);
        std::optional<R> rec;
        if (m) {
            auto r = read_record<R>(*m);
            if (r) rec = std::move(*r);
        }
        // A separate word that starts with '-' reads as an option, never as the value.
        require(rec.has_value() == (want && (joined || !text.starts_with('-'))), "integer option acceptance");
        if (rec) require(static_cast<__int128>(get(*rec)) == *ref, "integer option value");
    }
}

void kinds(std::string_view text) {
    integer_option<TurboOpenArgs>({}, "--mode", text, 1, [](const TurboOpenArgs& a) { return a.mode; });
    integer_option<MultipartUploadArgs>({"--upload-id", "u", "--body", "b"}, "--part-number", text, UINT32_MAX,
                                        [](const MultipartUploadArgs& a) { return a.part_number; });
    integer_option<TurboListArgs>({}, "--max-keys", text, UINT32_MAX,
                                  [](const TurboListArgs& a) { return a.max_keys.value_or(0); });
    integer_option<MultipartUploadArgs>({"--upload-id", "u", "--body", "b", "--part-number", "1"},
                                        "--decoded-content-length", text, UINT64_MAX,
                                        [](const MultipartUploadArgs& a) { return *a.decoded_content_length; });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> uri_seeds = {
        "zub://demo", " zub://demo/ ", "zub://demo//", "zub:///k", "zub://", "ZUB://demo", "zub://d\xe2\x80\x83",
        "\xe2\x80\x83zub://demo\xc2\xa0", "zub://de\x01mo/\x7f", "zub://\xff\xfe/", "zub://a/b/c", "a/b", "zub:demo",
        std::string("zub://\0demo", 11), "zub://" + std::string(20000, 'a'), std::string(5000, '/')};
    const std::vector<std::string> number_seeds = {
        "0", "+1", "-1", "1", "007", "+", "-", "", " 1", "1 ", "+-1", "--1", "1e3", "0x10", "1.5", "\xef\xbc\x91",
        "255", "256", "4294967295", "4294967296", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "18446744073709551615", "18446744073709551616",
        "+" + std::string(5000, '9'), std::string(3000, '0') + "1", "-" + std::string(400, '0')};
    return fuzz::run_readers(
        argc, argv,
        {{"uri", {uris, uri_seeds}}, {"ranged", {ranged, number_seeds}}, {"kinds", {kinds, number_seeds}}},
        "zub:/ZUB.\\-+_0123456789abc \t\r\n\x01\x7f\xff\xc3\xa9\xe2\x80\x83\xc2\xa0");
}
