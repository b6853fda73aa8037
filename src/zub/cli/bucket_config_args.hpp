/*
 * Defines the typed records that hold the parsed options of the bucket-configuration verbs.
 * Control reaches a record through its static from_arg_matches, which takes the matches of a parse
 * and returns either a filled record or a ParseError. The source file builds the readers from
 * per-record option tables, the same kind of table that declares the options, so a member takes
 * part in parsing just when a row there points at it. Verbs with the same options share one record
 * through an alias. The records hold values and no behaviour beyond the reader.
 */
#pragma once
// Argument records of the 29 bucket-configuration groups. Fields that an
// option fills come first in each record's declaration order; fields that no
// option fills are plain members that always read empty, so every set action
// takes its payload from --config.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zub/cli/low_level_args.hpp"

namespace mirel::zub::cli {

// Gives all records the same reader signature, so code that handles them generically can call
// T::from_arg_matches(m) for any of them. The macro is undefined at the end of the header to keep
// it out of the including files.
#define MIREL_RECORD_READER(T) static std::expected<T, ParseError> from_arg_matches(const Matches& m)

// Every get action (and quota get, custom-domain list): the bucket alone.
struct BucketOnlyArgs {
    BucketTarget bucket;
    MIREL_RECORD_READER(BucketOnlyArgs);
};
using BucketArg = BucketOnlyArgs;

// Every delete action with the confirmation switch (both field orders).
struct BucketForceArgs {
    BucketTarget bucket;
    // Starts false, so a record that was built without a parse never counts as confirmed. The
    // member records the switch; acting on it is up to the code that runs the delete.
    bool force = false;
    MIREL_RECORD_READER(BucketForceArgs);
};

struct QuotaSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Not bound to an option. An empty value here does not mean that no quota was requested,
    // because the size may be in config.
    std::optional<std::uint64_t> quota;
    MIREL_RECORD_READER(QuotaSetArgs);
};

struct PolicySetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // A plain string cannot show whether it was given: it reads as "" even when config holds a
    // complete policy. Code that needs the payload has to look at config.
    std::string policy;
    MIREL_RECORD_READER(PolicySetArgs);
};

struct VersioningSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::string status;
    MIREL_RECORD_READER(VersioningSetArgs);
};

struct PaymentSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::string payer;
    MIREL_RECORD_READER(PaymentSetArgs);
};

struct LifecycleSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // None of these has an option, including id, prefix and status, whose names match options or
    // members of other records.
    std::optional<std::string> rules, id, prefix, status, tags, filter, expiration, noncurrent_version_expiration,
        abort_incomplete_multipart_upload, transitions, noncurrent_version_transitions, access_time_transitions,
        noncurrent_version_access_time_transitions;
    MIREL_RECORD_READER(LifecycleSetArgs);
};

struct StorageclassSetArgs {
    BucketTarget bucket;
    // The payload itself, bound to --storage-class. This is the one set record without a config
    // member.
    std::string storage_class;
    MIREL_RECORD_READER(StorageclassSetArgs);
};

struct CorsSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> rules, allowed_origins, allowed_methods, allowed_headers, expose_headers;
    // Wider than the 32-bit max_age_seconds of MaxAgeSetArgs; neither of the two has an option.
    std::optional<std::uint64_t> max_age_seconds;
    std::optional<bool> response_vary;
    // Filled by --content-md5 although it stands after members that no option fills. The same
    // holds for content_md5 in the records below.
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(CorsSetArgs);
};

struct ReplicationGetArgs {
    BucketTarget bucket;
    // Empty when no rule was named, which lets the caller tell an unfiltered request from one for
    // a given rule.
    std::optional<std::string> rule_id;
    MIREL_RECORD_READER(ReplicationGetArgs);
};

struct ReplicationSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> rules, role, id, status, prefix_set, tags, destination_bucket, destination_location,
        destination_storage_class, storage_class_inherit_directive, historical_object_replication, transfer_type,
        access_control_translation_owner;
    MIREL_RECORD_READER(ReplicationSetArgs);
};

struct EncryptionSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Reads as "" after a parse; the algorithm is part of the config body.
    std::string sse_algorithm;
    std::optional<std::string> kms_data_encryption, kms_master_key_id;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(EncryptionSetArgs);
};

struct CustomDomainSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Unlike the domain in the delete and get-token records, this one is not bound to an option
    // and stays empty.
    std::string domain;
    std::optional<std::string> certificate_id, certificate_status;
    std::optional<bool> forbidden;
    std::optional<std::string> forbidden_reason, cname, protocol;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(CustomDomainSetArgs);
};

struct CustomDomainDeleteArgs {
    BucketTarget bucket;
    // Bound to --domain, since a delete has no config text that could name the binding.
    std::string domain;
    bool force = false;
    MIREL_RECORD_READER(CustomDomainDeleteArgs);
};

struct CustomDomainSetTokenArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Neither has an option in this verb; both are expected in config.
    std::string domain, token;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(CustomDomainSetTokenArgs);
};

struct CustomDomainGetTokenArgs {
    BucketTarget bucket;
    std::string domain;
    MIREL_RECORD_READER(CustomDomainGetTokenArgs);
};

struct NotificationSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // No row fills the rule, function, Kafka or RocketMQ members, so a notification rule is
    // described entirely in config.
    std::optional<std::string> rules, version, rule_id, events, filter_rules, destination_qofaas, qofaas_function_ids,
        destination_kafka, kafka_role, kafka_instance_id, kafka_topic, kafka_user, kafka_region, destination_rocketmq,
        rocketmq_role, rocketmq_instance_id, rocketmq_topic, rocketmq_access_key_id;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(NotificationSetArgs);
};

struct WebsiteSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> redirect_all_requests_to_host_name, redirect_all_requests_to_protocol,
        index_document_suffix;
    std::optional<bool> index_document_forbidden_sub_dir;
    std::optional<std::string> error_document_key, routing_rules, routing_rule_key_prefix_equals;
    // 16 bits hold any three-digit HTTP status, such as 404. The type alone does not limit the
    // value to valid codes.
    std::optional<std::uint16_t> routing_rule_http_error_code_returned_equals;
    std::optional<std::string> routing_rule_protocol, routing_rule_host_name, routing_rule_replace_key_prefix_with,
        routing_rule_replace_key_with;
    std::optional<std::uint16_t> routing_rule_http_redirect_code;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(WebsiteSetArgs);
};

struct MirrorSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> rules, id;
    std::optional<std::uint16_t> condition_http_code;
    std::optional<std::string> condition_key_prefix, condition_key_suffix, condition_allow_hosts,
        condition_http_methods, redirect_type;
    // An optional bool has three states, so "not given" stays apart from an explicit false.
    std::optional<bool> fetch_source_on_redirect, pass_query, follow_redirect, mirror_header_pass_all;
    std::optional<std::string> mirror_header_pass, mirror_header_remove, mirror_header_set,
        public_source_primary_endpoints, public_source_follower_endpoints;
    std::optional<bool> public_source_fixed_endpoint;
    // The endpoints, role and key members of the private source have no option either, so these
    // values are not taken from separate flags.
    std::optional<std::string> transform_with_key_prefix, transform_with_key_suffix, transform_replace_key_prefix,
        transform_replace_key_prefix_with, fetch_header_to_metadata_rules, private_source_primary_endpoints,
        private_source_follower_endpoints, private_source_bucket_name, private_source_role, private_source_region,
        private_source_storage_vendor, private_source_ak, private_source_sk, private_source_sk_encrypt_type;
    std::optional<bool> fetch_source_on_redirect_with_query;
    std::optional<std::string> pass_status_code_from_source, pass_header_from_source;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(MirrorSetArgs);
};

struct InventoryGetArgs {
    BucketTarget bucket;
    std::string id;
    MIREL_RECORD_READER(InventoryGetArgs);
};

struct InventorySetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Bound to --id, unlike the id members of the lifecycle, replication and mirror records.
    std::string id;
    std::optional<bool> is_enabled;
    std::optional<std::string> filter_prefix, destination_format, destination_account_id, destination_role,
        destination_bucket, destination_prefix, schedule_frequency, included_object_versions, optional_fields;
    std::optional<bool> is_uncompressed;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(InventorySetArgs);
};

struct InventoryDeleteArgs {
    BucketTarget bucket;
    std::string id;
    bool force = false;
    MIREL_RECORD_READER(InventoryDeleteArgs);
};

// inventory list and redundancy-transition list.
struct ContinuationListArgs {
    BucketTarget bucket;
    // Empty on a first request; a later page is asked for by passing the token of the page before
    // it.
    std::optional<std::string> continuation_token;
    MIREL_RECORD_READER(ContinuationListArgs);
};
using InventoryListArgs = ContinuationListArgs;
using RedundancyTransitionListArgs = ContinuationListArgs;

struct TaggingSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Not the --config text and not filled from it by the reader: it stays "" after a parse.
    std::string tags;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(TaggingSetArgs);
};

struct AclSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // These seven are bound to options of their own, in addition to config. Several may be present
    // at once, and the record does not rank them.
    std::optional<std::string> acl, grant_full_control, grant_read, grant_read_non_list, grant_read_acp, grant_write,
        grant_write_acp;
    // From here to permission no option fills the members.
    std::optional<std::string> owner_id;
    std::optional<bool> bucket_acl_delivered;
    std::optional<std::string> grants, grantee_type, grantee_id, grantee_canned, permission;
    MIREL_RECORD_READER(AclSetArgs);
};

struct RenameSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Stays false after a parse whatever the config text says, so it must not be taken for the
    // requested state.
    bool enabled = false;
    MIREL_RECORD_READER(RenameSetArgs);
};

struct RealTimeLogSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::string role;
    std::optional<bool> use_service_topic;
    std::optional<std::string> mrv_project_id, mrv_topic_id;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(RealTimeLogSetArgs);
};

// access-monitor set and pay-by-traffic set.
struct StatusSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Empty after a parse for both verbs that use this record; the status is given in config.
    std::string status;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(StatusSetArgs);
};
using AccessMonitorSetArgs = StatusSetArgs;
using PayByTrafficSetArgs = StatusSetArgs;

struct WormSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> object_lock_enabled, default_retention_mode;
    // Days and years are independent optionals, so the type itself allows both or neither to be
    // set.
    std::optional<std::uint32_t> default_retention_days, default_retention_years;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(WormSetArgs);
};

struct TrashSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> status;
    std::optional<std::uint32_t> days;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(TrashSetArgs);
};

struct LoggingSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Where the logs go is given in config; neither member has an option.
    std::optional<std::string> target_bucket, target_prefix;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(LoggingSetArgs);
};

struct HttpsConfigSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<bool> enable;
    std::optional<std::string> min_tls_version, max_tls_version;
    MIREL_RECORD_READER(HttpsConfigSetArgs);
};

struct MaxAgeSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Not optional, so 0 stands both for "not given" and for a real zero. No option fills it, and
    // it reads as 0 after a parse.
    std::uint32_t max_age_seconds = 0;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(MaxAgeSetArgs);
};

struct IntelligentTieringSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> status, access_tier;
    std::optional<std::uint32_t> days;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(IntelligentTieringSetArgs);
};

struct TransferAccelerationSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    // Enabled and status are separate members without options, and the record does not keep them
    // consistent with each other.
    std::optional<bool> enabled;
    std::optional<std::string> status;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(TransferAccelerationSetArgs);
};

struct CdnNotificationSetArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> events, filter_rules, role, endpoint;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(CdnNotificationSetArgs);
};

struct RedundancyTransitionCreateArgs {
    BucketTarget bucket;
    std::optional<std::string> config;
    std::optional<std::string> target_redundancy, prefix, storage_class;
    std::optional<std::string> content_md5;
    MIREL_RECORD_READER(RedundancyTransitionCreateArgs);
};

struct RedundancyTransitionDeleteArgs {
    BucketTarget bucket;
    // Optional here, while RedundancyTransitionGetArgs keeps the ID in a plain string. Test for
    // presence before using it; an empty optional must not be dereferenced.
    std::optional<std::string> task_id;
    bool force = false;
    MIREL_RECORD_READER(RedundancyTransitionDeleteArgs);
};

struct RedundancyTransitionGetArgs {
    BucketTarget bucket;
    // With a plain string a missing ID and an empty one look the same once the record exists.
    std::string task_id;
    MIREL_RECORD_READER(RedundancyTransitionGetArgs);
};

struct RedundancyTransitionGetRemainingTimeArgs {
    BucketTarget bucket;
    // Optional as in the delete record, although the verb reads like get. This difference in type
    // is why the two cannot share one record.
    std::optional<std::string> task_id;
    MIREL_RECORD_READER(RedundancyTransitionGetRemainingTimeArgs);
};

#undef MIREL_RECORD_READER

}  // namespace mirel::zub::cli
