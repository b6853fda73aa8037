#pragma once
// Chinese phrases. Each row is named by a stable id and holds its English text
// once and its one Chinese text; each family keeps one table of such rows, and
// what both families use sits in the shared table. The passes that replace
// English text look rows up through an index built from the tables.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mirel {

// The outputs a row is read by; each output looks only at its own rows, so a
// row added for one output never changes another.
enum PhraseUse : unsigned {
    kHelp = 1,       // the replacement pass over Chinese help
    kRegistry = 2,   // the public edition's registry, describe and skill texts
    kInternal = 4,   // the internal edition's documents
    kDrive = 8,      // the drive family's documents
};

struct Phrase {
    std::string_view id, en, zh;
    unsigned uses = 0;
};

// A family's own fixed wording of a row that the tables word otherwise.
struct PhraseWording {
    std::string_view id, zh;
};

class PhraseIndex {
public:
    // The rows of `tables` read by any of `uses`, with `wording` in place of
    // their Chinese where it names them.
    PhraseIndex(std::initializer_list<std::span<const Phrase>> tables, unsigned uses,
                std::span<const PhraseWording> wording = {});

    // The Chinese text of exactly this English text.
    std::optional<std::string_view> zh(std::string_view en) const;
    const Phrase* row(std::string_view id) const;
    // English and Chinese of every row in the index, in table order.
    const std::vector<std::pair<std::string_view, std::string_view>>& pairs() const { return pairs_; }

private:
    std::unordered_map<std::string_view, std::string_view> by_en_;
    std::unordered_map<std::string_view, const Phrase*> by_id_;
    std::vector<std::pair<std::string_view, std::string_view>> pairs_;
};

// What is wrong with tables that meet in one output: an id that is empty, not
// a symbol (a-z, 0-9, '_') or used twice; an English text that is empty or on
// two rows; an empty Chinese text; a row read by no output.
std::vector<std::string> phrase_table_faults(std::initializer_list<std::span<const Phrase>> tables);

// The rows both families use: help headings, the parser's own phrases,
// product titles, global options and the texts of shared options and tools.
std::span<const Phrase> shared_phrases_zh();

}  // namespace mirel
