// The run journal's text: what is written reads back, and damaged or foreign
// lines are reported by number and never turned into moves or erases.
#include "app/run_journal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace torv {

namespace {

// A line of this release's journal: Text, a tab, its check.
std::string Line(const std::string& Text) {
  // Room for eight hex digits and the terminator. The check covers Text alone, not the tab or the
  // line feed, and is in lower case because the decoder refuses capitals.
  char Crc[9];
  std::snprintf(Crc, sizeof Crc, "%08x", static_cast<unsigned>(JournalCrc(Text)));
  return Text + "\t" + Crc + "\n";
}

// Encodes two moves and decodes them again: the side files must come back under the first move, in
// their order. A cancel mark names its move by index, so if side lines were numbered too, the mark
// for move 1 would miss the second move.
TEST(RunJournalTest, SideFilesTravelWithTheirMove) {
  tRunJournal J;
  J.Moves = {{"RU.JAM", 'J', "/m/rujam", "/n/RU.JAM", false}, {"RU.SQ", 'S', "/m/rusq", "/n/RU.SQ", true}};
  J.Moves[0].Sides = {{"/m/rujam.cmhw", "/n/RU.JAM.cmhw"}, {"/d/rujam.dpd", "/d/ru.jam.dpd"}};
  std::vector<int> Bad;
  const tRunJournal R = DecodeJournal(EncodeJournal(J), &Bad);
  EXPECT_TRUE(Bad.empty());
  ASSERT_EQ(R.Moves.size(), 2u);
  ASSERT_EQ(R.Moves[0].Sides.size(), 2u);
  EXPECT_EQ(R.Moves[0].Sides[1].From, "/d/rujam.dpd");
  EXPECT_EQ(R.Moves[0].Sides[1].To, "/d/ru.jam.dpd");
  EXPECT_TRUE(R.Moves[1].Sides.empty());
  EXPECT_TRUE(R.Moves[1].Cancelled) << "side lines take no move number";
  // A side line before any move belongs to none: damage.
  const std::string Orphan = "torv run journal 2\n" + Line("side\t/a\t/b") + Line("end\t1");
  const tRunJournal O = DecodeJournal(Orphan, &Bad);
  EXPECT_EQ(Bad, std::vector<int>{2});
  EXPECT_TRUE(O.Moves.empty());
}

TEST(RunJournalTest, WrittenJournalReadsBack) {
  tRunJournal J;
  J.Moves = {{"RU.JAM", 'J', "jam\\rujam", "new\\RU\\JAM", false}, {"Ru.Msg", 'F', "msg\\d\\", "new\\RU\\MSG", true}};
  J.Erases = {{"RU.OLD", "Sold\\sq"}, {"RU.KILLED", "Fmsg\\killed\\"}};
  std::vector<int> Bad;
  const std::string Text = EncodeJournal(J);
  EXPECT_EQ(Text.substr(0, 19), "torv run journal 2\n");
  const tRunJournal R = DecodeJournal(Text, &Bad);
  EXPECT_TRUE(Bad.empty());
  EXPECT_EQ(R.Version, 2);
  EXPECT_FALSE(R.CutShort);
  ASSERT_EQ(R.Moves.size(), 2u);
  EXPECT_EQ(R.Moves[1].Tag, "Ru.Msg");
  EXPECT_EQ(R.Moves[1].Type, 'F');
  EXPECT_EQ(R.Moves[1].OldPath, "msg\\d\\");
  EXPECT_EQ(R.Moves[1].NewPath, "new\\RU\\MSG");
  EXPECT_EQ(R.Moves[1].Line, 3);
  EXPECT_FALSE(R.Moves[0].Cancelled);
  EXPECT_TRUE(R.Moves[1].Cancelled);
  // Comparing erases leaves Line out: those in J were given none, while those read back carry
  // theirs.
  EXPECT_EQ(R.Erases, J.Erases);
  EXPECT_EQ(R.Erases[0].Line, 5);
  // A cancel mark appended later applies to the move it names; one a killed
  // run did not finish is left out and is no damage.
  const tRunJournal C = DecodeJournal(Text + JournalCancelLine(0) + "cancel\t1\t9a", &Bad);
  // Both marks stand after the end line. A cancel mark may follow it without being damage, while
  // an erase in that place is reported.
  EXPECT_TRUE(C.Moves[0].Cancelled);
  EXPECT_TRUE(Bad.empty());
  // The journal of an earlier release: moves and cancel marks as they were,
  // erases without their area.
  const tRunJournal Old =
      DecodeJournal("torv run journal 1\nmove\tRU.A\tJ\told\tnew\r\n\ncancel\t0\nerase\tFmsg\\x\\\n", &Bad);
  EXPECT_TRUE(Bad.empty());
  EXPECT_EQ(Old.Version, 1);
  EXPECT_FALSE(Old.CutShort);
  ASSERT_EQ(Old.Moves.size(), 1u);
  EXPECT_TRUE(Old.Moves[0].Cancelled);
  ASSERT_EQ(Old.Erases.size(), 1u);
  EXPECT_EQ(Old.Erases[0].Tag, "");
  EXPECT_EQ(Old.Erases[0].Spec, "Fmsg\\x\\");
  EXPECT_EQ(Old.Erases[0].Line, 5);
}

TEST(RunJournalTest, DamagedLinesAreSkippedAndReported) {
  const std::string Long(256, 'x');
  const std::string Good = Line("move\tRU.OK\tS\ta\tb");
  struct tCase {
    const char* Name;
    std::string Line;
  };
  // The cases down to the NUL one carry a right check, so what refuses them is the rule for their
  // fields and not the checksum. The changed byte is the reverse: its fields are sound, but RU.B
  // stands before the check made for RU.A.
  const tCase Cases[] = {
      {"unknown record", Line("copy\ta\tb")},
      {"move without new path", Line("move\tRU.A\tJ\told")},
      {"move with a field too many", Line("move\tRU.A\tJ\told\tnew\textra")},
      {"move of a packet", Line("move\tRU.A\tP\told\tnew")},
      {"move of an unknown kind", Line("move\tRU.A\tJJ\told\tnew")},
      {"empty tag", Line("move\t\tJ\told\tnew")},
      {"path longer than a short string", Line("move\tRU.A\tJ\t" + Long + "\tnew")},
      {"erase of a packet", Line("erase\tRU.A\tP/out/x.pkt")},
      {"erase without a path", Line("erase\tRU.A\tJ")},
      {"erase without its area", Line("erase\tJjam\\x")},
      {"erase with an empty area", Line("erase\t\tJjam\\x")},
      {"cancel of a move not there", Line("cancel\t5")},
      {"cancel that is no number", Line("cancel\t-1")},
      {"cancel of a huge number", Line("cancel\t99999999999999999999")},
      {"a NUL in the line", Line(std::string("move\tRU.A\tJ\told\0x\tnew", 22))},
      {"a CR before the line feed", Line("erase\tRU.A\tJjam\\x").insert(Line("erase\tRU.A\tJjam\\x").size() - 1, "\r")},
      {"a changed byte", "erase\tRU.B" + Line("erase\tRU.A\tJjam\\x").substr(10)},
      {"no check", "erase\tRU.A\tJjam\\x\n"},
      {"a check in capitals", "move\tRU.A\tJ\ta\tb\t" + [] {
         // The check starts at byte 16, after 15 bytes of text and a tab. The case needs a check
         // with at least one letter in it: digits alone would stay the same in capitals, and the
         // line would be sound.
         std::string C = Line("move\tRU.A\tJ\ta\tb").substr(16, 8);
         for (char& Ch : C) Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
         return C;
       }() + "\n"},
      {"an empty line", "\n"},
      {"a line of an earlier release", "erase\tJjam\\x\n"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<int> Bad;
    const tRunJournal J = DecodeJournal("torv run journal 2\n" + Good + C.Line + Line("end\t2"), &Bad);
    EXPECT_EQ(Bad, std::vector<int>{3});
    EXPECT_FALSE(J.CutShort);
    ASSERT_EQ(J.Moves.size(), 1u);
    EXPECT_EQ(J.Moves[0].Tag, "RU.OK");
    EXPECT_FALSE(J.Moves[0].Cancelled);
    EXPECT_TRUE(J.Erases.empty());
  }
  std::vector<int> Bad;
  EXPECT_TRUE(DecodeJournal("move\tRU.A\tJ\told\tnew\n", &Bad).Empty());  // no first line: not ours
  EXPECT_EQ(Bad, std::vector<int>{1});
  Bad.clear();
  EXPECT_EQ(DecodeJournal("torv run journal 3\n" + Good, &Bad).Version, 0);
  EXPECT_EQ(Bad, std::vector<int>{1});
  Bad.clear();
  EXPECT_TRUE(DecodeJournal("", &Bad).Empty());
  EXPECT_EQ(Bad, std::vector<int>{1});
  // A tab would split the field in two on reading, and the decoder refuses a line with an empty
  // tag or area.
  EXPECT_FALSE(JournalFieldOk("a\tb"));
  EXPECT_FALSE(JournalFieldOk(""));
  EXPECT_TRUE(JournalFieldOk("jam\\rujam"));
}

// The end line tells a whole journal from one that lost lines at its end, or
// had lines taken out or put in.
TEST(RunJournalTest, EndLineShowsAJournalCutShort) {
  tRunJournal J;
  J.Moves = {{"RU.JAM", 'J', "jam\\rujam", "new\\rujam", false}};
  J.Erases = {{"RU.OLD", "Jjam\\old"}, {"RU.GONE", "Jjam\\gone"}};
  const std::string Text = EncodeJournal(J);
  const std::size_t EndLine = Text.rfind("end\t");
  struct tCase {
    const char* Name;
    std::string Text;
    bool CutShort;
    std::vector<int> Bad;
  };
  const std::string Second = Line("erase\tRU.GONE\tJjam\\gone");
  const tCase Cases[] = {
      {"whole", Text, false, {}},
      {"without the end line", Text.substr(0, EndLine), true, {}},
      {"cut inside the end line", Text.substr(0, EndLine + 6), true, {5}},
      {"cut inside an erase line", Text.substr(0, EndLine - 5), true, {4}},
      {"a line taken out", Text.substr(0, EndLine - Second.size()) + Text.substr(EndLine), false, {4}},
      {"a line put in", Text.substr(0, EndLine) + Line("erase\tRU.X\tJjam\\x") + Text.substr(EndLine), false, {6}},
      {"an erase after the end", Text + Line("erase\tRU.X\tJjam\\x"), false, {6}},
      {"a second end line", Text + Line("end\t4"), false, {6}},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<int> Bad;
    const tRunJournal R = DecodeJournal(C.Text, &Bad);
    EXPECT_EQ(R.CutShort, C.CutShort);
    EXPECT_EQ(Bad, C.Bad);
    EXPECT_EQ(R.Moves.size(), 1u);
  }
}

// 0xCBF43926 is the well-known CRC-32 result for these nine digits. Another polynomial, start
// value or final inversion would show here at once, and would make journals already on disk
// unreadable.
TEST(RunJournalTest, CheckIsCrc32) {
  EXPECT_EQ(JournalCrc(""), 0u);
  EXPECT_EQ(JournalCrc("123456789"), 0xCBF43926u);
}

}  // namespace

}  // namespace torv
