#include "filaro/handler/batch/batch_driver.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/batch/book.hpp"
#include "core/support/bounded_pool.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/private_file.hpp"
#include "core/support/utf8.hpp"
#include "filaro/domain/errors.hpp"
#include "filaro/domain/operations.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/transfer/checkpoint_names.hpp"

namespace mirel::filaro {

namespace fs = std::filesystem;

// ---- item keys ----

std::string batch_item_key(std::string_view operation, std::string_view source, std::string_view destination) {
    return fmt::format("{}|{}|{}", operation, source, destination);
}

// ---- batch checkpoint ----

Result<std::set<std::string>> load_batch_completed(const std::optional<fs::path>& path) {
    auto cp = load_batch_checkpoint(path);
    if (!cp) return fail(cp.error());
    return std::move(cp->completed);
}

BatchRecordText::BatchRecordText(const std::set<std::string>& loaded) {
    for (const auto& k : loaded) add(k);
}

void BatchRecordText::add(std::string_view key) {
    if (!entries_.empty()) entries_ += ",\n";
    entries_ += "    ";
    // Escaped as the record's writer escapes a text (never throwing on bytes
    // that are no UTF-8).
    entries_ += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string BatchRecordText::document() const {
    if (entries_.empty()) return "{\n  \"completed\": []\n}";
    std::string out;
    out.reserve(entries_.size() + 32);
    out += "{\n  \"completed\": [\n";
    out += entries_;
    out += "\n  ]\n}";
    return out;
}

Result<void> save_batch_checkpoint(const fs::path& path, const BatchRecordText& record, bool sync) {
    return support::write_file_replacing(path, record.document(), sync);
}

// ---- the tree ----

namespace {

struct FolderPage {
    std::string prefix;
    Result<std::pair<std::vector<FileInfo>, std::vector<std::string>>> listed;
};

FolderPage list_one_folder(const FilaroClient& c, std::string_view instance, std::string_view space,
                           std::string prefix) {
    std::vector<FileInfo> files;
    std::vector<std::string> folders;
    std::optional<std::string> marker;
    std::set<std::string, std::less<>> sent;
    for (;;) {
        auto in = ListFilesInput::make(instance, space);
        in.limit = 1000;
        in.delimiter.emplace(1, '/');
        if (!prefix.empty()) in.prefix = prefix;
        in.marker = marker;
        auto page = list_files(c, in);
        if (!page) return {std::move(prefix), fail(filaro_error_to_cli_error(page.error()))};
        for (auto& f : page->files) {
            if (is_folder_entry(f)) folders.push_back(std::move(f.file_path));
            else files.push_back(std::move(f));
        }
        for (auto& f : page->folders) folders.push_back(std::move(f.folder));
        if (!page->is_truncated) break;
        // A truncated page without a fresh marker (none, or one already sent)
        // cannot be continued. The batch commands copy, move and delete by
        // what they listed, so a tree cut short there is an error, never a
        // smaller plan.
        if (page->next_marker.empty() || !sent.insert(page->next_marker).second) {
            auto stuck = CliError::transfer_failed(
                fmt::format("listing of '{}' did not advance: the service returned a truncated page without a new "
                            "continuation marker; nothing was done on the partial listing",
                            utf8::escape_controls(prefix)));
            return {std::move(prefix), fail(std::move(stuck))};
        }
        marker = page->next_marker;
    }
    return {std::move(prefix), std::make_pair(std::move(files), std::move(folders))};
}

}  // namespace

Result<void> walk_drive_tree(const FilaroClient& c, std::string_view instance, std::string_view space,
                             std::string_view root_prefix, std::size_t list_limit,
                             const std::function<void(FileInfo&&)>& on_file,
                             const std::function<void(std::string&&)>& on_folder) {
    std::set<std::string> seen{std::string(root_prefix)};
    // Prefixes whose name holds an empty segment below the root ("h//" under
    // "h/"): what they hold is listed and handed on, for the caller to refuse
    // it with a row of its own, but they are never handed as folders.
    std::set<std::string, std::less<>> hidden;
    std::vector<std::string> level{std::string(root_prefix)};
    while (!level.empty()) {
        std::vector<std::string> next_level;
        std::size_t at = 0;
        std::optional<CliError> error;
        auto r = support::run_bounded<std::string, FolderPage>(
            list_limit, support::interrupt_token(),
            [&]() -> std::optional<std::string> {
                if (error || at == level.size()) return std::nullopt;
                return level[at++];
            },
            [&](std::string&& prefix) { return list_one_folder(c, instance, space, std::move(prefix)); },
            [&](FolderPage&& page) -> Result<void> {
                if (!page.listed) return fail(page.listed.error());
                const bool in_hidden = hidden.contains(page.prefix);
                for (auto& f : page.listed->first) {
                    // A service that reads "h//" as "h/" gives back what was
                    // listed already.
                    if (in_hidden && !f.file_path.starts_with(page.prefix)) continue;
                    on_file(std::move(f));
                }
                for (auto& folder : page.listed->second) {
                    std::string child = ensure_trailing_slash(folder);
                    if (child.size() <= page.prefix.size() || !child.starts_with(page.prefix)) continue;
                    if (!seen.insert(child).second) continue;
                    // Nothing but slashes below the listed folder is no child
                    // folder of it (the space root at the top): never handed
                    // on, so no remove takes it for one, but still listed.
                    const bool slashes = child.find_first_not_of('/', page.prefix.size()) == std::string::npos;
                    if (in_hidden || slashes) hidden.insert(child);
                    next_level.push_back(child);
                    if (in_hidden || slashes) continue;
                    child.pop_back();
                    on_folder(std::move(child));
                }
                return {};
            });
        if (!r) return fail(r.error());
        if (*r == support::PoolEnd::Stopped || support::interrupted())
            return fail(CliError::http(HttpError::interrupted()));
        std::sort(next_level.begin(), next_level.end());
        level = std::move(next_level);
    }
    return {};
}

Result<void> require_drive_source_folder(const FilaroClient& c, const FilaroTarget& source, std::string_view shown) {
    std::string_view folder = source.path;
    while (folder.starts_with('/')) folder.remove_prefix(1);
    while (folder.ends_with('/')) folder.remove_suffix(1);
    bool file = false;
    if (!folder.empty()) {
        auto head = head_file(c, PathRefInput{source.instance, source.space, std::string(folder)});
        if (head && head->is_folder) return {};
        if (!head) {
            auto e = filaro_error_to_cli_error(head.error());
            if (e.kind() != ErrorKind::ResourceNotFound) return fail(std::move(e));
        }
        file = head.has_value();
    }
    // The space root, or a folder the service knows only by what lies below
    // it: one entry listed is enough (a missing space fails here).
    const std::string prefix = ensure_trailing_slash(source.path);
    auto in = ListFilesInput::make(source.instance, source.space);
    in.limit = 1;
    in.delimiter.emplace(1, '/');
    if (!prefix.empty()) in.prefix = prefix;
    auto page = list_files(c, in);
    if (!page) return fail(filaro_error_to_cli_error(page.error()));
    if (folder.empty()) return {};
    for (const auto& f : page->files)
        if (f.file_path.starts_with(prefix)) return {};
    for (const auto& f : page->folders)
        if (f.folder.starts_with(prefix)) return {};
    return fail(CliError::resource_not_found(
        fmt::format("source folder does not exist: {}{}", shown, file ? " names a file" : "")));
}

// ---- items ----

std::string_view item_operation(ItemKind k) {
    switch (k) {
        case ItemKind::Upload: return "upload";
        case ItemKind::Download: return "download";
        case ItemKind::RemoteCopy: return "remote-copy";
    }
    return "upload";
}

FilaroManifestRow manifest_row(const BatchItem& item) {
    FilaroManifestRow r;
    r.operation = std::string(item_operation(item.kind));
    r.source = item.source;
    r.destination = item.destination;
    r.size = item.size;
    if (item.kind != ItemKind::Upload) {
        if (!item.remote.etag.empty()) r.etag = item.remote.etag;
        if (item.remote.crc64 != 0) r.crc64 = item.remote.crc64;
    }
    return r;
}

namespace {

// A whole-file download may go to the run's group, whose publishing hands
// its outcome on through `later`; `pending` then says so.
Result<bool> transfer_item(const BatchContext& ctx, BatchItem& item, const batch::HandOn<BatchOutcome>& later,
                           bool& pending) {
    const FilaroClient& c = ctx.client;
    const auto strategy = ctx.options.overwrite_strategy;
    switch (item.kind) {
        case ItemKind::Upload: {
            struct stat st {};
            if (::lstat(item.local.c_str(), &st) != 0) return fail(CliError::io_errno(errno));
            if (!S_ISREG(st.st_mode))
                return fail(CliError::validation(fmt::format("not a regular file: {}", item.source)));
            const auto size = static_cast<std::uint64_t>(st.st_size);
            auto local_ms = local_file_mtime_ms(item.local);
            if (!local_ms) return fail(local_ms.error());
            auto skip = skip_existing_drive_file(c, item.target, *local_ms, strategy);
            if (!skip) return fail(skip.error());
            if (*skip) return false;
            Result<UploadedFile> up;
            if (use_multipart(size, ctx.file_checkpoints, ctx.options.checkpoint_threshold)) {
                // Before the upload is begun: a text that is no size leaves
                // nothing open on the service.
                auto limiter = net::new_bandwidth_limiter(ctx.bandwidth_limit);
                if (!limiter) return fail(limiter.error());
                auto cp = batch_file_checkpoint_path(ctx.file_checkpoints, ctx.checkpoint_dir, item.local,
                                                     item.target.instance, item.target.space, item.target.file_path);
                up = multipart_upload_item(c, item.target, item.local, size, ctx.options.multipart_concurrency, cp,
                                           *limiter, nullptr, true);
            } else {
                up = upload_single_item(c, item.target, item.local, size, nullptr);
            }
            if (!up) return fail(up.error());
            item.remote.etag = up->etag;
            return true;
        }
        case ItemKind::Download: {
            auto skip = skip_existing_local_file(item.local, item.source_updated_ms, strategy);
            if (!skip) return fail(skip.error());
            if (*skip) return false;
            auto make_folder = [&]() -> Result<void> {
                std::error_code ec;
                fs::create_directories(item.local.parent_path(), ec);
                if (ec) return fail(CliError::io(IoError::from_errno(ec.value(), item.local.parent_path().string())));
                return {};
            };
            // A checkpointed large file resumes from its finished ranges.
            const bool ranged = ctx.file_checkpoints && item.size >= ctx.options.checkpoint_threshold;
            std::shared_ptr<net::TokenBucket> limiter;
            if (ranged) {
                // Before any request or file: a text that is no size fails
                // this item alone.
                auto made = net::new_bandwidth_limiter(ctx.bandwidth_limit);
                if (!made) return fail(made.error());
                limiter = std::move(*made);
            }
            if (ctx.group && !ranged) {
                // The group makes the folder (and syncs the folders above it
                // that this run made); one that cannot be made is told as
                // everywhere else.
                if (auto folder = ctx.group->folder_for(item.local); !folder) {
                    if (auto made = make_folder(); !made) return fail(made.error());
                    return fail(folder.error());
                }
                // Booked once the group made it durable and named it.
                auto done = [later, item](Result<void> r) mutable {
                    if (r) later(BatchOutcome{std::move(item), ItemStatus::Done, std::nullopt});
                    else later(BatchOutcome{std::move(item), ItemStatus::Failed, r.error()});
                };
                auto sent = download_file_into_group(c, item.remote, item.local, nullptr, *ctx.group, std::move(done));
                if (!sent) return fail(sent.error());
                pending = true;
                return true;
            }
            if (auto made = make_folder(); !made) return fail(made.error());
            if (ranged) {
                auto got = ranged_download_item(c, item.remote, item.local, ctx.options.multipart_concurrency,
                                                limiter);
                if (!got) return fail(got.error());
                return true;
            }
            auto got = download_file_item(c, item.remote, item.local, nullptr);
            if (!got) return fail(got.error());
            return true;
        }
        case ItemKind::RemoteCopy: {
            auto skip = skip_existing_drive_file(c, item.target, item.source_updated_ms, strategy);
            if (!skip) return fail(skip.error());
            if (*skip) return false;
            CopyFileInput in{item.remote.instance, item.remote.space, item.remote.path, item.target.space,
                             item.target.file_path, {}, false};
            if (!item.remote.etag.empty()) in.copy_source_if_match = item.remote.etag;
            auto out = copy_file(c, in);
            if (!out) return fail(filaro_error_to_cli_error(out.error()));
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<BatchOutcome> start_batch_item(const BatchContext& ctx, BatchItem item,
                                             const batch::HandOn<BatchOutcome>& later) {
    support::note_batch_run();
    bool pending = false;
    auto r = transfer_item(ctx, item, later, pending);
    if (pending) return std::nullopt;
    if (!r) return BatchOutcome{std::move(item), ItemStatus::Failed, r.error()};
    return BatchOutcome{std::move(item), *r ? ItemStatus::Done : ItemStatus::Skipped, std::nullopt};
}

namespace {

// An item never started: its row says so, and the bar stays at the count
// done.
void booked_not_started(BatchContext& ctx, BatchItem&& item) {
    ctx.report.record_not_started(item_operation(item.kind), item.source, item.destination);
    if (ctx.on_booked) ctx.on_booked(std::move(item), ItemStatus::Skipped);
}

}  // namespace

bool admit_batch_item(BatchContext& ctx, BatchItem& item) {
    const auto op = item_operation(item.kind);
    ItemStatus status = ItemStatus::Skipped;
    if (!item.refused && !item.link) {
        auto claimed = item.kind == ItemKind::Download ? ctx.claims.claim_local(item.local, item.source)
                                                       : ctx.claims.claim_remote(item.destination, item.source);
        if (!claimed) item.refused = claimed.error();
    }
    if (item.refused) {
        status = ItemStatus::Failed;
    } else if (!item.link && !item.unchanged &&
               !ctx.completed.contains(batch_item_key(op, item.source, item.destination))) {
        // Once per folder, not once per file.
        if (item.kind == ItemKind::Download && ctx.swept.insert(item.local.parent_path()).second)
            remove_stale_download_temporaries_in(item.local.parent_path());
        return true;
    }
    batch::book_item(ctx.report,
                     {op, item.source, item.destination, item.refused ? &*item.refused : nullptr, !item.refused},
                     {.bar = ctx.items_shown, .bar_after = true});
    if (ctx.on_booked) ctx.on_booked(std::move(item), status);
    return false;
}

Result<void> flush_batch_checkpoint(BatchContext& ctx, bool at_end) {
    if (!ctx.batch_checkpoint || !ctx.record || (ctx.unsaved == 0 && !(at_end && ctx.record_unsynced))) return {};
    ctx.unsaved = 0;
    ctx.record_unsynced = !at_end;
    return save_batch_checkpoint(*ctx.batch_checkpoint, *ctx.record, at_end);
}

Result<void> record_batch_item_result(BatchContext& ctx, BatchOutcome&& o) {
    const auto op = item_operation(o.item.kind);
    batch::book_item(ctx.report,
                     {op, o.item.source, o.item.destination, o.status == ItemStatus::Failed ? &*o.error : nullptr,
                      o.status == ItemStatus::Skipped},
                     {.bar = ctx.items_shown, .bar_after = true});
    if (o.status == ItemStatus::Done) {
        // The record starts from the keys before this one, and is written
        // once the round of bookings this one belongs to is through.
        if (ctx.batch_checkpoint && !ctx.record) ctx.record.emplace(ctx.completed);
        auto [at, fresh] = ctx.completed.insert(batch_item_key(op, o.item.source, o.item.destination));
        if (fresh && ctx.record) {
            ctx.record->add(*at);
            ++ctx.unsaved;
        }
    }
    if (ctx.on_booked) ctx.on_booked(std::move(o.item), o.status);
    return {};
}

Result<void> delete_drive_folder(const FilaroClient& c, std::string_view instance, std::string_view space,
                                 std::string_view path) {
    auto r = delete_folder(c, PathRefInput{std::string(instance), std::string(space), std::string(path)});
    if (r) return {};
    auto e = filaro_error_to_cli_error(r.error());
    if (e.kind() == ErrorKind::ResourceNotFound) return {};
    return fail(std::move(e));
}

// ---- the two drivers ----

namespace {

// `planned`: the items never started keep their rows.
batch::Policy<BatchItem, BatchOutcome> drive_policy(BatchContext& ctx, bool planned, Result<void>& flushed) {
    batch::Policy<BatchItem, BatchOutcome> p;
    p.shape = support::PoolShape{ctx.options.batch_concurrency, 0};
    p.reach = ctx.reach.get();
    p.admit = [&ctx](BatchItem& item) -> Result<bool> { return admit_batch_item(ctx, item); };
    p.run = [&ctx](BatchItem&& item, const batch::HandOn<BatchOutcome>& later) {
        return start_batch_item(ctx, std::move(item), later);
    };
    p.unsent = [](BatchItem&& item, CliError&& e) {
        return BatchOutcome{std::move(item), ItemStatus::Failed, std::move(e)};
    };
    p.failure = [](const BatchOutcome& o) -> const CliError* {
        return o.status == ItemStatus::Failed && o.error ? &*o.error : nullptr;
    };
    p.book = [&ctx](BatchOutcome&& o) { return record_batch_item_result(ctx, std::move(o)); };
    p.booked = [&ctx] { return flush_batch_checkpoint(ctx); };
    if (planned)
        p.not_started = [&ctx](BatchItem&& item) {
            booked_not_started(ctx, std::move(item));
        };
    // Made for the run and gone with it: every file it took is published
    // and booked before the pool returns.
    const bool own_group = !ctx.group;
    if (own_group) ctx.group = std::make_shared<support::GroupCommit>(download_group_settings());
    p.finish = [&ctx, &flushed, own_group] {
        if (own_group) ctx.group.reset();
        flushed = flush_batch_checkpoint(ctx, true);
    };
    return p;
}

Result<void> ended(const batch::RunEnd& end, const Result<void>& flushed) {
    if (end.booking) return fail(*end.booking);
    if (!flushed) return flushed;
    if (end.taking) return fail(*end.taking);
    return {};
}

}  // namespace

Result<void> run_planned_batch(BatchContext& ctx, std::vector<BatchItem> items) {
    Result<void> flushed;
    auto p = drive_policy(ctx, true, flushed);
    return ended(batch::run_planned(p, std::move(items)), flushed);
}

Result<void> run_streamed_batch(BatchContext& ctx, const ItemProducer& produce) {
    Result<void> flushed;
    auto p = drive_policy(ctx, false, flushed);
    return ended(batch::run_produced(p, std::max<std::size_t>(64, ctx.options.batch_concurrency * 2), produce),
                 flushed);
}

}  // namespace mirel::filaro
