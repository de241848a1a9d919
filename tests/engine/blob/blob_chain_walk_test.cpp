// The one walk of a BLOB chain's links.
#include "engine/blob/blob_chain_walk.h"

#include <gtest/gtest.h>

namespace varnex {
namespace {

using TLink = TBlobChainWalk::TLink;

TEST(BlobChainWalkTest, LinksEndFollowOrBreakTheChain) {
  TBlobChainWalk walk(3, 10);  // blocks 1..10, starting at 3
  EXPECT_EQ(walk.Classify(0), TLink::kEnd);
  EXPECT_EQ(walk.Classify(-1), TLink::kOutOfRange);
  EXPECT_EQ(walk.Classify(11), TLink::kOutOfRange);
  EXPECT_EQ(walk.Classify(3), TLink::kLoop);  // the first block is walked
  EXPECT_EQ(walk.Classify(7), TLink::kFollow);
  EXPECT_EQ(walk.Count(), 1);  // classifying enters nothing

  EXPECT_EQ(walk.Follow(7), TLink::kFollow);
  EXPECT_EQ(walk.Current(), 7);
  EXPECT_EQ(walk.Follow(3), TLink::kLoop);
  EXPECT_EQ(walk.Current(), 7);  // a broken link leaves the walk where it was
  EXPECT_EQ(walk.Count(), 2);
  EXPECT_TRUE(walk.Walked().contains(3) && walk.Walked().contains(7));
}

TEST(BlobChainWalkTest, ReadAheadIsTheValuesBlocksStillToCome) {
  // 512-byte blocks hold 494 bytes: a value of 1000 bytes takes 3 blocks.
  EXPECT_EQ(TBlobChainWalk::BlocksAhead(1000, 512, 0), 3);
  EXPECT_EQ(TBlobChainWalk::BlocksAhead(1000, 512, 1), 2);
  EXPECT_EQ(TBlobChainWalk::BlocksAhead(1000, 512, 2), 1);
  EXPECT_EQ(TBlobChainWalk::BlocksAhead(1000, 512, 5), 1);  // at least 1
  EXPECT_EQ(TBlobChainWalk::BlocksAhead(0, 512, 0), 1);
}

}  // namespace
}  // namespace varnex
