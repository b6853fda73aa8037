/*
 * Writes rows of cells as CSV through a descriptor, moving to a new numbered file when the next
 * row would pass the byte limit. Each numbered file is noted in a ledger beside the base before it
 * is created, and the next open on the same base reads that ledger to delete what an earlier run
 * left. Opening therefore checks the paths, claims the names, clears old parts and only then
 * truncates the base file. Rows wait in memory between writes, so a caller that wants to learn of
 * a late write error has to call close itself.
 */
#include "core/support/csv_parts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/support/fd_io.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/run_files.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

namespace fs = std::filesystem;

// Inner quotes are doubled and the whole cell is wrapped, so a"b becomes "a""b"; a cell without
// special characters is returned unchanged.
std::string csv_field(std::string_view v) {
    if (v.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(v);
    std::string out = "\"";
    for (char c : v) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// A stem that is not valid UTF-8 could not be shown or matched as text.
std::string stem_of(const fs::path& base) {
    // Only the last extension goes: "a.b.csv" gives "a.b". A leading dot is no extension, so
    // ".csv" stays whole.
    std::string name = base.filename().string();
    auto dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    if (stem.empty() || !utf8::valid(stem)) return "report";
    return stem;
}

fs::path ledger_path(const fs::path& base) { return fs::path(base.string() + ".parts"); }
constexpr std::string_view kLedgerMark = "# mirel-cli report parts";

// "<stem>.part-NNNN.csv" exactly as a part number above 1 is written.
bool is_part_name(const fs::path& base, std::string_view name) {
    // The prefix ends in '-' and the suffix starts with '.', so the two cannot overlap in a name
    // that passes both tests, and the length subtraction below cannot wrap.
    const std::string prefix = stem_of(base) + ".part-";
    if (!name.starts_with(prefix) || !name.ends_with(".csv")) return false;
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const bool all_digits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Ten digits are enough for the largest 32-bit part number and keep stoull far from overflow.
    if (digits.size() < 4 || digits.size() > 10 || !all_digits) return false;
    const auto n = std::stoull(std::string(digits));
    // Formatting the number again rejects other spellings: "0002" passes, while "00002" comes back
    // as "0002" and is refused.
    return n >= 2 && n <= 0xffffffffULL && fmt::format("{:04}", n) == digits;
}

// One line of at most `cap` bytes into `line`; false at the end of input or
// when the line is longer (the rest of it is then consumed and dropped).
bool bounded_line(std::istream& in, std::string& line, std::size_t cap, bool& more) {
    // `more` tells the two false results apart: it stays false at the end of input and is true
    // after an overlong line. A last line without a newline still counts as a line.
    line.clear();
    more = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        more = true;
        if (c == '\n') return true;
        // Reached only by a further byte that is not a newline, so a line of exactly `cap` bytes
        // is accepted.
        if (line.size() == cap) {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    return more;
}

// Gathered rows go out once they fill this much.
constexpr std::size_t kFlushAt = 64u << 10;

Result<void> write_fd(int fd, std::string_view text, const fs::path& p) {
    if (!fdio::write_all(fd, text)) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    return {};
}

}  // namespace

void claim_report_files(const fs::path& base) {
    const std::string name = base.filename().string();
    if (name.empty()) return;
    support::claim_run_files(base.parent_path(), "report:" + name,
                             [base, name, ledger = ledger_path(base).filename().string()](std::string_view n) {
                                 return n == name || n == ledger || is_part_name(base, n);
                             });
}

bool read_report_ledger(const fs::path& base, std::istream& in, const std::function<bool(const std::string&)>& each) {
    // A part name is the stem (one file name) and about twenty bytes more.
    constexpr std::size_t kCap = 4096;
    std::string name;
    bool more = false;
    // A ledger that could not be opened yields no first line and so ends here too, as not ours.
    if (!bounded_line(in, name, kCap, more) || name != kLedgerMark) return false;
    for (;;) {
        bool whole = bounded_line(in, name, kCap, more);
        if (!more) return true;
        // Every entry must have the form of a part of this very base, so an edited ledger cannot
        // name another file or a path with a slash. The result stays true when `each` stops early,
        // because it only tells whose ledger it is.
        if (whole && is_part_name(base, name) && !each(name)) return true;
    }
}

std::string csv_line(const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += csv_field(cells[i]);
    }
    return out + "\n";
}

fs::path report_part_path(const fs::path& base, std::uint32_t part) {
    // Parts 0 and 1 are both the base file itself. Part 12 of "out/run.csv" is
    // "out/run.part-0012.csv"; numbers above 9999 simply grow wider.
    if (part <= 1) return base;
    return base.parent_path() / fmt::format("{}.part-{:04}.csv", stem_of(base), part);
}

Result<OpenPart> open_report_part(const fs::path& base, std::uint32_t part, std::string_view header, bool truncate) {
    fs::path p = report_part_path(base, part);
    if (auto kept = support::check_local_path(p); !kept) return fail(kept.error());
    if (p.has_parent_path() && !p.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), p.parent_path().string())));
    }
    // Truncating leaves size 0, so the header is written again below; appending keeps a filled
    // file as it is, and its present size becomes the starting byte count.
    auto opened = support::open_local_write(p, O_CREAT | (truncate ? O_TRUNC : O_APPEND), 0644);
    if (!opened) return fail(opened.error());
    if (!*opened) return fail(CliError::io(IoError::from_errno(errno, p.string())));
    // The descriptor is taken out as a plain int, so each failure path from here on closes it by
    // hand.
    int fd = std::exchange(opened->fd, -1);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may overwrite errno.
        int e = errno;
        ::close(fd);
        return fail(CliError::io(IoError::from_errno(e, p.string())));
    }
    if (st.st_size == 0) {
        if (auto r = write_fd(fd, header, p); !r) {
            ::close(fd);
            return fail(r.error());
        }
        return OpenPart{fd, header.size()};
    }
    return OpenPart{fd, static_cast<std::uint64_t>(st.st_size)};
}

Result<ReportWriter> ReportWriter::open(const fs::path& base, const std::vector<std::string>& header,
                                        std::uint64_t part_limit) {
    // Reports and manifests, and the ledger of their parts beside them,
    // which is read first.
    if (auto kept = support::check_local_write(base); !kept) return fail(kept.error());
    if (auto kept = support::check_local_read(ledger_path(base)); !kept) return fail(kept.error());
    claim_report_files(base);
    if (base.has_parent_path() && !base.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(base.parent_path(), ec);
        if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), base.parent_path().string())));
    }
    // Only parts this program recorded are removed; a file that merely looks
    // like a part may be the user's, and so may a ".parts" file without our
    // first line.
    {
        std::ifstream in(ledger_path(base));
        // The callback can only say stop, so the error that made it stop travels out through this
        // variable.
        std::optional<CliError> failed;
        const bool ours = read_report_ledger(base, in, [&](const std::string& name) {
            fs::path p = base.parent_path() / name;
            if (auto kept = support::check_local_path(p); !kept) {
                failed = kept.error();
                return false;
            }
            struct stat st {};
            // lstat does not follow links, so a symbolic link or a folder under a recorded name is
            // left in place. A part that is already gone is no error.
            if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.c_str()) != 0) {
                failed = CliError::io(IoError::from_errno(errno, p.string()));
                return false;
            }
            return true;
        });
        if (failed) return fail(*failed);
        // Reached only when no removal failed; after a failure the ledger stays, and a later run
        // can try the same names again.
        if (ours) {
            in.close();
            ::unlink(ledger_path(base).c_str());
        }
    }
    ReportWriter w;
    w.base_ = base;
    w.header_ = csv_line(header);
    w.limit_ = part_limit;
    auto first = open_report_part(base, 1, w.header_, true);
    if (!first) return fail(first.error());
    w.fd_ = first->fd;
    w.bytes_ = first->bytes;
    return w;
}

// The source gives up its descriptor, otherwise both destructors would close the same number.
ReportWriter::ReportWriter(ReportWriter&& o) noexcept
    : base_(std::move(o.base_)), header_(std::move(o.header_)), fd_(o.fd_), part_(o.part_), bytes_(o.bytes_),
      limit_(o.limit_), ledger_owned_(o.ledger_owned_), pending_(std::move(o.pending_)) {
    o.fd_ = -1;
}

Result<void> ReportWriter::flush() {
    if (pending_.empty() || fd_ < 0) return {};
    auto r = write_fd(fd_, pending_, report_part_path(base_, part_));
    // Cleared after a failed write as well, so a later flush or close does not send the same rows
    // twice.
    pending_.clear();
    return r;
}

Result<void> ReportWriter::close() {
    if (fd_ < 0) return {};
    auto flushed = flush();
    int fd = fd_;
    // Reset before the close, so that a second call or the destructor finds nothing left to do. An
    // error from ::close takes precedence over one from the flush.
    fd_ = -1;
    if (::close(fd) != 0) return fail(CliError::io(IoError::from_errno(errno, report_part_path(base_, part_).string())));
    return flushed;
}

ReportWriter::~ReportWriter() {
    if (fd_ >= 0) (void)close();
}

Result<void> ReportWriter::write_line(const std::vector<std::string>& cells) {
    std::string line = csv_line(cells);
    // The first test demands at least one row in the current part, so a row larger than the limit
    // gets a part to itself instead of rolling over forever. With a 10-byte header, a limit of 100
    // and 90 bytes so far, a 20-byte row would make 110 and starts a new part, which then counts
    // 30.
    if (bytes_ > header_.size() && bytes_ + line.size() > limit_) {
        // Must come before the part number changes: the gathered rows belong to the old
        // descriptor, and flush names the file by the current number in its error.
        if (auto r = flush(); !r) return r;
        ++part_;
        // Noted before it exists, so a later run can remove it.
        {
            // The list is ours only when this run created it: a file of that
            // name already there is left alone (its parts then stay too).
            const std::string entry = report_part_path(base_, part_).filename().string() + "\n";
            const fs::path lp = ledger_path(base_);
            // Part 2 is the first numbered file, so the ledger is created here, marker and first
            // entry together. O_EXCL makes the open fail if the name exists, and the later parts
            // are then not recorded either.
            if (part_ == 2) {
                int fd = ::open(lp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                ledger_owned_ = fd >= 0 && fdio::write_all(fd, std::string(kLedgerMark) + "\n" + entry);
                if (fd >= 0) ::close(fd);
            } else if (ledger_owned_) {
                int fd = ::open(lp.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    (void)fdio::write_all(fd, entry);
                    ::close(fd);
                }
            }
        }
        auto next = open_report_part(base_, part_, header_, true);
        if (!next) return fail(next.error());
        ::close(fd_);
        fd_ = next->fd;
        bytes_ = next->bytes;
    }
    pending_ += line;
    // Counts the row while it is still in memory, so the limit check does not depend on when rows
    // are flushed.
    bytes_ += line.size();
    if (pending_.size() >= kFlushAt) return flush();
    return {};
}

}  // namespace mirel
