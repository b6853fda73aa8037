#pragma once
// Loopback fake of the object-storage service, path-style on 127.0.0.1. It
// checks every request's ZUB4-HMAC-SHA256 signature with its own code
// (403 on mismatch) and can inject faults on command. Object bytes live in
// files in a temporary directory that goes with the fake; bodies stream in
// and out, so objects of gigabytes are fine.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel::test {

struct ZubFakeOptions {
    std::string access_key_id = "AKFAKE";
    std::string secret_access_key = "fake-secret";
    std::string region = "cn-north";
    std::string service = "zub";
    std::size_t config_page_size = 100;  // entries per page of a sub-resource listing
    bool verify_signatures = true;
    // Off: the signature still covers the declared payload hash, but the body
    // is not hashed to compare (benchmarks, where that hash would be the
    // fake's largest cost).
    bool verify_payload = true;
    int port = 0;  // 0: a free port
    // Where object bytes are kept (empty: the system temporary directory).
    // Benchmarks pass a memory file system so that the fake's own file writes
    // are not what gets measured.
    std::string storage_dir{};
    // Serve as the control endpoint instead: every request goes to a
    // ControlStore (control_store.hpp), its signature checked on the path as
    // sent, each segment encoded once more as the client signs it.
    bool control_endpoint = false;
};

struct FakeRequest {
    std::string method;
    std::string target;  // path and query as received
    std::map<std::string, std::string> headers;  // lower-case names
    std::size_t body_size = 0;
    std::string body{};  // kept only up to 1 KiB (empty above): small JSON bodies
};

enum class FaultKind {
    Status,          // answer `status` (with Retry-After when given) instead of serving
    DropMidBody,     // send the head and half the body (an empty one: announce one byte), then close
    TruncatedBody,   // announce the full length, send all but the last byte, close
    WrongCrc,        // serve, but with a wrong x-zub-hash-crc64ecma
    Slow,            // wait `delay` before serving
    Body,            // serve `body` with `status` instead of the real reply
    NoCrc,           // serve, but without the x-zub-hash-crc64ecma header
    HeadOnly,        // answer `status` announcing `announce` bytes, send no body,
                     // hold the connection for `delay` (or until the fake stops)
    Hold,            // wait at `gate` (see below), then serve as usual
    StallMidBody,    // GET of an object: send the head and half the body (of
                     // the one range asked for), wait at `gate`, then close
    HoldReply,       // serve as usual (the request is carried out), then wait
                     // at `gate` before the reply goes out
    ExtraListed,     // a listing (objects, versions, uploads) gains an entry for
                     // each of `listed_keys` (with the stored object's size and
                     // ETag, or the open upload's id, when there is one) and a
                     // folder for each of `listed_prefixes`, whatever its prefix
};

struct Fault {
    FaultKind kind = FaultKind::Status;
    int status = 503;
    std::string retry_after{};  // empty: no header
    std::chrono::milliseconds delay{0};
    std::string body{};
    int times = 1;                 // how many matching requests it hits
    std::string method{};          // empty: any
    std::string path_contains{};   // empty: any
    std::string range_contains{};  // empty: any; else the Range header must hold it
    std::uint64_t announce = 0;    // HeadOnly: the Content-Length sent
    // Any kind: the request waits here until open_gate(gate) (or the fake
    // stops) before the fault acts (StallMidBody: halfway through its
    // body), so a test can hold a reply until the client reached the state
    // it needs instead of hoping for an order.
    std::string gate{};
    std::vector<std::string> listed_keys{};      // ExtraListed
    std::vector<std::string> listed_prefixes{};  // ExtraListed
};

class ZubFake {
public:
    explicit ZubFake(ZubFakeOptions options = {});
    ~ZubFake();
    ZubFake(const ZubFake&) = delete;
    ZubFake& operator=(const ZubFake&) = delete;

    int port() const;
    std::string endpoint() const;  // http://127.0.0.1:<port>
    const ZubFakeOptions& options() const;

    void add_fault(Fault f);
    void clear_faults();
    std::size_t request_count() const;
    // Lets every request held at `gate`, and every later one, through.
    void open_gate(const std::string& gate);
    // How many requests wait at `gate` now.
    std::size_t held_at(const std::string& gate) const;
    // Blocks until at least `n` requests with this method (empty: any) and
    // path fragment were received, or until `give_up` passes (a safety net
    // against a hung test, never a timing assumption); whether they were.
    bool wait_for_requests(const std::string& method, const std::string& path_contains, std::size_t n,
                           std::chrono::seconds give_up = std::chrono::seconds(120)) const;
    // Blocks until `n` requests wait at `gate` (same safety net).
    bool wait_held(const std::string& gate, std::size_t n,
                   std::chrono::seconds give_up = std::chrono::seconds(120)) const;
    std::vector<FakeRequest> requests() const;
    void clear_requests();

    void create_bucket(const std::string& bucket);
    // The region its location lookup answers (default: the fake's own).
    void set_bucket_region(const std::string& bucket, const std::string& region);
    void put_object(const std::string& bucket, const std::string& key, std::string data);
    std::optional<std::string> object(const std::string& bucket, const std::string& key) const;
    bool bucket_exists(const std::string& bucket) const;
    // An If-Match that no longer names the object's ETag is then refused
    // with 412 (off by default: some tests send made-up tags).
    void enforce_if_match(bool on = true);
    // HEAD of the bucket then answers the HNS type, and recursive renames work.
    void set_hierarchical(const std::string& bucket);
    std::vector<std::string> keys(const std::string& bucket) const;
    // A multipart upload begun as CreateMultipartUpload begins one; its id.
    std::string open_upload(const std::string& bucket, const std::string& key);
    // The bucket's multipart uploads neither completed nor aborted.
    std::size_t open_uploads(const std::string& bucket) const;
    std::optional<std::string> etag(const std::string& bucket, const std::string& key) const;
    // A control-endpoint resource by ControlStore::key.
    std::optional<std::string> control_resource(const std::string& key) const;

    // Blocks until stop() (the executable's main loop).
    void wait();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// CRC-64/XZ, written out here so the fake shares no code with the client.
std::uint64_t fake_crc64(std::string_view data);

}  // namespace mirel::test
