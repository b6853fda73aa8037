/*
 * Maps object-storage replies to C++ records and back. Each record type has a table that ties its
 * members to output names, and in most reply records to the reply's own names as well; generic rec
 * code works from these tables, so no record has hand-written parsing. Listing bodies pass through
 * one shared template that picks XML or JSON and turns a reader failure into a CliError, while the
 * bucket list and location decoders read JSON only and hand back the reader's plain text. Results
 * of bucket head, create and delete have no body to decode and are filled from reply headers, the
 * caller's bucket name and member defaults.
 */
#include "zub/domain/records.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/agent/request_tracker.hpp"
#include "core/support/ascii.hpp"

namespace mirel::zub {

namespace rec = mirel::rec;

// ---- listing tables ----
//
// Every text is kept exactly as the reply gives it: a key may begin or end
// with blanks, and a date, tag or class is the service's own text.

const rec::Table<ObjectOwner>& record_table(rec::tag<ObjectOwner>) {
    // The table is built on the first call, which C++ makes thread-safe for function-local
    // statics, and lives until the program ends, so callers may keep the reference. The other
    // tables below follow the same pattern. Neither field is required here, unlike the id of
    // BucketOwner.
    static const rec::Table<ObjectOwner> t{
        "ObjectOwner",
        {
            rec::field(&ObjectOwner::id, "id").wire({"ID"}),
            rec::field(&ObjectOwner::display_name, "display_name").wire({"DisplayName"}),
        }};
    return t;
}

// The overload is picked by the tag's type alone; the tag carries no value, hence the unnamed
// parameter. A new record type needs its own overload, declared in the header too.
const rec::Table<CommonPrefix>& record_table(rec::tag<CommonPrefix>) {
    static const rec::Table<CommonPrefix> t{"CommonPrefix",
                                            {
                                                rec::field(&CommonPrefix::prefix, "prefix").wire({"Prefix"}).required(),
                                            }};
    return t;
}

// The first name of a field is the one used on output, and wire() lists the names looked for in a
// reply. Only the key is required: without it an entry can't be addressed, while the other plain
// members have defaults in the struct. The three std::optional members are left out of the output
// when unset, so a reader can tell "not sent" from an empty text.
const rec::Table<ObjectInfo>& record_table(rec::tag<ObjectInfo>) {
    static const rec::Table<ObjectInfo> t{
        "ObjectInfo",
        {
            rec::field(&ObjectInfo::key, "key").wire({"Key"}).required(),
            rec::field(&ObjectInfo::last_modified, "last_modified").wire({"LastModified"}),
            rec::field(&ObjectInfo::etag, "etag").wire({"ETag", "etag"}),
            rec::field(&ObjectInfo::size, "size").wire({"Size"}),
            rec::field(&ObjectInfo::storage_class, "storage_class").wire({"StorageClass"}),
            rec::field(&ObjectInfo::hash_crc64ecma, "hash_crc64ecma").wire({"HashCrc64ecma"}).omit_when_absent(),
            rec::field(&ObjectInfo::object_type, "object_type").wire({"ObjectType"}).omit_when_absent(),
            rec::field(&ObjectInfo::owner, "owner").wire({"Owner"}).omit_when_absent(),
        }};
    return t;
}

// Paging here runs on opaque tokens: is_truncated says whether more follows, and
// next_continuation_token is what a follow-up request would carry. Both tokens are optional and
// vanish from the output when unset, so a last page shows no empty token. Entries and common
// prefixes are nested records, each read through its own table above.
const rec::Table<ListObjectsResponse>& record_table(rec::tag<ListObjectsResponse>) {
    using R = ListObjectsResponse;
    static const rec::Table<R> t{
        "ListObjectsResponse",
        {
            rec::field(&R::name, "name").wire({"Name"}).required(),
            rec::field(&R::prefix, "prefix").wire({"Prefix"}),
            rec::field(&R::delimiter, "delimiter").wire({"Delimiter"}),
            rec::field(&R::max_keys, "max_keys").wire({"MaxKeys"}),
            rec::field(&R::key_count, "key_count").wire({"KeyCount"}),
            rec::field(&R::is_truncated, "is_truncated").wire({"IsTruncated"}),
            rec::field(&R::continuation_token, "continuation_token").wire({"ContinuationToken"}).omit_when_absent(),
            rec::field(&R::next_continuation_token, "next_continuation_token")
                .wire({"NextContinuationToken"})
                .omit_when_absent(),
            rec::field(&R::encoding_type, "encoding_type").wire({"EncodingType"}).omit_when_absent(),
            rec::field(&R::contents, "contents").wire({"Contents", "contents"}),
            rec::field(&R::common_prefixes, "common_prefixes").wire({"CommonPrefixes", "common_prefixes"}),
        }};
    return t;
}

// A separate record from ObjectInfo although most fields match: it adds version_id and is_latest
// and has no owner or object type. A field added to one of the two tables isn't picked up by the
// other.
const rec::Table<ObjectVersion>& record_table(rec::tag<ObjectVersion>) {
    using R = ObjectVersion;
    static const rec::Table<R> t{
        "ObjectVersion",
        {
            rec::field(&R::key, "key").wire({"Key"}).required(),
            rec::field(&R::version_id, "version_id").wire({"VersionId"}),
            rec::field(&R::is_latest, "is_latest").wire({"IsLatest"}),
            rec::field(&R::last_modified, "last_modified").wire({"LastModified"}),
            rec::field(&R::etag, "etag").wire({"ETag", "etag"}),
            rec::field(&R::size, "size").wire({"Size"}),
            rec::field(&R::storage_class, "storage_class").wire({"StorageClass"}),
            rec::field(&R::hash_crc64ecma, "hash_crc64ecma").wire({"HashCrc64ecma"}).omit_when_absent(),
        }};
    return t;
}

// Carries no size, etag or storage class, since a delete marker has no content of its own. It
// shares key, version_id, is_latest and last_modified with ObjectVersion under the same names.
const rec::Table<DeleteMarker>& record_table(rec::tag<DeleteMarker>) {
    using R = DeleteMarker;
    static const rec::Table<R> t{"DeleteMarker",
                                 {
                                     rec::field(&R::key, "key").wire({"Key"}).required(),
                                     rec::field(&R::version_id, "version_id").wire({"VersionId"}),
                                     rec::field(&R::is_latest, "is_latest").wire({"IsLatest"}),
                                     rec::field(&R::last_modified, "last_modified").wire({"LastModified"}),
                                 }};
    return t;
}

// The position in this listing is a pair, key marker plus version id marker, because one key can
// have many versions and a page may end between two of them. The two next_ markers therefore
// belong together when asking for the following page. Versions and delete markers land in separate
// vectors, so their order relative to each other in the reply isn't kept. Each of these lists is
// accepted under a plural, a singular or a snake_case name.
const rec::Table<ListVersionsResponse>& record_table(rec::tag<ListVersionsResponse>) {
    using R = ListVersionsResponse;
    static const rec::Table<R> t{
        "ListVersionsResponse",
        {
            rec::field(&R::name, "name").wire({"Name"}).required(),
            rec::field(&R::prefix, "prefix").wire({"Prefix"}),
            rec::field(&R::delimiter, "delimiter").wire({"Delimiter"}),
            rec::field(&R::max_keys, "max_keys").wire({"MaxKeys"}),
            rec::field(&R::is_truncated, "is_truncated").wire({"IsTruncated"}),
            rec::field(&R::key_marker, "key_marker").wire({"KeyMarker"}).omit_when_absent(),
            rec::field(&R::version_id_marker, "version_id_marker").wire({"VersionIdMarker"}).omit_when_absent(),
            rec::field(&R::next_key_marker, "next_key_marker").wire({"NextKeyMarker"}).omit_when_absent(),
            rec::field(&R::next_version_id_marker, "next_version_id_marker")
                .wire({"NextVersionIdMarker"})
                .omit_when_absent(),
            rec::field(&R::encoding_type, "encoding_type").wire({"EncodingType"}).omit_when_absent(),
            rec::field(&R::versions, "versions").wire({"Versions", "Version", "versions"}),
            rec::field(&R::delete_markers, "delete_markers").wire({"DeleteMarkers", "DeleteMarker", "delete_markers"}),
            rec::field(&R::common_prefixes, "common_prefixes").wire({"CommonPrefixes", "common_prefixes"}),
        }};
    return t;
}

// Both key and upload_id are required because several uploads may be open for the same key, and
// only the pair tells them apart. Owner and initiator are both read through the ObjectOwner table.
const rec::Table<MultipartUploadInfo>& record_table(rec::tag<MultipartUploadInfo>) {
    using R = MultipartUploadInfo;
    static const rec::Table<R> t{"MultipartUploadInfo",
                                 {
                                     rec::field(&R::key, "key").wire({"Key"}).required(),
                                     rec::field(&R::upload_id, "upload_id").wire({"UploadId"}).required(),
                                     rec::field(&R::initiated, "initiated").wire({"Initiated"}),
                                     rec::field(&R::storage_class, "storage_class").wire({"StorageClass"}),
                                     rec::field(&R::owner, "owner").wire({"Owner"}).omit_when_absent(),
                                     rec::field(&R::initiator, "initiator").wire({"Initiator"}).omit_when_absent(),
                                 }};
    return t;
}

// Pages by a pair as the versions listing does, here key marker and upload id marker. The record
// is identified by "Bucket", not by "Name" as in the object and version listings, so the required
// field differs.
const rec::Table<ListMultipartUploadsResponse>& record_table(rec::tag<ListMultipartUploadsResponse>) {
    using R = ListMultipartUploadsResponse;
    static const rec::Table<R> t{
        "ListMultipartUploadsResponse",
        {
            rec::field(&R::bucket, "bucket").wire({"Bucket"}).required(),
            rec::field(&R::prefix, "prefix").wire({"Prefix"}),
            rec::field(&R::delimiter, "delimiter").wire({"Delimiter"}),
            rec::field(&R::max_uploads, "max_uploads").wire({"MaxUploads"}),
            rec::field(&R::is_truncated, "is_truncated").wire({"IsTruncated"}),
            rec::field(&R::key_marker, "key_marker").wire({"KeyMarker"}).omit_when_absent(),
            rec::field(&R::upload_id_marker, "upload_id_marker").wire({"UploadIdMarker"}).omit_when_absent(),
            rec::field(&R::next_key_marker, "next_key_marker").wire({"NextKeyMarker"}).omit_when_absent(),
            rec::field(&R::next_upload_id_marker, "next_upload_id_marker")
                .wire({"NextUploadIdMarker"})
                .omit_when_absent(),
            rec::field(&R::encoding_type, "encoding_type").wire({"EncodingType"}).omit_when_absent(),
            rec::field(&R::uploads, "uploads").wire({"Uploads", "Upload", "uploads"}),
            rec::field(&R::common_prefixes, "common_prefixes").wire({"CommonPrefixes", "common_prefixes"}),
        }};
    return t;
}

// The part number is the one required field, as it gives the part its place in the object. Its
// struct default of 0 isn't a valid part number, so a missing one mustn't pass unnoticed.
const rec::Table<PartInfo>& record_table(rec::tag<PartInfo>) {
    using R = PartInfo;
    static const rec::Table<R> t{"PartInfo",
                                 {
                                     rec::field(&R::part_number, "part_number").wire({"PartNumber"}).required(),
                                     rec::field(&R::last_modified, "last_modified").wire({"LastModified"}),
                                     rec::field(&R::etag, "etag").wire({"ETag", "etag"}),
                                     rec::field(&R::size, "size").wire({"Size"}),
                                 }};
    return t;
}

// All three of bucket, key and upload_id are required, since together they name the upload whose
// parts are listed. The markers are optional numbers, not texts: an unset marker is omitted from
// the output, while a marker of 0 sent by the service is kept and written as 0.
const rec::Table<ListPartsResponse>& record_table(rec::tag<ListPartsResponse>) {
    using R = ListPartsResponse;
    static const rec::Table<R> t{
        "ListPartsResponse",
        {
            rec::field(&R::bucket, "bucket").wire({"Bucket"}).required(),
            rec::field(&R::key, "key").wire({"Key"}).required(),
            rec::field(&R::upload_id, "upload_id").wire({"UploadId"}).required(),
            rec::field(&R::storage_class, "storage_class").wire({"StorageClass"}),
            rec::field(&R::max_parts, "max_parts").wire({"MaxParts"}),
            rec::field(&R::is_truncated, "is_truncated").wire({"IsTruncated"}),
            rec::field(&R::part_number_marker, "part_number_marker").wire({"PartNumberMarker"}).omit_when_absent(),
            rec::field(&R::next_part_number_marker, "next_part_number_marker")
                .wire({"NextPartNumberMarker"})
                .omit_when_absent(),
            rec::field(&R::parts, "parts").wire({"Parts", "Part", "parts"}),
            rec::field(&R::owner, "owner").wire({"Owner"}).omit_when_absent(),
        }};
    return t;
}

// ---- listing decoders ----

namespace {

// Shared body of the four listing decoders. The result owns its strings, so the body need only
// live for the call. When such a decoder runs under send_request_decoded, the error made here is
// the one the caller finally sees if every decode attempt fails.
template <class T>
Result<T> parse_listing(std::string_view body, std::string_view operation) {
    // The choice rests on the body's first character, not on a content type header. A body such as
    // "  <ListBucketResult>" goes to the XML reader and "{...}" to the JSON reader. An HTML page
    // sent in place of JSON also begins with '<' and is therefore reported as an xml failure.
    bool xml = rec::starts_like_xml(body);
    auto r = xml ? rec::from_xml<T>(body) : rec::from_json<T>(body);
    // The reader's error is a plain text, so it has to be wrapped in a CliError here. The format
    // goes in front of it, giving for example "json: <reader text>", which tells the maintainer
    // which of the two readers refused the body.
    if (!r) {
        auto detail = fmt::format("{}: {}", xml ? "xml" : "json", r.error());
        return fail(CliError::unknown(listing_parse_message(operation, detail, body)));
    }
    // Moved out because the reader's result and Result<T> carry different error types, and a long
    // listing would be costly to copy.
    return std::move(*r);
}

}  // namespace

// Detail is inserted as given. A caller that decodes on its own must put "xml: " or "json: " in
// front itself to match the messages of parse_listing. Only the first 200 characters of the body
// are quoted, so a listing of thousands of keys can't flood the error text.
std::string listing_parse_message(std::string_view operation, std::string_view detail, std::string_view body) {
    return fmt::format("Failed to parse {} response: {} -- body: {}", operation, detail,
                       rec::first_chars(body, 200));
}

// This and the next three are plain functions over the template, which other source files can't
// reach in its unnamed namespace. The operation name only appears in the failure text and has no
// effect on how the body is read.
Result<ListObjectsResponse> parse_list_objects_response(std::string_view body, std::string_view operation) {
    return parse_listing<ListObjectsResponse>(body, operation);
}
Result<ListVersionsResponse> parse_list_versions_response(std::string_view body, std::string_view operation) {
    return parse_listing<ListVersionsResponse>(body, operation);
}
Result<ListMultipartUploadsResponse> parse_list_multipart_uploads_response(std::string_view body,
                                                                          std::string_view operation) {
    return parse_listing<ListMultipartUploadsResponse>(body, operation);
}
Result<ListPartsResponse> parse_list_parts_response(std::string_view body, std::string_view operation) {
    return parse_listing<ListPartsResponse>(body, operation);
}

// ---- bucket tables ----

const rec::Table<BucketOwner>& record_table(rec::tag<BucketOwner>) {
    static const rec::Table<BucketOwner> t{"BucketOwner",
                                           {
                                               rec::field(&BucketOwner::id, "id").wire({"ID"}).required(),
                                           }};
    return t;
}

// Name, location and creation date are required, while the two endpoints aren't and stay empty
// strings when the reply lacks them. They still appear in the output, unlike project_name and
// bucket_type, which are dropped when unset.
const rec::Table<BucketInfo>& record_table(rec::tag<BucketInfo>) {
    using R = BucketInfo;
    static const rec::Table<R> t{
        "BucketInfo",
        {
            rec::field(&R::name, "name").wire({"Name"}).required(),
            rec::field(&R::location, "location").wire({"Location"}).required(),
            rec::field(&R::creation_date, "creation_date").wire({"CreationDate"}).required(),
            rec::field(&R::extranet_endpoint, "extranet_endpoint").wire({"ExtranetEndpoint"}),
            rec::field(&R::intranet_endpoint, "intranet_endpoint").wire({"IntranetEndpoint"}),
            rec::field(&R::project_name, "project_name").wire({"ProjectName"}).omit_when_absent(),
            rec::field(&R::bucket_type, "bucket_type").wire({"BucketType"}).omit_when_absent(),
        }};
    return t;
}

// Both the list and the owner are required, so a JSON object without "Buckets" is a decode failure
// and not an account with no buckets.
const rec::Table<ListBucketsResponse>& record_table(rec::tag<ListBucketsResponse>) {
    using R = ListBucketsResponse;
    static const rec::Table<R> t{"ListBucketsResponse",
                                 {
                                     rec::field(&R::buckets, "buckets").wire({"Buckets"}).required(),
                                     rec::field(&R::owner, "owner").wire({"Owner"}).required(),
                                 }};
    return t;
}

// No wire() names are given: the capitalised name serves both for reading the reply and for the
// output. Changing one to snake_case would alter the output and also stop the decoder from finding
// the field.
const rec::Table<GetBucketLocationResponse>& record_table(rec::tag<GetBucketLocationResponse>) {
    using R = GetBucketLocationResponse;
    static const rec::Table<R> t{"GetBucketLocationResponse",
                                 {
                                     rec::field(&R::region, "Region").required(),
                                     rec::field(&R::extranet_endpoint, "ExtranetEndpoint").required(),
                                     rec::field(&R::intranet_endpoint, "IntranetEndpoint").required(),
                                 }};
    return t;
}

// Has neither wire names nor required fields because the record is filled by head_bucket_output,
// not decoded from a body. Region is written even when empty; the three optional members are left
// out when no usable header was found.
const rec::Table<HeadBucketOutput>& record_table(rec::tag<HeadBucketOutput>) {
    using R = HeadBucketOutput;
    static const rec::Table<R> t{"HeadBucketOutput",
                                 {
                                     rec::field(&R::bucket, "bucket"),
                                     rec::field(&R::region, "region"),
                                     rec::field(&R::storage_class, "storage_class"),
                                     rec::field(&R::az_redundancy, "az_redundancy").omit_when_absent(),
                                     rec::field(&R::bucket_type, "bucket_type").omit_when_absent(),
                                     rec::field(&R::project_name, "project_name").omit_when_absent(),
                                 }};
    return t;
}

const rec::Table<CreateBucketOutput>& record_table(rec::tag<CreateBucketOutput>) {
    using R = CreateBucketOutput;
    static const rec::Table<R> t{"CreateBucketOutput",
                                 {
                                     rec::field(&R::bucket, "bucket"),
                                     rec::field(&R::location, "location"),
                                 }};
    return t;
}

const rec::Table<DeleteBucketOutput>& record_table(rec::tag<DeleteBucketOutput>) {
    using R = DeleteBucketOutput;
    static const rec::Table<R> t{"DeleteBucketOutput",
                                 {
                                     rec::field(&R::bucket, "bucket"),
                                     rec::field(&R::message, "message"),
                                 }};
    return t;
}

// Returns the reader's text as the error and adds no context. Callers build the full message with
// list_buckets_parse_message, which needs the same body again.
std::expected<ListBucketsResponse, std::string> decode_list_buckets(std::string_view body) {
    return rec::from_json<ListBucketsResponse>(body);
}

std::expected<GetBucketLocationResponse, std::string> decode_bucket_location(std::string_view body) {
    return rec::from_json<GetBucketLocationResponse>(body);
}

std::string list_buckets_parse_message(std::string_view reader_message, std::string_view body) {
    return fmt::format("Failed to parse ListBuckets response: {} -- body: {}", reader_message,
                       rec::first_chars(body, 200));
}

// Takes no body and quotes none, unlike the bucket list message above.
std::string bucket_location_parse_message(std::string_view reader_message) {
    return fmt::format("Failed to parse GetBucketLocation response: {}", reader_message);
}

namespace {

// Missing, empty and unprintable values all come back as nullopt, so callers have a single case to
// handle. One bad byte rejects the whole value; nothing is stripped or replaced.
std::optional<std::string> printable_header(const net::HeaderList& headers, std::string_view name) {
    auto v = net::find_header(headers, name);
    if (!v || v->empty() || !is_visible_ascii_header_value(*v)) return std::nullopt;
    return v;
}

// The second name is tried not only when the first header is missing but also when its value is
// unusable. With an empty "x-bucket-region" and "x-zub-bucket-region: r1" the result is "r1". When
// both are usable, the first wins.
std::optional<std::string> first_of(const net::HeaderList& headers, std::string_view a, std::string_view b) {
    if (auto v = printable_header(headers, a)) return v;
    return printable_header(headers, b);
}

}  // namespace

// The bucket name comes from the caller, since no header is read for it. The fallbacks differ by
// member: region becomes an empty string, storage class becomes "STANDARD", the same value as the
// struct's default, and the last three stay unset.
HeadBucketOutput head_bucket_output(std::string_view bucket, const net::HeaderList& headers) {
    HeadBucketOutput out;
    out.bucket = std::string(bucket);
    out.region = first_of(headers, "x-bucket-region", "x-zub-bucket-region").value_or("");
    out.storage_class = first_of(headers, "x-storage-class", "x-zub-storage-class").value_or("STANDARD");
    out.az_redundancy = first_of(headers, "x-az-redundancy", "x-zub-az-redundancy");
    out.bucket_type = first_of(headers, "x-bucket-type", "x-zub-bucket-type");
    out.project_name = first_of(headers, "x-project-name", "x-zub-project-name");
    return out;
}

// The braces fill the members in declaration order, bucket and then location; both are strings, so
// swapping them in the struct would compile and mix up the values.
CreateBucketOutput create_bucket_output(std::string_view bucket, const net::HeaderList& headers) {
    return CreateBucketOutput{std::string(bucket), printable_header(headers, "location").value_or("")};
}

// Only the bucket is given; the message takes its default from the struct, so the text shown to
// users is changed there.
DeleteBucketOutput delete_bucket_output(std::string_view bucket) { return DeleteBucketOutput{std::string(bucket)}; }

// The presence test must come first, as it guards the dereference. A bucket whose reply had no
// usable type header counts as not hns, so false covers both "another type" and "unknown".
bool is_hns_bucket(const HeadBucketOutput& head) {
    return head.bucket_type && ascii::iequals(*head.bucket_type, "hns");
}

}  // namespace mirel::zub
