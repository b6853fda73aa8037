#include "core/agent/output.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/agent/output_spool.hpp"
#include "core/agent/request_tracker.hpp"
#include "core/support/interrupt.hpp"
#include "core/support/jmespath.hpp"
#include "core/support/ulid.hpp"
#include "core/support/utf8.hpp"

namespace mirel {

using json = nlohmann::json;

namespace {

OutputHooks& hooks() {
    static OutputHooks h;
    return h;
}

std::mutex& args_mutex() {
    static std::mutex m;
    return m;
}
std::optional<std::vector<std::string>>& stored_args() {
    static std::optional<std::vector<std::string>> a;
    return a;
}

std::vector<std::string> read_own_cmdline() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::string cur;
    for (char c : all) {
        if (c == '\0') {
            out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

}  // namespace

void set_output_hooks(OutputHooks h) { hooks() = std::move(h); }

void set_process_args(std::vector<std::string> args) {
    std::lock_guard lock(args_mutex());
    stored_args() = std::move(args);
}

std::vector<std::string> process_args() {
    std::lock_guard lock(args_mutex());
    if (!stored_args()) stored_args() = read_own_cmdline();
    return *stored_args();
}

std::string command_label_from_args(const std::vector<std::string>& args,
                                    const std::function<bool(std::string_view, std::string_view)>& is_known,
                                    const std::function<std::string_view(std::string_view)>& canonical_word) {
    std::size_t start = args.size();
    if (!args.empty()) {
        const std::string stem = std::filesystem::path(args[0]).stem().string();
        if (stem == "qo-zub-cli" || stem == "qo-zub") {
            start = 1;
        } else {
            for (std::size_t i = 0; i < args.size(); ++i)
                if (args[i] == "qo-zub") {
                    start = i + 1;
                    break;
                }
        }
    }
    std::vector<std::string_view> words;
    for (std::size_t i = start; i < args.size(); ++i) {
        if (std::string_view(args[i]).starts_with("-")) break;
        words.push_back(args[i]);
    }
    if (words.empty()) return "qo-zub";
    if (canonical_word) words[0] = canonical_word(words[0]);
    auto join = [&](std::size_t n) {
        std::string s = "qo-zub";
        for (std::size_t i = 0; i < n; ++i) {
            s += ' ';
            s += words[i];
        }
        return s;
    };
    if (is_known) {
        for (std::size_t n = words.size(); n >= 1; --n) {
            const std::string cand = join(n);
            if (is_known(cand, words[0])) return cand;
        }
    }
    return join(words.size());
}

json normalize_output_envelope(const GlobalArgs& global, json value) {
    const bool is_envelope = value.is_object() && value.contains("status") && value["status"].is_string() &&
                             value.contains("command");
    if (!is_envelope) {
        const std::string label = command_label_from_args(process_args(), hooks().is_known_command, hooks().canonical_word);
        value = to_value(Envelope::make_success(label, std::move(value)));  // moves the payload
    }

    RequestIdSnapshot snap;
    if (global.request_trace) snap = global.request_trace->snapshot();
    attach_service_request_ids(value, snap);

    if (value.is_object()) {
        // A run that Ctrl-C cut short says so in its data and ends with exit
        // code 130: its envelope does not claim success either.
        auto data = value.find("data");
        if (support::interrupted() && data != value.end() && data->is_object() &&
            data->value("status", json()) == "interrupted") {
            value["success"] = false;
            value["status"] = std::string(status_name(Status::Failed));
        }
        auto rid = value.find("request_id");
        const bool needs = rid == value.end() || (rid->is_string() && rid->get_ref<const std::string&>().empty()) ||
                           (!rid->is_string() && !rid->is_null());
        if (needs) value["request_id"] = ulid::generate();

        auto cmd = value.find("command");
        if (cmd != value.end() && cmd->is_string() && global.edition.config_binary == ConfigBinary::Zub) {
            const std::string& c = cmd->get_ref<const std::string&>();
            if (std::string_view(c).starts_with("qo-zub ")) *cmd = "zub " + c.substr(7);
        }
    }
    return value;
}

Result<json> apply_output_query(const GlobalArgs& global, json value) {
    if (!global.query) return value;
    const std::string_view q = utf8::trim(*global.query);
    if (q.empty()) return value;
    auto expr = jmespath::compile(q);
    if (!expr)
        return fail(CliError::validation(fmt::format("invalid --query expression '{}': {}", q, expr.error().message)));
    auto r = jmespath::evaluate(*expr, value);
    if (!r) return fail(CliError::validation(fmt::format("--query evaluation failed for '{}': {}", q, r.error().message)));
    return std::move(*r);
}

namespace {

json localized_envelope(const GlobalArgs& global, json value) {
    if (global.documentation_language && *global.documentation_language == "zh" &&
        global.edition.config_binary == ConfigBinary::QoZub && hooks().localize)
        hooks().localize(value);
    return normalize_output_envelope(global, std::move(value));
}

}  // namespace

Result<json> prepare_output_value(const GlobalArgs& global, json value) {
    return apply_output_query(global, localized_envelope(global, std::move(value)));
}

Result<std::string> output_text(const GlobalArgs& global, json&& result, const TableColumns& columns) {
    auto v = prepare_output_value(global, std::move(result));
    if (!v) return fail(v.error());
    RenderOptions opts;
    opts.columns = columns;
    opts.verbose = global.verbose;
    return render_value(*v, effective_output_format(global), opts);
}

Result<std::string> output_text(const GlobalArgs& global, const json& result, const TableColumns& columns) {
    return output_text(global, json(result), columns);
}

Result<std::string> output_text(const GlobalArgs& global, Envelope&& result, const TableColumns& columns) {
    return output_text(global, to_value(std::move(result)), columns);
}

Result<std::string> output_text(const GlobalArgs& global, const Envelope& result, const TableColumns& columns) {
    return output_text(global, to_value(result), columns);
}

Result<void> output_result_with_columns(const GlobalArgs& global, json&& result, const TableColumns& columns) {
    json envelope = localized_envelope(global, std::move(result));
    // Read before --query reshapes it.
    const bool success = envelope.value("success", false) == true;
    auto v = apply_output_query(global, std::move(envelope));
    if (!v) return fail(v.error());
    auto r = render_output_common(global, *v, columns);
    if (r) support::note_result_printed(success);
    return r;
}
Result<void> output_result_with_columns(const GlobalArgs& global, const json& result, const TableColumns& columns) {
    return output_result_with_columns(global, json(result), columns);
}
Result<void> output_result_with_columns(const GlobalArgs& global, const Envelope& result, const TableColumns& columns) {
    return output_result_with_columns(global, to_value(result), columns);
}
Result<void> output_result_with_columns(const GlobalArgs& global, Envelope&& result, const TableColumns& columns) {
    return output_result_with_columns(global, to_value(std::move(result)), columns);
}
Result<void> output_result(const GlobalArgs& global, const json& result) {
    return output_result_with_columns(global, result, std::nullopt);
}
Result<void> output_result(const GlobalArgs& global, json&& result) {
    return output_result_with_columns(global, std::move(result), std::nullopt);
}
Result<void> output_result(const GlobalArgs& global, const Envelope& result) {
    return output_result_with_columns(global, result, std::nullopt);
}
Result<void> output_result(const GlobalArgs& global, Envelope&& result) {
    return output_result_with_columns(global, std::move(result), std::nullopt);
}

Result<void> print_result_text(std::string_view text, bool success) {
    auto r = write_stdout(text);
    if (r) support::note_result_printed(success);
    return r;
}

Result<void> print_result_spool(OutputSpool& spool, bool success) {
    auto r = spool.drain([](std::string_view piece) { return write_stdout(piece); });
    if (r) support::note_result_printed(success);
    return r;
}

}  // namespace mirel
