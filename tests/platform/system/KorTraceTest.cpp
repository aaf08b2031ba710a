/*
 * Checks trace channels and class descriptors through their public calls. Activation and the
 * capture target are static state of KorTrace and outlast a single test, so each trace test puts
 * back what it changed, and a new one must do the same.
 */
#include <gtest/gtest.h>

#include "platform/system/KorMetaClass.h"
#include "platform/system/KorTrace.h"

namespace {

TEST(KorTraceTest, ActivationIsSharedByNameAndReachesLaterChannels) {
  KorTrace early("TraceTestChannel", "", KorTraModeModule, "STDERR", 1024);
  KorTrace other("SomeOtherChannel", "", KorTraModeModule, "STDERR", 1024);
  EXPECT_EQ(*early.GetActivation(), 0);
  KorTrace::Activate("TraceTestChannel", 1);
  // Built after Activate, so reading 1 from it shows that the activation is kept under the name,
  // not just pushed to the channels that existed at the time.
  KorTrace late("TraceTestChannel", "", KorTraModeComponent, "STDERR", 1024);
  EXPECT_EQ(*early.GetActivation(), 1);
  EXPECT_EQ(*late.GetActivation(), 1);
  EXPECT_EQ(*other.GetActivation(), 0);
  KorTrace::Activate("TraceTestChannel", 0);
  EXPECT_EQ(*early.GetActivation(), 0);
}

TEST(KorTraceTest, CapturedOutputIsFormattedLikePrintf) {
  KorTrace channel("TraceTestChannel", "", KorTraModeModule, "STDERR", 8);
  std::string captured;
  std::string* previous = KorTrace::SetCapture(&captured);
  channel.TraPrint("Retrieved %d GPs.\n", 3);
  channel.TraPrint("\t\tleft: %f\tright: %f\n", 1.0, 3.0);
  channel.TraPrint("%s", std::string(3000, 'x').c_str());
  KorTrace::SetCapture(previous);
  const std::string lines = "Retrieved 3 GPs.\n\t\tleft: 1.000000\tright: 3.000000\n";
  // A line longer than the channel's line size is printed whole.
  EXPECT_EQ(captured, lines + std::string(3000, 'x'));
}

TEST(KorMetaClassTest, KindFollowsTheBaseChain) {
  KorMetaClass base("Base", nullptr);
  KorMetaClass derived("Derived", &base);
  KorMetaClass unrelated("Unrelated", nullptr);
  EXPECT_EQ(derived.IsAKindOf(&base), 1);
  // A class counts as a kind of itself, and a null class gives 0.
  EXPECT_EQ(derived.IsAKindOf(&derived), 1);
  EXPECT_EQ(base.IsAKindOf(&derived), 0);
  EXPECT_EQ(derived.IsAKindOf(&unrelated), 0);
  EXPECT_EQ(derived.IsAKindOf(nullptr), 0);
}

}  // namespace
