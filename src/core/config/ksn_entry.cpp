#include "core/config/ksn_entry.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace mirel {

namespace {

// Streams the reply through nlohmann's SAX interface, because the value tree
// would silently keep only the last of two equal member names.
class KsnReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit KsnReader(bool list) : list_(list) {}

    std::vector<KsnEntry> entries;
    std::string error;

    bool null() override { return scalar("null", Kind::Null); }
    bool boolean(bool v) override { return scalar(fmt::format("boolean `{}`", v), Kind::Other); }
    bool number_integer(number_integer_t v) override { return number(static_cast<double>(v), fmt::format("integer `{}`", v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v), fmt::format("integer `{}`", v)); }
    bool number_float(number_float_t v, const string_t&) override { return number(v, fmt::format("floating point `{}`", v)); }
    bool string(string_t& v) override {
        if (skip_ > 0) return true;
        if (field_ == Field::Skip) {
            field_ = Field::None;
            return true;
        }
        if (at_top()) return type_error(fmt::format("string \"{}\"", v));
        if (in_entry_value()) {
            if (field_ == Field::Weight) return type_error(fmt::format("string \"{}\"", v), "f32");
            target() = v;
            field_ = Field::None;
            return true;
        }
        return type_error(fmt::format("string \"{}\"", v));
    }
    bool binary(binary_t&) override { return type_error("bytes"); }

    bool start_object(std::size_t) override {
        if (skip_ > 0 || field_ == Field::Skip) return ++skip_, true;
        if (in_entry_value()) return type_error("map");
        if (list_ && depth_ == 0) return type_error("map");
        if (depth_ == (list_ ? 1 : 0)) {
            ++depth_;
            current_ = KsnEntry{};
            seen_ = 0;
            return true;
        }
        return type_error("map");
    }
    bool end_object() override {
        if (skip_ > 0) {
            if (--skip_ == 0) field_ = Field::None;
            return true;
        }
        --depth_;
        entries.push_back(current_);
        return true;
    }
    bool start_array(std::size_t) override {
        if (skip_ > 0 || field_ == Field::Skip) return ++skip_, true;
        if (list_ && depth_ == 0) {
            ++depth_;
            return true;
        }
        return type_error("sequence");
    }
    bool end_array() override {
        if (skip_ > 0) {
            if (--skip_ == 0) field_ = Field::None;
            return true;
        }
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (skip_ > 0) return true;
        static constexpr std::pair<std::string_view, Field> known[] = {
            {"ksn", Field::Ksn}, {"weight", Field::Weight}, {"idc", Field::Idc}, {"cluster", Field::Cluster}};
        for (auto [name, f] : known) {
            if (k != name) continue;
            const unsigned bit = 1u << static_cast<unsigned>(f);
            if (seen_ & bit) return fail_with(fmt::format("duplicate field `{}`", name));
            seen_ |= bit;
            field_ = f;
            return true;
        }
        field_ = Field::Skip;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        if (error.empty()) error = ex.what();
        return false;
    }

private:
    enum class Field { None, Ksn, Weight, Idc, Cluster, Skip };
    enum class Kind { Null, Other };

    bool at_top() const { return depth_ == 0; }
    bool in_entry_value() const { return field_ != Field::None && field_ != Field::Skip; }
    std::string& target() {
        return field_ == Field::Ksn ? current_.ksn : field_ == Field::Idc ? current_.idc : current_.cluster;
    }
    bool fail_with(std::string msg) {
        if (error.empty()) error = std::move(msg);
        return false;
    }
    bool type_error(const std::string& got, std::string_view expected = {}) {
        std::string want(expected);
        if (want.empty()) want = in_entry_value() ? "a string" : (list_ && depth_ == 0) ? "a sequence" : "struct KsnEntry";
        return fail_with(fmt::format("invalid type: {}, expected {}", got, want));
    }
    bool scalar(const std::string& what, Kind) {
        if (skip_ > 0) return true;
        if (field_ == Field::Skip) {
            field_ = Field::None;
            return true;
        }
        return type_error(what, field_ == Field::Weight ? "f32" : "");
    }
    bool number(double v, const std::string& what) {
        if (skip_ > 0) return true;
        if (field_ == Field::Skip) {
            field_ = Field::None;
            return true;
        }
        if (field_ == Field::Weight) {
            current_.weight = static_cast<float>(v);
            field_ = Field::None;
            return true;
        }
        return type_error(what);
    }

    bool list_;
    int depth_ = 0;
    int skip_ = 0;
    unsigned seen_ = 0;
    Field field_ = Field::None;
    KsnEntry current_;
};

}  // namespace

Result<std::vector<KsnEntry>> deserialize_ksn_entries(std::string_view text) {
    KsnReader reader(true);
    bool ok = nlohmann::json::sax_parse(text, &reader);
    if (!ok) return fail(CliError::json(reader.error.empty() ? std::string("invalid JSON") : reader.error));
    return std::move(reader.entries);
}

Result<KsnEntry> deserialize_ksn_entry(std::string_view text) {
    KsnReader reader(false);
    bool ok = nlohmann::json::sax_parse(text, &reader);
    if (!ok || reader.entries.size() != 1)
        return fail(CliError::json(reader.error.empty() ? std::string("invalid JSON") : reader.error));
    return reader.entries.front();
}

}  // namespace mirel
