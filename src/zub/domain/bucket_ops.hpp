#pragma once
// Operations on a bucket as a whole: head, list, create, delete, stat, info
// and location. Each sends one logical request with the client's retries and
// returns a success envelope carrying the service's request id.

#include <optional>
#include <string>
#include <string_view>

#include "core/agent/envelope.hpp"
#include "core/support/error.hpp"
#include "zub/client/zub_client.hpp"

namespace mirel::zub {

struct CreateBucketRequest {
    std::string bucket{};
    std::optional<std::string> storage_class{};
    std::optional<std::string> acl{};
    std::optional<std::string> grant_full_control{};
    std::optional<std::string> grant_read{};
    std::optional<std::string> grant_read_non_list{};
    std::optional<std::string> grant_read_acp{};
    std::optional<std::string> grant_write{};
    std::optional<std::string> grant_write_acp{};
    std::optional<std::string> az_redundancy{};
    std::optional<std::string> bucket_type{};
    std::optional<bool> bucket_object_lock_enabled{};
    std::optional<std::string> tagging{};
    std::optional<std::string> project_name{};
};

Result<Envelope> head_bucket(const ZubClient& client, std::string_view bucket);
Result<Envelope> list_buckets(const ZubClient& client, const std::optional<std::string>& project_name,
                              const std::optional<std::string>& bucket_type);
Result<Envelope> create_bucket(const ZubClient& client, const CreateBucketRequest& request);
Result<Envelope> delete_bucket(const ZubClient& client, std::string_view bucket);
Result<Envelope> get_bucket_stat(const ZubClient& client, std::string_view bucket);
Result<Envelope> get_bucket_info(const ZubClient& client, std::string_view bucket);
Result<Envelope> get_bucket_location(const ZubClient& client, std::string_view bucket);
Result<Envelope> get_bucket_query_json(const ZubClient& client, std::string_view bucket, std::string_view query_key,
                                       std::string_view command);

}  // namespace mirel::zub
