#pragma once
// Loopback fake of the drive service and of its OAuth server, each on its own
// port of 127.0.0.1 (two origins, as a login needs). The drive lives in
// memory. Every drive request is checked as the service checks it: an
// HMAC-SHA256 signature, recomputed here with code of the fake's own (403 on
// mismatch), or a bearer token that the OAuth side issued (401 when unknown,
// revoked or expired). Requests are journaled; faults are injected per
// route; the OAuth endpoints follow a scripted queue of outcomes ahead of
// their normal behaviour.
//
// Normal OAuth behaviour: a device authorization hands out a device code
// whose token poll answers authorization_pending until a GET of its
// verification_uri_complete approves it (as a user's browser would); then
// the poll issues tokens bound to the requested instance. A refresh rotates
// both tokens: the old refresh token and the old Access Token stop working.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel::test {

struct FilaroFakeOptions {
    std::string access_key_id = "AKFILARO";
    std::string secret_access_key = "filaro-fake-secret";
    std::string security_token;  // not empty: required as x-security-token
    std::string region = "cn-north";
    bool verify_signatures = true;  // false: signed requests pass unchecked (bearer tokens are still checked)
    // How far x-date may lie from the clock; 0 turns the comparison off
    // (known-answer tests sign with a fixed date).
    std::chrono::seconds max_clock_skew{900};
    int port = 0;       // drive API; 0: a free port
    int auth_port = 0;  // OAuth server; 0: a free port
    std::string user_id = "user-1";           // user of the issued tokens
    std::uint64_t token_lifetime = 3600;      // expires_in of issued tokens, seconds
    std::uint64_t device_interval = 1;        // "interval" of device authorizations, seconds
    std::uint64_t device_expires_in = 600;    // "expires_in" of device authorizations, seconds
    // A folder delete of a folder that still holds anything answers 409
    // (else the folder goes with everything in it).
    bool folder_delete_requires_empty = false;
};

// One request as received, on either server.
struct FilaroJournalEntry {
    bool auth_server = false;  // true: the OAuth server
    std::string method;
    std::string path;   // as sent, still percent-encoded
    std::string query;  // as sent, without "?"; empty when none
    std::map<std::string, std::string> headers;  // lower-case names; the last value of a repeated name
    std::size_t body_size = 0;
    std::string body;  // the first 64 KiB
    int status = 0;    // status answered; 0 when the connection was reset
};

enum class FilaroFaultKind {
    Status,       // answer `status` (with Retry-After when given) and a service error body; nothing is done
    Body,         // answer `status` with `body` as it stands (no Content-Type when empty); nothing is done
    ShortBody,    // do the work, announce the full length, send `keep` bytes of the body (-1: half),
                  // wait at `gate` when one is named, then close
    WrongCrc,     // do the work, but every CRC-64 of the reply (header or JSON) is off by one
    Reset,        // close the connection without a reply; nothing is done
    HostilePath,  // a file listing gains one entry whose FilePath is `body`
    NoSizeHeaders,  // a file GET answers its body chunked, without x-zqd-file-size or Content-Length
    Hold,           // wait at `gate`, then serve as usual
    HoldReply,      // serve as usual (the request is carried out), then wait at `gate` before the reply goes out
    ExtraListed,    // a file listing gains a file entry for each of `listed` (the stored file's size and tags
                    // when there is one) and a folder entry for each of `listed_folders`, whatever its prefix
};

struct FilaroFault {
    FilaroFaultKind kind = FilaroFaultKind::Status;
    int status = 503;
    std::string retry_after;  // empty: no header
    std::string body;
    std::int64_t keep = -1;
    int times = 1;              // how many matching requests it hits
    std::string method;         // empty: any
    std::string path_contains;  // empty: any; matched against the path and query as sent
    std::string range_contains;  // empty: any; else the Range header must hold it
    // Not empty: the request waits here until open_gate(gate) (or the fake
    // stops) before the fault acts (ShortBody: after its kept bytes), so a
    // test can hold a reply until the client reached the state it needs.
    std::string gate;
    bool auth_server = false;   // true: the fault is for the OAuth server
    // Status, Body and Reset on the drive: the request is carried out first,
    // as by a service whose reply is lost or garbled on the way.
    bool after_work = false;
    // On the drive: only a request that came on a kept-alive connection after
    // an earlier one matches (a request opening its connection passes by).
    bool reused_connection = false;
    // Body on the OAuth server: false sends the reply without its x-request-id
    // header, so only the body can name the request.
    bool request_id_header = true;
    std::vector<std::string> listed;          // ExtraListed
    std::vector<std::string> listed_folders;  // ExtraListed
};

enum class OAuthRoute { DeviceAuthorization, DeviceToken, Refresh };

// One scripted OAuth outcome; a route serves its queue before behaving
// normally.
struct OAuthOutcome {
    enum Kind {
        Normal,         // what the route would do anyway
        Pending,        // 400 authorization_pending
        SlowDown,       // 400 slow_down, with "interval" when given
        Unavailable,    // 503 temporarily_unavailable with Retry-After `retry_after`
        Denied,         // 400 access_denied
        Expired,        // 400 expired_token
        InvalidGrant,   // 400 invalid_grant
        WrongInstance,  // tokens whose instance_id is not the requested one
        MacTokenType,   // tokens of token_type "mac"
        Oversized,      // a 200 reply of 1 MiB and one byte
        Error,          // `status` with the error code `error`
    };
    Kind kind = Normal;
    std::string retry_after = "1";
    std::optional<std::uint64_t> interval;
    int status = 400;
    std::string error;
};

struct FilaroTokens {
    std::string access_token;
    std::string refresh_token;
    std::string instance_id;
    std::string user_id;
};

class FilaroFake {
public:
    explicit FilaroFake(FilaroFakeOptions options = {});
    ~FilaroFake();
    FilaroFake(const FilaroFake&) = delete;
    FilaroFake& operator=(const FilaroFake&) = delete;

    std::string endpoint() const;       // http://127.0.0.1:<port>, the drive API
    std::string auth_endpoint() const;  // http://127.0.0.1:<auth port>, the OAuth server
    int port() const;
    int auth_port() const;
    const FilaroFakeOptions& options() const;
    // The accepted keys; takes effect for the next request.
    void set_keys(const std::string& access_key_id, const std::string& secret_access_key,
                  const std::string& security_token = "");

    // ---- the drive ----
    void add_instance(const std::string& instance_id, const std::string& name = "");
    void add_space(const std::string& instance_id, const std::string& space_id, const std::string& name = "");
    // `count` empty files "dNNNN/fNNNNNNNN", `per_folder` to a folder.
    void fill_files(const std::string& instance_id, const std::string& space_id, std::size_t count,
                    std::size_t per_folder = 1000);
    // The space (added when missing) that mygroupspaces replies name as RootSpace.
    void set_root_space(const std::string& instance_id, const std::string& space_id);
    void put_file(const std::string& instance_id, const std::string& space_id, const std::string& path,
                  std::string data);
    std::optional<std::string> file(const std::string& instance_id, const std::string& space_id,
                                    const std::string& path) const;
    std::vector<std::string> file_paths(const std::string& instance_id, const std::string& space_id) const;
    std::size_t open_uploads() const;  // multipart uploads neither completed nor aborted
    // A multipart upload begun as initiateMultipart begins one; its id.
    std::string open_upload(const std::string& instance_id, const std::string& space_id, const std::string& path);

    // ---- faults and journal ----
    void add_fault(FilaroFault f);
    void clear_faults();
    std::vector<FilaroJournalEntry> journal() const;
    // Requests whose method matches (empty: any) and whose path as sent
    // contains `path_contains`, on the drive server.
    std::size_t count(const std::string& method, const std::string& path_contains = "") const;
    void clear_journal();
    // Lets every request held at `gate`, and every later one, through.
    void open_gate(const std::string& gate);
    // Blocks until `n` requests have reached `gate`; false when `give_up`
    // passed first (a safety net against a hung test, not a timing assumption).
    bool wait_held(const std::string& gate, std::size_t n,
                   std::chrono::seconds give_up = std::chrono::seconds(120)) const;

    // ---- OAuth ----
    void script_oauth(OAuthRoute route, OAuthOutcome outcome);
    // Tokens as a completed login would leave them, for tests that store
    // them or pass the Access Token through the environment.
    FilaroTokens issue_tokens(const std::string& instance_id);
    void expire_access_tokens();    // every Access Token issued so far answers 401 from now on
    void approve_pending_devices(); // as if the user approved every open device code
    std::size_t refresh_calls() const;  // refresh-token grants received
    // While held, refresh-token grants wait (counted on arrival) until released.
    void hold_refresh();
    void release_refresh();
    // Waits until `n` refresh grants have arrived; false when `timeout` passed first.
    bool wait_refresh_calls(std::size_t n, std::chrono::milliseconds timeout) const;

    // Blocks until stop() (the executable's main loop).
    void wait();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---- the fake's own signature code, exposed for known-answer tests ----

struct FilaroCanonical {
    std::string request;         // the canonical request
    std::string signed_headers;  // names joined with ";"
};
// The canonical request of a request as received: method, path and query as
// sent (still percent-encoded), and its headers.
FilaroCanonical filaro_fake_canonical(std::string_view method, std::string_view target,
                                      const std::vector<std::pair<std::string, std::string>>& headers);
// Lower-case hex signature for an x-date timestamp ("20240102T030405Z").
std::string filaro_fake_signature(std::string_view secret, std::string_view x_date, std::string_view region,
                                  std::string_view canonical_request);
// CRC-64/XZ.
std::uint64_t filaro_fake_crc64(std::string_view data);

}  // namespace mirel::test
