// The window's rule for device errors in a pass of many sends: the first shows its box.
#include "window/one_box_per_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_message_box.h"

namespace {

using Strings = std::vector<std::string>;
using window::OneBoxPerPass;

TEST(OneBoxPerPassTest, APassShowsItsFirstErrorAndAPassWithinItIsPartOfIt) {
  testing_support::RecordingMessageBox box;
  OneBoxPerPass boxes(box);
  boxes.Show("before");
  {
    const OneBoxPerPass::Pass outer(boxes);
    EXPECT_FALSE(outer.Failed());
    boxes.Show("first");
    boxes.Show("second");
    {
      const OneBoxPerPass::Pass inner(boxes);
      // A pass counts its own errors: inner has none yet although outer has failed. Its error
      // still shows no box, because the outer pass has already shown one.
      EXPECT_FALSE(inner.Failed());
      boxes.Show("inner");
      EXPECT_TRUE(inner.Failed());
    }
    boxes.Show("after the inner pass");
    EXPECT_TRUE(outer.Failed());
  }
  boxes.Show("between");
  {
    // The outer pass has ended, so a new pass may show its first error again.
    const OneBoxPerPass::Pass next(boxes);
    boxes.Show("next");
  }
  EXPECT_EQ(box.prompts, (Strings{"before", "first", "between", "next"}));
}

}  // namespace
