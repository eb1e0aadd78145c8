// The screen snapshot. The cells are walked in runs of equal character and
// attribute that never cross a row; each run becomes the shortest of four
// forms (the character, a cursor jump past blanks on black, the characters
// repeated, a "`d" repeat code), an attribute code goes out only when the
// attribute changes, and every row ends with a move to the next. The text is
// written out in pieces of a little over 100 characters, so the caller's
// line is fed while the snapshot is built.
#include "door/output/screen_snapshot.h"

#include <cstring>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/local_console.h"
#include "door/output/control_codes.h"
#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"

namespace door {

namespace {

// The text is written once it grows past this many characters.
constexpr size_t FlushLength = 100;

// The text being built: pieces of codes and of cell characters.
class SnapshotText {
  public:
    void Code(const std::string& code) { Append(code, false); }
    void Cells(char ch, int count) { Append(std::string(size_t(count), ch), true); }
    size_t Length() const { return length_; }
    SnapshotWrite Take() {
        length_ = 0;
        return std::move(pieces_);
    }

  private:
    void Append(const std::string& bytes, bool fromCells) {
        if (!pieces_.empty() && pieces_.back().FromCells == fromCells)
            pieces_.back().Bytes += bytes;
        else
            pieces_.push_back({bytes, fromCells});
        length_ += bytes.size();
    }

    SnapshotWrite pieces_;
    size_t length_ = 0;
};

std::string Number(int n) {
    return IntToText(n);
}

// One run of count cells, the last of them cell i.
void EncodeRun(SnapshotText& text, int i, int count, char ch, uint8_t attr, int& lastAttr) {
    if (attr != lastAttr) {
        text.Code("`a" + Number(attr) + ":");
        lastAttr = attr;
    }
    bool blankOnBlack = ch == ' ' && (attr & 0x70) == 0;
    if (count == 1) {
        text.Cells(ch, 1);
    } else if (blankOnBlack && count >= 4) {
        // The screen was just cleared: the blanks are there already.
        int next = i + 1;
        text.Code("`g" + Number(next % ScreenColumns + 1) + "," + Number(next / ScreenColumns + 1) +
                  ":");
    } else if (count <= 4) {
        text.Cells(ch, count);
    } else {
        text.Code("`d" + Number(uint8_t(ch)) + "," + Number(count) + ":");
    }
    if (i % ScreenColumns == ScreenColumns - 1)
        text.Code("`g1,1:`y" + Number(i / ScreenColumns + 2) + ":");
}

// Writes one write call. Cell characters that the expander would take for a
// code (a backquote, ^A, ^F, ^K, ^W...) go out on the literal path, as a
// write call of their own; all other pieces stay in the call.
void WriteSnapshotCall(const SnapshotWrite& call) {
    std::string text;
    for (const SnapshotPiece& piece : call) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(piece.Bytes.data());
        if (!piece.FromCells || ExpandPlainRun(bytes, piece.Bytes.size()) == piece.Bytes.size()) {
            text += piece.Bytes;
            continue;
        }
        if (!text.empty()) DoorWrite(text);
        text.clear();
        DoorWriteLiteral(piece.Bytes);
    }
    if (!text.empty()) DoorWrite(text);
}

}  // namespace

std::vector<SnapshotWrite> EncodeScreenSnapshot(const uint8_t* cells, int column, int row,
                                                uint8_t remoteAttr) {
    std::vector<SnapshotWrite> calls;
    calls.push_back({{"`a7:", false}});
    SnapshotText text;
    int lastAttr = 7;
    int count = 0;
    for (int i = 0; i < SnapshotCells; ++i) {
        ++count;
        char ch = char(cells[i * 2]);
        uint8_t attr = cells[i * 2 + 1];
        bool last = i == SnapshotCells - 1;
        bool rowEnd = i % ScreenColumns == ScreenColumns - 1;
        bool differs = !last && std::memcmp(cells + i * 2, cells + (i + 1) * 2, 2) != 0;
        if (!last && !rowEnd && !differs) continue;
        EncodeRun(text, i, count, ch, attr, lastAttr);
        count = 0;
        if (text.Length() > FlushLength) calls.push_back(text.Take());
    }
    text.Code("`a" + Number(remoteAttr) + ":`g" + Number(column) + "," + Number(row) + ":");
    calls.push_back(text.Take());
    return calls;
}

void DrawScreenCells(const uint8_t* cells, int left, int top, int width, int height, int column,
                     int row, uint8_t remoteAttr) {
    int lastAttr = -1;
    for (int y = 0; y < height; ++y) {
        SnapshotText text;
        text.Code("`g" + Number(left) + "," + Number(top + y) + ":");
        for (int x = 0; x < width;) {
            const uint8_t* cell = cells + (y * width + x) * 2;
            int count = 1;
            while (x + count < width && std::memcmp(cell, cell + count * 2, 2) == 0) ++count;
            if (cell[1] != lastAttr) {
                text.Code("`a" + Number(cell[1]) + ":");
                lastAttr = cell[1];
            }
            text.Cells(char(cell[0]), count);
            x += count;
        }
        WriteSnapshotCall(text.Take());
    }
    DoorWrite("`a" + Number(remoteAttr) + ":`g" + Number(column) + "," + Number(row) + ":");
}

void SendScreenSnapshot() {
    int column = CursorColumn(), row = CursorRow();
    uint8_t remoteAttr = Session.RemoteAttr;
    uint8_t cells[SnapshotCells * 2];
    std::memcpy(cells, Session.Screen, sizeof cells);
    DoorClrScr();
    for (const SnapshotWrite& call : EncodeScreenSnapshot(cells, column, row, remoteAttr))
        WriteSnapshotCall(call);
}

}  // namespace door
