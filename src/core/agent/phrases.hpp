#pragma once
// Chinese phrases. Each row is named by a stable id and holds its English text
// once and its Chinese text; each family keeps one table of such rows, and
// what both families use sits in the shared table. An output reads one row
// per English text, so it translates each text one way; an output with a
// table of its own wording (the internal edition's) keeps it as rows of its
// own, under the ids the other tables give the same texts. A declared text (a command's
// about, an option's help, a curated row's text) takes its English from its
// row's named constant (phrase_en::<id>, in the phrase_texts.hpp of the
// declarations' folder), so the row is found by the text itself, not by its
// wording. The passes that replace English text coming from elsewhere look
// rows up by English through an index built from the tables. A text and the
// same text with a final full stop are one phrase: "X." reads the row of "X"
// with a Chinese full stop, and the other way round.

#include <deque>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/agent/phrase_sentence.hpp"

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
    // The row's text with a final full stop, as a declared sentence shows it
    // (a SentenceText made from the row's constant); it reads the row's
    // Chinese with a Chinese full stop.
    std::string_view sentence{};
};


// Whether a row also answers for its text with or without a final full stop.
enum class PhraseForms { WithFullStop, Exact };

class PhraseIndex {
public:
    // The rows of `tables` read by any of `uses`.
    PhraseIndex(std::initializer_list<std::span<const Phrase>> tables, unsigned uses,
                PhraseForms forms = PhraseForms::WithFullStop);
    // The lookups point into the index's own texts.
    PhraseIndex(const PhraseIndex&) = delete;
    PhraseIndex& operator=(const PhraseIndex&) = delete;

    // The Chinese text of this English text, or of its other form (with or
    // without the final full stop) with the full stop made Chinese.
    std::optional<std::string_view> zh(std::string_view en) const;
    const Phrase* row(std::string_view id) const;
    // The row a declared text was taken from: the text is that row's own
    // English (the same characters, not an equal copy). None for any other
    // text, however it is worded.
    const Phrase* row_of(std::string_view declared) const;
    // How many rows the index holds.
    std::size_t rows() const { return by_id_.size(); }
    // English and Chinese of every row in the index, in table order, each row
    // followed by its other form.
    const std::vector<std::pair<std::string_view, std::string_view>>& pairs() const { return pairs_; }

private:
    std::unordered_map<std::string_view, std::string_view> by_en_;
    std::unordered_map<std::string_view, const Phrase*> by_id_;
    std::unordered_map<const char*, const Phrase*> by_text_;
    std::vector<std::pair<std::string_view, std::string_view>> pairs_;
    std::deque<std::string> other_forms_;  // the texts the rows' other forms point into
    std::deque<Phrase> sentences_;         // the rows of the declared sentences
};

// While an output is built in Chinese, a declared text put into it reads its
// row's Chinese here, by the text itself (see PhraseIndex::row_of); outside
// such a scope, or for a text taken from no row, the text stays as it is.
// The scope names the rows of the output being built.
using DeclaredRows = std::optional<std::string_view> (*)(std::string_view declared);
class DeclaredChinese {
public:
    DeclaredChinese(bool on, DeclaredRows rows);
    ~DeclaredChinese();
    DeclaredChinese(const DeclaredChinese&) = delete;
    DeclaredChinese& operator=(const DeclaredChinese&) = delete;

private:
    DeclaredRows saved_;
};
// The rows open now; none outside a Chinese scope.
DeclaredRows declared_rows();
// `own_zh`: the Chinese the declaration carries itself, read before any row.
std::string declared(std::string_view text, std::string_view own_zh = {});
// Called with each text read in Chinese and what it became (checks use it).
// `by_row`: the text was taken from a row (or carried its own Chinese).
using DeclaredSeen = void (*)(std::string_view text, std::string_view shown, bool by_row);
void watch_declared(DeclaredSeen seen);

// The other form of a row: "X" and "X." become each other, the Chinese text
// gaining or losing its final "。"; none when the Chinese text does not end
// the way the English one does.
std::optional<std::pair<std::string, std::string>> phrase_other_form(std::string_view en, std::string_view zh);

// What is wrong with a set of tables: an id that is empty or not a symbol
// (a-z, 0-9, '_'); an id on two rows of different English texts, or an
// English text on two rows of different ids (an id names one text); two rows
// of one text that one output reads (an output translates a text one way;
// rows of one text for other outputs are the wordings those outputs keep);
// the same text with and without a final full stop on two rows; an empty
// English or Chinese text; a row read by no output; a sentence that is not
// the row's text with a full stop, or whose Chinese has no full stop to take.
std::vector<std::string> phrase_table_faults(std::initializer_list<std::span<const Phrase>> tables);

// The rows both families use: help headings, the parser's own phrases,
// product titles, global options and the texts of shared options and tools.
std::span<const Phrase> shared_phrases_zh();

}  // namespace mirel
