// The 29 bucket-configuration groups' subcommands as their bare `--describe`
// lists them; the group's own text is its command declaration's, and a word
// without a text shows its verb's about.
#include "zub/handler/bucket_config/operation.hpp"

namespace mirel::zub::handler::bucket_config {

// find_group scans these rows in order and hands out pointers into the vector, so it has to stay
// unchanged once built; the const reference keeps callers to that. An entry such as {"get"} leaves
// its description empty, and describe_verb_group then takes the text from the verb's declaration,
// while {"set", "Set versioning status"} shows the text written here. The subcommands appear in
// the group's JSON in the order they have here.
const std::vector<GroupRow>& group_rows() {
    // Built once, on the first call, and kept until the program exits, which is what keeps the
    // pointers from find_group valid. A row here affects only what a group says about itself.
    // Running a verb needs a matching row in op_rows(): a verb listed here without one is
    // described by the bare group but fails with "is not available in this build" when run. In the
    // other direction, a word with operations but no row here still runs, and its bare description
    // is an empty object.
    static const std::vector<GroupRow> rows = {
        {"quota", {{"get"}, {"set"}}},
        {"policy", {{"get"}, {"set"}, {"delete"}}},
        {"lifecycle", {{"get"}, {"set"}, {"delete"}}},
        {"storageclass", {{"set", "Set bucket default storage class"}}},
        {"cors", {{"get"}, {"set"}, {"delete"}}},
        {"versioning", {{"get"}, {"set", "Set versioning status"}}},
        {"replication", {{"get"}, {"set"}, {"delete"}}},
        {"encryption",
         {{"get", "Get bucket encryption"}, {"set", "Set bucket encryption"}, {"delete", "Delete bucket encryption"}}},
        {"custom-domain", {{"set"}, {"delete"}, {"list"}}},
        {"notification",
         {{"get", "Get event notification configuration (notification_v2)"},
          {"set", "Set event notification configuration (notification_v2)"}}},
        {"website",
         {{"get", "Get website configuration"},
          {"set", "Set website configuration"},
          {"delete", "Delete website configuration"}}},
        {"mirror", {{"get"}, {"set"}, {"delete"}}},
        {"inventory", {{"get"}, {"set"}, {"delete"}, {"list"}}},
        {"tagging", {{"get"}, {"set"}, {"delete"}}},
        {"acl", {{"get"}, {"set"}}},
        {"rename",
         {{"get", "Get RenameObject configuration"},
          {"set", "Enable RenameObject"},
          {"delete", "Disable RenameObject"}}},
        {"real-time-log", {{"get"}, {"set"}, {"delete"}}},
        {"access-monitor", {{"get", "Get access monitor configuration"}, {"set", "Set access monitor configuration"}}},
        {"worm", {{"get", "Get object lock configuration"}, {"set", "Set object lock configuration"}}},
        {"trash", {{"get", "Get trash configuration"}, {"set", "Set trash configuration"}}},
        {"payment", {{"get", "Get requester pays configuration"}, {"set", "Set requester pays configuration"}}},
        {"logging",
         {{"get", "Get bucket access logging configuration"},
          {"set", "Set or disable bucket access logging configuration"}}},
        {"intelligent-tiering", {{"get"}, {"set"}}},
        {"transfer-acceleration",
         {{"get", "Get transfer acceleration configuration"}, {"set", "Set transfer acceleration configuration"}}},
        {"cdn-notification", {{"get"}, {"set"}, {"delete"}}},
        {"https-config", {{"get", "Get HTTPS/TLS configuration"}, {"set", "Set HTTPS/TLS configuration"}}},
        {"pay-by-traffic", {{"get"}, {"set"}}},
        {"max-age", {{"get"}, {"set"}, {"delete"}}},
        {"redundancy-transition",
         {{"create", "Create redundancy transition task"},
          {"delete", "Delete redundancy transition task"},
          {"get", "Get redundancy transition task"},
          {"list"},
          {"get-remaining-time", "Get estimated remaining time"}}},
    };
    return rows;
}

}  // namespace mirel::zub::handler::bucket_config
