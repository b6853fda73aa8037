// qo-filaro cat: the bytes of one drive file (or a range of it) on standard
// output, streamed chunk by chunk under the CRC-64 check of the download.

#include <unistd.h>

#include <fmt/format.h>

#include "core/agent/checked_write.hpp"
#include "core/support/crypto.hpp"
#include "core/support/interrupt.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/handler/listing/cat.hpp"
#include "filaro/handler/listing/listing.hpp"
#include "filaro/handler/shared/context.hpp"
#include "filaro/handler/shared/output.hpp"
#include "filaro/handler/shared/router.hpp"
#include "filaro/handler/shared/target.hpp"

namespace mirel::filaro {

namespace {

// Writes every chunk to the descriptor as it arrives. The body is read to
// its end whether or not the reply announced a size: a reply without size
// headers still carries the file.
class StdoutConsumer : public DownloadConsumer {
public:
    explicit StdoutConsumer(int fd) : fd_(fd) {}
    DriveResult<void> begin(const FileHeaderInfo& info) override {
        // Bytes already on standard output cannot be taken back, so an
        // attempt after a partial or failed body is refused; the first
        // attempt's own failure is reported when it is known.
        if (written_ > 0) {
            if (armed_ && crc_ != expected_)
                return drive_fail(FilaroError::body_io(IoError{
                    IoKind::InvalidData, fmt::format("CRC64 checksum mismatch: expected {}, got {}", expected_, crc_)}));
            return drive_fail(FilaroError::body_io(
                IoError{IoKind::Interrupted, "download was interrupted after output had been written"}));
        }
        armed_ = info.crc_armed();
        expected_ = info.hash_crc64_ecma;
        return {};
    }
    DriveResult<void> chunk(std::string_view data) override {
        // Not a body error: nothing may try the download again, and a reader
        // that closed the pipe ends the command with this error too.
        if (auto w = write_body_output(fd_, data); !w) return drive_fail(FilaroError::cli(w.error()));
        written_ += data.size();
        if (armed_) crc_ = crypto::crc64_update(crc_, data.data(), data.size());
        return {};
    }
    DriveResult<void> end() override { return {}; }
    // Bytes on standard output cannot be taken back: a bad body is final.
    bool refetch_bad_body() const override { return false; }

private:
    int fd_;
    std::uint64_t written_ = 0;
    bool armed_ = false;
    std::uint64_t expected_ = 0;
    std::uint64_t crc_ = 0;
};

}  // namespace

std::string normalize_filaro_range(std::string_view range) {
    auto b = range.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return "bytes=";
    auto e = range.find_last_not_of(" \t\r\n");
    std::string v(range.substr(b, e - b + 1));
    return v.starts_with("bytes=") ? v : "bytes=" + v;
}

Result<int> filaro_cat(const FilaroClient& c, const cli::CatArgs& a, FilaroTarget target, int out_fd) {
    if (a.by_name) {
        if (auto r = resolve_target_names(c, target); !r) return fail(r.error());
    }
    const FilaroTarget* file = &target;
    auto in = GetFileInput::make(file->instance, file->space, file->path);
    // A range that is no header value fails before anything is sent, and is
    // not shown back.
    if (a.range) in.range = normalize_filaro_range(*a.range);
    StdoutConsumer consumer(out_fd);
    auto r = get_file(c, in, consumer);
    // A body that failed as it was read, its CRC-64 check included, is the
    // command's I/O error, with the exit code of its kind.
    if (!r && r.error().kind() == FilaroError::Kind::BodyIo && r.error().io_error())
        return fail(CliError::io(*r.error().io_error()));
    if (!r) return fail(filaro_error_to_cli_error(r.error()));
    // The whole body is out: it is the result, as an envelope would be.
    if (out_fd == 1) support::note_result_printed(true);
    return 0;
}

void register_filaro_cat() {
    register_filaro_high_level<cli::CatArgs>(
        [](const GlobalArgs&, FilaroCommandContext& ctx, const cli::FilaroCommand& cmd) -> Result<int> {
            auto t = made_target<FilaroTarget>(ctx.target);
            if (!t) return fail(t.error());
            return filaro_cat(ctx.client, std::get<cli::CatArgs>(cmd), std::move(*t), STDOUT_FILENO);
        });
}

}  // namespace mirel::filaro
