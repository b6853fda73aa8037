#include "filaro/domain/bodies.hpp"

#include <nlohmann/json.hpp>

#include "filaro/domain/client.hpp"

namespace mirel::filaro {

namespace {

using OJ = nlohmann::ordered_json;

DriveResult<std::string> dump(const OJ& j) {
    try {
        return j.dump();
    } catch (const nlohmann::json::exception& e) {
        return drive_fail(FilaroError::json(e.what()));
    }
}

OJ meta_object(const MetaMap& m) {
    OJ o = OJ::object();
    for (const auto& [k, v] : m) o[k] = v;
    return o;
}

}  // namespace

DriveResult<std::string> serialize_copy_file_body(const CopyFileInput& in) {
    OJ j = OJ::object();
    j["CopyToSpaceId"] = in.copy_to_space_id;
    j["CopyToPath"] = in.copy_to_path;
    j["AutoRename"] = in.auto_rename;
    return dump(j);
}

DriveResult<std::string> serialize_rename_file_body(const RenameFileInput& in) {
    OJ j = OJ::object();
    j["NewFilePath"] = in.new_file_path;
    j["ForbidOverwrite"] = in.forbid_overwrite;
    return dump(j);
}

DriveResult<std::string> serialize_rename_folder_body(const RenameFolderInput& in) {
    OJ j = OJ::object();
    j["NewFolderPath"] = in.new_folder_path;
    j["ForbidOverwrite"] = in.forbid_overwrite;
    return dump(j);
}

DriveResult<std::string> serialize_create_folder_body(const CreateFolderInput& in) {
    OJ j = OJ::object();
    j["FolderPath"] = in.folder_path;
    return dump(j);
}

DriveResult<std::string> serialize_create_space_body(const CreateSpaceInput& in) {
    OJ j = OJ::object();
    j["SpaceName"] = in.space_name;
    if (in.display_name) j["DisplayName"] = *in.display_name;
    j["IndexEnabled"] = in.index_enabled;
    if (in.description) j["Description"] = *in.description;
    if (in.meta) j["Meta"] = meta_object(*in.meta);
    if (in.owner_type) j["OwnerType"] = *in.owner_type;
    if (in.owner_id) j["OwnerId"] = *in.owner_id;
    return dump(j);
}

DriveResult<std::string> serialize_create_instance_body(const CreateInstanceInput& in) {
    OJ j = OJ::object();
    j["Name"] = in.name;
    if (in.display_name) j["DisplayName"] = *in.display_name;
    if (!in.description.empty()) j["Description"] = in.description;
    if (!in.meta.empty()) j["Meta"] = meta_object(in.meta);
    if (in.service_type) j["ServiceType"] = *in.service_type;
    return dump(j);
}

DriveResult<std::string> serialize_complete_multipart_body(const CompleteMultipartUploadInput& in) {
    OJ j = OJ::object();
    j["UploadId"] = in.upload_id;
    OJ parts = OJ::array();
    for (const auto& p : in.parts) {
        OJ e = OJ::object();
        e["PartNumber"] = p.part_number;
        e["ETag"] = p.etag;
        parts.push_back(std::move(e));
    }
    j["Parts"] = std::move(parts);
    return dump(j);
}

DriveResult<std::string> serialize_initiate_multipart_body(const InitiateMultipartUploadInput& in) {
    OJ j = OJ::object();
    if (in.content_type) j["ContentType"] = *in.content_type;
    if (in.meta) j["Meta"] = meta_object(*in.meta);
    return dump(j);
}

namespace {
std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += form_encode(k) + "=" + form_encode(v);
    }
    return out;
}
}  // namespace

std::string device_token_form(std::string_view device_code, std::string_view client_id) {
    return form({{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                 {"device_code", device_code},
                 {"client_id", client_id}});
}

std::string refresh_token_form(std::string_view refresh_token, std::string_view client_id) {
    return form({{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}, {"client_id", client_id}});
}

std::string device_authorization_form(std::string_view client_id, std::string_view instance_id,
                                      std::string_view device_name) {
    return form(
        {{"client_id", client_id}, {"instance_id", instance_id}, {"device_name", device_name}, {"scope", "all"}});
}

const rec::Table<OAuthErrorBody>& record_table(rec::tag<OAuthErrorBody>) {
    using R = OAuthErrorBody;
    static const rec::Table<R> t{"OAuthErrorBody",
                                 {
                                     rec::field(&R::error, "error"),
                                     rec::field(&R::request_id, "request_id"),
                                     rec::field(&R::interval, "interval"),
                                 }};
    return t;
}

std::optional<OAuthErrorBody> read_oauth_error_body(std::string_view body) {
    auto r = rec::from_json<OAuthErrorBody>(body);
    if (!r) return std::nullopt;
    return std::move(*r);
}

}  // namespace mirel::filaro
