// The screen snapshot: the exact write calls for small screens built cell by
// cell (character byte, attribute byte, 80 cells a row), and the snapshot
// sent to ANSI and AVATAR callers.
#include "door/output/screen_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace door::test {
namespace {

// 25 rows of 80 cells, all blanks in attribute 7, as screen memory lays them out.
struct Cells {
    uint8_t Bytes[25 * 80 * 2];
    Cells() {
        for (int i = 0; i < 25 * 80; ++i) {
            Bytes[i * 2] = ' ';
            Bytes[i * 2 + 1] = 7;
        }
    }
    // Puts text at (column, row) in attribute attr.
    void Put(int column, int row, const std::string& text, uint8_t attr) {
        for (size_t k = 0; k < text.size(); ++k) {
            int i = (row - 1) * 80 + (column - 1) + int(k);
            Bytes[i * 2] = uint8_t(text[k]);
            Bytes[i * 2 + 1] = attr;
        }
    }
};

std::string Joined(const SnapshotWrite& call) {
    std::string all;
    for (const SnapshotPiece& piece : call) all += piece.Bytes;
    return all;
}

std::vector<std::string> Calls(const Cells& cells, int column = 1, int row = 1, uint8_t attr = 7) {
    std::vector<std::string> calls;
    for (const SnapshotWrite& call : EncodeScreenSnapshot(cells.Bytes, column, row, attr))
        calls.push_back(Joined(call));
    return calls;
}

std::string All(const std::vector<std::string>& calls) {
    std::string all;
    for (const std::string& c : calls) all += c;
    return all;
}

// The code a blank row r (1..22) on black ends with: a jump to the start of
// the next row, then the end-of-row move.
std::string BlankRow(int r) {
    std::string next = std::to_string(r + 1);
    return "`g1," + next + ":`g1,1:`y" + next + ":";
}

std::string BlankRows(int from, int to) {
    std::string s;
    for (int r = from; r <= to; ++r) s += BlankRow(r);
    return s;
}

TEST(ScreenSnapshotText, EmptyScreenIsRowJumpsInPiecesOfJustOverAHundred) {
    Cells cells;
    std::vector<std::string> calls = Calls(cells, 12, 5, 0x1E);
    // Rows 1-7 make 112 characters, 8-13 make 106, 14-19 make 108; the rest
    // goes with the closing attribute and cursor. Row 23 has only 79 cells.
    std::vector<std::string> expected = {
        "`a7:",
        BlankRows(1, 7),
        BlankRows(8, 13),
        BlankRows(14, 19),
        BlankRows(20, 22) + "`g80,23:" + "`a30:`g12,5:",
    };
    EXPECT_EQ(calls, expected);
}

struct RunCase {
    const char* name;
    std::string row;      // row 1 from column 1; the rest of the screen blank
    uint8_t attr;         // attribute of the row's text
    std::string encoded;  // what row 1 becomes, end-of-row code included
};

class SnapshotRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(SnapshotRuns, RowOneEncodesAs) {
    const RunCase& c = GetParam();
    Cells cells;
    cells.Put(1, 1, c.row, c.attr);
    std::string all = All(Calls(cells));
    std::string rest = BlankRows(2, 22) + "`g80,23:`a7:`g1,1:";
    ASSERT_GE(all.size(), 4 + rest.size());
    EXPECT_EQ(all.substr(0, 4), "`a7:");
    EXPECT_EQ(all.substr(all.size() - rest.size()), rest);
    EXPECT_EQ(all.substr(4, all.size() - 4 - rest.size()), c.encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotRuns,
    ::testing::Values(
        // A full row of one cell: one attribute code, one repeat code.
        RunCase{"DoubleLineRow", std::string(80, '\xCD'), 0x1F, "`a31:`d205,80:`g1,1:`y2:`a7:"},
        // Three blanks on black stay blanks, four become a jump; the
        // trailing blanks jump to the next row.
        RunCase{"BlanksOnBlack", "A   B    C", 7, "A   B`g10,1:C`g1,2:`g1,1:`y2:"},
        // Blanks on blue are drawn: four as blanks, five as a repeat.
        RunCase{"BlanksOnBlue", "    X     ", 0x17, "`a23:    X`d32,5:`a7:`g1,2:`g1,1:`y2:"},
        // Two to four equal cells are the characters themselves.
        RunCase{"ShortRuns", "xxyyyzzzz!!!!!", 7, "xxyyyzzzz`d33,5:`g1,2:`g1,1:`y2:"},
        RunCase{"FirstCellAlone", "Q", 0x0E, "`a14:Q`a7:`g1,2:`g1,1:`y2:"}),
    [](const ::testing::TestParamInfo<RunCase>& run) { return std::string(run.param.name); });

TEST(ScreenSnapshotText, SameCharacterInTwoAttributesIsTwoRuns) {
    Cells cells;
    cells.Put(1, 1, "##", 0x0C);
    cells.Put(3, 1, "##", 0x0A);
    std::string all = All(Calls(cells));
    EXPECT_EQ(all.substr(0, 24), "`a7:`a12:##`a10:##`a7:`g");
}

TEST(ScreenSnapshotText, RunsNeverCrossARow) {
    Cells cells;
    cells.Put(75, 1, std::string(10, 'x'), 7);  // six cells on row 1, four on row 2
    std::string all = All(Calls(cells));
    EXPECT_NE(all.find("`g75,1:`d120,6:`g1,1:`y2:xxxx`g1,3:"), std::string::npos) << all;
}

TEST(ScreenSnapshotText, LastCellOfRowTwentyThreeIsNeitherCopiedNorSent) {
    Cells cells;
    cells.Put(80, 23, "Z", 0x4F);           // not part of the snapshot
    cells.Put(1, 24, "status line", 0x70);  // nor are rows 24 and 25
    cells.Put(78, 23, "ab", 0x0B);
    std::string all = All(Calls(cells, 3, 4, 0x0B));
    std::string tail = "`g1,1:`y23:`g78,23:`a11:ab`a11:`g3,4:";
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
    EXPECT_EQ(all.find('Z'), std::string::npos);
    EXPECT_EQ(all.find("status"), std::string::npos);
}

TEST(ScreenSnapshotText, CellCharactersAreMarkedAsTheScreensOwn) {
    Cells cells;
    cells.Put(1, 1, "`\x0BX", 7);             // a backquote, then ^K "X" (a hang-up code)
    cells.Put(1, 2, std::string(6, '`'), 7);  // a run of backquotes
    std::vector<SnapshotWrite> calls = EncodeScreenSnapshot(cells.Bytes, 1, 1, 7);
    std::string fromCells, codes;
    for (const SnapshotWrite& call : calls)
        for (const SnapshotPiece& piece : call)
            (piece.FromCells ? fromCells : codes) += piece.Bytes;
    EXPECT_EQ(fromCells, "`\x0BX");
    EXPECT_NE(codes.find("`d96,6:"), std::string::npos);
    EXPECT_EQ(codes.find('\x0B'), std::string::npos);
}

}  // namespace
}  // namespace door::test
