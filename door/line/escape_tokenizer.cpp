// The ESC and CSI tokenizer as a state table: for each state, ranges of
// bytes with what a byte of the range does and the state it leads to, read
// from top to bottom. The states and ranges follow the terminals' own
// parser (the DEC VT500 one). Two rules hold in every state but ground: CAN
// and SUB abandon the sequence, and a byte above ASCII, which belongs to no
// sequence, ends it and is text. ESC anywhere starts a sequence afresh.
#include "door/line/escape_tokenizer.h"

#include <iterator>

namespace door {

namespace {

using S = EscapeState;

enum class Step : uint8_t {
    Execute,
    Print,
    Ignore,
    Begin,  // ESC: a new sequence, nothing of the last one kept
    Csi,    // "[" after ESC
    Collect,
    Marker,
    Digit,
    Separator,
    EscDispatch,
    CsiDispatch,
    Drop,  // the final byte of a sequence in CsiIgnore: no dispatch
    Cancel,
    Abandon,  // a byte above ASCII inside a sequence
};

struct Transition {
    uint8_t First, Last;
    Step Do;
    EscapeState Next;
};

// clang-format off
// The rows every state but ground starts with.
#define SEQUENCE_ABORTS                                                           \
    {0x18, 0x18, Step::Cancel, S::Ground}, {0x1A, 0x1A, Step::Cancel, S::Ground}, \
    {0x1B, 0x1B, Step::Begin, S::Escape}, {0x80, 0xFF, Step::Abandon, S::Ground}
// C0 controls inside a sequence are carried out and the sequence goes on.
#define C0_EXECUTES(state)                                                        \
    {0x00, 0x17, Step::Execute, state}, {0x19, 0x19, Step::Execute, state},       \
    {0x1C, 0x1F, Step::Execute, state}
// clang-format on

constexpr Transition GroundTable[] = {
    {0x1B, 0x1B, Step::Begin, S::Escape},
    {0x00, 0x1F, Step::Execute, S::Ground},
    {0x20, 0xFF, Step::Print, S::Ground},
};

constexpr Transition EscapeTable[] = {
    SEQUENCE_ABORTS,
    C0_EXECUTES(S::Escape),
    {0x20, 0x2F, Step::Collect, S::EscapeIntermediate},
    {0x5B, 0x5B, Step::Csi, S::CsiEntry},
    {0x30, 0x7E, Step::EscDispatch, S::Ground},
    {0x7F, 0x7F, Step::Ignore, S::Escape},
};

constexpr Transition EscapeIntermediateTable[] = {
    SEQUENCE_ABORTS,
    C0_EXECUTES(S::EscapeIntermediate),
    {0x20, 0x2F, Step::Collect, S::EscapeIntermediate},
    {0x30, 0x7E, Step::EscDispatch, S::Ground},
    {0x7F, 0x7F, Step::Ignore, S::EscapeIntermediate},
};

constexpr Transition CsiEntryTable[] = {
    SEQUENCE_ABORTS,
    C0_EXECUTES(S::CsiEntry),
    {0x20, 0x2F, Step::Collect, S::CsiIntermediate},
    {0x30, 0x39, Step::Digit, S::CsiParam},
    {0x3A, 0x3A, Step::Ignore, S::CsiIgnore},
    {0x3B, 0x3B, Step::Separator, S::CsiParam},
    {0x3C, 0x3F, Step::Marker, S::CsiParam},
    {0x40, 0x7E, Step::CsiDispatch, S::Ground},
    {0x7F, 0x7F, Step::Ignore, S::CsiEntry},
};

constexpr Transition CsiParamTable[] = {
    SEQUENCE_ABORTS,
    C0_EXECUTES(S::CsiParam),
    {0x20, 0x2F, Step::Collect, S::CsiIntermediate},
    {0x30, 0x39, Step::Digit, S::CsiParam},
    {0x3A, 0x3A, Step::Ignore, S::CsiIgnore},
    {0x3B, 0x3B, Step::Separator, S::CsiParam},
    {0x3C, 0x3F, Step::Ignore, S::CsiIgnore},  // a marker after the first byte
    {0x40, 0x7E, Step::CsiDispatch, S::Ground},
    {0x7F, 0x7F, Step::Ignore, S::CsiParam},
};

constexpr Transition CsiIntermediateTable[] = {
    SEQUENCE_ABORTS,
    C0_EXECUTES(S::CsiIntermediate),
    {0x20, 0x2F, Step::Collect, S::CsiIntermediate},
    {0x30, 0x3F, Step::Ignore, S::CsiIgnore},  // a parameter after an intermediate
    {0x40, 0x7E, Step::CsiDispatch, S::Ground},
    {0x7F, 0x7F, Step::Ignore, S::CsiIntermediate},
};

constexpr Transition CsiIgnoreTable[] = {
    SEQUENCE_ABORTS,
    C0_EXECUTES(S::CsiIgnore),
    {0x20, 0x3F, Step::Ignore, S::CsiIgnore},
    {0x40, 0x7E, Step::Drop, S::Ground},
    {0x7F, 0x7F, Step::Ignore, S::CsiIgnore},
};

#undef SEQUENCE_ABORTS
#undef C0_EXECUTES

struct StateRows {
    const Transition* Rows;
    size_t Count;
};

template <size_t N>
constexpr StateRows Rows(const Transition (&table)[N]) {
    return {table, N};
}

// Indexed by EscapeState.
constexpr StateRows States[] = {
    Rows(GroundTable),    Rows(EscapeTable),   Rows(EscapeIntermediateTable),
    Rows(CsiEntryTable),  Rows(CsiParamTable), Rows(CsiIntermediateTable),
    Rows(CsiIgnoreTable),
};
static_assert(std::size(States) == size_t(S::CsiIgnore) + 1);

const Transition& Find(EscapeState state, uint8_t b) {
    const StateRows& rows = States[size_t(state)];
    for (size_t i = 0; i < rows.Count; ++i)
        if (b >= rows.Rows[i].First && b <= rows.Rows[i].Last) return rows.Rows[i];
    return rows.Rows[rows.Count - 1];  // not reached: each table covers 0x00-0xFF
}

}  // namespace

void EscapeTokenizer::Clear() {
    final_ = marker_ = 0;
    intermediateCount_ = 0;
    tooManyIntermediates_ = false;
    paramCount_ = 0;
}

void EscapeTokenizer::Collect(uint8_t b) {
    if (intermediateCount_ < MaxIntermediates)
        intermediates_[intermediateCount_++] = b;
    else
        tooManyIntermediates_ = true;
}

void EscapeTokenizer::Digit(uint8_t b) {
    if (paramCount_ == 0) {
        paramCount_ = 1;
        params_[0] = 0;
    }
    if (paramCount_ > MaxParams) return;  // a parameter past the last place
    uint16_t& p = params_[paramCount_ - 1];
    int value = p * 10 + (b - '0');
    p = uint16_t(value > MaxParam ? MaxParam : value);
}

void EscapeTokenizer::Separator() {
    if (paramCount_ == 0) {
        paramCount_ = 1;
        params_[0] = 0;
    }
    // One count past the last place marks the parameters that are dropped.
    if (paramCount_ > MaxParams) return;
    if (++paramCount_ <= MaxParams) params_[paramCount_ - 1] = 0;
}

EscapeAction EscapeTokenizer::Feed(uint8_t b) {
    const Transition& t = Find(state_, b);
    state_ = t.Next;
    switch (t.Do) {
        case Step::Execute:
            return EscapeAction::Execute;
        case Step::Print:
        case Step::Abandon:
            return EscapeAction::Print;
        case Step::Ignore:
            return EscapeAction::None;
        case Step::Begin:
        case Step::Csi:
            Clear();
            return EscapeAction::None;
        case Step::Collect:
            Collect(b);
            return EscapeAction::None;
        case Step::Marker:
            marker_ = b;
            return EscapeAction::None;
        case Step::Digit:
            Digit(b);
            return EscapeAction::None;
        case Step::Separator:
            Separator();
            return EscapeAction::None;
        case Step::EscDispatch:
            final_ = b;
            return tooManyIntermediates_ ? EscapeAction::None : EscapeAction::EscDispatch;
        case Step::CsiDispatch:
            final_ = b;
            return tooManyIntermediates_ ? EscapeAction::None : EscapeAction::CsiDispatch;
        case Step::Drop:
            final_ = b;
            return EscapeAction::None;
        case Step::Cancel:
            return EscapeAction::Cancel;
    }
    return EscapeAction::None;
}

}  // namespace door
