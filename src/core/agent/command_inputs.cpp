/*
 * Turns command-line arguments into checked values: header text, query maps, JSON documents and
 * request bodies. An argument for a document or body may be the content itself or name a file, and
 * bodies also accept "-" for standard input; input_path_of strips the file prefix, and a look at
 * the file system then settles which is meant. JSON passes through read_json_document_text, then
 * the depth check and the parser in parse_json_text. Bodies are either read whole by
 * read_body_input or, for a regular file, returned as a path and size by classify_body_input.
 */
#include "core/agent/command_inputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/fd_io.hpp"
#include "core/support/json_depth.hpp"
#include "core/support/protected_paths.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

namespace {

// A JSON argument is a configuration or a request of a few kilobytes.
constexpr std::uint64_t kMaxJsonDocument = 64ull << 20;

Result<std::string> read_fd_to_end(int fd) {
    auto r = fdio::read_all(fd);
    if (!r) return fail(CliError::io_errno(r.error()));
    return std::move(*r);
}

Result<std::string> read_whole_file(const std::string& path) {
    auto fd = support::open_local_read(path);
    if (!fd) return fail(fd.error());
    // open_local_read can succeed as a call and still hold no descriptor; the reason is then in
    // errno, so nothing may run between the open and this line.
    if (!*fd) return fail(CliError::io_errno(errno));
    return read_fd_to_end(fd->fd);
}

// No file name holds a NUL byte; stat() would read only up to it.
bool entry_exists(const std::string& path, struct stat* st) {
    if (path.find('\0') != std::string::npos) {
        // Callers read errno after a false return, so this path has to set it just as stat would.
        errno = ENOENT;
        return false;
    }
    return ::stat(path.c_str(), st) == 0;
}

// A body that names a file (file:// or @) must name a regular file; it is
// never taken as inline text when the file is missing.
Result<void> check_named_body_file(std::string_view arg) {
    if (!arg.starts_with("file://") && !(arg.size() >= 2 && arg.front() == '@')) return {};
    const std::string path(input_path_of(arg));
    if (auto read = support::check_local_read(path); !read) return read;
    struct stat st {};
    if (!entry_exists(path, &st)) {
        // Copied before the message is built, because formatting may change errno.
        int err = errno;
        return fail(CliError::io(IoError{err == ENOENT ? IoKind::NotFound : IoKind::Other,
                                         fmt::format("cannot read file '{}': {}", path, std::strerror(err))}));
    }
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a pipe
    // does not.
    if (!S_ISREG(st.st_mode))
        return fail(CliError::io(IoError{IoKind::InvalidInput, fmt::format("'{}' is not a regular file", path)}));
    return {};
}

}  // namespace

bool has_header_control_characters(std::string_view v) {
    for (std::size_t i = 0; i < v.size(); ++i) {
        // char may be signed, and a byte such as 0xC3 would then be negative and pass for a value
        // below 0x20.
        const auto u = static_cast<unsigned char>(v[i]);
        if (u < 0x20 || u == 0x7f) return true;
        if (u == 0xc2 && i + 1 < v.size()) {
            const auto n = static_cast<unsigned char>(v[i + 1]);
            if (n >= 0x80 && n <= 0x9f) return true;
        }
    }
    return false;
}

Result<void> check_header_option(std::string_view option, std::string_view value, std::string_view what) {
    if (!has_header_control_characters(value)) return {};
    return fail(CliError::validation(fmt::format("invalid {}: {} must not contain control characters", option, what)));
}

Result<void> check_meta_value_option(std::string_view value) {
    return check_header_option("--meta", value, "metadata values");
}

// An absent option is fine, but one given as an empty string is refused.
Result<void> check_content_type_option(const std::optional<std::string>& value) {
    if (value && (value->empty() || has_header_control_characters(*value)))
        return fail(CliError::validation(
            "invalid --content-type: header values must be non-empty and must not contain control characters"));
    return {};
}

// Pairs without a value are dropped, so callers can list every optional parameter. A repeated key
// keeps its last value; an empty string is a value and stays.
QueryMap build_query(const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs) {
    QueryMap q;
    for (const auto& [k, v] : pairs)
        if (v) q[k] = *v;
    return q;
}

QueryMap marker_query(const std::vector<std::string>& keys) {
    QueryMap q;
    for (const auto& k : keys) q[k] = "";
    return q;
}

// Reads "a=1&b&=x&&a= 2 " as {"a":"2","b":""}: a later key replaces an earlier one, a key without
// "=" gets an empty string, and pieces without a key are skipped. Values stay strings, and percent
// escapes are not decoded.
nlohmann::json parse_kv_pairs(std::string_view input) {
    nlohmann::json out = nlohmann::json::object();
    std::size_t pos = 0;
    while (pos <= input.size()) {
        const auto amp = input.find('&', pos);
        const std::string_view piece = input.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        // After the last piece pos moves to one past the size, which ends the loop; empty input
        // makes one pass and gives an empty object.
        pos = amp == std::string_view::npos ? input.size() + 1 : amp + 1;
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        // Only the first "=" splits, so "k=a=b" gives k the value "a=b".
        const std::string_view k = utf8::trim(piece.substr(0, eq));
        const std::string_view v = eq == std::string_view::npos ? std::string_view() : utf8::trim(piece.substr(eq + 1));
        if (k.empty()) continue;
        out[std::string(k)] = std::string(v);
    }
    return out;
}

std::string_view input_path_of(std::string_view arg) {
    if (arg.size() >= 7 && arg.starts_with("file://")) return arg.substr(7);
    // "@path" is the shell-friendly spelling of a file reference.
    if (arg.size() >= 2 && arg.front() == '@') return arg.substr(1);
    return arg;
}

std::string json_parse_error_text(std::string_view text, std::size_t byte_position, std::string_view lib) {
    // The tests run from specific to general: "while parsing object" is also part of the key and
    // separator messages, so it has to come after them.
    auto has = [&](std::string_view s) { return lib.find(s) != std::string_view::npos; };
    std::string_view what = "syntax error";
    if (has("; expected end of input"))
        what = "trailing characters";
    else if (has("invalid string"))
        what = "invalid string";
    else if (has("invalid number"))
        what = "invalid number";
    else if (has("while parsing object key"))
        what = "expected object key";
    else if (has("while parsing object separator"))
        what = "expected colon";
    else if (has("while parsing object"))
        what = "expected comma or end of object";
    else if (has("while parsing array"))
        what = "expected comma or end of array";
    else if (has("while parsing value"))
        what = "expected value";

    // The library reports the 1-based index of the last byte read.
    const std::size_t upto = std::min(byte_position > 0 ? byte_position - 1 : 0, text.size());
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < upto; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++col;
        }
    }
    return fmt::format("{} at line {} column {}", what, line, col);
}

Result<nlohmann::json> parse_json_text(std::string_view text) {
    // Runs before the parser, so a document nested too deeply is refused without being parsed.
    if (auto deep = check_json_depth(text)) return fail(CliError::json(std::move(*deep)));
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return fail(CliError::json(json_parse_error_text(text, e.byte, e.what())));
    } catch (const nlohmann::json::exception&) {
        return fail(CliError::json(std::string("invalid JSON document")));
    }
}

Result<std::string> read_json_document_text(std::string_view input, std::string_view what, AtNamesFile at) {
    // Unless at is Yes, an argument that starts with "@" is looked up with the sign still in its
    // name.
    const std::string path(at == AtNamesFile::Yes || !input.starts_with('@') ? input_path_of(input) : input);
    struct stat st {};
    // Whatever names no existing entry is taken as the document itself, so a mistyped path comes
    // back as text and shows up later as a JSON error.
    if (path.empty() || !entry_exists(path, &st)) return std::string(input);
    const std::string named = fmt::format("{} '{}'", what, path);
    // Opened without blocking and checked on the descriptor: a pipe or a
    // device named here could feed the reader forever.
    auto opened = support::open_local_read(path, O_NONBLOCK);
    if (!opened) return fail(opened.error());
    fdio::UniqueFd fd = std::move(*opened);
    if (!fd) return fail(CliError::io(IoError::from_errno(errno, named)));
    // Replaces the result of the earlier stat: the path may have changed since, and the checks
    // below must describe the file that is actually read.
    if (::fstat(fd.fd, &st) != 0) return fail(CliError::io(IoError::from_errno(errno, named)));
    if (S_ISDIR(st.st_mode)) return fail(CliError::io(IoError::from_errno(EISDIR, named)));
    if (!S_ISREG(st.st_mode))
        return fail(CliError::io(IoError{IoKind::InvalidInput, fmt::format("{} is not a regular file", named)}));
    // Refuses an oversized file before loading it; exactly 67,108,864 bytes still pass.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxJsonDocument)
        return fail(CliError::validation(fmt::format("{} is larger than 64 MiB", named)));
    auto text = fdio::read_all(fd.fd);
    if (!text) return fail(CliError::io(IoError::from_errno(text.error(), named)));
    // The file may have grown after fstat, so the bytes really read are measured again.
    if (text->size() > kMaxJsonDocument)
        return fail(CliError::validation(fmt::format("{} is larger than 64 MiB", named)));
    if (!utf8::valid(*text))
        return fail(CliError::io(IoError{IoKind::InvalidData, fmt::format("{}: stream did not contain valid UTF-8", named)}));
    return std::move(*text);
}

Result<nlohmann::json> read_json_input(std::string_view input) {
    auto content = read_json_document_text(input);
    if (!content) return fail(content.error());
    auto v = parse_json_text(*content);
    // A parse failure becomes a validation error that quotes the argument as given, so a path is
    // shown as a path and not as the file's content. Read errors above keep their own kind.
    if (!v) return fail(CliError::validation(fmt::format("invalid JSON input '{}': {}", input, v.error().message())));
    return v;
}

Result<std::string> read_body_input(std::string_view source, int stdin_fd) {
    if (source == "-") {
        // Asked before the read, so a refused command neither waits for input nor consumes it.
        if (auto r = support::check_reads_stdin("\"-\""); !r) return fail(r.error());
        return read_fd_to_end(stdin_fd);
    }
    if (auto ok = check_named_body_file(source); !ok) return fail(ok.error());
    const std::string path(input_path_of(source));
    struct stat st {};
    // A plain argument that matches an existing entry is read as a file, and otherwise it is the
    // body text itself. Arguments with a file prefix have already been checked, so a missing file
    // never falls through to text.
    if (!path.empty() && entry_exists(path, &st)) return read_whole_file(path);
    return std::string(source);
}

// Decides as read_body_input does, but leaves a file unread so that a large body need not fit in
// memory. They differ for an unprefixed directory such as ".": here it is inline text, there it
// goes to the file reader.
Result<BodyInput> classify_body_input(std::string_view source, int stdin_fd) {
    if (source == "-") {
        if (auto refused = support::check_reads_stdin("\"-\""); !refused) return fail(refused.error());
        auto r = read_fd_to_end(stdin_fd);
        if (!r) return fail(r.error());
        return BodyInput(std::move(*r));
    }
    if (auto ok = check_named_body_file(source); !ok) return fail(ok.error());
    const std::string path(input_path_of(source));
    struct stat st {};
    if (!path.empty() && entry_exists(path, &st) && S_ISREG(st.st_mode)) {
        // The caller streams the file: whether it may is decided here.
        if (auto kept = support::check_local_read(path); !kept) return fail(kept.error());
        struct stat again {};
        if (::stat(path.c_str(), &again) != 0) return fail(CliError::io_errno(errno));
        // The size is the one seen by the stat just above, and a file that changes before it is
        // streamed may no longer match it.
        return BodyInput(BodyFile{path, static_cast<std::uint64_t>(again.st_size)});
    }
    return BodyInput(std::string(source));
}

}  // namespace mirel
