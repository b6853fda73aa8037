/*
 * Pins what the Filaro client puts on the wire and how it reads what comes back. Most cases call
 * the free helper functions directly and compare whole strings, so field order, escaping and
 * omitted keys all count as part of the contract. The last two cases instead build a FilaroClient
 * and run list_files over loopback, one against a bare socket thread and one against FilaroFake.
 * Both then read the RequestTracker that was handed to the client at creation, which is where
 * request ids end up.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "fakes/filaro/filaro_fake.hpp"
#include "filaro/domain/bodies.hpp"
#include "filaro/domain/client.hpp"
#include "filaro/domain/operations.hpp"
#include "support/loopback_server.hpp"

namespace mirel::filaro {
namespace {

using namespace std::chrono_literals;

TEST(DriveClient, EndpointAndRegion) {
    struct Case {
        // An absent endpoint and a blank one must give the same error, even when a region is
        // supplied.
        std::optional<std::string> endpoint, region;
        std::string want_endpoint, want_region, error;
    } cases[] = {
        {"zqd-cn-north-1.example.com", std::nullopt, "https://zqd-cn-north-1.example.com", "cn-north-1", ""},
        {" host:8443/base/// ", " r1 ", "https://host:8443/base", "r1", ""},
        {"HTTP://zqd-x", std::nullopt, "HTTP://zqd-x", "x", ""},
        {"ftp://zqd-x.example.com", std::nullopt, "", "", "Filaro resource endpoint must use HTTP or HTTPS and include a host"},
        {"10.0.0.1", std::nullopt, "", "", "FILARO_REGION is required when region cannot be derived from FILARO_ENDPOINT"},
        {"  ", std::nullopt, "", "", "FILARO_ENDPOINT is required; configure --endpoint, [profile.filaro].endpoint, or FILARO_ENDPOINT"},
        {std::nullopt, "r", "", "", "FILARO_ENDPOINT is required; configure --endpoint, [profile.filaro].endpoint, or FILARO_ENDPOINT"},
    };
    for (const auto& c : cases) {
        auto r = resolve_resource_endpoint(c.endpoint, c.region);
        // An empty error marks a row that must succeed; the two want fields are read only then.
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error().display();
            EXPECT_EQ(r->first, c.want_endpoint);
            EXPECT_EQ(r->second, c.want_region);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text(), c.error);
            auto shown = client_build_error_to_cli_error(r.error());
            // Errors naming a FILARO_ setting are configuration errors with exit code 3. The
            // scheme error says "Filaro" in mixed case, so it does not match here and is expected
            // as a build failure with exit code 1.
            bool config = c.error.find("FILARO_") != std::string::npos;
            EXPECT_EQ(shown.exit_code(), config ? 3 : 1);
            EXPECT_EQ(shown.message(), config ? "[missing_resource_config] " + c.error
                                              : "failed to build ZQD client: client error: " + c.error);
        }
    }
}

TEST(DriveClient, RequestUrlsAndHeaders) {
    // Path and query are escaped differently: a space becomes %20 in the path but + in the query,
    // and a slash stays in the path but becomes %2F in the query. The empty marker must still be
    // sent as "marker=".
    QueryPairs q{{"prefix", "docs/a b&c=d"}, {"marker", ""}, {"limit", "-5"}};
    EXPECT_EQ(build_request_url("https://h:1/base", "/v1/x/a b:copy#1?\xc3\xa9", &q).value(),
              "https://h:1/base/v1/x/a%20b%3Acopy%231%3F%C3%A9?prefix=docs%2Fa+b%26c%3Dd&marker=&limit=-5");
    // An empty path still yields the root slash, and a null query adds no question mark.
    EXPECT_EQ(build_request_url("https://h", "", nullptr).value(), "https://h/");
    // Zero and the empty string are given values and are sent; only an absent value leaves its
    // pair out.
    EXPECT_EQ(paging_query(0, std::string()), (QueryPairs{{"limit", "0"}, {"marker", ""}}));
    EXPECT_TRUE(paging_query(std::nullopt, std::nullopt).empty());

    // Header names are matched without regard to case, so both old entries are replaced rather
    // than doubled. With content-length added, the list ends at three.
    net::HeaderList h{{"content-type", "old"}, {"HOST", "old"}};
    ASSERT_TRUE(set_content_headers("https://h.example:8443/p", h, "text/plain", 7));
    EXPECT_EQ(net::find_header(h, "host"), "h.example:8443");
    EXPECT_EQ(net::find_header(h, "content-length"), "7");
    EXPECT_EQ(h.size(), 3u);
    net::HeaderList d;
    // The default port 443 is left out of the host header for https, while 8443 above is kept.
    ASSERT_TRUE(set_content_headers("https://h.example:443/p", d, std::nullopt, std::nullopt));
    EXPECT_EQ(net::find_header(d, "host"), "h.example");
    EXPECT_EQ(set_content_headers("https://h/p", d, std::string("a\n"), 1).error().display(),
              "client error: invalid content-type: failed to parse header value");

    // A tab is legal inside a header value and passes through unchanged; a carriage return makes
    // the whole call fail.
    EXPECT_EQ(download_request_headers("bytes=0-1", "\"e\ttab\"").value(),
              (net::HeaderList{{"Range", "bytes=0-1"}, {"If-Match", "\"e\ttab\""}}));
    EXPECT_EQ(download_request_headers(std::nullopt, std::string("a\rb")).error().display(),
              "client error: invalid if-match header: failed to parse header value");

    // Metadata names are lowercased and prefixed once. "Color" and "X-Zqd-Meta-Color" therefore
    // name the same header, and the second call replaces red with blue.
    net::HeaderList m;
    ASSERT_TRUE(meta_request_headers(m, "Color", "red"));
    ASSERT_TRUE(meta_request_headers(m, "X-Zqd-Meta-Color", "blue"));
    EXPECT_EQ(m, (net::HeaderList{{"x-zqd-meta-color", "blue"}}));
    EXPECT_EQ(meta_request_headers(m, "a b", "v").error().display(),
              "client error: invalid metadata header name: invalid HTTP header name");
    EXPECT_EQ(meta_request_headers(m, "k", "v\x01").error().display(),
              "client error: invalid metadata header value: failed to parse header value");

    // The path segment after instances wins. When it is empty or the path has none, the InstanceId
    // query pair is used, and with neither there is no value.
    QueryPairs byname{{"spaceName", "s"}, {"InstanceId", "abc"}};
    EXPECT_EQ(resource_path_after_instances("/v1/instances/i1/spaces", nullptr), "i1");
    EXPECT_EQ(resource_path_after_instances("/v1/instances//x", &byname), "abc");
    EXPECT_EQ(resource_path_after_instances("/v1/spaces:getByName", &byname), "abc");
    EXPECT_EQ(resource_path_after_instances("/v1/instances", nullptr), std::nullopt);
}

TEST(DriveClient, ReplyHeaderReaders) {
    net::HeaderList h{{"x-zqd-file-size", "12a"},
                      {"content-length", "1234"},
                      {"x-zqd-file-hash-crc64-ecma", "18446744073709551615"},
                      {"x-zqd-file-created-at", "-5"},
                      {"x-zqd-file-updated-at", "+7"},
                      {"x-zqd-meta-Color", "red"},
                      {"x-zqd-meta-x-zqd-meta-a", "1"},
                      {"x-zqd-meta-bin", "\xc3\xa9"},
                      {"x-zqd-file-is-folder", "True"},
                      {"x-zqd-file-etag", "e\x80"}};
    auto f = parse_file_headers(200, h);
    // A size header that is present but malformed reads as 0 and does not fall back to
    // content-length. The fallback to 1234 further down happens only when the size header is
    // absent.
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(f.hash_crc64_ecma, 18446744073709551615ull);
    EXPECT_EQ(f.created_at, -5);
    EXPECT_EQ(f.updated_at, 7);
    // The metadata prefix is stripped even when doubled, names are lowercased, and the entry whose
    // value is not ASCII is dropped.
    EXPECT_EQ(f.user_meta, (std::map<std::string, std::string>{{"color", "red"}, {"a", "1"}}));
    // "True" with a capital does not count as true.
    EXPECT_FALSE(f.is_folder);
    EXPECT_EQ(f.etag, "");
    EXPECT_TRUE(f.crc_armed());
    EXPECT_EQ(file_size_header({{"content-length", "1234"}}), 1234);
    // Overflow by one past the largest 64-bit value, a minus sign, an empty value and a lone plus
    // all read as 0 instead of failing.
    for (const char* v : {"18446744073709551616", "-1", "", "+"})
        EXPECT_EQ(header_u64({{"x", v}}, "x"), 0u) << v;
    EXPECT_EQ(header_u64({{"x", "+7"}}, "x"), 7u);
    EXPECT_EQ(header_i64({{"x", "9223372036854775808"}}, "x"), 0);
    EXPECT_EQ(header_i64({{"x", "-9223372036854775808"}}, "x"), INT64_MIN);
    // The checksum covers the whole file, so a partial reply must not be checked against it even
    // though the header is present.
    auto ranged = parse_file_headers(206, {{"x-zqd-file-hash-crc64-ecma", "5"}, {"content-range", "bytes 0-1/9"}});
    EXPECT_FALSE(ranged.crc_armed());
}

TEST(DriveClient, UploadBodyLengthIsChecked) {
    EXPECT_EQ(read_upload_body(std::string("abc"), 4).error().display(),
              "client error: body length mismatch: expected 4 bytes, got 3 bytes");
    EXPECT_EQ(read_upload_body(std::string(), 0).value(), "");
    EXPECT_EQ(read_upload_body(UploadBodyFile{"/nonexistent/x"}, std::nullopt).error().kind(), FilaroError::Kind::BodyIo);
    // Arguments are offset and length, and the range end is inclusive: 16777216 + 16777216 - 1 =
    // 33554431. A length of 1 gives equal ends.
    EXPECT_EQ(range_header_value(16777216, 16777216), "bytes=16777216-33554431");
    EXPECT_EQ(range_header_value(7, 1), "bytes=7-7");
}


TEST(DriveBodies, JsonBodiesAndForms) {
    // The unset optional leaves no key, while a false flag is written out. The source ids are not
    // part of the body.
    EXPECT_EQ(serialize_copy_file_body({"i", "s", "p", "s2", "x/y.txt", std::nullopt, false}).value(),
              R"({"CopyToSpaceId":"s2","CopyToPath":"x/y.txt","AutoRename":false})");
    EXPECT_EQ(serialize_copy_file_body({"i", "s", "p", "s2", "x/y.txt", std::nullopt, false})->size(), 64u);
    CreateSpaceInput cs;
    cs.space_name = "n";
    EXPECT_EQ(serialize_create_space_body(cs).value(), R"({"SpaceName":"n","IndexEnabled":false})");
    // An empty name and an empty map were set, so they are sent, unlike the unset fields in the
    // body above.
    cs.display_name = "";
    cs.meta = MetaMap{};
    cs.owner_type = "user";
    EXPECT_EQ(serialize_create_space_body(cs).value(),
              R"({"SpaceName":"n","DisplayName":"","IndexEnabled":false,"Meta":{},"OwnerType":"user"})");
    CreateInstanceInput ci;
    ci.name = "a\"b\\c\n";
    EXPECT_EQ(serialize_create_instance_body(ci).value(), R"({"Name":"a\"b\\c\n"})");
    EXPECT_EQ(serialize_initiate_multipart_body({"i", "s", "p", std::nullopt, std::nullopt}).value(), "{}");
    EXPECT_EQ(serialize_initiate_multipart_body({"i", "s", "p", std::nullopt, MetaMap{{"k", "v"}}}).value(),
              R"({"Meta":{"k":"v"}})");
    EXPECT_EQ(serialize_complete_multipart_body({"i", "s", "p", "u", {{1, "a"}, {2, "b"}}}).value(),
              R"({"UploadId":"u","Parts":[{"PartNumber":1,"ETag":"a"},{"PartNumber":2,"ETag":"b"}]})");
    EXPECT_EQ(serialize_complete_multipart_body({"i", "s", "p", "u", {}}).value(), R"({"UploadId":"u","Parts":[]})");
    EXPECT_EQ(serialize_rename_folder_body({"i", "s", "a", "b", true}).value(),
              R"({"NewFolderPath":"b","ForbidOverwrite":true})");
    EXPECT_EQ(serialize_create_folder_body({"i", "s", "f"}).value(), R"({"FolderPath":"f"})");
    // The byte 0xff is not valid UTF-8, so serializing fails with a Json error rather than sending
    // altered text.
    EXPECT_EQ(serialize_create_folder_body({"i", "s", "\xff"}).error().kind(), FilaroError::Kind::Json);

    // The empty instance id keeps its key, and scope=all is added without being passed in.
    EXPECT_EQ(device_authorization_form("cid", "", "my laptop/x:y"),
              "client_id=cid&instance_id=&device_name=my+laptop%2Fx%3Ay&scope=all");
    EXPECT_EQ(refresh_token_form("r t", "c"), "grant_type=refresh_token&refresh_token=r+t&client_id=c");
    EXPECT_EQ(device_token_form("d", "c"),
              "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&device_code=d&client_id=c");

    auto e = read_oauth_error_body(R"({"error":"slow_down","error_description":"x","interval":5})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->error, "slow_down");
    EXPECT_EQ(e->interval, 5u);
    // A null error, or a body holding just a negative interval, is not read as an OAuth error.
    EXPECT_FALSE(read_oauth_error_body(R"({"error":null})"));
    EXPECT_FALSE(read_oauth_error_body(R"({"interval":-1})"));
}

// Reply caps: a declared length above 50 MiB is refused unread. A bare
// socket answers with the head alone, so nothing larger is ever sent.
TEST(DriveClient, ReplyBodyCap) {
    int port = 0;
    int srv = mirel::test::listen_loopback(port);
    ASSERT_GE(srv, 0);
    std::thread server([srv] {
        int conn = ::accept(srv, nullptr, nullptr);
        if (conn < 0) return;
        char buf[4096];
        std::string req;
        while (req.find("\r\n\r\n") == std::string::npos) {
            auto n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<std::size_t>(n));
        }
        // The declared length is 50 MiB plus one byte (52428800 + 1), the smallest that must be
        // refused.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 52428801\r\nx-zqd-request-id: big-1\r\n\r\n{";
        (void)!::send(conn, head.data(), head.size(), MSG_NOSIGNAL);
        ::recv(conn, buf, sizeof buf, 0);  // until the client drops the connection
        ::close(conn);
    });
    FilaroClientConfig cfg;
    cfg.auth = AccessKeyAuth{{"a", "s", std::nullopt}};
    cfg.endpoint = "http://127.0.0.1:" + std::to_string(port);
    cfg.region = "r";
    // The server thread accepts a single connection, so a retried request would get no answer.
    cfg.transport.max_retry_count = 0;
    auto tracker = RequestTracker::create();
    auto c = *FilaroClient::create(cfg, tracker);
    auto r = list_files(c, ListFilesInput::make("i1", "s1"));
    // Join before the assertions: a failed ASSERT returns early, and destroying a thread that is
    // still joinable ends the process.
    server.join();
    ::close(srv);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "invalid response: response body too large: 52428801 bytes");
    // The id comes from the reply head, so it is recorded even though the body was refused.
    EXPECT_EQ(tracker->snapshot().ids, std::vector<std::string>{"big-1"});
}

// Request ids go to the run's tracker; the process environment is left alone.
TEST(DriveClient, NoEnvironmentWriteOfTheLastRequestId) {
    ::unsetenv("ZUB_LAST_REQUEST_ID");
    test::FilaroFake fake;
    // The space must exist in the fake, or the listing would not succeed.
    fake.add_space("i1", "s1");
    FilaroClientConfig cfg;
    cfg.auth = AccessKeyAuth{{fake.options().access_key_id, fake.options().secret_access_key, std::nullopt}};
    cfg.endpoint = fake.endpoint();
    cfg.region = fake.options().region;
    auto tracker = RequestTracker::create();
    auto c = *FilaroClient::create(cfg, tracker);
    auto r = list_files(c, ListFilesInput::make("i1", "s1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(std::getenv("ZUB_LAST_REQUEST_ID"), nullptr);
    // The id published to the tracker must be the one the reply itself carries.
    EXPECT_EQ(tracker->snapshot().last_published_request_id, r->response_meta.request_id);
}

}  // namespace
}  // namespace mirel::filaro
