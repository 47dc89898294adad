// The run journal's text: what is written reads back, and damaged or foreign
// lines are reported by number and never turned into moves or erases.
#include "app/run_journal.h"

#include <gtest/gtest.h>

namespace torv {

namespace {

// Encodes two moves and two erases, decodes them again and expects no bad line.
TEST(RunJournalTest, WrittenJournalReadsBack) {
  tRunJournal J;
  // The second move is already cancelled, so the encoder has to write that state too, not just the
  // paths.
  J.Moves = {{"RU.JAM", 'J', "jam\\rujam", "new\\RU\\JAM", false}, {"Ru.Msg", 'F', "msg\\d\\", "new\\RU\\MSG", true}};
  // An erase is one string: its first character is the kind letter and the rest is the path, so
  // "Sold\\sq" is kind S with path old\sq.
  J.Erases = {"Sold\\sq", "Fmsg\\killed\\"};
  std::vector<int> Bad;
  const tRunJournal R = DecodeJournal(EncodeJournal(J), &Bad);
  EXPECT_TRUE(Bad.empty());
  ASSERT_EQ(R.Moves.size(), 2u);
  EXPECT_EQ(R.Moves[1].Tag, "Ru.Msg");
  EXPECT_EQ(R.Moves[1].Type, 'F');
  EXPECT_EQ(R.Moves[1].OldPath, "msg\\d\\");
  EXPECT_EQ(R.Moves[1].NewPath, "new\\RU\\MSG");
  EXPECT_FALSE(R.Moves[0].Cancelled);
  EXPECT_TRUE(R.Moves[1].Cancelled);
  EXPECT_EQ(R.Erases, J.Erases);
  // A cancel mark appended later applies to the move it names.
  const tRunJournal C = DecodeJournal(EncodeJournal(J) + JournalCancelLine(0), nullptr);
  // The index in a cancel line counts moves from 0. Appending the line is enough; the move's own
  // line stays as written. Passing nullptr for the bad-line list is allowed.
  EXPECT_TRUE(C.Moves[0].Cancelled);
}

// Puts one damaged line after a good one and checks that only the damaged one is dropped.
TEST(RunJournalTest, DamagedLinesAreSkippedAndReported) {
  // One character more than the 255 a short string can hold.
  const std::string Long(256, 'x');
  struct tCase {
    const char* Name;
    std::string Line;
  };
  const tCase Cases[] = {
      {"unknown record", "copy\ta\tb"},
      {"move without new path", "move\tRU.A\tJ\told"},
      {"move with a field too many", "move\tRU.A\tJ\told\tnew\textra"},
      {"move of a packet", "move\tRU.A\tP\told\tnew"},
      {"move of an unknown kind", "move\tRU.A\tJJ\told\tnew"},
      {"empty tag", "move\t\tJ\told\tnew"},
      {"path longer than a short string", "move\tRU.A\tJ\t" + Long + "\tnew"},
      {"erase of a packet", "erase\tP/out/x.pkt"},
      {"erase without a path", "erase\tJ"},
      {"cancel of a move not there", "cancel\t5"},
      {"cancel that is no number", "cancel\t-1"},
      {"cancel of a huge number", "cancel\t99999999999999999999"},
      {"a NUL in the line", std::string("move\tRU.A\tJ\told\0x\tnew", 22)},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<int> Bad;
    const tRunJournal J = DecodeJournal("torv run journal 1\nmove\tRU.OK\tS\ta\tb\n" + C.Line + "\r\n", &Bad);
    EXPECT_EQ(Bad, std::vector<int>{3});
    ASSERT_EQ(J.Moves.size(), 1u);
    EXPECT_EQ(J.Moves[0].Tag, "RU.OK");
    // Guards the cancel cases: a cancel with a wrong number must not fall back on the one move
    // that exists, number 0.
    EXPECT_FALSE(J.Moves[0].Cancelled);
    EXPECT_TRUE(J.Erases.empty());
  }
  std::vector<int> Bad;
  EXPECT_TRUE(DecodeJournal("move\tRU.A\tJ\told\tnew\n", &Bad).Empty());  // no first line: not ours
  EXPECT_EQ(Bad, std::vector<int>{1});
  Bad.clear();
  EXPECT_TRUE(DecodeJournal("", &Bad).Empty());
  EXPECT_EQ(Bad, std::vector<int>{1});
  // A tab would split the field when read back, and an empty field is refused on reading as well.
  EXPECT_FALSE(JournalFieldOk("a\tb"));
  EXPECT_FALSE(JournalFieldOk(""));
  EXPECT_TRUE(JournalFieldOk("jam\\rujam"));
}

}  // namespace

}  // namespace torv
