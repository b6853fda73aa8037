// Argument tables and readers of the drive commands that address one target:
// ls, du, cat, stat, mkdir, put, find, crt and del.
#include "core/agent/help_notes.hpp"
#include "core/agent/phrase_texts.hpp"
#include "filaro/cli/args.hpp"
#include "filaro/cli/phrase_texts.hpp"
#include "filaro/cli/rows.hpp"

namespace mirel::filaro::cli {

namespace {

using namespace rows;
using mirel::cli::Paragraphs;

// Each id here has to match the string used in LsArgs::from_arg_matches or in the common target
// reader. Only max_keys has a default, so it is the one option of its own that the reader treats
// as always present; the other valued options stay empty when not given.
constexpr ArgSpec kLsArgs[] = {
    path_arg(phrase_en::path_list_filaro_instance_space, kConfTargetNoFile),
    kByName,
    kInstance,
    kSpace,
    kFolder,
    {.id = "max_keys", .long_name = "max-keys", .value_name = "MAX_KEYS",
     .help = phrase_en::maximum_entries_return_current_directory, .default_value = "1000",
     .check = parse_i32_value, .json_type = "integer"},  // a signed count, read by its check
    {.id = "marker", .long_name = "marker", .value_name = "MARKER",
     .help = phrase_en::pagination_marker_returned_previous},
    {.id = "owner_type", .long_name = "owner-type", .value_name = "OWNER_TYPE", .kind = ValueKind::Enum,
     .help = phrase_en::oauth_space_owner_collection_list, .values = kOwnerTypes},
    {.id = "human_readable", .long_name = "human-readable", .short_name = 'H', .kind = ValueKind::Flag,
     .help = phrase_en::human_readable_sizes},
    {.id = "sort", .long_name = "sort", .value_name = "SORT", .help = phrase_en::sort_field},
    {.id = "columns", .long_name = "columns", .value_name = "COLUMNS",
     .help = phrase_en::select_columns_table_csv_output_2},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_listing_manifest_path_no},
};

// top_k has a default while max_depth and list_concurrency have none, and the reader follows this:
// it reports a failure for the first and leaves the other two unset. Only storage_price may be
// repeated, one CLASS=PRICE pair each time.
constexpr ArgSpec kDuArgs[] = {
    path_arg(phrase_en::path_measure_filaro_instance_space, kConfTargetNoFile),
    kByName,
    kInstance,
    kSpace,
    kFolder,
    {.id = "human_readable", .long_name = "human-readable", .short_name = 'H', .kind = ValueKind::Flag,
     .help = phrase_en::human_readable_sizes},
    {.id = "max_depth", .long_name = "max-depth", .value_name = "MAX_DEPTH", .kind = ValueKind::U32,
     .help = phrase_en::maximum_directory_depth},
    {.id = "top_k", .long_name = "top-k", .value_name = "TOP_K", .kind = ValueKind::U64,
     .help = phrase_en::number_largest_oldest_file_samples,
     .default_value = "10"},
    {.id = "cost", .long_name = "cost", .kind = ValueKind::Flag,
     .help = phrase_en::include_estimated_monthly_storage_cost},
    {.id = "storage_price", .long_name = "storage-price", .value_name = "CLASS=PRICE",
     .help = phrase_en::override_storage_price_standard_0, .multiple = true},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_traversed_file_manifest_path},
    {.id = "list_concurrency", .long_name = "list-concurrency", .value_name = "LIST_CONCURRENCY",
     .kind = ValueKind::U64, .help = phrase_en::maximum_folder_prefixes_listed_3},
    kListEcho,
    kNoListEcho,
    kProgress,
    kNoProgress,
};

// The range has no kind or check of its own, so it passes through the reader as plain text.
constexpr ArgSpec kCatArgs[] = {
    path_arg(phrase_en::file_path_filaro_instance_space, kConfTargetAll),
    kByName,
    kInstance,
    kSpace,
    kFolder,
    kFile,
    {.id = "range", .long_name = "range", .value_name = "RANGE", .help = phrase_en::byte_range_0_1023},
};

// Target options only, which is why the reader of stat is nothing more than with_target.
constexpr ArgSpec kStatArgs[] = {
    path_arg(phrase_en::path_inspect_filaro_instance_space, kConfTargetAll),
    kByName, kInstance, kSpace, kFolder, kFile,
};

// The folder row differs from kFolder in its help alone. It keeps the id, so the target reader
// finds the folder in the same way.
constexpr ArgSpec kMkdirArgs[] = {
    path_arg(phrase_en::folder_path_filaro_instance_space, kConfTargetNoFile),
    kByName,
    kInstance,
    kSpace,
    {.id = "folder", .long_name = "folder", .value_name = "FOLDER",
     .help = phrase_en::folder_path_create_used_instance},
    {.id = "parents", .long_name = "parents", .short_name = 'p', .kind = ValueKind::Flag,
     .help = phrase_en::create_parent_folders_needed},
};

// Has the progress pair but no list-echo pair, and the reader therefore handles progress itself.
// The multipart threshold is declared without a numeric kind and is stored as text.
constexpr ArgSpec kPutArgs[] = {
    path_arg(phrase_en::file_path_write_filaro_instance, kConfTargetAll),
    kByName,
    kInstance,
    kSpace,
    kFolder,
    kFile,
    {.id = "content_type", .long_name = "content-type", .value_name = "CONTENT_TYPE",
     .help = phrase_en::content_type_uploaded_file},
    {.id = "multipart_threshold", .long_name = "multipart-threshold", .value_name = "MULTIPART_THRESHOLD",
     .help = phrase_en::stdin_size_threshold_switching_multipart},
    {.id = "no_clobber", .long_name = "no-clobber", .kind = ValueKind::Flag, .help = phrase_en::do_not_overwrite_existing_file},
    kProgress,
    kNoProgress,
};

// The size and time filters stay text here and in the reader, sign and unit included. The four
// echo and progress switches at the end are the ones du declares too, and both readers pass them
// to detail::read_echo.
constexpr ArgSpec kFindArgs[] = {
    path_arg(phrase_en::search_path_filaro_instance_space, kConfTargetNoFile),
    kByName,
    kInstance,
    kSpace,
    kFolder,
    {.id = "name", .long_name = "name", .value_name = "NAME", .help = phrase_en::name_pattern},
    // Filters such as "-100KB" and "-7d" are values, not options.
    {.id = "size", .long_name = "size", .value_name = "SIZE", .help = phrase_en::size_filter_1gb_100kb,
     .allow_hyphen = true},
    {.id = "mtime", .long_name = "mtime", .value_name = "MTIME",
     .help = phrase_en::modification_time_filter_bare_durations_2,
     .allow_hyphen = true},
    {.id = "manifest_path", .long_name = "manifest-path", .value_name = "MANIFEST_PATH",
     .help = phrase_en::write_matched_file_manifest_path},
    kListEcho,
    kNoListEcho,
    kProgress,
    kNoProgress,
};

// The target rows are written out because their help speaks of things to be created. No row
// carries a default value, so the reader can tell an omitted service tier or owner from one that
// was given.
constexpr ArgSpec kCreateArgs[] = {
    path_arg(phrase_en::resource_create_filaro_instance_name, kConfTargetInstanceSpace),
    {.id = "by_name", .long_name = "by-name", .kind = ValueKind::Flag,
     .help = phrase_en::treat_parent_instance_target_name},
    {.id = "instance", .long_name = "instance", .value_name = "INSTANCE",
     .help = phrase_en::instance_name_create_existing_instance},
    {.id = "space", .long_name = "space", .value_name = "SPACE", .help = phrase_en::space_name_create_under_instance},
    {.id = "display_name", .long_name = "display-name", .value_name = "DISPLAY_NAME",
     .help = phrase_en::display_name_created_instance_space},
    {.id = "description", .long_name = "description", .value_name = "DESCRIPTION",
     .help = phrase_en::description_created_instance_space},
    {.id = "index_enabled", .long_name = "index-enabled", .kind = ValueKind::Flag,
     .help = phrase_en::enable_search_indexing_newly_created},
    {.id = "service_type", .long_name = "service-type", .value_name = "SERVICE_TYPE", .kind = ValueKind::Enum,
     .help = phrase_en::service_tier_newly_created_instance,
     .values = kServiceTypes},
    {.id = "owner_type", .long_name = "owner-type", .value_name = "OWNER_TYPE", .kind = ValueKind::Enum,
     .help = phrase_en::owner_collection_newly_created_space,
     .values = kOwnerTypes},
    {.id = "owner_id", .long_name = "owner-id", .value_name = "OWNER_ID",
     .help = phrase_en::owner_identifier_newly_created_space},
};

// The --confirm option seen in the examples has no row here; the top-level help lists it among the
// global options.
constexpr ArgSpec kDeleteArgs[] = {
    path_arg(phrase_en::resource_delete_filaro_instance_id, kConfTargetInstanceSpace),
    kByName,
    {.id = "instance", .long_name = "instance", .value_name = "INSTANCE",
     .help = phrase_en::instance_id_delete_containing_instance},
    {.id = "space", .long_name = "space", .value_name = "SPACE", .help = phrase_en::space_id_delete_under_instance},
    {.id = "force", .long_name = "force", .kind = ValueKind::Flag, .help = phrase_en::confirm_resource_deletion},
};

// The first step of each reader below. It creates the command's argument struct, lets
// detail::read_target fill in the target, and returns either the struct or the target error. T
// must be default-constructible and be accepted by read_target; members outside the target keep
// their defaults until the reader sets them.
template <class T>
std::expected<T, ParseError> with_target(const Matches& m) {
    T a;
    // The result of read_target carries a different value type, so its error is wrapped again to
    // fit std::expected<T, ParseError>.
    if (auto r = detail::read_target(m, a); !r) return std::unexpected(r.error());
    return a;
}

}  // namespace

// ---- ls ----
std::span<const ArgSpec> LsArgs::args() { return kLsArgs; }
// The literal has static storage, so the returned view stays valid after the call, also when the
// static command tree keeps it. The same holds for the other literal help texts below.
std::string_view LsArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli ls\n"
           "  qo-filaro-cli ls --instance myinst\n"
           "  qo-filaro-cli ls filaro://myinst --owner-type group\n"
           "  qo-filaro-cli ls --instance myinst --space myspace\n"
           "  qo-filaro-cli ls filaro://myinst/myspace/prefix/ --max-keys 100";
}
// Reads the target first, then max_keys, and stops at the first failure; the remaining options are
// then copied without further error checks. A failed target can be returned as it stands because
// it already has this function's return type.
std::expected<LsArgs, ParseError> LsArgs::from_arg_matches(const Matches& m) {
    auto a = with_target<LsArgs>(m);
    if (!a) return a;
    auto mk = detail::text(m, "max_keys");
    if (!mk) return std::unexpected(mk.error());
    // The table names the same check, but the reader runs it again and converts the text it
    // returns. It has to come before std::stol, which throws on text that is not a number or is
    // out of range. With no option given, the default "1000" passes and max_keys becomes 1000.
    auto checked = parse_i32_value(*mk);
    if (!checked) return std::unexpected(mirel::cli::missing_argument_error("max_keys"));
    a->max_keys = static_cast<std::int32_t>(std::stol(*checked));
    a->marker = m.value("marker");
    // The text is translated through owner_type_values(), and the field is an optional, so a
    // listing without --owner-type does not pick an owner collection here.
    a->owner_type = detail::optional_enum<OwnerType>(m, "owner_type", owner_type_values());
    a->human_readable = m.flag("human_readable");
    a->sort = m.value("sort");
    a->columns = m.value("columns");
    a->manifest_path = m.value("manifest_path");
    return a;
}

// ---- du ----
std::span<const ArgSpec> DuArgs::args() { return kDuArgs; }
std::string_view DuArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli du filaro://inst/space/\n"
           "  qo-filaro-cli du filaro://inst/space/docs/ --human-readable\n"
           "  qo-filaro-cli du filaro://inst/space/ --max-depth 2 --cost";
}
// Follows the same pattern as ls: target first, then the options. Only the target and top_k can
// end it early.
std::expected<DuArgs, ParseError> DuArgs::from_arg_matches(const Matches& m) {
    auto a = with_target<DuArgs>(m);
    if (!a) return a;
    a->human_readable = m.flag("human_readable");
    // The number arrives in a wider type and is narrowed to 32 bits. The U32 kind of the row is
    // what keeps larger values out, so the two must be changed together. --max-depth 2 stores 2,
    // and without the option the member is left alone.
    if (auto d = detail::optional_number(m, "max_depth")) a->max_depth = static_cast<std::uint32_t>(*d);
    // Because the row has the default "10", a missing value is an error here and not a normal
    // case.
    auto tk = detail::number(m, "top_k");
    if (!tk) return std::unexpected(tk.error());
    a->top_k = *tk;
    a->cost = m.flag("cost");
    // values() and not value(), since the option may be given several times and each pair has to
    // be kept.
    a->storage_price = m.values("storage_price");
    a->manifest_path = m.value("manifest_path");
    a->list_concurrency = detail::optional_number(m, "list_concurrency");
    // Hands the matches and the struct to the helper that find uses as well, so the switches mean
    // the same in both commands.
    detail::read_echo(m, *a);
    return a;
}

// ---- cat / stat / mkdir ----
std::span<const ArgSpec> CatArgs::args() { return kCatArgs; }
std::string_view CatArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli cat filaro://myinst/myspace/file.txt\n"
           "  qo-filaro-cli cat filaro://myinst/myspace/file.txt --range bytes=0-1023";
}
// The range is set only when the target was read; a single return then covers both success and
// failure. In HTTP range syntax both ends are included, so the example's bytes=0-1023 asks for
// 1024 bytes.
std::expected<CatArgs, ParseError> CatArgs::from_arg_matches(const Matches& m) {
    auto a = with_target<CatArgs>(m);
    if (a) a->range = m.value("range");
    return a;
}

std::span<const ArgSpec> StatArgs::args() { return kStatArgs; }
std::string_view StatArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli stat filaro://myinst\n"
           "  qo-filaro-cli stat filaro://myinst/myspace\n"
           "  qo-filaro-cli stat filaro://myinst/myspace/file.txt";
}
std::expected<StatArgs, ParseError> StatArgs::from_arg_matches(const Matches& m) { return with_target<StatArgs>(m); }

std::span<const ArgSpec> MkdirArgs::args() { return kMkdirArgs; }
std::string_view MkdirArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli mkdir filaro://inst/space/new_folder/\n"
           "  qo-filaro-cli mkdir filaro://inst/space/a/b/c/ --parents\n"
           "  qo-filaro-cli mkdir --instance inst --space space --folder deep/nested/path";
}
// Without --parents the flag is false; it is recorded only, and no folder is checked or created
// while reading.
std::expected<MkdirArgs, ParseError> MkdirArgs::from_arg_matches(const Matches& m) {
    auto a = with_target<MkdirArgs>(m);
    if (a) a->parents = m.flag("parents");
    return a;
}

// ---- put / find ----
std::span<const ArgSpec> PutArgs::args() { return kPutArgs; }
// Kept apart from the notes so that the English and the Chinese help share one set of examples; a
// change here shows in both.
constexpr char kPutAfterHelpExamples[] =
    "Examples:\n"
    "  qo-filaro-cli cat filaro://inst/space/src.txt | gzip | qo-filaro-cli put filaro://inst/space/src.txt.gz\n"
    "  qo-filaro-cli put filaro://inst/space/docs/file.gz --content-type application/gzip\n"
    "  qo-filaro-cli put --instance inst --space space --folder docs --file file.gz --no-clobber";
// Both texts pair a language-specific note on uploading from stdin with the common examples. They
// are constants at namespace scope, so the views that after_help and after_help_zh return do not
// dangle.
constexpr Paragraphs kPutAfterHelp{help_notes::kStdinUpload, kPutAfterHelpExamples};
constexpr Paragraphs kPutAfterHelpZh{help_notes::kStdinUploadZh, kPutAfterHelpExamples};
std::string_view PutArgs::after_help() { return kPutAfterHelp; }
// The command tree asks for this through an optional binding function; commands without one get an
// empty Chinese text there.
std::string_view PutArgs::after_help_zh() { return kPutAfterHelpZh; }
// Copies the content type and the threshold as optional text, so an omitted option stays
// distinguishable from an empty one.
std::expected<PutArgs, ParseError> PutArgs::from_arg_matches(const Matches& m) {
    auto a = with_target<PutArgs>(m);
    if (!a) return a;
    a->content_type = m.value("content_type");
    a->multipart_threshold = m.value("multipart_threshold");
    a->no_clobber = m.flag("no_clobber");
    // Folds the two opposite flags into one setting. The pair is read directly because put
    // declares no list-echo switches, which the readers of du and find handle through
    // detail::read_echo.
    a->progress = switch_from_flags(m.flag("progress"), m.flag("no_progress"));
    return a;
}

std::span<const ArgSpec> FindArgs::args() { return kFindArgs; }
std::string_view FindArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli find filaro://inst/space/ --name \"*.pdf\"\n"
           "  qo-filaro-cli find filaro://inst/space/ --size +100MB\n"
           "  qo-filaro-cli find filaro://inst/space/docs/ --mtime -7d";
}
// The filters are copied unparsed, so a filter such as "-7d" or "+100MB" leaves here exactly as
// typed and a malformed one is not reported at this point. Omitted filters stay empty.
std::expected<FindArgs, ParseError> FindArgs::from_arg_matches(const Matches& m) {
    auto a = with_target<FindArgs>(m);
    if (!a) return a;
    a->name = m.value("name");
    a->size = m.value("size");
    a->mtime = m.value("mtime");
    a->manifest_path = m.value("manifest_path");
    detail::read_echo(m, *a);
    return a;
}

// ---- crt / del ----
std::span<const ArgSpec> CreateArgs::args() { return kCreateArgs; }
// The defaults named after the # signs are help text only. Neither the table nor the reader
// applies them; if the code that does so changes, these lines have to follow.
std::string_view CreateArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli --auth-mode aksk crt filaro://inst-name                  # AK/SK Instance default: tarnwick\n"
           "  qo-filaro-cli --auth-mode oauth crt filaro://inst-name                 # OAuth Instance default: paas\n"
           "  qo-filaro-cli --auth-mode oauth crt filaro://inst-id/personal          # OAuth user Space default: "
           "logged-in user_id\n"
           "  qo-filaro-cli --auth-mode oauth crt filaro://inst-id/team --owner-type group --owner-id group-id\n"
           "  qo-filaro-cli crt --instance inst-id --space docs --index-enabled";
}
// One reader serves both instances and spaces. It does not compare the options with the kind of
// target, so a service type given together with a space, or an owner given for an instance, is
// passed on as it is.
std::expected<CreateArgs, ParseError> CreateArgs::from_arg_matches(const Matches& m) {
    auto a = with_target<CreateArgs>(m);
    if (!a) return a;
    a->display_name = m.value("display_name");
    a->description = m.value("description");
    a->index_enabled = m.flag("index_enabled");
    // Left unset when the option is missing, which matters because the help describes a default
    // that depends on the authentication mode.
    a->service_type = detail::optional_enum<ServiceType>(m, "service_type", service_type_values());
    a->owner_type = detail::optional_enum<OwnerType>(m, "owner_type", owner_type_values());
    a->owner_id = m.value("owner_id");
    return a;
}

std::span<const ArgSpec> DeleteArgs::args() { return kDeleteArgs; }
std::string_view DeleteArgs::after_help() {
    return "Examples:\n"
           "  qo-filaro-cli del filaro://inst-id --force --confirm filaro://inst-id\n"
           "  qo-filaro-cli del filaro://inst-id/space-id --force --confirm filaro://inst-id/space-id";
}
// Only records whether --force was given. The confirmation target is not read here, and a missing
// --force is not an error at this stage.
std::expected<DeleteArgs, ParseError> DeleteArgs::from_arg_matches(const Matches& m) {
    auto a = with_target<DeleteArgs>(m);
    if (a) a->force = m.flag("force");
    return a;
}

}  // namespace mirel::filaro::cli
