// The Chinese phrase tables of both families, the shared one and the
// internal edition's own: ids and English texts each on one row of an
// output, the command declarations' own Chinese texts in agreement with the
// rows, one translation per English text within every output, and the same
// translation in every output unless an output's own table words it
// otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "app/help.hpp"
#include "app/unified_cli.hpp"
#include "cli/introspect.hpp"
#include "core/agent/phrases.hpp"
#include "core/config/config_command.hpp"
#include "filaro/handler/meta/describe.hpp"
#include "filaro/handler/meta/registry.hpp"
#include "filaro/handler/meta/utilities.hpp"
#include "internal/localize.hpp"
#include "internal/registry.hpp"
#include "internal/skills.hpp"
#include "support/test_support.hpp"
#include "app/describe_roots.hpp"
#include "zub/handler/advanced/operation.hpp"
#include "zub/handler/bucket/bucket.hpp"
#include "zub/handler/bucket_config/operation.hpp"
#include "zub/handler/meta/capabilities.hpp"
#include "zub/handler/multipart/multipart.hpp"
#include "zub/handler/object/object.hpp"
#include "zub/handler/turbo/turbo.hpp"
#include "zub/registry/command_table.hpp"
#include "zub/registry/describe_metadata.hpp"
#include "zub/registry/localize.hpp"
#include "zub/registry/skill_definitions.hpp"

namespace mirel::app {
namespace {

std::span<const Phrase> object_table() { return zub::registry::object_phrases_zh(); }
std::span<const Phrase> drive_table() { return filaro::filaro_phrases_zh(); }
std::span<const Phrase> internal_table() { return internal::internal_phrases_zh(); }

TEST(PhraseTablesTest, NoFaultsInATableNorAcrossTheTables) {
    EXPECT_EQ(phrase_table_faults({shared_phrases_zh()}), std::vector<std::string>{});
    EXPECT_EQ(phrase_table_faults({object_table()}), std::vector<std::string>{});
    EXPECT_EQ(phrase_table_faults({drive_table()}), std::vector<std::string>{});
    EXPECT_EQ(phrase_table_faults({internal_table()}), std::vector<std::string>{});
    // Help and the public edition's output read all three; the internal
    // edition's rows repeat texts of the others under their ids, for its own
    // output only.
    EXPECT_EQ(phrase_table_faults({shared_phrases_zh(), object_table(), drive_table()}), std::vector<std::string>{});
    EXPECT_EQ(phrase_table_faults({shared_phrases_zh(), object_table(), drive_table(), internal_table()}),
              std::vector<std::string>{});
}

TEST(PhraseTablesTest, DeclarationsAgreeWithTheRowsTheyMeet) {
    // Help puts a declaration's own Chinese first (the first declaration of
    // an English text wins) and the public edition's registry texts read the
    // rows, so a row with the same English must say what help says.
    PhraseIndex rows({shared_phrases_zh(), object_table(), drive_table()}, kHelp | kRegistry);
    std::size_t met = 0;
    cli::walk_commands(unified_command(), [&](const std::vector<const cli::CommandSpec*>& path) {
        const auto& cmd = *path.back();
        auto check = [&](std::string_view en, std::string_view zh) {
            if (zh.empty()) return;
            if (auto row = rows.zh(en)) {
                ++met;
                EXPECT_EQ(help_phrase_zh(en), row) << en;
            }
        };
        check(cmd.about, cmd.about_zh);
        check(cmd.after_help, cmd.after_help_zh);
        for (const auto& a : cmd.args) check(a.help, a.help_zh);
    });
    EXPECT_GT(met, 0u);
}

TEST(PhraseTablesTest, EveryDeclaredTextHasItsOneTranslation) {
    // Each about, option help and value help either carries its own Chinese
    // or was taken from its row, and no English text reads two ways.
    EXPECT_EQ(declared_text_faults(unified_command(), help_phrase_index()), std::vector<std::string>{});
}

TEST(PhraseTablesTest, DeclaredTextFaultsAreFound) {
    // The same wording as a row, but not taken from it (an edited text, or a
    // text typed again), is a text without a row; a declaration's own Chinese
    // that differs from the row of its English is a second translation.
    const PhraseIndex& rows = help_phrase_index();
    static const std::string retyped = "Region override for this request";
    ASSERT_TRUE(rows.zh(retyped));
    const Phrase* taken = rows.row("region_override_request");
    ASSERT_NE(taken, nullptr);
    const cli::ArgSpec args[] = {
        {.id = "retyped", .long_name = "retyped", .help = retyped},
        {.id = "taken", .long_name = "taken", .help = taken->en},
        {.id = "own", .long_name = "own", .help = "Include pattern", .help_zh = "另一种说法"},
        {.id = "own_same", .long_name = "own-same", .help = retyped, .help_zh = "本次请求使用的地域"},
        {.id = "new_text", .long_name = "new-text", .help = "A text nobody translated"},
        {.id = "own_new", .long_name = "own-new", .help = "A text with its own Chinese", .help_zh = "自带中文"},
        {.id = "long", .long_name = "long", .help = taken->en, .long_help = "More.\n\nMuch more."},
        {.id = "long_own", .long_name = "long-own", .help = taken->en, .long_help = "More.", .long_help_zh = "更多。"},
    };
    const cli::CommandSpec sub[] = {
        {.name = "sub", .about = taken->en, .long_about = "About.\n\nAt length.", .args = args},
        // Examples alone need no translation; prose after them does.
        {.name = "ex", .about = taken->en, .after_help = "Examples:\n  root ex\n\nInstall examples:\n  root ex >> rc"},
        {.name = "notes", .about = taken->en, .after_help = "Examples:\n  root notes\n\nNotes:\n  Said once."},
        {.name = "notes_zh", .about = taken->en, .after_help = "Notes:\n  Said once.", .after_help_zh = "说明:\n  说一次。"},
    };
    const cli::CommandSpec root{.name = "root", .subcommands = sub};
    EXPECT_EQ(declared_text_faults(root, rows),
              (std::vector<std::string>{
                  "long about of 'sub' has no row: About.\n\nAt length.",
                  "help of retyped of 'sub' has no row: Region override for this request",
                  "two translations of 'Include pattern' (help of own of 'sub'): 另一种说法 / 包含匹配模式",
                  "help of own_same of 'sub' is typed again beside its row: Region override for this request",
                  "help of new_text of 'sub' has no row: A text nobody translated",
                  "long help of long of 'sub' has no row: More.\n\nMuch more.",
                  "after help of 'notes' has no row: Examples:\n  root notes\n\nNotes:\n  Said once.",
              }));
    // Help shows a row's Chinese for the text taken from it, and the text as
    // it is for the one typed again (the replacement pass may still meet it).
    EXPECT_EQ(declared_text_zh(taken->en, {}), taken->zh);
    EXPECT_EQ(declared_text_zh(retyped, {}), retyped);
    EXPECT_EQ(declared_text_zh(retyped, "自带"), "自带");
}

// The public edition's describe records, capability views and skills, built
// in Chinese as the commands build them.
// The help rows behind the registry's, as the program plugs them in.
void plug_help_rows() {
    zub::registry::set_fallback_phrase_lookup(help_phrase_zh);
    zub::registry::set_fallback_declared_lookup([](std::string_view text) -> std::optional<std::string_view> {
        if (const Phrase* row = help_phrase_index().row_of(text)) return row->zh;
        return std::nullopt;
    });
}

// Each fault once, wherever it is met.
std::set<std::string> registry_output_faults() {
    plug_help_rows();
    std::set<std::string> faults;
    auto add = [&](std::string_view, const std::function<nlohmann::json()>& build) {
        for (auto& f : zub::registry::registry_declared_faults(build))
            faults.insert(f.starts_with("no row: description: ") ? "no row: " + f.substr(21) : f);
    };
    add("describe qo-zub", [] { return public_root_record(); });
    // The groups' bare describes, built as their handlers build them.
    namespace h = zub::handler;
    for (const auto& row : h::bucket_config::group_rows())
        add("describe qo-zub " + std::string(row.word), [&] { return h::bucket_config::describe_group(row); });
    for (const auto& row : h::advanced::group_rows())
        add("describe qo-zub " + std::string(row.word), [&] { return h::advanced::describe_group(row); });
    for (auto* group : {h::describe_bucket_group, h::object::describe_object_group,
                        h::multipart::describe_multipart_group, h::turbo::describe_turbo_group, describe_config_group})
        add("describe group", group);
    for (const auto& n : zub::registry::command_tree_nodes()) {
        add("describe " + n.command, [&] {
            auto d = zub::registry::describe_command_metadata(n.command);
            return d ? to_value(*d) : nlohmann::json();
        });
        for (const auto& s : n.subcommands)
            add("describe " + s.command, [&] {
                auto d = zub::registry::describe_command_metadata(s.command);
                return d ? to_value(*d) : nlohmann::json();
            });
    }
    for (std::string view : {"groups", "compact", "full"})
        add("capabilities " + view, [&] {
            zub::cli::CapabilitiesArgs args;
            args.view = view;
            auto out = zub::handler::capabilities_command(args, zub::registry::registry_declared_zh);
            return out ? to_value(*out) : nlohmann::json();
        });
    add("skill list", [] {
        nlohmann::json skills = nlohmann::json::array();
        for (const auto& s : zub::registry::build_skill_definitions()) skills.push_back(to_value(s));
        return skills;
    });
    return faults;
}

TEST(PhraseTablesTest, DeclaredTextsReachTheRegistryOutputsByTheirRows) {
    // Describe, capabilities and skills put each declared text in by its row,
    // so the wording pass over them finds nothing left to translate; a
    // sentence with a final full stop reads its row by the text itself too.
    EXPECT_EQ(registry_output_faults(), std::set<std::string>{});
}

TEST(PhraseTablesTest, RegistryOutputFaultsAreFound) {
    // A text typed again with a row's wording reaches the output in English
    // and is only translated by its wording; a declaration's own Chinese that
    // differs from its row's is a second translation. A text no row words
    // stays English in every output, as it always did.
    plug_help_rows();
    const Phrase* taken = help_phrase_index().row("region_override_request");
    ASSERT_NE(taken, nullptr);
    static const std::string retyped(taken->en);
    EXPECT_EQ(zub::registry::registry_declared_faults([&] {
                  return nlohmann::json{{"description", declared(taken->en)},
                                        {"notes", {declared(retyped), declared("A text nobody translated")}},
                                        {"guidance", declared(taken->en, "另一种说法")}};
              }),
              (std::vector<std::string>{
                  "no row: notes: Region override for this request",
                  "no row: Region override for this request",
                  "two translations of 'Region override for this request': 另一种说法 / " + std::string(taken->zh),
              }));
}

// The strings the wording pass `localize` still changes in `value`, each as
// "no row: <text>".
void wording_left(const nlohmann::json& value, const nlohmann::json& localized, std::set<std::string>& out) {
    if (value.is_string()) {
        if (value != localized) out.insert("no row: " + value.get<std::string>());
    } else if (value.is_array() && localized.is_array() && value.size() == localized.size()) {
        for (std::size_t i = 0; i < value.size(); ++i) wording_left(value[i], localized[i], out);
    } else if (value.is_object() && localized.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (localized.contains(it.key())) wording_left(*it, localized[it.key()], out);
    }
}

struct Seen {
    std::string en, zh;
    bool by_row = false;
};
thread_local std::vector<Seen>* drive_seen = nullptr;

// The rows an edition's Chinese outputs open, its wording lookup and its
// wording pass.
struct Edition {
    DeclaredRows rows;
    std::optional<std::string_view> (*wording)(std::string_view);
    void (*localize)(nlohmann::json&);
};
const Edition kDrive{filaro::filaro_declared_zh, filaro::filaro_zh_phrase, filaro::localize_filaro_output};
const Edition kInternalEdition{internal::internal_declared_zh, internal::internal_zh_phrase,
                               internal::localize_internal_output};

// What keeps an edition's declared texts from their one translation, the
// output built by `build` with its rows open: a text the wording pass still
// changes (it was put in without its row), and an English text read two ways
// (by two declarations, or by a declaration and a row's wording).
std::set<std::string> declared_faults(const Edition& edition, const std::function<nlohmann::json()>& build) {
    std::vector<Seen> seen;
    drive_seen = &seen;
    watch_declared([](std::string_view text, std::string_view shown, bool by_row) {
        drive_seen->push_back({std::string(text), std::string(shown), by_row});
    });
    nlohmann::json value;
    {
        DeclaredChinese chinese(true, edition.rows);
        value = build();
    }
    watch_declared(nullptr);
    drive_seen = nullptr;
    std::set<std::string> faults;
    nlohmann::json localized = value;
    edition.localize(localized);
    wording_left(value, localized, faults);
    std::map<std::string, std::string> read;
    for (const auto& [en, zh, by_row] : seen) {
        if (en.empty()) continue;
        auto by_wording = edition.wording(en);
        if (!by_row) {
            if (by_wording) faults.insert("no row: " + en);
            continue;
        }
        auto [it, first] = read.emplace(en, zh);
        std::string other = !first && it->second != zh       ? it->second
                            : by_wording && *by_wording != zh ? std::string(*by_wording)
                                                              : std::string();
        if (!other.empty()) faults.insert("two translations of '" + en + "': " + zh + " / " + other);
    }
    return faults;
}

// The drive's describe records and skill list, built in Chinese as the
// commands build them.
std::set<std::string> drive_output_faults() {
    std::set<std::string> faults;
    auto add = [&](const std::function<nlohmann::json()>& build) { faults.merge(declared_faults(kDrive, build)); };
    std::vector<std::string> labels = {"qo-filaro config", "qo-filaro config init", "qo-filaro config show",
                                       "qo-filaro config set", "qo-filaro skill list", "qo-filaro skill export"};
    for (const auto& r : filaro::filaro_registry()) labels.emplace_back(r.command);
    add([] { return filaro_root_record(); });
    for (const auto& label : labels)
        add([&] { return filaro::describe_filaro_label(label).value_or(nlohmann::json()); });
    add([] {
        nlohmann::json skills = nlohmann::json::array();
        for (const auto& s : filaro::filaro_skill_definitions()) skills.push_back(to_value(s.skill));
        return skills;
    });
    // The capability rows the api describe and capabilities embed.
    add([] {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& r : filaro::filaro_registry()) rows.push_back(filaro::capability_row_json(r));
        return rows;
    });
    return faults;
}

TEST(PhraseTablesTest, DeclaredTextsReachTheDriveOutputsByTheirRows) {
    // Describe and skill list put each declared text in by its row, so the
    // wording pass over them finds nothing left to translate.
    EXPECT_EQ(drive_output_faults(), std::set<std::string>{});
}

// The internal edition's describe records and skill list, built in Chinese
// as the commands build them.
std::set<std::string> internal_output_faults() {
    std::set<std::string> faults;
    auto add = [&](const std::function<nlohmann::json()>& build) { faults.merge(declared_faults(kInternalEdition, build)); };
    add([] { return internal_root_record(); });
    for (const auto& r : internal::internal_registry())
        add([&] {
            auto d = internal::describe_internal_command(r.command);
            return d ? to_value(*d) : nlohmann::json();
        });
    add([] {
        nlohmann::json skills = nlohmann::json::array();
        for (const auto& s : internal::internal_skill_definitions()) skills.push_back(to_value(s));
        return skills;
    });
    add([] {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& r : internal::internal_registry()) rows.push_back(internal::internal_registry_row_json(r));
        return rows;
    });
    return faults;
}

TEST(PhraseTablesTest, DeclaredTextsReachTheInternalOutputsByTheirRows) {
    EXPECT_EQ(internal_output_faults(), std::set<std::string>{});
}

TEST(PhraseTablesTest, DriveOutputFaultsAreFound) {
    // A text typed again with a row's wording reaches the output in English
    // and is only translated by its wording; a declaration's own Chinese that
    // differs from its row's is a second translation.
    const Phrase* taken = nullptr;
    for (const auto& p : drive_table())
        if (p.id == "initialize_configuration") taken = &p;
    ASSERT_NE(taken, nullptr);
    static const std::string retyped(taken->en);
    EXPECT_EQ(declared_faults(kDrive, [&] {
                  return nlohmann::json{{"description", declared(taken->en)},
                                        {"notes", {declared(retyped), declared("A text nobody translated")}},
                                        {"guidance", declared(taken->en, "另一种说法")}};
              }),
              (std::set<std::string>{
                  "no row: Initialize configuration",
                  "two translations of 'Initialize configuration': 另一种说法 / " + std::string(taken->zh),
              }));
}

TEST(PhraseTablesTest, InternalOutputFaultsAreFound) {
    // The edition's own wording of a text is no second translation, however
    // help words it; a declaration's own Chinese beside its row still is.
    const Phrase* put = nullptr;
    for (const auto& p : internal_table())
        if (p.id == "upload_stdin_object") put = &p;
    ASSERT_NE(put, nullptr);
    ASSERT_NE(help_phrase_zh(put->en), std::optional<std::string_view>(put->zh));
    static const std::string retyped(put->en);
    EXPECT_EQ(declared_faults(kInternalEdition, [&] {
                  return nlohmann::json{{"description", declared(put->en)},
                                        {"notes", {declared(retyped), declared("A text nobody translated")}},
                                        {"guidance", declared(put->en, "将标准输入上传为对象")}};
              }),
              (std::set<std::string>{
                  "no row: Upload stdin to an object",
                  "two translations of 'Upload stdin to an object': 将标准输入上传为对象 / 将 stdin 上传为对象",
              }));
}

// No row of the edition's table is lost to another of the same id.
TEST(PhraseTablesTest, TheInternalEditionIndexesEveryRowOfItsTable) {
    ASSERT_FALSE(internal_table().empty());
    EXPECT_EQ(internal::internal_phrase_count(), internal_table().size());
}

// The cells an output's own table fixes, English<TAB>Chinese a line.
std::map<std::string, std::string> own_cells(const char* file) {
    std::map<std::string, std::string> rows;
    std::istringstream in(test::read_file(std::filesystem::path(MIREL_TEST_DATA_DIR) / file));
    for (std::string line; std::getline(in, line);)
        if (auto tab = line.find('\t'); tab != std::string::npos) rows.emplace(line.substr(0, tab), line.substr(tab + 1));
    return rows;
}

// The cells of a table of an output's own wording, all of them fixed by it.
std::map<std::string, std::string> table_cells(std::span<const Phrase> table) {
    std::map<std::string, std::string> rows;
    for (const auto& p : table) rows.emplace(p.en, p.zh);
    return rows;
}

struct Output {
    std::string name;
    const PhraseIndex* index;
    std::map<std::string, std::string> own;  // the cells its own table fixes
};

// Texts that two outputs translate two ways where neither reads it from the
// cells its own table fixes; and a fixed cell an output reads otherwise.
std::vector<std::string> wording_faults(const std::vector<Output>& outputs) {
    std::vector<std::string> faults;
    std::map<std::string_view, std::map<std::string_view, std::string>> by_text;  // en -> zh -> first output
    for (const auto& o : outputs) {
        // A cell's other form (with or without a final full stop) is that output's own too.
        std::map<std::string, std::string> own = o.own;
        for (const auto& [en, zh] : o.own) {
            if (o.index->zh(en) != std::optional<std::string_view>(zh))
                faults.push_back(o.name + " does not read its own cell: " + en);
            if (auto other = phrase_other_form(en, zh)) own.insert(*other);
        }
        for (const auto& [en, zh] : o.index->pairs()) {
            auto it = own.find(std::string(en));
            if (it != own.end() && it->second == zh) continue;
            by_text[en].emplace(zh, o.name);
        }
    }
    for (const auto& [en, zhs] : by_text)
        if (zhs.size() > 1) {
            std::string f = "two translations of '" + std::string(en) + "':";
            for (const auto& [zh, name] : zhs) f += " " + std::string(zh) + " (" + name + ")";
            faults.push_back(f);
        }
    return faults;
}

TEST(PhraseTablesTest, OutputsWordATextAlikeUnlessTheirOwnTableSaysOtherwise) {
    PhraseIndex help({shared_phrases_zh(), object_table(), drive_table()}, kHelp);
    PhraseIndex registry({shared_phrases_zh(), object_table()}, kRegistry);
    PhraseIndex drive({shared_phrases_zh(), drive_table()}, mirel::kDrive);
    PhraseIndex internal({internal_table()}, kInternal, PhraseForms::Exact);
    EXPECT_EQ(wording_faults({{"help", &help, {}},
                              {"registry", &registry, {}},
                              {"drive", &drive, own_cells("filaro/fixed_phrases_zh.tsv")},
                              {"internal", &internal, table_cells(internal_table())}}),
              std::vector<std::string>{});
}

TEST(PhraseTablesTest, WordingFaultsAreFound) {
    // A row of its own for one output: allowed where that output's table
    // fixes the cell, a second translation where nothing does.
    static constexpr Phrase shared[] = {{"sort_field", "Sort field", "排序字段", kHelp},
                                        {"byte_range", "Byte range", "字节范围", kHelp | mirel::kDrive}};
    static constexpr Phrase own[] = {{"sort_field", "Sort field", "排序用字段", kInternal},
                                     {"byte_range", "Byte range", "字节范围", kInternal}};
    static constexpr Phrase drive_own[] = {{"sort_field", "Sort field", "排序的字段", mirel::kDrive}};
    PhraseIndex help({shared}, kHelp);
    PhraseIndex internal({own}, kInternal);
    PhraseIndex drive({drive_own, shared}, mirel::kDrive);
    EXPECT_EQ(wording_faults({{"help", &help, {}}, {"internal", &internal, {{"Sort field", "排序用字段"}}}}),
              std::vector<std::string>{});
    EXPECT_EQ(wording_faults({{"help", &help, {}}, {"internal", &internal, {}}}),
              (std::vector<std::string>{"two translations of 'Sort field': 排序字段 (help) 排序用字段 (internal)",
                                        "two translations of 'Sort field.': 排序字段。 (help) 排序用字段。 (internal)"}));
    EXPECT_EQ(wording_faults({{"help", &help, {}},
                              {"internal", &internal, {{"Sort field", "排序用字段"}}},
                              {"drive", &drive, {{"Sort field", "排序用字段"}}}}),
              (std::vector<std::string>{"drive does not read its own cell: Sort field",
                                        "two translations of 'Sort field': 排序字段 (help) 排序的字段 (drive)",
                                        "two translations of 'Sort field.': 排序字段。 (help) 排序的字段。 (drive)"}));
}

TEST(PhraseTablesTest, OneTranslationPerTextInEveryOutput) {
    // Every output that translates a text reads one row, the same row as
    // every other output unless its own table words the text otherwise (the
    // internal edition's table, and the drive's fixed rows); help and the
    // public and drive documents read a text with a final full stop by the
    // row of the text without it, the internal edition whole texts only.
    using Z = std::optional<std::string_view>;
    const Z none;
    struct Case {
        std::string_view en;
        Z help, registry, internal, drive;
    };
    const Case cases[] = {
        // The sync summary, as help, describe and skill list show it.
        {"Synchronize source and destination incrementally", "增量同步源和目标", "增量同步源和目标", "增量同步源和目标",
         "增量同步源和目标"},
        {"Synchronize source and destination incrementally.", "增量同步源和目标。", "增量同步源和目标。", none,
         "增量同步源和目标。"},
        {"Move files or objects by copy plus source delete", "通过复制并删除源文件/对象来移动",
         "通过复制并删除源文件/对象来移动", "通过复制并删除源文件/对象来移动", none},
        {"Move files or objects by copy plus source delete.", "通过复制并删除源文件/对象来移动。",
         "通过复制并删除源文件/对象来移动。", none, none},
        {"Show bucket or object metadata.", "查看 Bucket 或对象元数据。", "查看 Bucket 或对象元数据。", none, none},
        // The wording pass's form; the declared long help shows its own first paragraph, "KSN 服务名。".
        {"Quillon ZUB KSN service name.", "Quillon ZUB KSN 服务名。", none, none, none},
        {"Include pattern", "包含匹配模式", "包含匹配模式", "包含匹配模式", none},
        {"Move files or folders by copy plus source delete", "通过复制并删除源文件/文件夹来移动", none, none,
         "通过复制并删除源文件/文件夹来移动"},
        {"Render human-readable sizes", none, "渲染易读大小", "渲染易读大小", "渲染易读大小"},
        {"Create an instance or space", "创建 Instance 或 Space", none, none, "创建 Instance 或 Space"},
        {"Region override for this request", "本次请求使用的地域", "本次请求使用的地域", none, none},
        // The internal edition's table and the drive's fixed rows word these their own way.
        {"Upload stdin to an object", "将标准输入上传为对象", none, "将 stdin 上传为对象", none},
        {"Write only failed items to the batch report", "批量报告中仅写入失败条目", "批量报告中仅写入失败条目",
         "批量报告中仅写入失败项目", "批量报告中仅写入失败条目"},
        {"Pass global --dry-run to the CLI command", none, none, "将全局 --dry-run 传递给 CLI 命令",
         "向 CLI 命令传递全局 --dry-run"},
        {"Pass global --describe to the CLI command", none, none, "将全局 --describe 传递给 CLI 命令",
         "向 CLI 命令传递全局 --describe"},
        {"Execute the CLI command; false returns a plan only", none, none, "执行 CLI 命令；false 仅返回计划",
         "执行 CLI 命令；false 时仅返回计划"},
        {"Include extra diagnostic output where supported", "在支持的场景输出额外诊断信息", none,
         "在支持时包含额外诊断输出", "在支持时包含额外诊断输出"},
        {"Maximum files/items running concurrently in batch commands", "批量命令中最大并发文件/条目数", none,
         "批量命令中并发运行的最大文件/项目数", none},
        {"Maximum parts/ranges running concurrently for one large file", "单个大文件最大并发分片/范围数", none,
         "单个大文件并发运行的最大分片/范围数", "单个大文件最大并发分片/范围数"},
        {"Disable listing-phase echo output", "禁用 list 阶段回显", "禁用 list 阶段回显", "禁用列举阶段回显输出", none},
        {"Disable execution progress output", "禁用执行阶段进度输出", "禁用执行阶段进度输出", "禁用执行进度输出",
         none},
        {"Create parent folder markers as needed", "按需创建父级文件夹标记", none, "按需创建父文件夹标记", none},
        {"Delete every object version and delete marker", "删除每个对象版本和删除标记", none,
         "删除每个对象版本和删除标记", none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(help_phrase_zh(c.en), c.help) << "help: " << c.en;
        EXPECT_EQ(zub::registry::registry_phrase_zh(c.en), c.registry) << "registry: " << c.en;
        EXPECT_EQ(internal::internal_zh_phrase(c.en), c.internal) << "internal: " << c.en;
        EXPECT_EQ(filaro::filaro_zh_phrase(c.en), c.drive) << "drive: " << c.en;
    }
}

}  // namespace
}  // namespace mirel::app
