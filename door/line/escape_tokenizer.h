// The one reader of ESC and CSI sequences, for every byte stream of the
// door that carries them: the output on its way to the caller and to the
// local screen, and the keys of the caller's and the sysop's terminals. Fed
// one byte at a time, it says what each byte does; each user acts on that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace door {

// What a byte fed to the tokenizer does.
enum class EscapeAction : uint8_t {
    None,         // taken into a sequence (or ignored inside one)
    Print,        // a character to show; also a byte above ASCII that ended a sequence
    Execute,      // a C0 control byte, outside a sequence or inside one
    Cancel,       // CAN or SUB, which abandoned the sequence it came in
    EscDispatch,  // ESC, intermediates and a final byte
    CsiDispatch,  // ESC "[", a private marker, parameters, intermediates, a final byte
};

// Where the tokenizer stands between bytes.
enum class EscapeState : uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,  // a malformed CSI, swallowed up to its final byte
};

class EscapeTokenizer {
  public:
    // A parameter past the hundredth is dropped and one above 9999 reads as
    // 9999: a sequence of any length or number ends where it ends, and
    // nothing in it can overflow.
    static constexpr int MaxParams = 100;
    static constexpr uint16_t MaxParam = 9999;
    static constexpr size_t MaxIntermediates = 2;

    EscapeAction Feed(uint8_t b);
    void Reset() { *this = EscapeTokenizer{}; }

    EscapeState State() const { return state_; }
    bool InSequence() const { return state_ != EscapeState::Ground; }

    // The sequence being read, or the one the last dispatch ended.
    uint8_t Final() const { return final_; }
    uint8_t Marker() const { return marker_; }  // "?", ">", "<", "=", or 0
    std::string_view Intermediates() const {
        return {reinterpret_cast<const char*>(intermediates_), intermediateCount_};
    }
    int ParamCount() const { return paramCount_ > MaxParams ? MaxParams : paramCount_; }
    // Parameter i (from 0); an absent or empty one is 0.
    int Param(int i) const { return i >= 0 && i < ParamCount() ? params_[i] : 0; }
    // A plain sequence: neither a private marker nor intermediates.
    bool Plain() const { return marker_ == 0 && intermediateCount_ == 0; }

  private:
    void Clear();
    void Collect(uint8_t b);
    void Digit(uint8_t b);
    void Separator();

    EscapeState state_ = EscapeState::Ground;
    uint8_t final_ = 0;
    uint8_t marker_ = 0;
    uint8_t intermediateCount_ = 0;
    bool tooManyIntermediates_ = false;
    uint8_t intermediates_[MaxIntermediates]{};
    uint8_t paramCount_ = 0;  // MaxParams + 1 once a parameter was dropped
    uint16_t params_[MaxParams]{};
};

}  // namespace door
