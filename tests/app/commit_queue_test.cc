// The commit queue: a real run makes, moves and erases bases and keeps its
// journal; a preview (a dry run) goes through the same calls and leaves every
// file as it was, saying instead what it would do.
#include "app/commit_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/options.h"
#include "app/run_log.h"
#include "msgbase/base_files.h"
#include "platform/env.h"
#include "support/memory_areas.h"
#include "support/quiet_console.h"
#include "support/scratch_dir.h"
#include "util/error.h"

namespace torv {
namespace {

std::set<std::string> Listing(const std::string& Dir) {
  std::set<std::string> Names;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Dir)) {
    Names.insert(std::filesystem::relative(E.path(), Dir).string());
  }
  return Names;
}

TEST(CommitQueueTest, APreviewGoesThroughEveryStepAndChangesNoFile) {
  for (const bool Preview : {false, true}) {
    SCOPED_TRACE(Preview ? "preview" : "real run");
    tQuietConsole Quiet;
    tScratchDir Dir;
    tOptions Options;
    Options.DataBaseName = Dir / "torv.dat";
    tRunLog Log;
    {
      tCommitQueue Maker(CurrentEnv(), Log, Options);
      ASSERT_FALSE(Maker.MakeBase("S" + Dir / "a"));
    }
    const std::set<std::string> Before = Listing(Dir.Path());
    ASSERT_FALSE(Before.empty());

    tCommitQueue Q(CurrentEnv(), Log, Options);
    if (Preview) Q.Preview();
    Q.TakeJournal();
    EXPECT_FALSE(Q.MakeBase("S" + Dir / "b"));
    const std::size_t Move = Q.PlanMove({"A", 'S', Dir / "a", Dir / "c", false});
    EXPECT_FALSE(Q.WriteJournal());
    EXPECT_EQ(std::filesystem::exists(Dir / "torv.dat.journal"), !Preview);
    tError Why;
    tMoveReport Report;
    EXPECT_EQ(Q.MoveBase(Move, "S" + Dir / "a", "S" + Dir / "c", &Why, &Report), tMoveResult::kMoved);
    // In a preview the moved base is still at its old path.
    EXPECT_EQ(Q.OnDiskSpec("S" + Dir / "c"), Preview ? "S" + Dir / "a" : "S" + Dir / "c");
    Q.QueueErase("B", "S" + Dir / "b");
    EXPECT_TRUE(Q.EraseQueued('S', Dir / "b"));
    tMemoryAreas NoAreas;
    Q.CarryOut(NoAreas);

    if (Preview) {
      EXPECT_EQ(Listing(Dir.Path()), Before);
      ASSERT_EQ(Log.Summary().Erased.size(), 1u);
      EXPECT_EQ(Log.Summary().Erased[0], "S" + Dir / "b");
    } else {
      EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "S" + Dir / "a"));
      EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "S" + Dir / "b"));  // made, then erased after the store
      EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "S" + Dir / "c"));
      EXPECT_FALSE(std::filesystem::exists(Dir / "torv.dat.journal"));  // nothing left to journal
      EXPECT_TRUE(Log.Summary().Erased.empty());
    }
    EXPECT_FALSE(Log.Incomplete());
  }
}

}  // namespace
}  // namespace torv
