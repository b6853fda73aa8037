/*
 * Holds the parsed arguments of the multipart subcommands as plain records with typed fields. Each
 * record's rows() describes its arguments, and MultipartCommand::from_arg_matches() turns parser
 * matches into one record stored in a variant. Optional members keep "not given" apart from an
 * empty text or a zero, while plain strings, numbers and flags start out empty, 0 or false.
 */
#pragma once
// The `qo-zub multipart` group: one record per subcommand, the subcommand
// table and the group's reading.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cli/parser.hpp"
#include "zub/cli/low_level_args.hpp"

namespace mirel::zub::cli {

// Forward declarations are enough here because rows() and the table function are only declared.
// The full types must be visible where those functions are defined.
template <class R>
struct Row;
struct SubcommandRow;

struct MultipartCreateArgs {
    // The target is kept as typed, in up to three pieces; the record does not check that a URI and
    // a bucket or key agree.
    std::optional<std::string> uri, bucket, key;
    bool forbid_overwrite = false;
    std::optional<std::string> etag_pattern;
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    std::optional<std::string> persistent_headers, object_lock_mode, object_lock_retain_until_date;
    std::optional<std::string> if_unmodified_since, if_none_match, if_match;
    std::optional<std::string> tagging, replicated_from, crr_source_version_id, crr_source_last_modify_time,
        crr_source_timestamp_nsec, crr_source_bucket_version_status, crr_source_upload_id, from_modular;
    static std::span<const Row<MultipartCreateArgs>> rows();
};

struct MultipartUploadArgs {
    std::optional<std::string> uri, bucket, key;
    std::string upload_id;
    // 0 is just the initial value; a plain integer cannot show whether a number was given.
    std::uint32_t part_number = 0;
    std::string body;
    std::optional<std::string> content_md5, content_sha256, hash_crc64ecma;
    std::optional<std::uint64_t> decoded_content_length, traffic_limit;
    static std::span<const Row<MultipartUploadArgs>> rows();
};

struct MultipartCompleteArgs {
    std::optional<std::string> uri, bucket, key;
    std::string upload_id;
    // Kept as the JSON text from the command line, so an empty string is the initial state and not
    // an empty list.
    std::string parts;
    bool complete_all = false;
    std::optional<std::string> if_unmodified_since, if_none_match, if_match;
    std::optional<std::string> server_side_encryption, from_modular;
    static std::span<const Row<MultipartCompleteArgs>> rows();
};

struct MultipartAbortArgs {
    std::optional<std::string> uri, bucket, key;
    std::string upload_id;
    bool force = false;
    std::optional<std::string> from_modular;
    static std::span<const Row<MultipartAbortArgs>> rows();
};

struct MultipartCopyArgs {
    std::optional<std::string> uri, bucket, key;
    std::string upload_id;
    std::uint32_t part_number = 0;
    std::string copy_source;
    std::optional<std::string> copy_source_range;
    // Unset means no source part was named, which a 0 could not express.
    std::optional<std::uint32_t> copy_source_part_number;
    std::optional<std::string> copy_source_if_modified_since, copy_source_if_unmodified_since, etag_pattern;
    std::optional<std::uint64_t> traffic_limit;
    static std::span<const Row<MultipartCopyArgs>> rows();
};

struct MultipartListPartsArgs {
    std::optional<std::string> uri, bucket, key;
    std::string upload_id;
    std::optional<std::uint32_t> part_number_marker, max_parts;
    bool fetch_from_kv = false;
    static std::span<const Row<MultipartListPartsArgs>> rows();
};

struct MultipartListArgs {
    // Unlike the other records, this one stores both bucket forms and leaves the choice to
    // BucketTarget::require(), which reports a missing or conflicting name.
    BucketTarget bucket;
    std::optional<std::string> prefix, delimiter, key_marker, upload_id_marker;
    std::optional<std::uint32_t> max_uploads;
    std::optional<std::string> encoding_type;
    bool fetch_from_kv = false;
    static std::span<const Row<MultipartListArgs>> rows();
};

// Alternatives in the order of the subcommand table.
using MultipartAction = std::variant<MultipartCreateArgs, MultipartUploadArgs, MultipartCompleteArgs,
                                     MultipartAbortArgs, MultipartCopyArgs, MultipartListPartsArgs, MultipartListArgs>;

// The optional is needed for the state without a subcommand: a default-constructed variant would
// already hold MultipartCreateArgs and look like a create request.
struct MultipartCommand {
    std::optional<MultipartAction> action;
    static std::expected<MultipartCommand, ParseError> from_arg_matches(const Matches& group);
};

std::span<const SubcommandRow> multipart_subcommand_table();
// The `multipart` group with its subcommands and examples.
const mirel::cli::CommandSpec& multipart_command_spec();

}  // namespace mirel::zub::cli
