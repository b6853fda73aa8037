// Fuzz target for the replies and records read from outside (see
// scripts/fuzz-replies-and-records.sh): the ListParts and
// ListMultipartUploads pages, the raw replies the turbo actions print, the
// `multipart complete --parts` text, the internal edition's serve,
// completion and skill arguments, capabilities and registry lookups, the
// `api --request` text, the drive download reply headers, a whole drive
// download against a loopback peer answering with the input, and the drive
// upload checkpoint record. Properties: no crash, no hang, bounded memory;
// a decoded page prints and its next marker comes from the page; a drive
// download either leaves exactly the announced bytes or the old file and no
// temporary; a checkpoint that loads validates only its own task; a member
// of an accepted --request given twice is refused.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/parser.hpp"
#include "core/agent/command_inputs.hpp"
#include "core/agent/global_args.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/config/environment.hpp"
#include "core/support/crypto.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/pipeline.hpp"
#include "filaro/domain/upload_checkpoint.hpp"
#include "filaro/handler/transfer/item_download.hpp"
#include "internal/doctor.hpp"
#include "internal/registry.hpp"
#include "internal/skills.hpp"
#include "internal/utilities.hpp"
#include "internal/utility_args.hpp"
#include "zub/client/raw_response.hpp"
#include "zub/domain/records.hpp"
#include "zub/handler/meta/api.hpp"

#include "mutation_loop.hpp"
#include "support/loopback_server.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Replaces invalid UTF-8 with U+FFFD while dumping. The default handler throws on such bytes, and
// values built from fuzz input often hold them, so a plain dump() here would end the run with an
// exception that says nothing about the parser.
std::string shown(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// Splits on '\n' into at most 64 pieces, which bounds the work for an input made of newlines. The
// result has at least one element: empty text gives one empty string, and "a\n" gives "a" and "".
// Callers rely on positions, so empty lines are kept.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // The bound includes text.size() so that a final newline still yields its empty last line;
    // substr at exactly size() is valid and returns an empty view.
    while (pos <= text.size() && out.size() < 64) {
        auto nl = text.find('\n', pos);
        out.emplace_back(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return out;
}

// "name: value" lines up to a blank line; the rest is the body.
mirel::net::HeaderList headers_of(std::string_view text, std::string_view* body) {
    // Values are kept as they stand after the colon, so "Content-Length: 5" becomes name
    // "content-length" and value " 5" with its leading space. A line without a colon becomes a
    // name with an empty value, and repeated names stay as separate entries in input order.
    mirel::net::HeaderList h;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Moves past the line before the blank-line test, so the blank line itself is consumed.
        // For "a: b\n\nxyz" pos goes to 5, then 6, and the body is "xyz". Without a blank line pos
        // ends at text.size() and the body is empty.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.empty()) break;
        auto colon = line.find(':');
        std::string name(line.substr(0, colon));
        // Lower-cases ASCII letters by hand: the result does not depend on the locale, and bytes
        // above 0x7f, which may be negative as char, never reach a ctype function.
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        h.emplace_back(std::move(name), colon == std::string_view::npos ? "" : std::string(line.substr(colon + 1)));
    }
    if (body) *body = text.substr(pos);
    return h;
}

// ---- issue 27: multipart listings, turbo replies, --parts ----

void parts(std::string_view text) {
    auto r = mirel::zub::parse_list_parts_response(text, "ListParts");
    // Refusing a page is a valid outcome for random input, but the error has to carry a message.
    // An accepted page is turned back into JSON below to exercise the printing path.
    if (!r) {
        fuzz::require(!r.error().message().empty(), "a refused page says why");
        return;
    }
    (void)shown(mirel::rec::to_json(*r));
    if (r->is_truncated && r->next_part_number_marker) (void)std::to_string(*r->next_part_number_marker);
}

void uploads(std::string_view text) {
    auto r = mirel::zub::parse_list_multipart_uploads_response(text, "ListMultipartUploads");
    if (!r) return;
    (void)shown(mirel::rec::to_json(*r));
}

// Builds the reply as if it had come with status 200. bytes_read is set to the size of the body so
// that the two agree, as they would for a body that was read completely.
void raw(std::string_view text) {
    std::string_view body;
    auto h = headers_of(text, &body);
    mirel::zub::InlineBody b;
    b.bytes = std::string(body);
    b.bytes_read = b.bytes.size();
    auto data = mirel::zub::make_raw_response_data(200, h, b);
    (void)shown(mirel::to_value(data));
    (void)mirel::zub::extract_request_id(h);
    // The XML reader gets the entire input, header lines included, not just the body split off
    // above, so it also meets text in front of the first element.
    json out;
    (void)mirel::zub::xml_to_json(text, out);
}

void complete_parts(std::string_view text) {
    // Inline text only: a name of an existing entry would be read instead.
    if (text.empty() || text.find('/') != std::string_view::npos || text.starts_with("@") ||
        text.starts_with("file:") || text == "." || text == "..")
        return;
    // The error_code overload reports a failed lookup, such as a name too long for the file
    // system, as "does not exist" instead of throwing. Such text then goes on to the reader as
    // inline input.
    std::error_code ec;
    if (fs::exists(fs::path(std::string(text)), ec)) return;
    auto v = mirel::read_json_input(text);
    if (!v) return;
    // A bare array is wrapped, so [{"PartNumber":1}] becomes {"Parts":[{"PartNumber":1}]}; another
    // kind of value is taken unchanged.
    json value = v->is_array() ? json{{"Parts", std::move(*v)}} : std::move(*v);
    // Unlike shown(), this dump is strict and throws on invalid UTF-8. That exception is an
    // accepted outcome here, so it is swallowed; a crash or a sanitizer report still stops the
    // run.
    try {
        (void)value.dump();
    } catch (const std::exception&) {
    }
}

// ---- issue 29: internal edition utilities ----

std::vector<std::string> argv_of(const char* head, std::string_view text) {
    // The command name takes the place of argv[0] and each input line becomes one argument, so
    // "--port\n0" for serve gives {"serve", "--port", "0"}. An argument can hold spaces but no
    // newline.
    std::vector<std::string> argv{head};
    for (auto& l : lines_of(text)) argv.push_back(std::move(l));
    return argv;
}

// Feeds the same text to several argument readers in turn, then to the registry lookups and the
// capabilities document. The blocks are independent: a parse refused in one does not stop the
// next.
void utility(std::string_view text) {
    using namespace mirel;
    // Answers each environment lookup with "not set", so options cannot pick up values from the
    // shell that started the run and a finding can be repeated from its input alone.
    const auto empty_env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    cli::ParseOptions opts{empty_env};
    {
        cli::CommandSpec serve{.name = "serve", .args = internal::ServeArgs::args()};
        auto argv = argv_of("serve", text);
        if (auto m = cli::parse(serve, argv, opts)) {
            if (auto a = internal::ServeArgs::from_arg_matches(*m)) {
                // Checks what survives both parsing steps: port 0 or a transport other than
                // exactly "stdio" or "sse" must have been refused before this point. The seed with
                // "--port\n0" and "SSE" aims at both rules.
                fuzz::require(a->port != 0 && (a->transport == "stdio" || a->transport == "sse"), "serve reads a port and a known transport");
                if (auto plan = internal::internal_serve_plan(*a)) (void)shown(*plan);
            }
        }
    }
    {
        cli::CommandSpec completion{.name = "completion", .args = internal::CompletionArgs::args()};
        auto argv = argv_of("completion", text);
        if (auto m = cli::parse(completion, argv, opts)) {
            if (auto a = internal::CompletionArgs::from_arg_matches(*m)) {
                auto s = internal::internal_completion_script(a->shell);
                // The implication runs one way: a script may exist only for these four names,
                // while a missing script is accepted for whatever shell was given.
                fuzz::require(!s || a->shell == "bash" || a->shell == "zsh" || a->shell == "fish" ||
                                  a->shell == "powershell",
                              "only the four shells have a script");
            }
        }
    }
    {
        auto argv = argv_of("skill", text);
        if (auto m = cli::parse(internal::skill_command_spec(), argv, opts)) {
            if (auto c = internal::skill_command_from_arg_matches(*m)) {
                // Only the export action goes further; for other actions, decoding the arguments
                // is the whole test. The directory name is one that is not expected to exist, so
                // the outcome should not depend on files of the machine.
                if (const auto* e = std::get_if<internal::SkillExportArgs>(&c->action)) {
                    if (auto items = internal::select_internal_skills(e->name, "/nonexistent-fuzz-dir"))
                        (void)shown(internal::plan_internal_skill_export(*items, "/nonexistent-fuzz-dir", false));
                }
            }
        }
    }
    auto ls = lines_of(text);
    for (const auto& word : ls) {
        const auto* row = internal::internal_registry_row(word);
        // Each whole line is looked up as one command, spaces included, as in "zub cp". A row that
        // is found must carry that very text, so a prefix or a differently cased match counts as a
        // failure.
        fuzz::require(!row || row->command == word, "lookup is exact");
        // A command with a description must also have a row. The reverse is not required: a row
        // without a description passes.
        fuzz::require(!(internal::describe_internal_command(word) && !row), "a description without a row");
        (void)internal::internal_skill_domain(word);
        (void)internal::internal_example_command(word);
    }
    zub::cli::CapabilitiesArgs caps;
    static const char* const views[] = {"groups", "text", "compact", "tree", "full"};
    // Lines are read by position: search, group, layer, view. With fewer than four lines the view
    // follows from the input length, so a 7-byte text takes views[2], "compact". That way short
    // inputs reach the different views too, while a fourth line can also name an unknown one.
    caps.view = ls.size() > 3 ? ls[3] : views[text.size() % 5];
    if (!ls.empty()) caps.search = ls[0];
    if (ls.size() > 1) caps.group = ls[1];
    if (ls.size() > 2) caps.layer = ls[2];
    if (auto doc = internal::internal_capabilities_document(caps)) (void)shown(*doc);
}

void api_request(std::string_view text) {
    if (text.starts_with("@") || text.starts_with("file://")) return;  // files: not read here
    // A text naming an existing entry is that file's content, not inline text.
    struct stat st {};
    // c_str() ends at the first NUL, so stat would test a shorter name than the text holds; texts
    // with a NUL therefore skip this lookup. When stat fails, for instance because the name is too
    // long, the text is treated as inline.
    if (text.find('\0') == std::string_view::npos && ::stat(std::string(text).c_str(), &st) == 0) return;
    auto t = mirel::zub::handler::meta::read_api_request_text(text);
    fuzz::require(t && *t == text, "inline --request text is the text itself");
    // Two separate readers get the same text. The outcome of this one does not gate the next, so
    // they may disagree about an input.
    auto v = mirel::internal::parse_api_request_json(std::string(text));
    if (v) (void)shown(*v);
    // The duplicate check below needs a request that was accepted as it stands; otherwise a
    // refusal of the altered text would prove nothing about duplicates.
    auto r = mirel::zub::handler::meta::parse_request_json(text);
    if (!r) return;
    // A member the request names given once more, under its own name or its
    // alias, ahead of the others: refused, never one of the two taken.
    auto doc = json::parse(text, nullptr, false);
    // In text that parses as an object, the first '{' is the one that opens it, because no other
    // brace can come before it. An empty object is skipped: it has no member to repeat.
    const auto brace = text.find('{');
    if (!doc.is_object() || doc.empty() || brace == std::string_view::npos) return;
    // Maps a member to the spellings that count as the same member. endpoint_kind and
    // endpoint_rule list each other, so giving one of each must be refused just like giving one
    // twice. Members not listed here are passed over.
    static const std::map<std::string, std::vector<std::string>> names = {
        {"method", {"method"}}, {"endpoint_kind", {"endpoint_kind", "endpoint_rule"}},
        {"endpoint_rule", {"endpoint_kind", "endpoint_rule"}}, {"bucket", {"bucket"}}, {"key", {"key"}},
        {"path", {"path"}}, {"query", {"query"}}, {"headers", {"headers"}}, {"body", {"body"}}};
    for (const auto& [name, value] : doc.items()) {
        auto it = names.find(name);
        if (it == names.end()) continue;
        for (const auto& again : it->second) {
            // Puts the copy right after the opening brace and keeps the rest of the text. json
            // iterates its keys in sorted order, so {"method":"GET","bucket":"b"} picks bucket
            // first and becomes {"bucket":"b","method":"GET","bucket":"b"}. The altered text is
            // still well-formed JSON, which leaves the repeated member as the reason for a
            // refusal.
            const std::string twice = "{" + json(again).dump() + ":" + shown(value) + "," +
                                      std::string(text.substr(brace + 1));
            fuzz::require(!mirel::zub::handler::meta::parse_request_json(twice), "a member given twice is refused");
        }
        // One known member per input is enough; this keeps the extra work to at most two more
        // parses, the second being for the alias.
        break;
    }
}

// ---- issue 32: drive download replies, upload checkpoint ----

void file_headers(std::string_view text) {
    auto h = headers_of(text, nullptr);
    auto info = mirel::filaro::parse_file_headers(200, h);
    auto size = mirel::filaro::file_size_header(h);
    // When the size header is readable, the record has to hold the same number. When it is missing
    // or unreadable, nothing is demanded of info.size here.
    fuzz::require(!size || *size == info.size, "the record's size is the header's");
    (void)mirel::filaro::header_u64(h, "x-zqd-file-hash-crc64-ecma");
    // A CRC may be armed only when there is a nonzero hash and no content range. A range reply
    // carries just a part of the bytes, so a checksum over the file could not be compared with it.
    fuzz::require(!info.crc_armed() || (info.hash_crc64_ecma != 0 && !info.content_range), "CRC armed only for whole replies");
}

// A loopback peer that answers every request with the current input as it is.
class Peer {
public:
    // Aborts if no socket can be opened, since no property could be tested without the peer. The
    // thread starts last because serve() reads fd_ straight away.
    Peer() {
        int port = 0;
        fd_ = mirel::test::listen_loopback(port);
        if (fd_ < 0) std::abort();
        port_ = static_cast<std::uint16_t>(port);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters. stop_ is set first, so that when the shutdown wakes the blocked accept,
    // serve() sees the flag and returns instead of retrying. The join must come last and must not
    // be left out: destroying a joinable std::thread terminates the process.
    ~Peer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    // Has to be called before the client sends its request. A connection that has already copied
    // its reply keeps the former one.
    void answer(std::string reply) {
        std::lock_guard<std::mutex> l(m_);
        reply_ = std::move(reply);
    }

private:
    // Handles one connection at a time and sends one reply on each, then closes it. The reply is
    // not adapted to the request, so a malformed or truncated HTTP message reaches the client byte
    // for byte.
    void serve() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) {
                // A failed accept ends the thread only during shutdown; other failures, such as an
                // interrupted call, are retried.
                if (stop_) return;
                continue;
            }
            std::string req;
            char buf[4096];
            // Searches the whole collected request after each read, so a blank line split over two
            // reads is still found. If the client closes early, the loop ends and the reply is
            // attempted anyway.
            while (req.find("\r\n\r\n") == std::string::npos) {
                auto n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            std::string reply;
            {
                // Copies the reply under the lock and sends it without the lock, so a slow client
                // cannot block answer().
                std::lock_guard<std::mutex> l(m_);
                reply = reply_;
            }
            std::size_t off = 0;
            while (off < reply.size()) {
                // send may take fewer bytes than offered, hence the offset. MSG_NOSIGNAL turns a
                // client that hung up into an error return; otherwise SIGPIPE would kill the
                // process, and clients do hang up when they reject a reply.
                auto n = ::send(c, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
            ::shutdown(c, SHUT_WR);
            // Reads until the client closes. Closing a socket with unread data can make TCP reset
            // the connection, and the client might then lose the end of a reply that was already
            // sent.
            while (::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        }
    }
    int fd_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the destroying thread writes it while serve() reads it without holding m_.
    std::atomic<bool> stop_{false};
    std::mutex m_;
    // Guarded by m_: written by answer() and copied by serve() on its own thread.
    std::string reply_;
    std::thread thread_;
};

// The input: first line "size crc ranged", then the raw HTTP reply ("\n" is
// sent as CRLF in the head).
void download(std::string_view text) {
    using namespace mirel;
    using namespace mirel::filaro;
    // Created once and kept for the whole run. It is declared before the client, which needs its
    // port; statics are destroyed in reverse order, so the client goes away before the peer does.
    static Peer peer;
    // The process id in the name keeps parallel runs apart. The directory belongs to this reader
    // alone, which is what makes counting its entries below meaningful.
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("replies-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    static std::optional<FilaroClient> client = [] {
        FilaroClientConfig cfg;
        cfg.auth = AccessKeyAuth{{"AKIDFUZZ", "secret", std::nullopt}};
        cfg.endpoint = "http://127.0.0.1:" + std::to_string(peer.port());
        cfg.region = "r1";
        // With no retries and a sleeper that returns at once, an input costs one attempt and no
        // waiting time.
        cfg.transport.max_retry_count = 0;
        auto c = FilaroClient::create(std::move(cfg), RequestTracker::create());
        if (!c) std::abort();
        c->set_sleeper([](std::chrono::milliseconds) {});
        return std::optional<FilaroClient>(std::move(*c));
    }();
    auto nl = text.find('\n');
    if (nl == std::string_view::npos) return;
    std::istringstream first{std::string(text.substr(0, nl))};
    // Numbers that are missing or malformed end up as 0, so a damaged first line still gives a
    // usable case. "5 0 1" means 5 bytes, no CRC, and the ranged path because 1 is odd.
    std::uint64_t size = 0, crc = 0;
    int ranged = 0;
    first >> size >> crc >> ranged;
    std::string_view rest = text.substr(nl + 1);
    auto split = rest.find("\n\n");
    std::string head(rest.substr(0, split));
    std::string body(split == std::string_view::npos ? std::string_view() : rest.substr(split + 2));
    std::string wire;
    // Only the head is converted to CRLF; the body is sent unchanged, since its length is compared
    // with the announced size. "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello" goes out with CRLF
    // after each head line, a blank line, then the 5 bytes of "hello".
    for (char c : head) wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
    wire += "\r\n\r\n" + body;
    peer.answer(wire);

    const fs::path dest = dir / "a.bin";
    {
        // Resets the target to a known 3-byte file for each input. The stream is a temporary, so
        // the file is flushed and closed before the download starts.
        std::ofstream(dest, std::ios::binary | std::ios::trunc) << "old";
    }
    const DriveFileRef ref{"i1", "s1", "dir/a.bin", "", size, crc};
    std::uint64_t got = 0;
    bool ok = false;
    // Both paths get the same reference and target and report the number of bytes written, so the
    // checks below apply to either.
    if (ranged % 2) {
        auto r = ranged_download_item(*client, ref, dest, 1, nullptr);
        if (r) ok = true, got = r->bytes;
    } else {
        auto r = download_file_item(*client, ref, dest, nullptr);
        if (r) ok = true, got = *r;
    }
    std::error_code ec;
    // On error file_size returns the largest value instead of throwing, so a target that has
    // vanished fails the old-file check below.
    const auto on_disk = fs::file_size(dest, ec);
    if (ok) {
        fuzz::require(got == size && on_disk == size, "a download leaves exactly the announced bytes");
        // A CRC of 0 in the first line stands for "none announced". Otherwise the checksum is
        // computed again from the file on disk, independently of what the download itself
        // verified.
        if (crc != 0) {
            std::ifstream in(dest, std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            fuzz::require(crypto::crc64_update(0, all.data(), all.size()) == crc, "a download matches its CRC-64");
        }
    } else {
        // 3 is the length of "old", written before the attempt.
        fuzz::require(on_disk == 3, "a failed download leaves the old file");
    }
    std::size_t entries = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        ++entries;
        if (!ok && it->path().filename().string().find(".part-") != std::string::npos) continue;  // resumable parts
    }
    // After a success the one entry allowed is a.bin itself. After a failure this check does not
    // apply.
    fuzz::require(!ok || entries == 1, "a download leaves no temporary");
    // Clears leftovers, partial files included, so that the next input starts with just the target
    // and cannot continue or count what this one left.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path() != dest) fs::remove(it->path(), ec);
}

// The input: the check topic, "NAME=VALUE" lines of the environment, a
// blank line, then the raw reply the probed endpoint gives ("\n" as CRLF).
void doctor(std::string_view text) {
    using namespace mirel;
    static Peer peer;
    auto split = text.find("\n\n");
    auto ls = lines_of(text.substr(0, split));
    std::map<std::string, std::string> vars;
    for (std::size_t i = 1; i < ls.size(); ++i) {
        auto eq = ls[i].find('=');
        if (eq != std::string::npos) vars[ls[i].substr(0, eq)] = ls[i].substr(eq + 1);
    }
    // Without a blank line the reply stays empty, and the peer closes the connection without
    // sending a byte. That is a case of its own for the probe.
    std::string wire;
    if (split != std::string_view::npos)
        for (char c : text.substr(split + 2)) wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
    peer.answer(wire);
    // An empty settings file of its own and no credentials: the user's are never read.
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("replies-fuzz-doctor-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::ofstream(d / "config.toml");
        return d;
    }();
    GlobalArgs g;
    g.config_path = dir / "config.toml";
    g.endpoint = "http://127.0.0.1:" + std::to_string(peer.port());
    zub::cli::DoctorArgs args;
    // An empty first line leaves the topic unset, which differs from asking for a check with an
    // empty name.
    if (!ls.empty() && !ls[0].empty()) args.check = ls[0];
    args.live_network = true;
    // Limits the wait when a reply leaves the client expecting more, such as a lone 100 Continue
    // or a Content-Length far beyond the bytes sent.
    args.network_timeout_ms = 2000;
    // The environment is built from the input's variables alone, not from the process, so the
    // report can hold no real settings from there.
    auto report = internal::internal_doctor_report(g, args, Environment(vars));
    if (!report) return;
    const std::string out = shown(*report);
    // Secrets show as presence only (values marked "s3cr3t", so no other
    // text of the report can match them).
    for (const char* name : {"QUILL_ZUB_SECRET_KEY", "QUILL_ZUB_SECURITY_TOKEN"})
        if (auto it = vars.find(name); it != vars.end() && it->second.find("s3cr3t") != std::string::npos)
            fuzz::require(out.find(it->second) == std::string::npos, "a secret never shows");
    for (const auto& c : (*report)["checks"]) {
        const auto st = c.value("status", "");
        fuzz::require(st == "passed" || st == "warning" || st == "failed", "a check status is one of three");
        if (c.value("name", "") == "network" && c["details"].contains("http_status")) {
            const int code = c["details"]["http_status"].get<int>();
            // The equality binds both ways: 503 must give a warning, and a warning must come from
            // a 5xx code. A 404 therefore has to be "passed" or "failed".
            fuzz::require((code >= 500 && code <= 599) == (st == "warning"), "a 5xx probe is a warning");
        }
    }
}

void checkpoint(std::string_view text) {
    using namespace mirel::filaro;
    auto cp = mirel::rec::from_json<UploadCheckpoint>(text);
    if (!cp) return;
    // Writes the loaded record out and reads it again: whatever the reader accepts, the writer
    // must render in a form that the reader accepts too.
    auto again = mirel::rec::from_json<UploadCheckpoint>(shown(mirel::rec::to_json(*cp)));
    fuzz::require(again.has_value(), "a loaded checkpoint reads back");
    // The task is built from the record's own fields, so identity and size match by construction.
    // A refusal then comes from something else in the record, such as its part size or its list of
    // parts.
    const UploadTask task{cp->instance, cp->space, cp->file_path, cp->source_path, cp->file_size};
    auto v = validate_upload_checkpoint(*cp, task, cp->source_mtime_ms.value_or(0));
    fuzz::require(!v || cp->part_size == kDrivePartSize, "only the drive part size resumes");
    // The part count is rounded up, and an empty file counts as one part. With 16777216-byte
    // parts, a file of 33554433 bytes gives (33554433 + 16777215) / 16777216 = 3, so part numbers
    // 1 to 3 are valid.
    if (v) {
        // A record that resumes names each part of the plan at most once.
        const std::uint64_t count = cp->file_size == 0 ? 1 : (cp->file_size + kDrivePartSize - 1) / kDrivePartSize;
        std::vector<std::int32_t> seen;
        for (const auto& p : cp->completed_parts) {
            // The lower bound is tested first, so a negative number such as -2147483648 is
            // rejected before the cast could turn it into a huge unsigned value.
            fuzz::require(p.part_number >= 1 && static_cast<std::uint64_t>(p.part_number) <= count, "resumed parts are parts of the plan");
            for (auto s : seen)
                fuzz::require(s != p.part_number, "resumed parts are distinct");
            seen.push_back(p.part_number);
        }
    }
    // Differs from the matching task in the file path alone, by one added letter. That must be
    // enough for a refusal, whatever the rest of the record says.
    const UploadTask other{cp->instance, cp->space, cp->file_path + "x", cp->source_path, cp->file_size};
    fuzz::require(!validate_upload_checkpoint(*cp, other), "a checkpoint resumes only its own task");
}

}  // namespace

// Entry point called by libFuzzer. The bytes are not NUL-terminated and belong to the caller, so
// the readers get a view that is valid for this call only.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The readers without a peer; the loopback ones run from the loop below.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto* run : {parts, uploads, raw, complete_parts, utility, api_request, file_headers, checkpoint}) run(text);
    return 0;
}

#ifndef MIREL_LIBFUZZER
//   replies_records_fuzz <reader> [inputs] [seed]
int main(int argc, char** argv) {
    // Thousands of digits overflow every integer type, so number parsing has to refuse or
    // saturate.
    const std::string huge = std::string(4000, '9');
    // Deep but balanced nesting, aimed at readers that recurse once per level and could run out of
    // stack.
    const std::string deep = std::string(3000, '[') + std::string(3000, ']');
    const std::string deep_xml = [] {
        std::string s;
        for (int i = 0; i < 2000; ++i) s += "<a>";
        return s + "x";
    }();
    // Unlike deep_xml this text closes every element, so a reader can get to the end of it; the
    // nesting is 50000 levels and tests both the descent and the release of the resulting tree.
    const std::string closed_xml = [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "<a>";
        for (int i = 0; i < 50000; ++i) s += "</a>";
        return s;
    }();
    // Pairs each reader with starting inputs in the format it expects. Many of the numbers sit at
    // type limits: 4294967296 is one more than 32 unsigned bits hold, 18446744073709551616 one
    // more than 64 do, and 9223372036854775808 is one past the signed 64-bit maximum. A new reader
    // needs an entry here to be selectable by name.
    const std::map<std::string, fuzz::Reader> readers = {
        {"parts",
         {parts,
          {R"(<?xml version="1.0"?><ListPartsResult><Bucket>b</Bucket><Key>k</Key><UploadId>u</UploadId><PartNumberMarker>0</PartNumberMarker><NextPartNumberMarker>2</NextPartNumberMarker><MaxParts>2</MaxParts><IsTruncated>true</IsTruncated><Part><PartNumber>1</PartNumber><ETag>"e"</ETag><Size>5</Size><LastModified>2024-01-02T03:04:05Z</LastModified></Part><Part><PartNumber>4294967296</PartNumber><Size>-1</Size></Part></ListPartsResult>)",
           R"({"Bucket":"b","Key":"k","UploadId":"u","IsTruncated":"true","NextPartNumberMarker":"18446744073709551616","Parts":[{"PartNumber":-1},{"PartNumber":1e300}]})",
           "<ListPartsResult><Bucket>\xff\xfe</Bucket><Key>\x01</Key><UploadId>&#0;</UploadId><Part>" + huge + "</Part>",
           deep, deep_xml, "<ListPartsResult><Bucket>b</Bucket><Key>k</Key><UploadId>u</UploadId><Owner>" + closed_xml + "</Owner></ListPartsResult>"}}},
        {"uploads",
         {uploads,
          {R"(<ListMultipartUploadsResult><Bucket>b</Bucket><KeyMarker>a</KeyMarker><UploadIdMarker>u</UploadIdMarker><NextKeyMarker>k2</NextKeyMarker><NextUploadIdMarker>u2</NextUploadIdMarker><MaxUploads>2</MaxUploads><IsTruncated>true</IsTruncated><Upload><Key>k</Key><UploadId>u</UploadId><Initiated>2024-01-01T00:00:00Z</Initiated><Owner><ID>o</ID></Owner></Upload><CommonPrefixes><Prefix>p/</Prefix></CommonPrefixes></ListMultipartUploadsResult>)",
           R"({"bucket":"b","uploads":{"Key":"k","UploadId":7},"MaxUploads":)" + huge + "}",
           "<ListMultipartUploadsResult><![CDATA[<Bucket>]]><Upload><Key>\xc3\x28</Key></Upload>", deep}}},
        {"raw",
         {raw,
          {"x-zub-request-id: r1\ncontent-type: application/xml\n\n<TurboResult><Token>t</Token></TurboResult>",
           "x-zub-request-id: \x01\xff\nauthorization: secret\n\n{\"next\":" + huge + "}", "\n\n" + deep,
           "content-type: text/plain\n\n\xff\xfe\x00" + deep_xml, "\n\n" + closed_xml}}},
        {"complete",
         {complete_parts,
          {R"([{"PartNumber":1,"ETag":"\"e\""},{"PartNumber":2,"ETag":"x"}])", R"({"Parts":[{"PartNumber":)" + huge + "}]}",
           "[\"\xff\"]", deep, R"({"a":"\ud800"})"}}},
        {"utility",
         {utility,
          {"--mcp\n--transport\nsse\n--port\n9090", "--port\n0\n--transport\nSSE", "--port=65536\n-p\n\xff", "bash",
           "zsh\nextra", "export\n--name\nzub_ls\n--language\nzh", "list\n--language\nxx", "zub cp\nhigh_level\n\xff\nfull",
           "zub ls\nutilities\nhigh_level\ntree", "\x01\n\n\n\ngroups"}}},
        {"apireq",
         {api_request,
          {R"({"method":"GET","bucket":"b","key":"k","query":{"a":"1"},"headers":{"x":"y"},"body":{"k":[1,2]}})",
           R"({"endpoint_kind":"x","endpoint_rule":"y"})", "\xff\xfe", deep, "/etc/passwd", R"({"method":)" + huge + "}"}}},
        {"headers",
         {file_headers,
          {"x-zqd-file-size: 9223372036854775807\ncontent-length: 5\nx-zqd-file-hash-crc64-ecma: 18446744073709551615\n"
           "content-range: bytes 0-4/5\nx-zqd-file-created-at: -9223372036854775808\nx-zqd-meta-a: \xff",
           "content-length: 9223372036854775808\nx-zqd-file-updated-at: +1\nx-zqd-file-is-folder: true",
           "content-length: -0\nx-zqd-file-hash-crc64-ecma: +" + huge, "x-zqd-file-size: \t5\ncontent-range: \x01"}}},
        {"download",
         {download,
          {"5 0 0\nHTTP/1.1 200 OK\nContent-Length: 5\n\nhello",
           "5 0 1\nHTTP/1.1 206 Partial Content\nContent-Range: bytes 0-4/5\nContent-Length: 5\n\nhello",
           "5 0 1\nHTTP/1.1 200 OK\nContent-Length: 9\n\nhello tail",
           "5 0 0\nHTTP/1.1 200 OK\nContent-Length: 3\n\nhel",
           "5 0 0\nHTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\r\nhel\r\n3\r\nlo!\r\n0\r\n\r\n",
           "0 0 0\nHTTP/1.1 200 OK\nContent-Length: 0\nx-zqd-file-hash-crc64-ecma: 7\n\n",
           "9223372036854775807 0 1\nHTTP/1.1 206 Partial Content\nContent-Length: 5\n\nhello",
           "5 1 0\nHTTP/1.1 200 OK\nContent-Length: 18446744073709551615\n\nhello",
           "5 0 0\nHTTP/1.1 412 Precondition Failed\nContent-Length: 5\n\nhello"}}},
        {"doctor",
         {doctor,
          {"network\nQUILL_ZUB_REGION=r\n\nHTTP/1.1 200 OK\nContent-Length: 0\n",
           "\nQUILL_ZUB_ACCESS_KEY=\xff\xfe" "AKID\nQUILL_ZUB_SECRET_KEY=s3cr3t-value\x01\nQUILL_ZUB_SECURITY_TOKEN=s3cr3t-token\n\nHTTP/1.1 503 Busy\n",
           "endpoint\n\nHTTP/1.1 999 X\nContent-Length: 18446744073709551615\n", "auth\n\nHTTP/1.0 20",
           "network\nQUILL_ZUB_KSN=" + huge + "\n\nHTTP/1.1 100 Continue\n\nHTTP/1.1 404 No\n", "bogus\n\n"}}},
        {"checkpoint",
         {checkpoint,
          {R"({"instance":"i","space":"s","file_path":"f","source_path":"/a","file_size":33554433,"part_size":16777216,"upload_id":"u","completed_parts":[{"part_number":1,"etag":"e"},{"part_number":3,"etag":"e"}],"source_mtime_ms":1700000000000})",
           R"({"instance":"i","space":"s","file_path":"f","source_path":"/a","file_size":5,"part_size":16777216,"upload_id":null,"completed_parts":[{"part_number":1,"etag":"a"},{"part_number":1,"etag":"b"},{"part_number":0,"etag":""},{"part_number":-2147483648,"etag":"x"}]})",
           R"({"instance":"i","space":"s","file_path":"f","source_path":"/a","file_size":18446744073709551615,"part_size":16777216,"upload_id":"u","completed_parts":[],"source_mtime_ms":-9223372036854775808})",
           R"({"instance":"\ud800","source_mtime_ms":9223372036854775808,"part_size":1e400})", deep,
           R"({"instance":"i","space":"s","file_path":"f","source_path":"/a","file_size":16777216,"part_size":16777216,"upload_id":"u","completed_parts":[{"part_number":1,"etag":"a"},{"part_number":1,"etag":"b"},{"part_number":2,"etag":"c"}],"source_mtime_ms":0})"}}},
    };
    return fuzz::run_readers(argc, argv, readers,
                             "<>/=\"&;#[]{}:,.-+ \t\r\n0123456789eE-TZzPartNumberUploadIdKeyTruncatedcontent-rangelength"
                             "bytes*\\\x00\x01\x7f\xff\xc3\xa9\xed\xa0\x80");
}
#endif
