/*
 * Simulates a file storage service and its OAuth server on two loopback HTTP servers whose state
 * lives in memory. A drive request gets an id, is matched against injected faults, authenticated
 * by bearer token or signature, routed under the state lock and journaled; refusals travel as
 * thrown Reject values and become error replies in the handler. The OAuth side shares the fault
 * and journal steps and issues the tokens the drive side accepts. Tests seed and inspect the same
 * maps through the public methods. Waits at gates and on the refresh hold use a second mutex, so a
 * parked request does not block others.
 */
#include "fakes/filaro/filaro_fake.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fakes/filaro/filaro_internal.hpp"
#include "support/loopback_server.hpp"

namespace mirel::test {
namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using Data = std::shared_ptr<const std::string>;

// Wall-clock milliseconds since the Unix epoch, for the timestamps shown to clients. Token and
// device expiry use the steady Clock instead, so setting the system clock does not expire them.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A refusal of the request, turned into an error reply by the handler.
struct Reject {
    int status;
    // On the OAuth server this becomes the error field of the reply, and the message is dropped.
    std::string code;
    std::string message;
};

struct File {
    // Shared and immutable: a copied File shares the bytes, and a download in progress holds its
    // own reference, so overwriting or deleting the file does not disturb it.
    Data data;
    std::string etag;  // quoted
    std::uint64_t crc = 0;
    std::string content_type;
    std::map<std::string, std::string> meta;
    // Carried over when the path is overwritten, see store.
    std::int64_t created = 0;
    std::int64_t updated = 0;
    // Drawn afresh for new content and for a copy; a rename keeps it.
    std::string version;
};

// files is keyed by full path in byte order, which lets listings and folder tests jump to a prefix
// with lower_bound. Folders need no entry of their own once something lies below them.
struct Space {
    std::string id, name, display_name, description, owner_type, owner_id;
    bool index_enabled = false;
    std::int64_t created = 0, updated = 0;
    std::map<std::string, File> files;
    std::set<std::string> folders;  // created folders, without a trailing "/"
};

// Spaces are held by value, so erasing one drops its files. Unfinished uploads live apart in
// Impl::uploads and name their instance and space by id.
struct Instance {
    std::string id, name, display_name, description, service_type;
    std::map<std::string, std::string> meta;
    std::int64_t created = 0, updated = 0;
    std::map<std::string, Space> spaces;
    std::string root_space;  // the space mygroupspaces names as RootSpace; empty: none
};

// One uploaded part, kept until its upload is completed or aborted.
struct Part {
    Data data;
    std::string etag;
    std::uint64_t crc = 0;
};

// The target is held as ids and a path, not as a reference. upload_of compares all three with the
// request, so an upload id works only on the URL it was opened for.
struct Upload {
    std::string instance, space, path, content_type;
    std::map<std::string, std::string> meta;
    std::map<int, Part> parts;
};

// One half of an access and refresh pair, keyed in its map by the token string. Revoked tokens
// stay in the maps, so an old access token is answered as expired and not as unknown.
struct Token {
    std::string instance_id, user_id, client_id;
    std::string pair;  // the other token of the pair
    bool revoked = false;
    // Checked for access tokens; refresh tokens get time_point::max().
    Clock::time_point expires;
};

// A device authorization, from the request for a code until its token is fetched. The page or the
// test sets approved; the first token reply sets used, after which the code is refused.
struct Device {
    std::string user_code, instance_id, client_id;
    bool approved = false;
    bool used = false;
    Clock::time_point expires;
};

// Who sent a drive request.
struct Caller {
    bool bearer = false;
    std::string instance_id;  // bearer only: the token's instance
    // Taken from the token for a bearer, else from the options. The myspaces list filters on it.
    std::string user_id;
};

std::string quote(const std::string& s) { return "\"" + s + "\""; }

// Invalid UTF-8 from a request (a path, say) is replaced, not thrown on.
std::string text(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Strips blanks and tabs around the value, then one pair of double quotes, so "abc" and abc both
// give abc. A single quote mark alone is kept, since a pair needs at least two characters.
std::string unquote(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// A star matches whatever the file holds. Otherwise both sides are compared without their quotes,
// so a client may send the ETag with or without them. The header is taken as one ETag, not as a
// list.
bool etag_matches(const std::string& header, const std::string& etag) {
    return unquote(header) == "*" || unquote(header) == unquote(etag);
}

// "+" is a blank, %XX its byte; a stray "%" refuses the request.
std::string form_decode(std::string_view s) {
    // The plus signs have to go before the percent decoding: a%2Bb must come out as a+b, and the
    // other order would turn that plus into a blank.
    std::string plus(s);
    std::replace(plus.begin(), plus.end(), '+', ' ');
    auto d = fk::percent_decode(plus);
    if (!d) throw Reject{400, "InvalidArgument", "malformed percent-encoding"};
    return *d;
}

// Pairs of a form or a query; a name given twice refuses the request.
std::map<std::string, std::string> parse_form(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t s = 0;
    // A trailing "&" brings s to text.size(), which gives one last empty piece. Empty pieces are
    // skipped, so a=1&&b=2& has two parameters.
    while (s <= text.size() && !text.empty()) {
        std::size_t amp = text.find('&', s);
        std::string_view piece = text.substr(s, amp == std::string_view::npos ? std::string_view::npos : amp - s);
        if (!piece.empty()) {
            // Without "=", eq is npos, so substr(0, eq) takes the whole piece as the name and the
            // value stays empty. Only the first "=" splits: a=b=c gives the name a and the value
            // b=c.
            auto eq = piece.find('=');
            std::string name = form_decode(piece.substr(0, eq));
            std::string value = eq == std::string_view::npos ? "" : form_decode(piece.substr(eq + 1));
            // Names are compared after decoding, so a=1&%61=2 counts as a given twice.
            if (!out.emplace(name, value).second) throw Reject{400, "InvalidArgument", "parameter given twice: " + name};
        }
        if (amp == std::string_view::npos) break;
        s = amp + 1;
    }
    return out;
}

// A file or folder path the service accepts: segments neither empty nor
// "." or "..", no control characters, no leading "/".
void check_path(const std::string& path, const char* what) {
    if (path.empty()) throw Reject{400, "InvalidFilePath", std::string(what) + " is empty"};
    // As unsigned char, UTF-8 bytes above 0x7F stay large. As a signed char they would be negative
    // and pass for control characters.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) throw Reject{400, "InvalidFilePath", std::string(what) + " holds a control character"};
    std::size_t s = 0;
    // Walks the segments between the slashes. "a//b", "/a" and "a/" each hold an empty segment and
    // are refused, which is why callers that take a folder strip trailing slashes first.
    while (true) {
        std::size_t slash = path.find('/', s);
        std::string seg = path.substr(s, slash == std::string::npos ? std::string::npos : slash - s);
        if (seg.empty() || seg == "." || seg == "..")
            throw Reject{400, "InvalidFilePath", std::string(what) + " has an empty, \".\" or \"..\" segment"};
        if (slash == std::string::npos) break;
        s = slash + 1;
    }
}

// Removes all trailing slashes, so "a//" becomes "a". A string of slashes alone becomes empty,
// which check_path then refuses.
std::string strip_slashes(std::string p) {
    while (!p.empty() && p.back() == '/') p.pop_back();
    return p;
}

// Parsing runs without exceptions: broken JSON comes back as a discarded value and gets the same
// 400 as an array or a bare string. An empty body is refused too.
json parse_body(const std::string& body) {
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw Reject{400, "InvalidArgument", "the body is not a JSON object"};
    return j;
}

// A missing key is nullopt, but a present one of another type, null included, throws. Callers can
// thus apply a default without hiding a mistake.
std::optional<std::string> opt_string(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    if (!it->is_string()) throw Reject{400, "InvalidArgument", std::string(key) + " must be a string"};
    return it->get<std::string>();
}

// Asks for presence only: an empty string passes, and callers that do not want one test for it
// themselves.
std::string req_string(const json& j, const char* key) {
    auto v = opt_string(j, key);
    if (!v) throw Reject{400, "InvalidArgument", std::string(key) + " is required"};
    return *v;
}

// A missing flag counts as false. Numbers and strings such as "true" are refused, not converted.
bool opt_bool(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_boolean()) throw Reject{400, "InvalidArgument", std::string(key) + " must be true or false"};
    return it->get<bool>();
}

// A missing key gives an empty map. One value that is not a string refuses the whole object.
std::map<std::string, std::string> opt_meta(const json& j, const char* key) {
    std::map<std::string, std::string> out;
    auto it = j.find(key);
    if (it == j.end()) return out;
    if (!it->is_object()) throw Reject{400, "InvalidArgument", std::string(key) + " must be an object"};
    for (const auto& [k, v] : it->items()) {
        if (!v.is_string()) throw Reject{400, "InvalidArgument", std::string(key) + " values must be strings"};
        out[k] = v.get<std::string>();
    }
    return out;
}

// Starts from an explicit object, so empty metadata prints as {} and not as null.
json meta_json(const std::map<std::string, std::string>& m) {
    json o = json::object();
    for (const auto& [k, v] : m) o[k] = v;
    return o;
}

// Status and RunState are constants, since an instance has no life cycle here. SpaceCount is taken
// from the map at the time of the call.
json instance_json(const Instance& i) {
    return json{{"InstanceID", i.id},           {"Name", i.name},          {"DisplayName", i.display_name},
                {"Description", i.description}, {"Status", "Running"},     {"RunState", "Normal"},
                {"SpaceCount", i.spaces.size()}, {"CreatedAt", i.created}, {"UpdatedAt", i.updated}};
}

// The instance id is passed in because a Space does not record which instance holds it.
json space_json(const std::string& instance, const Space& s) {
    return json{{"InstanceID", instance},        {"SpaceID", s.id},           {"Name", s.name},
                {"DisplayName", s.display_name}, {"Description", s.description}, {"OwnerType", s.owner_type},
                {"OwnerId", s.owner_id},         {"CreatedAt", s.created},    {"UpdatedAt", s.updated}};
}

// Expects f.data to be set, which make_file does. The checksum goes out as an unsigned JSON
// number, the type spoil_crc looks for.
json file_json(const std::string& instance, const std::string& space, const std::string& path, const File& f) {
    return json{{"InstanceID", instance},
                {"SpaceID", space},
                {"FilePath", path},
                {"FileType", "file"},
                {"StorageClass", "STANDARD"},
                {"Meta", meta_json(f.meta)},
                {"HashCrc64Ecma", f.crc},
                {"Size", f.data->size()},
                {"Etag", f.etag},
                {"CreatedAt", f.created},
                {"UpdatedAt", f.updated}};
}

// Every "HashCrc64Ecma" of a reply, at any depth, off by one.
void spoil_crc(json& j) {
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) {
            // items() yields references, so the assignment changes j itself. A value of another
            // type under this key is walked into like the rest.
            if (k == "HashCrc64Ecma" && v.is_number_unsigned()) v = v.get<std::uint64_t>() + 1;
            else spoil_crc(v);
        }
    } else if (j.is_array()) {
        for (auto& v : j) spoil_crc(v);
    }
}

// Limit and marker of a paged list.
struct Paging {
    std::size_t limit = 1000;
    // Last key of the previous page; the next page starts strictly after it.
    std::string marker;
};

// Reads both values from the decoded query. At most six digits are accepted, which keeps strtol
// far from overflow. "0", "1001", "-5" and an empty limit are refused, while a missing one means
// 1000.
Paging paging(const std::map<std::string, std::string>& q) {
    Paging p;
    if (auto it = q.find("limit"); it != q.end()) {
        const std::string& v = it->second;
        bool digits = !v.empty() && v.size() <= 6 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
        long n = digits ? std::strtol(v.c_str(), nullptr, 10) : -1;
        if (n < 1 || n > 1000) throw Reject{400, "InvalidArgument", "limit must be 1 to 1000"};
        p.limit = static_cast<std::size_t>(n);
    }
    if (auto it = q.find("marker"); it != q.end()) p.marker = it->second;
    return p;
}

// The descriptor of this process's socket that carries a request, found by
// its two ports; -1 when there is none.
int connection_fd(int local_port, int remote_port) {
    // On Linux this directory has one entry for each open descriptor of the process.
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    int found = -1;
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        long fd = std::strtol(e->d_name, &end, 10);
        // Skips "." and "..", whose names are not numbers, and the descriptor that opendir itself
        // uses for this walk.
        if (end == e->d_name || *end != '\0' || fd == ::dirfd(d)) continue;
        sockaddr_in local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        // Fails for files and pipes, which drops them from the search.
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
        // The listening socket and all accepted ones share the local port, so the peer's port has
        // to match as well. A client in the same process owns the other end with the two ports
        // swapped and is not picked.
        if (local.sin_family != AF_INET || ntohs(local.sin_port) != local_port) continue;
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
        if (ntohs(peer.sin_port) != remote_port) continue;
        found = static_cast<int>(fd);
        break;
    }
    ::closedir(d);
    return found;
}

// Closes the server side of the connection that carries a request, so the
// client gets no reply at all.
void reset_connection(int local_port, int remote_port) {
    // The descriptor is not closed here, because the server library still owns it and will close
    // it. Closing it twice could hit another file that has got the same number by then.
    const int fd = connection_fd(local_port, remote_port);
    if (fd < 0) return;
    linger lg{1, 0};  // the server's own close then sends a reset
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::shutdown(fd, SHUT_RDWR);
}

// The socket that carries a request, named by its inode: unique among the
// sockets of the process, so requests on one connection share it.
std::optional<ino_t> connection_id(int local_port, int remote_port) {
    const int fd = connection_fd(local_port, remote_port);
    struct stat st{};
    // Without an id the request is simply not counted by take_fault.
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return st.st_ino;
}

// Announces len bytes of data from off but delivers only the first cut of them. With cut equal to
// len the reply is whole; with less, the client sees the connection close early. The provider runs
// after the handler has returned and the state lock is free, so it captures data by value to keep
// the bytes alive.
void serve_bytes(httplib::Response& res, Data data, std::size_t off, std::size_t len, const std::string& type,
                 std::size_t cut, std::function<void()> at_cut = {}) {
    res.set_content_provider(len, type, [data, off, len, cut, at_cut](std::size_t offset, std::size_t length,
                                                                       httplib::DataSink& sink) {
        if (offset >= cut) {
            // May block at a gate, which lets a test hold a download half sent. The bytes before
            // the cut have been written by then.
            if (at_cut) at_cut();
            return false;  // closes the connection
        }
        // Writes at most 1 MiB per call; the library calls again with the offset moved on.
        // Bounding by cut - offset makes the stop exact: with len 100 and cut 50, 50 bytes go out
        // and the next call ends the connection. offset counts within this reply, hence the added
        // off.
        std::size_t n = std::min({length, cut - offset, std::size_t{1} << 20});
        return sink.write(data->data() + off + offset, n);
    });
}

}  // namespace

// The two mutexes are not held together: code that waits on hold_mu has released mu, so a test can
// still seed and inspect while requests are parked. Neither is recursive. The route methods run
// with mu held and must not call record, take_fault or next_outcome, which lock it themselves.
struct FilaroFake::Impl {
    // set_keys changes the three key fields under mu. The others are set before the servers start
    // and are read in places without the lock.
    FilaroFakeOptions opt;
    httplib::Server drive;
    httplib::Server auth;
    std::thread drive_thread, auth_thread;
    int port = 0, auth_port = 0;

    mutable std::mutex mu;  // everything below
    std::map<std::string, Instance> instances;
    // By upload id. An entry leaves on completion or abort, so the size is the number of
    // unfinished uploads.
    std::map<std::string, Upload> uploads;
    std::uint64_t opened_uploads = 0;  // open_upload's ids
    // Tried in the order they were added; a match uses up one of the fault's times.
    std::vector<FilaroFault> faults;
    std::vector<FilaroJournalEntry> log;
    // One queue per route, taken from the front, one entry per request. An empty queue means
    // normal behaviour.
    std::map<OAuthRoute, std::deque<OAuthOutcome>> scripts;
    std::map<std::string, Token> access_tokens;
    std::map<std::string, Token> refresh_tokens;
    std::map<std::string, Device> devices;  // by device code
    // Shared by instances, spaces and file versions. new_id reads and raises it, so it needs mu
    // held.
    std::uint64_t next = 1;

    mutable std::mutex hold_mu;  // the refresh hold
    mutable std::condition_variable hold_cv;
    // While set, refresh requests wait; stopping lets them go as well.
    bool held = false;
    bool stopping = false;
    // Raised on arrival, before the hold, so a test can tell that a request is waiting.
    std::size_t refreshes = 0;
    // An opened gate stays open, and later requests pass it at once.
    std::set<std::string> open_gates;
    std::map<std::string, std::size_t> arrived;  // requests that reached each gate

    // Counts the arrival and wakes wait_held before it blocks, then sleeps until the gate opens or
    // the fake stops. Must not be called with mu held, or requests that need the state would
    // freeze with it.
    void wait_at_gate(const std::string& gate) {
        std::unique_lock lock(hold_mu);
        ++arrived[gate];
        hold_cv.notify_all();
        hold_cv.wait(lock, [&] { return stopping || open_gates.count(gate) > 0; });
    }

    // Atomic because a request draws its id before it takes a lock. Both servers share the
    // sequence.
    std::atomic<std::uint64_t> next_request{1};

    std::string new_id(const char* prefix) { return prefix + std::to_string(next++); }

    // ---- per request ----

    struct Ctx {
        const httplib::Request& req;
        httplib::Response& res;
        std::string rid;
        // Still percent-encoded, as sent. route splits the path on its raw slashes before
        // decoding.
        std::string raw_path, raw_query;
        // Decoded parameters; empty until parse_form has run.
        std::map<std::string, std::string> q;
        std::optional<FilaroFault> fault;
        Caller who;
        // Set when get_file hands the body to a provider. res.body is empty then, and the later
        // fault steps leave the reply alone.
        bool streamed = false;
    };

    std::map<ino_t, std::size_t> requests_on;  // drive requests per connection, while a fault asks

    // Finds the first fault whose conditions all hold, uses up one of its times and returns a
    // copy, so the caller needs no lock to read it. A condition left empty matches each request.
    std::optional<FilaroFault> take_fault(const httplib::Request& req, bool auth_server) {
        std::lock_guard lock(mu);
        // Which request of its connection this is; counted only while a
        // fault needs it, since finding the socket costs a directory walk.
        std::size_t nth = 0;
        // Requests that came while no such fault was queued are not counted, so a connection that
        // was already in use may need two more before the fault fires.
        if (!auth_server && std::any_of(faults.begin(), faults.end(), [](const FilaroFault& f) {
                return !f.auth_server && f.reused_connection;
            }))
            if (auto id = connection_id(req.local_port, req.remote_port)) nth = ++requests_on[*id];
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->auth_server != auth_server) continue;
            // The first counted request of a socket has nth 1, so the fault applies from the
            // second on. If the socket was not found nth is 0 and the fault is passed over.
            if (it->reused_connection && nth < 2) continue;
            if (!it->method.empty() && it->method != req.method) continue;
            if (!it->path_contains.empty() && req.target.find(it->path_contains) == std::string::npos) continue;
            if (!it->range_contains.empty() &&
                req.get_header_value("Range").find(it->range_contains) == std::string::npos)
                continue;
            // Copied first, because erase destroys the element. With times 3 the fault serves
            // three requests; with 1 it drops to 0 and goes at once.
            FilaroFault f = *it;
            if (--it->times <= 0) faults.erase(it);
            return f;
        }
        return std::nullopt;
    }

    // Journals a request with the status it was answered with, or 0 for a connection that was
    // reset. Takes mu itself, so it has to run after route has let go of it.
    void record(const Ctx& c, bool auth_server, int status) {
        FilaroJournalEntry e;
        e.auth_server = auth_server;
        e.method = c.req.method;
        e.path = c.raw_path;
        e.query = c.raw_query;
        for (const auto& [k, v] : c.req.headers) {
            // The server library puts these four among the headers; the client did not send them.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
            e.headers[fk::lower(k)] = v;
        }
        e.body_size = c.req.body.size();
        // Keeps the first 64 KiB, while body_size holds the full length: a 1 MiB upload is logged
        // as 1048576 with 65536 bytes of body.
        e.body = c.req.body.substr(0, 64u << 10);
        e.status = status;
        std::lock_guard lock(mu);
        log.push_back(std::move(e));
    }

    // Replaces status and body but leaves the headers set so far, such as Retry-After. The body
    // repeats the request id sent in x-zqd-request-id.
    static void drive_error(Ctx& c, int status, const std::string& code, const std::string& message) {
        c.res.status = status;
        c.res.set_content(text(json{{"Error", {{"Code", code}, {"Message", message}, {"RequestId", c.rid}}}}),
                          "application/json");
    }

    static void reply(Ctx& c, const json& j, int status = 200) {
        c.res.status = status;
        c.res.set_content(text(j), "application/json");
    }

    // The reply is cut or reset as the fault says; returns the status to journal.
    int apply_transport_fault(Ctx& c) {
        const auto& f = c.fault;
        if (!f) return c.res.status;
        // Larger downloads are cut in get_file; this covers the other replies, JSON errors
        // included. A negative keep means half, so a 90-byte body stops after 45 bytes, and a keep
        // beyond the end sends it whole.
        if (f->kind == FilaroFaultKind::ShortBody && !c.streamed && !c.res.body.empty()) {
            // The provider runs after this function has returned, so the text moves into shared
            // ownership.
            auto body = std::make_shared<const std::string>(std::move(c.res.body));
            c.res.body.clear();
            std::size_t cut = f->keep < 0 ? body->size() / 2 : std::min<std::size_t>(f->keep, body->size());
            std::string type = c.res.get_header_value("Content-Type");
            serve_bytes(c.res, body, 0, body->size(), type.empty() ? "application/json" : type, cut);
        }
        return c.res.status;
    }

    void prepare(Ctx& c) {
        auto& req = const_cast<httplib::Request&>(c.req);
        // Left in place, the parsed ranges would make the library cut a body that get_file has
        // already cut.
        req.ranges.clear();  // Range is answered here, not by the server library
        // Only the first "?" separates; later ones belong to the query. Without one, qpos is npos
        // and raw_path takes the whole target.
        auto qpos = req.target.find('?');
        c.raw_path = req.target.substr(0, qpos);
        c.raw_query = qpos == std::string::npos ? "" : req.target.substr(qpos + 1);
    }

    // A service that went away answers nothing more: a request that arrives
    // on a connection kept open, or that was held when it stopped, gets its
    // connection reset instead of a reply.
    bool gone(const httplib::Request& req) {
        {
            std::lock_guard lock(hold_mu);
            if (!stopping) return false;
        }
        reset_connection(req.local_port, req.remote_port);
        return true;
    }

    // Order matters here. A plain Reset hits before authentication, so it also strikes a request
    // with bad credentials. Status and Body faults come after it, so such a request gets its own
    // error instead, though the fault has been used up.
    void handle_drive(const httplib::Request& req, httplib::Response& res) {
        if (gone(req)) return;
        Ctx c{req, res, "fz-" + std::to_string(next_request++), {}, {}, {}, {}, {}, false};
        prepare(c);
        res.set_header("x-zqd-request-id", c.rid);
        c.fault = take_fault(req, false);
        // ShortBody waits at its cut and HoldReply after the work, so both are kept from waiting
        // here. The other kinds wait before the request has changed anything.
        if (c.fault && !c.fault->gate.empty() && c.fault->kind != FilaroFaultKind::ShortBody &&
            c.fault->kind != FilaroFaultKind::HoldReply) {
            wait_at_gate(c.fault->gate);
            // The fake may have been stopped during the wait, and then no reply is due.
            if (gone(req)) return;
        }
        const bool reset = c.fault && c.fault->kind == FilaroFaultKind::Reset;
        // With after_work the operation takes effect but its reply is lost or replaced, like a
        // server that fails after it has committed.
        const bool after = c.fault && c.fault->after_work;
        if (reset && !after) {
            // Journaled before the reset, so a test that sees its connection drop already finds
            // the entry.
            record(c, false, 0);
            reset_connection(req.local_port, req.remote_port);
            return;
        }
        try {
            c.q = parse_form(c.raw_query);
            authenticate(c);
            // Does the real work and throws its reply away, a refusal included. The fresh Response
            // drops headers, body and provider alike, so the request id has to be put back.
            if (after && (reset || c.fault->kind == FilaroFaultKind::Status || c.fault->kind == FilaroFaultKind::Body)) {
                try {
                    route(c);
                } catch (const Reject&) {
                }
                res = httplib::Response{};
                res.set_header("x-zqd-request-id", c.rid);
                c.streamed = false;
            }
            // Reached only with after_work, since a plain Reset has returned above.
            if (reset) {
                record(c, false, 0);
                reset_connection(req.local_port, req.remote_port);
                return;
            }
            if (c.fault && c.fault->kind == FilaroFaultKind::Status) {
                if (!c.fault->retry_after.empty()) res.set_header("Retry-After", c.fault->retry_after);
                drive_error(c, c.fault->status, "InjectedFault", "injected fault");
            } else if (c.fault && c.fault->kind == FilaroFaultKind::Body) {
                res.status = c.fault->status;
                if (!c.fault->body.empty()) res.set_content(c.fault->body, "application/json");
            } else {
                route(c);
                // The work and the stored checksum are right; only the reported value is
                // falsified, in the header and in the JSON, so that a client which verifies it
                // must notice.
                if (c.fault && c.fault->kind == FilaroFaultKind::WrongCrc) {
                    if (res.has_header("x-zqd-file-hash-crc64-ecma")) {
                        auto v = std::strtoull(res.get_header_value("x-zqd-file-hash-crc64-ecma").c_str(), nullptr, 10);
                        // set_header adds to a multimap and does not replace, so the old value has
                        // to be erased first or both would be sent.
                        res.headers.erase("x-zqd-file-hash-crc64-ecma");
                        res.set_header("x-zqd-file-hash-crc64-ecma", std::to_string(v + 1));
                    }
                    if (!c.streamed && !res.body.empty()) {
                        // A small download also has its bytes in res.body. If they are not JSON,
                        // parsing gives a discarded value and they go out as they are.
                        json j = json::parse(res.body, nullptr, false);
                        if (!j.is_discarded()) {
                            spoil_crc(j);
                            res.body = text(j);
                        }
                    }
                }
            }
        } catch (const Reject& r) {
            drive_error(c, r.status, r.code, r.message);
        }
        // A ShortBody reply is journaled with its intended status, because the cut happens later,
        // while the library sends it.
        record(c, false, apply_transport_fault(c));
        // The work is done and journaled, but the library sends the reply only when this handler
        // returns, so the client waits here. If the fake stopped meanwhile, the connection is
        // reset instead.
        if (c.fault && c.fault->kind == FilaroFaultKind::HoldReply && !c.fault->gate.empty()) {
            wait_at_gate(c.fault->gate);
            (void)gone(req);
        }
    }

    // ---- authorization ----

    void authenticate(Ctx& c) {
        const auto& req = c.req;
        // A bearer token takes precedence over a signature and is checked even when
        // verify_signatures is off.
        std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) == 0) {
            std::string token = auth.substr(7);
            std::lock_guard lock(mu);
            auto it = access_tokens.find(token);
            if (it == access_tokens.end()) throw Reject{401, "InvalidAccessToken", "the Access Token is not known"};
            // A revoked token and one that ran out give the same code, which differs from that of
            // an unknown token.
            if (it->second.revoked || Clock::now() >= it->second.expires)
                throw Reject{401, "ExpiredAccessToken", "the Access Token has expired or was replaced"};
            c.who = Caller{true, it->second.instance_id, it->second.user_id};
            return;
        }
        c.who.user_id = opt.user_id;
        // With checking off, a request without a bearer token passes as the configured user,
        // whatever its Authorization says.
        if (!opt.verify_signatures) return;
        if (auth.empty()) throw Reject{401, "MissingAuthentication", "the request carries no Authorization"};
        if (auto why = check_signature(req, auth)) throw Reject{403, "SignatureDoesNotMatch", *why};
    }

    // Recomputes the signature from the request as received. Returns the first reason to refuse
    // it, or nullopt when it matches. The checks of form come first, so that the message names the
    // actual mistake and not just a signature mismatch.
    std::optional<std::string> check_signature(const httplib::Request& req, const std::string& auth) const {
        const std::string prefix = "HMAC-SHA256 ";
        if (auth.rfind(prefix, 0) != 0) return "unknown authorization scheme";
        // Holds the comma-separated name=value parts, in whatever order they came and with blanks
        // after the commas dropped. A name given twice, a missing one or a fourth one is
        // malformed.
        std::map<std::string, std::string> fields;
        std::string rest = auth.substr(prefix.size());
        std::size_t s = 0;
        while (s < rest.size()) {
            std::size_t comma = rest.find(',', s);
            std::string part = rest.substr(s, comma == std::string::npos ? std::string::npos : comma - s);
            while (!part.empty() && part.front() == ' ') part.erase(0, 1);
            // Only the first "=" splits, so a value may contain more of them.
            auto eq = part.find('=');
            if (eq == std::string::npos || !fields.emplace(part.substr(0, eq), part.substr(eq + 1)).second)
                return "malformed authorization";
            if (comma == std::string::npos) break;
            s = comma + 1;
        }
        if (fields.size() != 3 || !fields.count("Credential") || !fields.count("SignedHeaders") ||
            !fields.count("Signature"))
            return "malformed authorization";
        // The credential has to split at its slashes into exactly five parts: access key, date,
        // region, the word zub and the word request. KEY/YYYYMMDD/r/zub/request fills cred[0] to
        // cred[4].
        std::vector<std::string> cred;
        {
            const std::string& cv = fields["Credential"];
            std::size_t p = 0;
            while (true) {
                auto slash = cv.find('/', p);
                cred.push_back(cv.substr(p, slash == std::string::npos ? std::string::npos : slash - p));
                if (slash == std::string::npos) break;
                p = slash + 1;
            }
        }
        // Copied under mu because set_keys may change them while requests run. The hashing below
        // then needs no lock.
        std::string ak, secret, token;
        {
            std::lock_guard lock(mu);
            ak = opt.access_key_id;
            secret = opt.secret_access_key;
            token = opt.security_token;
        }
        if (cred.size() != 5 || cred[4] != "request") return "malformed credential";
        if (cred[0] != ak) return "unknown access key";
        if (cred[2] != opt.region || cred[3] != "zub") return "wrong credential scope";
        // Exactly one is required: with two, the value read here and the one that was signed could
        // differ.
        if (req.get_header_value_count("x-date") != 1) return "x-date missing";
        std::string date = req.get_header_value("x-date");
        std::tm tm{};
        // strptime also accepts fields with fewer digits, so the length is tested first: 8 digits
        // of date, T, 6 of time and Z make 16. The end pointer then shows that the whole text was
        // used.
        const char* end = date.size() == 16 ? ::strptime(date.c_str(), "%Y%m%dT%H%M%SZ", &tm) : nullptr;
        if (!end || *end != '\0') return "malformed x-date";
        if (date.substr(0, 8) != cred[1]) return "x-date does not match the credential scope";
        // timegm reads the fields as UTC, which the Z stands for; mktime would apply the local
        // time zone. A limit of zero or less turns this check off.
        if (opt.max_clock_skew.count() > 0) {
            auto skew = std::llabs(static_cast<long long>(::timegm(&tm)) - static_cast<long long>(std::time(nullptr)));
            if (skew > opt.max_clock_skew.count()) return "x-date is too far from the clock";
        }
        // Asked for only when a token is configured.
        if (!token.empty() && req.get_header_value("x-security-token") != token) return "security token missing or wrong";
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& [k, v] : req.headers) headers.emplace_back(k, v);
        FilaroCanonical canon = filaro_fake_canonical(req.method, req.target, headers);
        // Compared before the signature, so a client that left a header out of signing is told
        // which set was expected.
        if (canon.signed_headers != fields["SignedHeaders"])
            return "signed headers are " + fields["SignedHeaders"] + ", expected " + canon.signed_headers;
        if (filaro_fake_signature(secret, date, opt.region, canon.request) != fields["Signature"])
            return "signature mismatch";
        return std::nullopt;
    }

    // A signed caller may reach each instance; a bearer only the one its token was issued for.
    void check_instance_access(const Ctx& c, const std::string& instance) const {
        if (c.who.bearer && c.who.instance_id != instance)
            throw Reject{403, "AccessDenied", "the Access Token is bound to another instance"};
    }

    // ---- routes (under the state lock) ----

    Instance& instance_of(const Ctx& c, const std::string& id) {
        // Access comes before existence, so a bearer gets the same 403 for a foreign id whether or
        // not there is such an instance.
        check_instance_access(c, id);
        auto it = instances.find(id);
        if (it == instances.end()) throw Reject{404, "InstanceNotFound", "instance not found: " + id};
        return it->second;
    }

    // The reference points into the map and holds as long as mu is held and the space is not
    // erased.
    Space& space_of(Instance& inst, const std::string& id) {
        auto it = inst.spaces.find(id);
        if (it == inst.spaces.end()) throw Reject{404, "SpaceNotFound", "space not found: " + id};
        return it->second;
    }

    // True for a created folder and for one implied by something below it. lower_bound finds the
    // first key at or after "a/"; if that key does not begin with "a/", no key does. With the file
    // a/b/c, the folders a and a/b exist but a/b/c is none.
    static bool folder_exists(const Space& s, const std::string& folder) {
        if (s.folders.count(folder)) return true;
        std::string pre = folder + "/";
        auto f = s.files.lower_bound(pre);
        if (f != s.files.end() && f->first.rfind(pre, 0) == 0) return true;
        auto d = s.folders.lower_bound(pre);
        return d != s.folders.end() && d->rfind(pre, 0) == 0;
    }

    // Splits the raw path and then decodes the pieces, so a %2F inside an id does not act as a
    // separator. mu is held from the first lookup until the reply is built, so each operation is
    // atomic and references into the maps stay valid.
    void route(Ctx& c) {
        const std::string& p = c.raw_path;
        if (p.rfind("/v1/", 0) != 0) throw Reject{404, "NotFound", "no such route"};
        std::vector<std::string> seg;  // raw segments after /v1/
        {
            std::string rest = p.substr(4);
            std::size_t s = 0;
            while (true) {
                auto slash = rest.find('/', s);
                seg.push_back(rest.substr(s, slash == std::string::npos ? std::string::npos : slash - s));
                if (slash == std::string::npos) break;
                s = slash + 1;
            }
        }
        auto dec = [](const std::string& raw) {
            auto d = fk::percent_decode(raw);
            if (!d) throw Reject{400, "InvalidURI", "malformed percent-encoding in the path"};
            return *d;
        };
        // File paths are joined again and decoded as one, so %2F and "/" mean the same there:
        // a/b%2Fc becomes a/b/c.
        auto tail = [&](std::size_t from) {  // the rest of the path, decoded
            std::string raw;
            for (std::size_t i = from; i < seg.size(); ++i) raw += (i > from ? "/" : "") + seg[i];
            return dec(raw);
        };
        const std::string& m = c.req.method;
        std::lock_guard lock(mu);
        // seg has at least one entry, since splitting even an empty rest pushes one.
        std::string first = dec(seg[0]);
        if (seg.size() == 1 && first == "instances") {
            if (m == "GET") return list_instances(c);
            if (m == "POST") return create_instance(c);
        } else if (seg.size() == 1 && first == "instances:getByName" && m == "GET") {
            return get_instance_by_name(c);
        } else if (seg.size() == 1 && first == "spaces:getByName" && m == "GET") {
            return get_space_by_name(c);
        } else if (first == "instances" && seg.size() >= 2) {
            std::string iid = dec(seg[1]);
            Instance& inst = instance_of(c, iid);
            if (seg.size() == 2) {
                if (m == "GET") return reply(c, json{{"Instance", instance_json(inst)}});
                if (m == "DELETE") {
                    // An instance must be emptied first, whereas deleting a space takes its files
                    // along.
                    if (!inst.spaces.empty()) throw Reject{409, "InstanceNotEmpty", "the instance still has spaces"};
                    instances.erase(iid);
                    return reply(c, json{{"Deleted", true}});
                }
            } else if (seg.size() == 3 && (seg[2] == "spaces" || seg[2] == "myspaces" || seg[2] == "mygroupspaces")) {
                if (m == "GET") return list_spaces(c, inst, seg[2]);
                if (m == "POST" && seg[2] == "spaces") return create_space(c, inst);
            } else if (seg[2] == "spaces" && seg.size() >= 4) {
                Space& sp = space_of(inst, dec(seg[3]));
                if (seg.size() == 4) {
                    if (m == "GET") return reply(c, json{{"Space", space_json(inst.id, sp)}});
                    if (m == "DELETE") {
                        inst.spaces.erase(sp.id);
                        return reply(c, json{{"Deleted", true}});
                    }
                } else if (seg[4] == "files") {
                    if (seg.size() == 5) {
                        if (m == "GET") return list_files(c, inst, sp);
                    } else {
                        return file_route(c, inst, sp, tail(5));
                    }
                } else if (seg[4] == "folders") {
                    if (seg.size() == 5) {
                        if (m == "POST") return create_folder(c, inst, sp);
                    } else {
                        return folder_route(c, inst, sp, tail(5));
                    }
                }
            }
        }
        // Branches that find no matching method fall through to here, so an unknown path below
        // /v1/ and a known one with the wrong method get the same 405.
        throw Reject{405, "MethodNotAllowed", "no such operation: " + m + " " + p};
    }

    // Cuts one page out of items, which must be sorted by ascending key. With keys a, b, c and
    // limit 2 the first page holds a and b with NextMarker b; asked again with marker b, it holds
    // c and is not truncated.
    template <typename Item, typename Key>
    static json page(const std::vector<Item>& items, const Paging& pg, Key key, const char* list_name,
                     const std::function<json(const Item&)>& to_json) {
        json arr = json::array();
        std::string last;
        bool truncated = false;
        for (const auto& it : items) {
            if (!pg.marker.empty() && key(it) <= pg.marker) continue;
            // Reached only when a further item exists, so a list that exactly fills the page is
            // not called truncated and its NextMarker stays empty.
            if (arr.size() >= pg.limit) {
                truncated = true;
                break;
            }
            arr.push_back(to_json(it));
            last = key(it);
        }
        return json{{list_name, arr}, {"NextMarker", truncated ? last : ""}, {"IsTruncated", truncated}};
    }

    void list_instances(Ctx& c) {
        Paging pg = paging(c.q);
        // The map's order is that of the ids, as page needs it. The bearer filter runs before
        // paging, so limit counts only entries the caller may see.
        std::vector<const Instance*> items;
        for (const auto& [id, i] : instances)
            if (!c.who.bearer || c.who.instance_id == id) items.push_back(&i);
        reply(c, page<const Instance*>(items, pg, [](const Instance* i) { return i->id; }, "Instances",
                                       [](const Instance* const& i) { return instance_json(*i); }));
    }

    void create_instance(Ctx& c) {
        if (c.who.bearer) throw Reject{403, "AccessDenied", "an Access Token cannot create instances"};
        json b = parse_body(c.req.body);
        Instance i;
        i.name = req_string(b, "Name");
        if (i.name.empty()) throw Reject{400, "InvalidArgument", "Name is required"};
        // Names are kept unique by this scan, because the map is keyed by id.
        for (const auto& [id, other] : instances)
            if (other.name == i.name) throw Reject{409, "InstanceAlreadyExists", "an instance has this name"};
        i.display_name = opt_string(b, "DisplayName").value_or("");
        i.description = opt_string(b, "Description").value_or("");
        i.meta = opt_meta(b, "Meta");
        i.service_type = opt_string(b, "ServiceType").value_or("saas");
        if (i.service_type != "saas" && i.service_type != "paas" && i.service_type != "tarnwick")
            throw Reject{400, "InvalidArgument", "unknown ServiceType"};
        i.id = new_id("inst-");
        i.created = i.updated = now_ms();
        // The id is read before the assignment empties i. From here on the reply has to use
        // stored, not i.
        auto& stored = instances[i.id] = std::move(i);
        reply(c, json{{"Instance", instance_json(stored)}});
    }

    void get_instance_by_name(Ctx& c) {
        auto it = c.q.find("name");
        if (it == c.q.end() || it->second.empty()) throw Reject{400, "InvalidArgument", "name is required"};
        for (const auto& [id, i] : instances) {
            if (i.name != it->second) continue;
            // Checked after the match by name, so a bearer gets 403 for a foreign instance but 404
            // for a name that no instance has.
            check_instance_access(c, id);
            return reply(c, json{{"Instance", instance_json(i)}});
        }
        throw Reject{404, "InstanceNotFound", "no instance has this name"};
    }

    void get_space_by_name(Ctx& c) {
        auto name = c.q.find("spaceName");
        auto iid = c.q.find("instanceId");
        auto iname = c.q.find("instanceName");
        if (name == c.q.end() || name->second.empty()) throw Reject{400, "InvalidArgument", "spaceName is required"};
        // The two tests are equal when both parameters are there or when both are missing.
        if ((iid == c.q.end()) == (iname == c.q.end()))
            throw Reject{400, "InvalidArgument", "exactly one of instanceId and instanceName is required"};
        Instance* inst = nullptr;
        if (iid != c.q.end()) {
            inst = &instance_of(c, iid->second);
        } else {
            // instance_of looks the id up again in order to apply the bearer check.
            for (auto& [id, i] : instances)
                if (i.name == iname->second) inst = &instance_of(c, id);
            if (!inst) throw Reject{404, "InstanceNotFound", "no instance has this name"};
        }
        for (const auto& [id, s] : inst->spaces)
            if (s.name == name->second) return reply(c, json{{"Space", space_json(inst->id, s)}});
        throw Reject{404, "SpaceNotFound", "no space has this name"};
    }

    void list_spaces(Ctx& c, Instance& inst, const std::string& which) {
        Paging pg = paging(c.q);
        std::vector<const Space*> items;
        // Serves three routes: spaces lists them all, myspaces those owned by the calling user,
        // and mygroupspaces those owned by a group, whichever it is, since memberships are not
        // modelled.
        for (const auto& [id, s] : inst.spaces) {
            if (which == "myspaces" && !(s.owner_type == "user" && s.owner_id == c.who.user_id)) continue;
            if (which == "mygroupspaces" && s.owner_type != "group") continue;
            items.push_back(&s);
        }
        std::string iid = inst.id;
        json j = page<const Space*>(items, pg, [](const Space* s) { return s->id; }, "Spaces",
                                    [&iid](const Space* const& s) { return space_json(iid, *s); });
        // The two filtered lists go out without IsTruncated, so there a client has to tell the
        // last page by its empty NextMarker.
        if (which == "myspaces") j.erase("IsTruncated");
        if (which == "mygroupspaces") {
            j.erase("IsTruncated");
            // A root space that is unset or has been deleted is reported as null and not left out.
            auto root = inst.spaces.find(inst.root_space);
            j["RootSpace"] = root == inst.spaces.end() ? json(nullptr) : space_json(iid, root->second);
        }
        reply(c, j);
    }

    void create_space(Ctx& c, Instance& inst) {
        json b = parse_body(c.req.body);
        Space s;
        s.name = req_string(b, "SpaceName");
        if (s.name.empty()) throw Reject{400, "InvalidArgument", "SpaceName is required"};
        for (const auto& [id, other] : inst.spaces)
            if (other.name == s.name) throw Reject{409, "SpaceAlreadyExists", "a space has this name"};
        s.display_name = opt_string(b, "DisplayName").value_or("");
        s.description = opt_string(b, "Description").value_or("");
        // Read by hand and not through opt_bool, because here a missing flag is an error and not
        // false.
        auto idx = b.find("IndexEnabled");
        if (idx == b.end() || !idx->is_boolean()) throw Reject{400, "InvalidArgument", "IndexEnabled is required"};
        s.index_enabled = idx->get<bool>();
        // Called for its checks: malformed metadata refuses the request, and the result is not
        // kept.
        opt_meta(b, "Meta");
        s.owner_type = opt_string(b, "OwnerType").value_or("");
        s.owner_id = opt_string(b, "OwnerId").value_or("");
        // An empty OwnerType is allowed. Such a space appears in neither myspaces nor
        // mygroupspaces.
        if (!s.owner_type.empty() && s.owner_type != "user" && s.owner_type != "group")
            throw Reject{400, "InvalidArgument", "OwnerType must be user or group"};
        s.id = new_id("space-");
        s.created = s.updated = now_ms();
        auto& stored = inst.spaces[s.id] = std::move(s);
        reply(c, json{{"Space", space_json(inst.id, stored)}});
    }

    // Builds the sorted set of keys first and pages over it afterwards, so a folder counts as one
    // entry however many files it holds.
    void list_files(Ctx& c, const Instance& inst, const Space& sp) {
        Paging pg = paging(c.q);
        std::string prefix = c.q.count("prefix") ? c.q.at("prefix") : "";
        std::string delim = c.q.count("delimiter") ? c.q.at("delimiter") : "";
        // Keys in order: files by path, folders by path with a trailing "/".
        std::map<std::string, const File*> entries;  // null: a folder
        auto add_folder_key = [&](const std::string& key) {
            // The folder that the prefix names is not listed in itself: with prefix a/ the key a/
            // is skipped and a/b/ is shown.
            if (key.rfind(prefix, 0) != 0 || key == prefix) return;
            if (!delim.empty()) {
                // Rolls a deeper folder up to the first delimiter after the prefix: with no prefix
                // and delimiter "/", a/b/ counts as a/. emplace leaves an existing key alone, so
                // repeats collapse into one.
                auto d = key.find(delim, prefix.size());
                if (d != std::string::npos) return void(entries.emplace(key.substr(0, d + delim.size()), nullptr));
            }
            entries.emplace(key, nullptr);
        };
        // Only the keys under the prefix, one step per sub-folder: a listing
        // of a large space stays cheap.
        for (auto it = sp.files.lower_bound(prefix); it != sp.files.end() && it->first.starts_with(prefix);) {
            const auto& [path, f] = *it;
            if (!delim.empty()) {
                auto d = path.find(delim, prefix.size());
                if (d != std::string::npos) {
                    // With the files a/1, a/2 and b and delimiter "/", the first step records a/
                    // and the jump below goes straight to b.
                    std::string sub = path.substr(0, d + delim.size());
                    entries.emplace(sub, nullptr);
                    // 0xff has no next byte value, so in this case the walk goes key by key.
                    if (static_cast<unsigned char>(sub.back()) == 0xff) {
                        ++it;
                    } else {
                        // Raising the last byte gives a string that sorts after all keys beginning
                        // with sub: a/ becomes a0, and lower_bound of that lands behind the whole
                        // folder.
                        sub.back() = static_cast<char>(sub.back() + 1);
                        it = sp.files.lower_bound(sub);
                    }
                    continue;
                }
            }
            entries[path] = &f;
            ++it;
        }
        for (const auto& folder : sp.folders) add_folder_key(folder + "/");
        json files = json::array(), folders = json::array();
        std::string last;
        bool truncated = false;
        std::size_t n = 0;
        for (const auto& [key, f] : entries) {
            // A folder key such as a/ can be the marker too. Its files were folded into it, so the
            // next page does not show them again.
            if (!pg.marker.empty() && key <= pg.marker) continue;
            if (n >= pg.limit) {
                truncated = true;
                break;
            }
            ++n;
            last = key;
            if (f) {
                files.push_back(file_json(inst.id, sp.id, key, *f));
            } else if (!delim.empty()) {
                // Folders carry no timestamp of their own, so the space's is shown.
                folders.push_back(json{{"Folder", key}, {"UpdatedAt", sp.updated}});
            } else {
                // Without a delimiter a created folder shows as a marker entry.
                files.push_back(json{{"InstanceID", inst.id}, {"SpaceID", sp.id}, {"FilePath", key},
                                     {"FileType", "folder"}, {"Size", 0}, {"UpdatedAt", sp.updated}});
            }
        }
        // Entries from faults are added after paging: they come on top of limit and do not move
        // NextMarker. The fault's body is the path to list, and it does not go through check_path.
        if (c.fault && c.fault->kind == FilaroFaultKind::HostilePath)
            files.push_back(json{{"InstanceID", inst.id}, {"SpaceID", sp.id}, {"FilePath", c.fault->body},
                                 {"FileType", "file"}, {"Size", 1}, {"Etag", "\"hostile\""},
                                 {"HashCrc64Ecma", 0}, {"UpdatedAt", now_ms()}});
        if (c.fault && c.fault->kind == FilaroFaultKind::ExtraListed) {
            // A path that exists gets its true record, and so appears twice if the page already
            // holds it. An unknown one gets a bare entry without ETag and checksum.
            for (const auto& path : c.fault->listed) {
                auto it = sp.files.find(path);
                files.push_back(it != sp.files.end()
                                    ? file_json(inst.id, sp.id, path, it->second)
                                    : json{{"InstanceID", inst.id}, {"SpaceID", sp.id}, {"FilePath", path},
                                           {"FileType", "file"}, {"Size", 0}, {"UpdatedAt", sp.updated}});
            }
            for (const auto& folder : c.fault->listed_folders)
                folders.push_back(json{{"Folder", folder}, {"UpdatedAt", sp.updated}});
        }
        reply(c, json{{"NextMarker", truncated ? last : ""},
                      {"IsTruncated", truncated},
                      {"Folders", folders},
                      {"Files", files}});
    }

    // Shared by HEAD and GET. The size is that of the whole file even on a range reply, whose own
    // length is in Content-Length.
    void file_headers(httplib::Response& res, const File& f) {
        res.set_header("x-zqd-file-size", std::to_string(f.data->size()));
        res.set_header("x-zqd-file-etag", f.etag);
        res.set_header("x-zqd-file-hash-crc64-ecma", std::to_string(f.crc));
        res.set_header("x-zqd-file-created-at", std::to_string(f.created));
        res.set_header("x-zqd-file-updated-at", std::to_string(f.updated));
        res.set_header("x-zqd-file-type", "file");
        res.set_header("x-zqd-file-storage-class", "STANDARD");
        res.set_header("x-zqd-file-is-folder", "false");
        res.set_header("x-zqd-version-id", f.version);
        for (const auto& [k, v] : f.meta) res.set_header("x-zqd-meta-" + k, v);
    }

    // Finds an action at the end of the path and puts the part before it into base:
    // docs/a.txt:copy gives docs/a.txt. A path that is nothing but ":copy" is a file name, since
    // something must precede the action. base stays untouched when nullptr is returned.
    static const char* action_of(const std::string& path, std::string& base) {
        for (const char* a : {":copy", ":rename", ":initiateMultipart", ":uploadPart", ":completeMultipart",
                              ":abortMultipart"}) {
            std::string_view sv(a);
            if (path.size() > sv.size() && path.compare(path.size() - sv.size(), sv.size(), sv) == 0) {
                base = path.substr(0, path.size() - sv.size());
                return a;
            }
        }
        return nullptr;
    }

    void file_route(Ctx& c, Instance& inst, Space& sp, const std::string& decoded) {
        const std::string& m = c.req.method;
        std::string base;
        // Only requests that can carry an action are examined. GET, HEAD and a plain DELETE
        // therefore still reach a file whose name ends in ":copy".
        const char* action = (m == "POST" || m == "PUT" || (m == "DELETE" && c.q.count("uploadId")))
                                 ? action_of(decoded, base)
                                 : nullptr;
        std::string path = action ? base : decoded;
        if (action) {
            std::string_view a(action);
            check_path(path, "FilePath");
            if (a == ":copy" && m == "POST") return copy_file(c, inst, sp, path);
            if (a == ":rename" && m == "POST") return rename_file(c, sp, path);
            if (a == ":initiateMultipart" && m == "POST") return initiate(c, inst, sp, path);
            if (a == ":uploadPart" && m == "PUT") return upload_part(c, inst, sp, path);
            if (a == ":completeMultipart" && m == "POST") return complete(c, inst, sp, path);
            if (a == ":abortMultipart" && m == "DELETE") return abort_upload(c, inst, sp, path);
            // An action with the wrong method, PUT on ":copy" for instance, is refused and not
            // taken for a file name.
            throw Reject{405, "MethodNotAllowed", "no such operation"};
        }
        if (m == "HEAD") {
            // The file lookup uses the path as given and the folder test the stripped one, so a
            // HEAD on a/ can find the folder a but not a file named a.
            std::string plain = strip_slashes(path);
            check_path(plain, "FilePath");
            auto it = sp.files.find(path);
            if (it != sp.files.end()) {
                file_headers(c.res, it->second);
                c.res.status = 200;
                // Gives the reply the file's type with an empty body; the real size is in
                // x-zqd-file-size.
                c.res.set_content("", it->second.content_type);
                return;
            }
            if (folder_exists(sp, plain)) {
                c.res.set_header("x-zqd-is-folder", "true");
                c.res.set_header("x-zqd-file-is-folder", "true");
                c.res.set_header("x-zqd-file-size", "0");
                c.res.set_header("x-zqd-file-type", "folder");
                c.res.status = 200;
                return;
            }
            c.res.status = 404;  // a HEAD reply has no body
            return;
        }
        check_path(path, "FilePath");
        // An upload needs no existing file. The methods below do, and a missing file is a 404
        // before If-Match is looked at.
        if (m == "POST") return put_file(c, inst, sp, path);
        auto it = sp.files.find(path);
        if (it == sp.files.end()) throw Reject{404, "FileNotFound", "file not found: " + path};
        File& f = it->second;
        if (c.req.has_header("If-Match") && !etag_matches(c.req.get_header_value("If-Match"), f.etag))
            throw Reject{412, "PreconditionFailed", "the file's ETag does not match If-Match"};
        if (m == "GET") return get_file(c, f);
        if (m == "DELETE") {
            std::string version = new_id("v");
            // Ends the life of f and it, so neither may be used below.
            sp.files.erase(it);
            c.res.set_header("x-zqd-version-id", version);
            c.res.set_header("x-zqd-delete-marker", "false");
            c.res.status = 204;
            return;
        }
        throw Reject{405, "MethodNotAllowed", "no such operation"};
    }

    // Works out which bytes are wanted, then sends them in one of three ways: chunked without a
    // length, as a plain body when they are few and uncut, or streamed through serve_bytes.
    void get_file(Ctx& c, const File& f) {
        std::size_t size = f.data->size();
        std::size_t off = 0, len = size;
        std::string range = c.req.get_header_value("Range");
        bool ranged = false;
        // One range "bytes=a-b", "bytes=a-" or "bytes=-n"; anything else is ignored.
        if (range.rfind("bytes=", 0) == 0 && range.find(',') == std::string::npos) {
            std::string spec = range.substr(6);
            auto dash = spec.find('-');
            auto digits = [](const std::string& s) {
                // Numbers of up to 19 digits fit into 64 bits, so the stoull calls below cannot
                // throw.
                return !s.empty() && s.size() <= 19 &&
                       std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            };
            std::string a = dash == std::string::npos ? "" : spec.substr(0, dash);
            std::string b = dash == std::string::npos ? "" : spec.substr(dash + 1);
            // Wants a dash, at least one number and nothing else beside it. Any other text leaves
            // ranged false, and the whole file goes out with 200.
            if (dash != std::string::npos && (digits(a) || digits(b)) && (a.empty() || digits(a)) &&
                (b.empty() || digits(b))) {
                // Both ends are inclusive. For a size of 10, bytes=2-4 gives offset 2 and length
                // 3, bytes=7- gives 7 to 9, and bytes=5-99 is clipped to end at 9.
                std::uint64_t first = 0, last = size == 0 ? 0 : size - 1;
                bool ok = true;
                if (a.empty()) {
                    // A suffix range counts from the end: -3 of 10 bytes starts at 7, and one
                    // longer than the file means all of it. "-0" and an empty file cannot be
                    // satisfied.
                    std::uint64_t n = std::stoull(b);
                    ok = n > 0 && size > 0;
                    first = n >= size ? 0 : size - n;
                } else {
                    first = std::stoull(a);
                    if (!b.empty()) last = std::min<std::uint64_t>(std::stoull(b), last);
                    // Uses the end as it was sent, since last may have been clipped. For a size of
                    // 10, a start of 10 fails and so does 4-2; an empty file fails with each
                    // start.
                    ok = first < size && (b.empty() || std::stoull(b) >= first);
                }
                if (!ok) {
                    c.res.status = 416;
                    c.res.set_header("Content-Range", "bytes */" + std::to_string(size));
                    return;
                }
                ranged = true;
                off = first;
                len = last - first + 1;
            }
        }
        file_headers(c.res, f);
        if (ranged)
            c.res.set_header("Content-Range", "bytes " + std::to_string(off) + "-" + std::to_string(off + len - 1) +
                                                  "/" + std::to_string(size));
        c.res.status = ranged ? 206 : 200;
        // How many bytes go out before the break. It is measured on the requested range, not on
        // the file: a range of 100 bytes with a negative keep stops after 50.
        std::size_t cut = len;
        if (c.fault && c.fault->kind == FilaroFaultKind::ShortBody)
            cut = c.fault->keep < 0 ? len / 2 : std::min<std::size_t>(c.fault->keep, len);
        std::string type = f.content_type.empty() ? "application/octet-stream" : f.content_type;
        if (c.fault && c.fault->kind == FilaroFaultKind::NoSizeHeaders) {
            c.res.headers.erase("x-zqd-file-size");
            // A chunked reply carries no Content-Length, and the size header has been removed, so
            // a GET without a range does not tell the client how much to expect. The bytes are
            // copied because the provider outlives this call.
            auto body = std::make_shared<const std::string>(f.data->substr(off, len));
            c.res.set_chunked_content_provider(type, [body](std::size_t, httplib::DataSink& sink) {
                // A chunk of length zero would mark the end of the stream, so an empty body is not
                // written; done() sends the closing chunk.
                if (!body->empty()) sink.write(body->data(), body->size());
                sink.done();
                return true;
            });
            c.streamed = true;
            return;
        }
        // Up to 65535 uncut bytes go out as a plain body. That also covers an empty file, for
        // which a provider would have nothing to write. Larger replies are streamed from the
        // shared bytes without a copy.
        if (len == 0 || (cut == len && len < (1u << 16))) {
            c.res.set_content(f.data->substr(off, len), type);
            return;
        }
        std::function<void()> at_cut;
        // Captures its own copy of the gate name, because the provider runs when the Ctx no longer
        // exists.
        if (c.fault && !c.fault->gate.empty()) at_cut = [this, gate = c.fault->gate] { wait_at_gate(gate); };
        serve_bytes(c.res, f.data, off, len, type, cut, std::move(at_cut));
        c.streamed = true;
    }

    // Checksum and ETag are computed before data moves into shared storage, since it must not be
    // read afterwards. Needs mu held, for new_id.
    File make_file(std::string data, std::string content_type, std::map<std::string, std::string> meta) {
        File f;
        f.crc = filaro_fake_crc64(data);
        f.etag = quote(fk::md5_hex(data));
        f.data = std::make_shared<const std::string>(std::move(data));
        f.content_type = std::move(content_type);
        f.meta = std::move(meta);
        f.created = f.updated = now_ms();
        f.version = new_id("v");
        return f;
    }

    // Puts f at path and replaces what is there. The creation time of a replaced file carries
    // over, also when a copy or a rename lands on it, so an overwrite looks like an update.
    void store(Space& sp, const std::string& path, File f) {
        if (auto old = sp.files.find(path); old != sp.files.end()) f.created = old->second.created;
        sp.files[path] = std::move(f);
        sp.updated = now_ms();
    }

    void put_file(Ctx& c, const Instance& inst, Space& sp, const std::string& path) {
        // The value is checked for its spelling and does not change what is stored.
        if (auto it = c.q.find("autoIndex"); it != c.q.end() && it->second != "true" && it->second != "false")
            throw Reject{400, "InvalidArgument", "autoIndex must be true or false"};
        std::map<std::string, std::string> meta;
        for (const auto& [k, v] : c.req.headers) {
            // Header names may come in mixed case, so they are lowered first: X-Zqd-Meta-Color
            // with the value red is stored as color = red. 11 is the length of the prefix.
            std::string name = fk::lower(k);
            if (name.rfind("x-zqd-meta-", 0) == 0) meta[name.substr(11)] = v;
        }
        std::string type = c.req.get_header_value("Content-Type");
        File f = make_file(c.req.body, type.empty() ? "application/octet-stream" : type, meta);
        // Built before store, which takes f away by move.
        json out{{"InstanceID", inst.id}, {"SpaceID", sp.id},     {"FilePath", path},
                 {"Size", f.data->size()}, {"Etag", f.etag},       {"Meta", meta_json(f.meta)},
                 {"HashCrc64Ecma", f.crc}, {"VersionId", f.version}};
        c.res.set_header("x-zqd-version-id", f.version);
        store(sp, path, std::move(f));
        reply(c, out);
    }

    void copy_file(Ctx& c, Instance& inst, Space& sp, const std::string& path) {
        auto src = sp.files.find(path);
        if (src == sp.files.end()) throw Reject{404, "FileNotFound", "file not found: " + path};
        if (c.req.has_header("x-zqd-copy-source-if-match") &&
            !etag_matches(c.req.get_header_value("x-zqd-copy-source-if-match"), src->second.etag))
            throw Reject{412, "PreconditionFailed", "the source's ETag does not match"};
        json b = parse_body(c.req.body);
        // The target space is looked up within the same instance and may be the source space
        // itself.
        Space& dst = space_of(inst, req_string(b, "CopyToSpaceId"));
        std::string to = req_string(b, "CopyToPath");
        check_path(to, "CopyToPath");
        // Puts a counter before the extension: if a/b.txt is taken, a/b (1).txt is tried, then a/b
        // (2).txt. Without the flag a file at the target is overwritten.
        if (opt_bool(b, "AutoRename") && dst.files.count(to)) {
            auto dot = to.rfind('.');
            auto slash = to.rfind('/');
            // A dot in a folder name is no extension. For v1.0/readme the last dot comes before
            // the last slash, so the counter goes at the end.
            if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = to.size();
            std::string candidate;
            for (int n = 1;; ++n) {
                candidate = to.substr(0, dot) + " (" + std::to_string(n) + ")" + to.substr(dot);
                if (!dst.files.count(candidate)) break;
            }
            to = candidate;
        }
        // Copies the record and shares the bytes, so checksum, ETag, type and metadata equal the
        // source's, while the version and the update time are new.
        File f = src->second;
        f.created = f.updated = now_ms();
        f.version = new_id("v");
        store(dst, to, std::move(f));
        reply(c, json{{"Status", "Completed"}, {"CopyToFilePath", to}});
    }

    void rename_file(Ctx& c, Space& sp, const std::string& path) {
        auto src = sp.files.find(path);
        if (src == sp.files.end()) throw Reject{404, "FileNotFound", "file not found: " + path};
        json b = parse_body(c.req.body);
        std::string to = req_string(b, "NewFilePath");
        check_path(to, "NewFilePath");
        // Without the flag an existing file at the target is replaced.
        if (opt_bool(b, "ForbidOverwrite") && sp.files.count(to))
            throw Reject{409, "FileAlreadyExists", "a file exists at " + to};
        // A folder is never replaced by a file, whatever the flag says.
        if (folder_exists(sp, to)) throw Reject{409, "FolderAlreadyExists", "a folder exists at " + to};
        // Taken out of the map before it is stored again, so renaming a file to its own path keeps
        // it; storing first and erasing afterwards would lose it. The refusals all lie above, so
        // no failure leaves the file half moved.
        File f = std::move(src->second);
        sp.files.erase(src);
        f.updated = now_ms();
        store(sp, to, std::move(f));
        reply(c, json{{"FilePath", to}});
    }

    void create_folder(Ctx& c, const Instance& inst, Space& sp) {
        json b = parse_body(c.req.body);
        std::string folder = strip_slashes(req_string(b, "FolderPath"));
        check_path(folder, "FolderPath");
        // Creating a folder again succeeds and only moves the timestamp. Its parents need no
        // entries, since folder_exists infers them.
        sp.folders.insert(folder);
        sp.updated = now_ms();
        reply(c, json{{"InstanceID", inst.id}, {"SpaceID", sp.id}, {"FolderPath", folder}, {"CreatedAt", sp.updated}});
    }

    void folder_route(Ctx& c, const Instance& inst, Space& sp, const std::string& decoded) {
        std::string folder = strip_slashes(decoded);
        check_path(folder, "FolderPath");
        if (!folder_exists(sp, folder)) throw Reject{404, "FolderNotFound", "folder not found: " + folder};
        // The slash keeps siblings apart: a/b/ covers a/b/c but not a/bc.
        const std::string pre = folder + "/";
        auto under = [&pre, &folder](const std::string& p) { return p == folder || p.rfind(pre, 0) == 0; };
        if (c.req.method == "DELETE") {
            // The folder's own entry is no content; only names below it count.
            const bool holds = std::any_of(sp.files.begin(), sp.files.end(),
                                           [&](const auto& e) { return e.first.rfind(pre, 0) == 0; }) ||
                               std::any_of(sp.folders.begin(), sp.folders.end(),
                                           [&](const std::string& f) { return f.rfind(pre, 0) == 0; });
            // With the option off, the folder is deleted together with all that lies below it.
            if (opt.folder_delete_requires_empty && holds)
                throw Reject{409, "FolderNotEmpty", "folder is not empty: " + folder};
            std::erase_if(sp.files, [&](const auto& e) { return under(e.first); });
            std::erase_if(sp.folders, under);
            sp.updated = now_ms();
            return reply(c, json{{"FolderPath", decoded}});
        }
        if (c.req.method == "POST") {
            json b = parse_body(c.req.body);
            std::string to = strip_slashes(req_string(b, "NewFolderPath"));
            check_path(to, "NewFolderPath");
            // The folder a cannot become a or a/b, but ab is allowed, since the comparison
            // includes the slash.
            if (to == folder || to.rfind(pre, 0) == 0)
                throw Reject{400, "InvalidArgument", "a folder cannot move into itself"};
            if (opt_bool(b, "ForbidOverwrite") && folder_exists(sp, to))
                throw Reject{409, "FolderAlreadyExists", "a folder exists at " + to};
            // Moved entries are collected aside, because inserting them while walking the map
            // could bring the walk to them again. Only the leading folder name is replaced: moving
            // a to c turns a/x/1 into c/x/1.
            std::map<std::string, File> moved;
            for (auto it = sp.files.begin(); it != sp.files.end();) {
                if (under(it->first)) {
                    moved[to + it->first.substr(folder.size())] = std::move(it->second);
                    it = sp.files.erase(it);
                } else {
                    ++it;
                }
            }
            std::set<std::string> folders;
            for (auto it = sp.folders.begin(); it != sp.folders.end();) {
                if (under(*it)) {
                    folders.insert(to + it->substr(folder.size()));
                    it = sp.folders.erase(it);
                } else {
                    ++it;
                }
            }
            // A file already at the new path is replaced, and others in the target folder stay, so
            // moving onto an existing folder merges the two.
            for (auto& [p, f] : moved) sp.files[p] = std::move(f);
            sp.folders.insert(folders.begin(), folders.end());
            sp.updated = now_ms();
            return reply(c, json{{"FolderPath", to}});
        }
        throw Reject{405, "MethodNotAllowed", "no such operation"};
    }

    // ---- multipart ----

    Upload& upload_of(const Ctx& c, const Instance& inst, const Space& sp, const std::string& path,
                      const std::string& upload_id) {
        // An upload id that belongs to another instance, space or path is answered like an unknown
        // one.
        auto it = uploads.find(upload_id);
        if (it == uploads.end() || it->second.instance != inst.id || it->second.space != sp.id ||
            it->second.path != path)
            throw Reject{404, "NoSuchUpload", "the upload does not exist"};
        return it->second;
    }

    void initiate(Ctx& c, const Instance& inst, const Space& sp, const std::string& path) {
        json b = parse_body(c.req.body);
        // Type and metadata are fixed here and applied by complete, as the parts carry neither.
        // Until then the file does not appear in the space.
        Upload u{inst.id, sp.id, path, opt_string(b, "ContentType").value_or(""), opt_meta(b, "Meta"), {}};
        std::string uid = "up-" + fk::random_hex(8);
        uploads[uid] = std::move(u);
        reply(c, json{{"InstanceID", inst.id}, {"SpaceID", sp.id}, {"FilePath", path}, {"UploadId", uid}});
    }

    void upload_part(Ctx& c, const Instance& inst, const Space& sp, const std::string& path) {
        auto uid = c.q.find("uploadId");
        auto pn = c.q.find("partNumber");
        if (uid == c.q.end() || pn == c.q.end())
            throw Reject{400, "InvalidArgument", "uploadId and partNumber are required"};
        Upload& u = upload_of(c, inst, sp, path, uid->second);
        const std::string& v = pn->second;
        // At most five digits keep atoi in range. Text that is no number becomes 0 and is refused
        // together with the real 0.
        bool digits = !v.empty() && v.size() <= 5 && std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        int n = digits ? std::atoi(v.c_str()) : 0;
        if (n < 1 || n > 10000) throw Reject{400, "InvalidArgument", "partNumber must be 1 to 10000"};
        Part part;
        part.crc = filaro_fake_crc64(c.req.body);
        part.etag = quote(fk::md5_hex(c.req.body));
        part.data = std::make_shared<const std::string>(c.req.body);
        // Sending a number again replaces the earlier part, so a client may retry. If the bytes
        // differ, complete no longer accepts the old ETag.
        u.parts[n] = part;
        reply(c, json{{"FilePath", path}, {"PartNumber", n}, {"ETag", part.etag}, {"HashCrc64Ecma", part.crc}});
    }

    void complete(Ctx& c, const Instance& inst, Space& sp, const std::string& path) {
        json b = parse_body(c.req.body);
        std::string uid = req_string(b, "UploadId");
        Upload& u = upload_of(c, inst, sp, path, uid);
        auto parts = b.find("Parts");
        if (parts == b.end() || !parts->is_array() || parts->empty())
            throw Reject{400, "InvalidArgument", "Parts must list at least one part"};
        std::string data;
        int prev = 0;
        // Checks and joins in one pass. A refusal leaves the upload open, because nothing is
        // stored or erased before the loop has finished, so the client can send a corrected list.
        for (const auto& e : *parts) {
            if (!e.is_object() || !e.contains("PartNumber") || !e["PartNumber"].is_number_integer() ||
                !e.contains("ETag") || !e["ETag"].is_string())
                throw Reject{400, "InvalidArgument", "each part needs PartNumber and ETag"};
            // Read as 64 bits and checked before narrowing, so a huge number cannot wrap round
            // into a valid one.
            auto wide = e["PartNumber"].get<std::int64_t>();
            if (wide < 1 || wide > 10000) throw Reject{400, "InvalidPart", "PartNumber must be 1 to 10000"};
            int n = static_cast<int>(wide);
            // Gaps are allowed: 1, 3, 7 passes, while 2, 2 and 3, 1 are refused.
            if (n <= prev) throw Reject{400, "InvalidPartOrder", "parts must be in ascending order"};
            prev = n;
            auto p = u.parts.find(n);
            if (p == u.parts.end() || !etag_matches(e["ETag"].get<std::string>(), p->second.etag))
                throw Reject{400, "InvalidPart", "part " + std::to_string(n) + " was not uploaded with this ETag"};
            data += *p->second.data;
        }
        std::size_t count = parts->size();
        File f = make_file(std::move(data), u.content_type.empty() ? "application/octet-stream" : u.content_type,
                           u.meta);
        // Replaces the ETag from make_file with the MD5 of the joined bytes, a dash and the number
        // of parts, for example one ending in -3. It therefore differs from the ETag of the same
        // bytes sent in one request, while the checksum is the same.
        f.etag = quote(fk::md5_hex(*f.data) + "-" + std::to_string(count));
        json out{{"InstanceID", inst.id}, {"SpaceID", sp.id},     {"FilePath", path},
                 {"Size", f.data->size()}, {"Etag", f.etag},       {"Meta", meta_json(f.meta)},
                 {"HashCrc64Ecma", f.crc}};
        store(sp, path, std::move(f));
        // Parts that were uploaded but not listed go with it. u refers to nothing from here on.
        uploads.erase(uid);
        reply(c, out);
    }

    void abort_upload(Ctx& c, const Instance& inst, const Space& sp, const std::string& path) {
        // at() finds the key: for a DELETE, file_route looks for an action only when uploadId is
        // present.
        std::string uid = c.q.at("uploadId");
        // Called for its check, which answers 404 for an upload that is unknown or belongs
        // elsewhere.
        upload_of(c, inst, sp, path, uid);
        uploads.erase(uid);
        c.res.status = 204;
    }

    // ---- the OAuth server ----

    static void oauth_error(Ctx& c, int status, const std::string& error, std::optional<std::uint64_t> interval = {}) {
        json j{{"error", error}, {"error_description", "fake: " + error}, {"request_id", c.rid}};
        // Appears in the reply only when the outcome gives one.
        if (interval) j["interval"] = *interval;
        c.res.status = status;
        c.res.set_content(text(j), "application/json");
    }

    // Consumes one entry per call. It takes mu itself, so callers must not hold it.
    std::optional<OAuthOutcome> next_outcome(OAuthRoute r) {
        std::lock_guard lock(mu);
        auto& q = scripts[r];
        if (q.empty()) return std::nullopt;
        OAuthOutcome o = q.front();
        q.pop_front();
        return o;
    }

    // Serves the scripted error outcomes; true when the reply is made.
    static bool scripted_error(Ctx& c, const OAuthOutcome& o) {
        using K = OAuthOutcome;
        // The default leaves Normal, and the kinds that only alter a successful token reply, to
        // the caller; issue applies those.
        switch (o.kind) {
            case K::Pending: oauth_error(c, 400, "authorization_pending"); return true;
            case K::SlowDown: oauth_error(c, 400, "slow_down", o.interval); return true;
            case K::Unavailable:
                if (!o.retry_after.empty()) c.res.set_header("Retry-After", o.retry_after);
                oauth_error(c, 503, "temporarily_unavailable", o.interval);
                return true;
            case K::Denied: oauth_error(c, 400, "access_denied"); return true;
            case K::Expired: oauth_error(c, 400, "expired_token"); return true;
            case K::InvalidGrant: oauth_error(c, 400, "invalid_grant"); return true;
            case K::Error: oauth_error(c, o.status, o.error, o.interval); return true;
            case K::Oversized: {
                // A well-formed token reply padded with blanks to one byte over 1 MiB. Trailing
                // blanks are valid JSON, so its size is the one reason a client has to refuse it.
                std::string body = R"({"access_token":"x","refresh_token":"y","token_type":"Bearer","expires_in":1})";
                body.resize((1u << 20) + 1, ' ');
                c.res.status = 200;
                c.res.set_content(body, "application/json");
                return true;
            }
            default: return false;
        }
    }

    // Issues a pair (under the state lock).
    json issue(const std::string& instance, const std::string& client_id, const std::optional<OAuthOutcome>& o) {
        Token t;
        t.instance_id = instance;
        t.user_id = opt.user_id;
        t.client_id = client_id;
        t.expires = Clock::now() + std::chrono::seconds(opt.token_lifetime);
        std::string at = "fat-" + fk::random_hex(16), rt = "frt-" + fk::random_hex(16);
        // Both halves start from the same record and name each other, which lets refresh find and
        // revoke the access token that belongs to a refresh token.
        Token a = t, r = t;
        a.pair = rt;
        r.pair = at;
        r.expires = Clock::time_point::max();
        access_tokens[at] = a;
        refresh_tokens[rt] = r;
        // Only the reply is altered: the stored tokens keep the true instance and work as usual.
        bool wrong_instance = o && o->kind == OAuthOutcome::WrongInstance;
        bool mac = o && o->kind == OAuthOutcome::MacTokenType;
        return json{{"access_token", at},
                    {"refresh_token", rt},
                    {"token_type", mac ? "mac" : "Bearer"},
                    {"expires_in", opt.token_lifetime},
                    {"scope", "all"},
                    {"user_id", opt.user_id},
                    {"instance_id", wrong_instance ? instance + "-other" : instance}};
    }

    // Follows the course of handle_drive without authentication, gates and after_work. A Status or
    // Body fault takes the place of the work, so a scripted outcome is not used up by it.
    void handle_auth(const httplib::Request& req, httplib::Response& res) {
        Ctx c{req, res, "fa-" + std::to_string(next_request++), {}, {}, {}, {}, {}, false};
        prepare(c);
        res.set_header("x-request-id", c.rid);
        c.fault = take_fault(req, true);
        if (c.fault && c.fault->kind == FilaroFaultKind::Reset) {
            record(c, true, 0);
            reset_connection(req.local_port, req.remote_port);
            return;
        }
        try {
            c.q = parse_form(c.raw_query);
            if (c.fault && c.fault->kind == FilaroFaultKind::Status) {
                if (!c.fault->retry_after.empty()) res.set_header("Retry-After", c.fault->retry_after);
                oauth_error(c, c.fault->status, c.fault->status >= 500 ? "server_error" : "invalid_request");
            } else if (c.fault && c.fault->kind == FilaroFaultKind::Body) {
                res.status = c.fault->status;
                // Lets a test see how a client copes with a reply that has no request id header.
                if (!c.fault->request_id_header) res.headers.erase("x-request-id");
                if (!c.fault->body.empty()) res.set_content(c.fault->body, "application/json");
            } else {
                auth_route(c);
            }
        } catch (const Reject& r) {
            oauth_error(c, r.status, r.code);
        }
        record(c, true, apply_transport_fault(c));
    }

    void auth_route(Ctx& c) {
        const std::string& m = c.req.method;
        // The page is for a browser and needs no form. The two POST routes share the checks that
        // follow.
        if (c.raw_path == "/device" && m == "GET") return device_page(c);
        if (m != "POST" || (c.raw_path != "/v1/oauth/device_authorization" && c.raw_path != "/v1/oauth/token"))
            throw Reject{404, "invalid_request", ""};
        // Compares the beginning only, so a charset parameter after the type is accepted.
        if (c.req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
            throw Reject{400, "invalid_request", ""};
        std::map<std::string, std::string> form;
        try {
            form = parse_form(c.req.body);
        } catch (const Reject&) {
            // Turns the drive side's error code into one that OAuth defines.
            throw Reject{400, "invalid_request", ""};
        }
        // Refuses a missing field and an empty one alike. Some calls below are made for this check
        // and ignore the value.
        auto field = [&form](const char* k) {
            auto it = form.find(k);
            if (it == form.end() || it->second.empty()) throw Reject{400, "invalid_request", ""};
            return it->second;
        };
        if (c.raw_path == "/v1/oauth/device_authorization") {
            // Taken before the fields are checked, so a faulty request uses up a scripted entry
            // too.
            auto o = next_outcome(OAuthRoute::DeviceAuthorization);
            if (o && scripted_error(c, *o)) return;
            std::string client_id = field("client_id"), instance = field("instance_id");
            field("device_name");
            if (field("scope") != "all") throw Reject{400, "invalid_scope", ""};
            std::string code = "dc-" + fk::random_hex(16);
            std::string user_code = fk::random_hex(4);
            for (auto& ch : user_code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // A dash goes in after the fourth character: abcd1234, upper-cased above, becomes
            // ABCD-1234. The page compares the code with the dash included.
            user_code.insert(4, "-");
            {
                // Locked for the insert only, in its own block, as next_outcome above has to find
                // mu free.
                std::lock_guard lock(mu);
                devices[code] = Device{user_code, instance, client_id, false, false,
                                       Clock::now() + std::chrono::seconds(opt.device_expires_in)};
            }
            std::string base = "http://127.0.0.1:" + std::to_string(auth_port) + "/device";
            return reply(c, json{{"device_code", code},
                                 {"user_code", user_code},
                                 {"verification_uri", base},
                                 {"verification_uri_complete", base + "?user_code=" + user_code},
                                 {"expires_in", opt.device_expires_in},
                                 {"interval", opt.device_interval}});
        }
        std::string grant = field("grant_type");
        if (grant == "urn:ietf:params:oauth:grant-type:device_code") return device_token(c, form);
        if (grant == "refresh_token") return refresh(c, form);
        throw Reject{400, "unsupported_grant_type", ""};
    }

    void device_page(Ctx& c) {
        auto it = c.q.find("user_code");
        // Without a code only the prompt is shown. Opening the complete link approves the device
        // at once, with no further step.
        if (it == c.q.end()) {
            c.res.set_content("<html><body>Enter the code shown by your device.</body></html>", "text/html");
            return;
        }
        std::lock_guard lock(mu);
        for (auto& [code, d] : devices) {
            // Expiry and earlier use are not looked at here; device_token tests both.
            if (d.user_code != it->second) continue;
            d.approved = true;
            c.res.set_content("<html><body>Device approved.</body></html>", "text/html");
            return;
        }
        c.res.status = 404;
        c.res.set_content("<html><body>Unknown code.</body></html>", "text/html");
    }

    void device_token(Ctx& c, const std::map<std::string, std::string>& form) {
        auto o = next_outcome(OAuthRoute::DeviceToken);
        if (o && scripted_error(c, *o)) return;
        auto code = form.find("device_code");
        auto client = form.find("client_id");
        if (code == form.end() || client == form.end()) throw Reject{400, "invalid_request", ""};
        std::lock_guard lock(mu);
        auto it = devices.find(code->second);
        // An unknown code and one already exchanged give the same error, so a code yields one
        // token pair at most.
        if (it == devices.end() || it->second.used) throw Reject{400, "invalid_grant", ""};
        Device& d = it->second;
        if (d.client_id != client->second) throw Reject{400, "invalid_client", ""};
        // Outcomes that alter the token reply need one to be made, so they skip the expiry and
        // approval tests. A scripted Normal does not.
        bool forced = o && o->kind != OAuthOutcome::Normal;  // a scripted token answer
        if (!forced) {
            // Expiry is tested before approval, so a code approved too late is refused.
            // authorization_pending tells the client to go on polling.
            if (Clock::now() >= d.expires) throw Reject{400, "expired_token", ""};
            if (!d.approved) throw Reject{400, "authorization_pending", ""};
        }
        d.used = true;
        reply(c, issue(d.instance_id, d.client_id, o));
    }

    void refresh(Ctx& c, const std::map<std::string, std::string>& form) {
        {
            // Counts the call, wakes a test in wait_refresh_calls and blocks while the hold is on.
            // The lock ends with this block, before mu is taken, so a held refresh does not stop
            // drive requests. The script is read only afterwards and can still be set during the
            // hold.
            std::unique_lock lock(hold_mu);
            ++refreshes;
            hold_cv.notify_all();
            hold_cv.wait(lock, [this] { return !held || stopping; });
        }
        auto o = next_outcome(OAuthRoute::Refresh);
        if (o && scripted_error(c, *o)) return;
        auto rt = form.find("refresh_token");
        auto client = form.find("client_id");
        if (rt == form.end() || client == form.end()) throw Reject{400, "invalid_request", ""};
        std::lock_guard lock(mu);
        auto it = refresh_tokens.find(rt->second);
        if (it == refresh_tokens.end() || it->second.revoked) throw Reject{400, "invalid_grant", ""};
        Token old = it->second;
        // Pairs from issue_tokens have no client id, so whichever client refreshes first is
        // accepted, and the new pair is bound to it.
        if (!old.client_id.empty() && old.client_id != client->second) throw Reject{400, "invalid_client", ""};
        // The old pair ends with its first use, both halves at once. A second refresh with the
        // same token gets invalid_grant, and the old access token stops working before its time is
        // up.
        it->second.revoked = true;
        if (auto a = access_tokens.find(old.pair); a != access_tokens.end()) a->second.revoked = true;
        reply(c, issue(old.instance_id, client->second, o));
    }

    // ---- servers ----

    void start(httplib::Server& s, int want, int& bound, std::thread& t,
               void (Impl::*handler)(const httplib::Request&, httplib::Response&)) {
        // The handler comes as a member pointer, so the drive and the OAuth server share this
        // set-up.
        auto h = [this, handler](const httplib::Request& req, httplib::Response& res) { (this->*handler)(req, res); };
        // Matches each path, line breaks included, which a plain dot would not. Routing and its
        // error replies thus stay in the code above and do not fall to the library.
        const char* any = R"([\s\S]*)";
        // The library also hands HEAD requests to Get handlers, which is how file_route receives
        // them.
        s.Get(any, h);
        s.Post(any, h);
        s.Put(any, h);
        s.Delete(any, h);
        s.Patch(any, h);
        s.Options(any, h);
        bound = test::serve_on_loopback(s, want);
        if (bound <= 0) throw std::runtime_error("filaro fake: cannot listen on 127.0.0.1:" + std::to_string(want));
        // s is captured by reference. Both servers are members of Impl, and the destructor joins
        // the threads before they are destroyed.
        t = std::thread([&s] { s.listen_after_bind(); });
        while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

FilaroFake::FilaroFake(FilaroFakeOptions options) : impl_(std::make_unique<Impl>()) {
    // Has to be in place before the first server starts, since its handlers read the options.
    impl_->opt = std::move(options);
    impl_->start(impl_->drive, impl_->opt.port, impl_->port, impl_->drive_thread, &Impl::handle_drive);
    impl_->start(impl_->auth, impl_->opt.auth_port, impl_->auth_port, impl_->auth_thread, &Impl::handle_auth);
}

FilaroFake::~FilaroFake() {
    // Comes before the joins: it ends both listen loops and frees parked requests, without which
    // the joins would not return. joinable is tested because wait may have joined already.
    stop();
    if (impl_->drive_thread.joinable()) impl_->drive_thread.join();
    if (impl_->auth_thread.joinable()) impl_->auth_thread.join();
}

std::string FilaroFake::endpoint() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
std::string FilaroFake::auth_endpoint() const { return "http://127.0.0.1:" + std::to_string(impl_->auth_port); }
int FilaroFake::port() const { return impl_->port; }
int FilaroFake::auth_port() const { return impl_->auth_port; }
const FilaroFakeOptions& FilaroFake::options() const { return impl_->opt; }

// Applies from the next signature check on. Bearer tokens already issued keep working.
void FilaroFake::set_keys(const std::string& access_key_id, const std::string& secret_access_key,
                          const std::string& security_token) {
    std::lock_guard lock(impl_->mu);
    impl_->opt.access_key_id = access_key_id;
    impl_->opt.secret_access_key = secret_access_key;
    impl_->opt.security_token = security_token;
}

// An existing id is renamed and gets new times, while its spaces stay. Unlike the HTTP route, this
// does not look for another instance of the same name.
void FilaroFake::add_instance(const std::string& instance_id, const std::string& name) {
    std::lock_guard lock(impl_->mu);
    Instance& i = impl_->instances[instance_id];
    i.id = instance_id;
    i.name = name.empty() ? instance_id : name;
    i.service_type = "saas";
    i.created = i.updated = now_ms();
}

// Creates the instance as well when it is missing. Calling it again keeps the files of the space,
// which the other seeding methods rely on, but resets its owner and times.
void FilaroFake::add_space(const std::string& instance_id, const std::string& space_id, const std::string& name) {
    std::lock_guard lock(impl_->mu);
    Instance& i = impl_->instances[instance_id];
    // operator[] has just made a blank instance if there was none, and the empty id tells that
    // case apart.
    if (i.id.empty()) {
        i.id = i.name = instance_id;
        i.created = i.updated = now_ms();
    }
    // Has to be asked before operator[] below inserts the space.
    const bool fresh = !i.spaces.contains(space_id);
    Space& s = i.spaces[space_id];
    s.id = space_id;
    // put_file adds its space without a name: an existing name stays.
    if (!name.empty() || fresh) s.name = name.empty() ? space_id : name;
    s.owner_type = "user";
    s.owner_id = impl_->opt.user_id;
    s.created = s.updated = now_ms();
}

void FilaroFake::fill_files(const std::string& instance_id, const std::string& space_id, std::size_t count,
                            std::size_t per_folder) {
    // Takes and releases mu itself, so it has to come before the lock below: the mutex is not
    // recursive, and the other order would deadlock.
    add_space(instance_id, space_id);
    std::lock_guard lock(impl_->mu);
    Space& s = impl_->instances[instance_id].spaces[space_id];
    // One shared empty body: a million files cost their paths and records only.
    const File tpl = impl_->make_file("", "application/octet-stream", {});
    char path[64];
    for (std::size_t i = 0; i < count; ++i) {
        // With per_folder 100, file 250 becomes d0002/f00000250. The zero padding keeps the paths
        // ascending while the numbers fit their width, so the hint at the end makes each insert
        // cheap. max prevents a division by zero.
        std::snprintf(path, sizeof path, "d%04zu/f%08zu", i / std::max<std::size_t>(per_folder, 1), i);
        s.files.emplace_hint(s.files.end(), path, tpl);
    }
}

void FilaroFake::set_root_space(const std::string& instance_id, const std::string& space_id) {
    // Makes sure that the space exists, so the RootSpace reported for it is not null.
    add_space(instance_id, space_id);
    std::lock_guard lock(impl_->mu);
    impl_->instances[instance_id].root_space = space_id;
}

// Goes through store, so an overwrite keeps the creation time, but not through check_path: a test
// can seed a path that the HTTP routes would refuse.
void FilaroFake::put_file(const std::string& instance_id, const std::string& space_id, const std::string& path,
                          std::string data) {
    add_space(instance_id, space_id);
    std::lock_guard lock(impl_->mu);
    Space& s = impl_->instances[instance_id].spaces[space_id];
    impl_->store(s, path, impl_->make_file(std::move(data), "application/octet-stream", {}));
}

// nullopt means that the instance, the space or the file is missing; an empty file gives an empty
// string. find is used throughout, as operator[] would create what it looks for.
std::optional<std::string> FilaroFake::file(const std::string& instance_id, const std::string& space_id,
                                            const std::string& path) const {
    std::lock_guard lock(impl_->mu);
    auto i = impl_->instances.find(instance_id);
    if (i == impl_->instances.end()) return std::nullopt;
    auto s = i->second.spaces.find(space_id);
    if (s == i->second.spaces.end()) return std::nullopt;
    auto f = s->second.files.find(path);
    if (f == s->second.files.end()) return std::nullopt;
    return *f->second.data;
}

// Sorted by path, as the map is. Created folders are not included, and an unknown instance or
// space gives an empty list.
std::vector<std::string> FilaroFake::file_paths(const std::string& instance_id, const std::string& space_id) const {
    std::lock_guard lock(impl_->mu);
    std::vector<std::string> out;
    auto i = impl_->instances.find(instance_id);
    if (i == impl_->instances.end()) return out;
    auto s = i->second.spaces.find(space_id);
    if (s == i->second.spaces.end()) return out;
    for (const auto& [p, f] : s->second.files) out.push_back(p);
    return out;
}

// Puts an unfinished upload in place without a request, and creates its space if needed. It takes
// parts and can be completed or aborted like one opened over HTTP.
std::string FilaroFake::open_upload(const std::string& instance_id, const std::string& space_id,
                                    const std::string& path) {
    add_space(instance_id, space_id);
    std::lock_guard lock(impl_->mu);
    // Numbered, so that many of them never share an id.
    std::string id = "up-open-" + std::to_string(++impl_->opened_uploads);
    impl_->uploads[id] = Upload{instance_id, space_id, path, "", {}, {}};
    return id;
}

std::size_t FilaroFake::open_uploads() const {
    std::lock_guard lock(impl_->mu);
    return impl_->uploads.size();
}

void FilaroFake::add_fault(FilaroFault f) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.push_back(std::move(f));
}
// A request that has already taken its fault keeps its copy, so one waiting at a gate goes on
// waiting.
void FilaroFake::clear_faults() {
    std::lock_guard lock(impl_->mu);
    impl_->faults.clear();
}
std::vector<FilaroJournalEntry> FilaroFake::journal() const {
    std::lock_guard lock(impl_->mu);
    return impl_->log;
}
// Counts drive requests and leaves the OAuth server's out. An empty method or path matches each of
// them. The path is compared as sent, still percent-encoded and without its query.
std::size_t FilaroFake::count(const std::string& method, const std::string& path_contains) const {
    std::lock_guard lock(impl_->mu);
    return static_cast<std::size_t>(std::count_if(impl_->log.begin(), impl_->log.end(), [&](const auto& e) {
        return !e.auth_server && (method.empty() || e.method == method) &&
               e.path.find(path_contains) != std::string::npos;
    }));
}
void FilaroFake::clear_journal() {
    std::lock_guard lock(impl_->mu);
    impl_->log.clear();
}

void FilaroFake::script_oauth(OAuthRoute route, OAuthOutcome outcome) {
    std::lock_guard lock(impl_->mu);
    impl_->scripts[route].push_back(std::move(outcome));
}

// Gives a working pair without the device flow. The instance need not exist yet, since a token
// only stores its id.
FilaroTokens FilaroFake::issue_tokens(const std::string& instance_id) {
    std::lock_guard lock(impl_->mu);
    json j = impl_->issue(instance_id, "", std::nullopt);
    return FilaroTokens{j["access_token"], j["refresh_token"], instance_id, impl_->opt.user_id};
}

// Marks the tokens revoked and leaves their expiry time alone; authenticate answers both cases
// alike. Refresh tokens stay valid, so a client can recover by refreshing.
void FilaroFake::expire_access_tokens() {
    std::lock_guard lock(impl_->mu);
    for (auto& [t, tok] : impl_->access_tokens) tok.revoked = true;
}

// Covers the codes handed out so far; one requested later starts unapproved.
void FilaroFake::approve_pending_devices() {
    std::lock_guard lock(impl_->mu);
    for (auto& [code, d] : impl_->devices) d.approved = true;
}

// Includes calls that are still held and those that were refused later.
std::size_t FilaroFake::refresh_calls() const {
    std::lock_guard lock(impl_->hold_mu);
    return impl_->refreshes;
}

// Has to be set before the client refreshes: a request that is past the hold is not called back.
void FilaroFake::hold_refresh() {
    std::lock_guard lock(impl_->hold_mu);
    impl_->held = true;
}

// Lets all waiting refreshes go at once, and later ones pass until the hold is set again.
void FilaroFake::release_refresh() {
    std::lock_guard lock(impl_->hold_mu);
    impl_->held = false;
    impl_->hold_cv.notify_all();
}

// n is a total since the fake was made, not a number of further calls, because the counter is not
// reset. Returns false when the time runs out first.
bool FilaroFake::wait_refresh_calls(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->hold_mu);
    return impl_->hold_cv.wait_for(lock, timeout, [&] { return impl_->refreshes >= n; });
}

// Frees the requests waiting at this gate. It may be called before one arrives, and that request
// then passes straight through.
void FilaroFake::open_gate(const std::string& gate) {
    std::lock_guard lock(impl_->hold_mu);
    impl_->open_gates.insert(gate);
    impl_->hold_cv.notify_all();
}

// Counts arrivals, not requests that still wait, so the number does not fall once the gate is
// open. Returns false if n is not reached in time.
bool FilaroFake::wait_held(const std::string& gate, std::size_t n, std::chrono::seconds give_up) const {
    std::unique_lock lock(impl_->hold_mu);
    return impl_->hold_cv.wait_for(lock, give_up, [&] {
        auto it = impl_->arrived.find(gate);
        return it != impl_->arrived.end() && it->second >= n;
    });
}

// Joins both listening threads, so it returns only after something else has stopped the servers.
// The destructor then finds nothing left to join.
void FilaroFake::wait() {
    if (impl_->drive_thread.joinable()) impl_->drive_thread.join();
    if (impl_->auth_thread.joinable()) impl_->auth_thread.join();
}

void FilaroFake::stop() {
    // Nothing is let go before the port stops taking connections: what was
    // held then ends as every later request on a kept connection does.
    impl_->drive.stop();
    impl_->auth.stop();
    // The flag is set under the lock, so a request that is just about to wait cannot miss the
    // wake-up. It frees those at gates and those held in refresh.
    std::lock_guard lock(impl_->hold_mu);
    impl_->stopping = true;
    impl_->hold_cv.notify_all();
}

}  // namespace mirel::test
