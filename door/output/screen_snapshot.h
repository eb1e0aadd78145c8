// The screen snapshot: the local screen re-sent to the caller, and redrawn
// locally by the same output, as the kit's backquote codes (so it works for
// every terminal type). Chat entry uses it to give both sides back the
// screen they had before the chat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace door {

// Cells copied and sent: rows 1 to 22 and row 23 up to column 79.
constexpr int SnapshotCells = 1839;

// A piece of one write call: the snapshot's own codes, or characters taken
// from screen cells, which pass the output as what they are (a cell holding
// a backquote or ^K is shown, never carried out as a code).
struct SnapshotPiece {
    std::string Bytes;
    bool FromCells = false;
};
using SnapshotWrite = std::vector<SnapshotPiece>;

// The write calls that redraw the cells (character then attribute, row-major
// from the top left, SnapshotCells of them) on a cleared screen and leave
// the cursor at (column, row) in attribute remoteAttr. The first call is
// "`a7:".
std::vector<SnapshotWrite> EncodeScreenSnapshot(const uint8_t* cells, int column, int row,
                                                uint8_t remoteAttr);

// Draws cells (character then attribute, row by row, width × height of
// them) on both screens with their top left corner at (left, top), as the
// snapshot draws them; then the cursor is at (column, row) in attribute
// remoteAttr. The cells must lie on the screen's usable rows.
void DrawScreenCells(const uint8_t* cells, int left, int top, int width, int height, int column,
                     int row, uint8_t remoteAttr);

// Clears both screens and redraws on them what screen memory holds now;
// leaves the cursor where it was and the attribute at RemoteAttr.
void SendScreenSnapshot();

}  // namespace door
