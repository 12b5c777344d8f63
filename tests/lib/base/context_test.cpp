/*
 * Checks that adding to a Context gives a new one and leaves the old as it was, and that a
 * CancelSource runs its callbacks and marks the contexts tied to it as done.
 */
#include "base/context.h"

#include <gtest/gtest.h>

namespace base {
namespace {

const ContextKey<int> kNumber{"number"};
const ContextKey<std::string> kName{"name"};

TEST(Context, ValuesShadowAndStayImmutable) {
  Context root;
  Context one = root.With(kNumber, std::make_shared<int>(1));
  Context two = one.With(kNumber, std::make_shared<int>(2)).With(kName, std::make_shared<std::string>("x"));
  EXPECT_EQ(root.Value(kNumber), nullptr);
  EXPECT_EQ(*one.Value(kNumber), 1);
  EXPECT_EQ(*two.Value(kNumber), 2);
  EXPECT_EQ(*two.Value(kName), "x");
  EXPECT_EQ(one.Value(kName), nullptr);
}

TEST(Context, CancelRunsCallbacksOnceAndLateSubscribersAtOnce) {
  auto source = std::make_shared<CancelSource>();
  Context ctx = Context().WithCancel(source);
  int calls = 0;
  // Adds 100 so that a run after Unsubscribe would show: calls would be 101, not 1.
  uint64_t dropped = source->OnCancel([&] { calls += 100; });
  source->OnCancel([&] { ++calls; });
  source->Unsubscribe(dropped);
  EXPECT_FALSE(ctx.Done());
  // Err() holds a success until the cancel, hence true here.
  EXPECT_TRUE(ctx.Err());
  source->Cancel();
  source->Cancel();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ctx.Done());
  EXPECT_TRUE(ctx.Err().error().Is(kContextCanceled));
  source->OnCancel([&] { ++calls; });
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace base
