// Slang: the records of statements decoded once (see StatementRecord):
// made by the statements as they run from the text, run by the statement
// loop in their place.
//
// What a record keeps is what the statement did when it was read whole
// from the memo, and it runs only while nothing it depends on has changed:
// - a record belongs to one text: it goes with the memo when a script
//   plays another one, a string program ends or --watch reloads (set_text),
//   and the text it was made under must still be installed when it is
//   made;
// - a variable it names is used only under the generation of the variable
//   table it was found in, and only while it is a number; the flat
//   expression checks its own variables the same way;
// - a next runs only for a for loop of the running script whose variable
//   was found under the same generation;
// - it never raises an error: whenever the statement could (a loop that
//   never ends, no loop open, a variable gone), the statement is read from
//   the text instead, and the message is the one it always was.
// The reading it leaves (prog, the current token and where it was read) is
// the one the statement left, so that terminate, a break and the message
// of the next statement see what they always saw.
#include <memory>

#include "quaverna/script/records.h"

namespace quaverna {

bool Slang::current_state(TokenState* s, bool comment) const {
    const char* begin = text.c_str();
    if (!cur_memo || buf_begin != begin || token_at != begin + cur_pos || cur_memo->type != token_type ||
        cur_memo->code != token_code || (cur_memo->kind != kShort && !comment))
        return false;
    // A statement's record is made after a token of it has been read: prog
    // is in the text or at its end.
    const size_t end = size_t(prog - begin);
    if (end > text.size()) return false;
    s->memo = cur_memo;
    s->at = token_at;
    s->end = prog;
    s->next = nullptr;
    return true;
}

Slang::StatementRecord* Slang::record_for(size_t start, uint64_t gen) {
    if (error || start == kNoStart || gen != text_generation || buf_begin != text.c_str() || start >= memo_count)
        return nullptr;
    const uint32_t s = memo_slot[start];
    if (s & kMemoSite) {
        const uint32_t r = memo_sites[s & ~kMemoSite].record;
        if (r != 0) return &record(r - 1);
    }
    constexpr size_t kBlock = size_t(1) << kRecordBlockShift;
    const bool new_block = (record_count & (kBlock - 1)) == 0;
    const size_t cost = new_block ? kBlock * sizeof(StatementRecord) + sizeof(record_blocks[0]) : 0;
    if (memo_rest() + cost > memo_budget()) return nullptr;
    MemoSite* site = memo_site(start);
    if (!site) return nullptr;
    if (new_block) {
        record_blocks.emplace_back(new StatementRecord[kBlock]);
        memo_used += cost;
    }
    site->record = ++record_count;
    return &record(record_count - 1);
}

void Slang::keep_fixed(size_t start, uint64_t gen) {
    TokenState s;
    if (!current_state(&s, true)) return;
    if (StatementRecord* r = record_for(start, gen)) {
        r->kind = s.memo->kind == kShort ? RecordKind::kFixed : RecordKind::kFixedComment;
        r->exit[0] = s;
    }
}

}  // namespace quaverna
