/*
 * Checks how moving, removing and adding posts renumbers a log. Each table row starts with posts a
 * to e at positions 1 to 5, runs its steps, and compares the final order written as text and
 * position, such as "a1 d2 b3 c4 e5". Rows can store some posts under the log's long identifier,
 * so the same rules are tried on mixed data. A separate test covers posts that no longer exist.
 */
#include <cctype>
#include <map>

#include "log_fixture.h"

namespace taldex::log {
namespace {

using testing::LogTest;

// One step on a log whose posts a..e start at positions 1..5. Moves use the
// post records as they were when made, so later moves work from old copies.
struct Step {
  enum Op { kMove, kRemove, kAdd } op;
  std::string post;
  // Only kMove reads this. A remove step that expects an error gives 0 here just to reach the next
  // field.
  int64_t target = 0;
  std::string error = {};  // the step's expected error; empty: success
};

struct OrderCase {
  const char* name;
  std::string long_id_posts;  // which of a..e the earlier server stored under the long identifier
  std::vector<Step> steps;
  // What Order(log) must give after the last step, with failed steps having changed nothing.
  std::string order;
};

// GoogleTest finds this by argument lookup in the type's namespace and prints the row's name
// instead of its raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// Posts between the old and new place shift by one: moving d from 4 to 2 pushes b to 3 and c to 4.
// Removal closes its gap, but the log's counter does not go back. After c is removed the posts end
// at 4 while the counter stands at 5, so f gets 6. Position 5 is then empty and cannot be a
// target, while moving f to 4 pushes e to 5 and closes the gap.
const OrderCase kOrderCases[] = {
    {"move d to 2", "", {{Step::kMove, "d", 2}}, "a1 d2 b3 c4 e5"},
    {"move b to 4", "", {{Step::kMove, "b", 4}}, "a1 c2 d3 b4 e5"},
    {"move to its own place", "", {{Step::kMove, "c", 3}}, "a1 b2 c3 d4 e5"},
    {"move to the front", "", {{Step::kMove, "e", 1}}, "e1 a2 b3 c4 d5"},
    {"move to the end", "", {{Step::kMove, "a", 5}}, "b1 c2 d3 e4 a5"},
    {"move past the end", "", {{Step::kMove, "b", 6, "No post found at the position"}}, "a1 b2 c3 d4 e5"},
    {"move to 0", "", {{Step::kMove, "b", 0, "Invalid position"}}, "a1 b2 c3 d4 e5"},
    {"move to -3", "", {{Step::kMove, "b", -3, "Invalid position"}}, "a1 b2 c3 d4 e5"},
    {"moves from old copies", "", {{Step::kMove, "d", 2}, {Step::kMove, "b", 5}, {Step::kMove, "e", 1}},
     "e1 a2 d3 c4 b5"},
    {"remove the last", "", {{Step::kRemove, "e"}}, "a1 b2 c3 d4"},
    {"remove the first", "", {{Step::kRemove, "a"}}, "b1 c2 d3 e4"},
    {"remove twice", "", {{Step::kRemove, "c"}, {Step::kRemove, "c", 0, "not found"}}, "a1 b2 d3 e4"},
    {"an addition after a removal leaves a gap", "",
     {{Step::kRemove, "c"}, {Step::kAdd, "f"}, {Step::kMove, "f", 5, "No post found at the position"}},
     "a1 b2 d3 e4 f6"},
    {"a move across the gap closes it", "", {{Step::kRemove, "c"}, {Step::kAdd, "f"}, {Step::kMove, "f", 4}},
     "a1 b2 d3 f4 e5"},
    {"long identifiers: move d to 2", "bd", {{Step::kMove, "d", 2}}, "a1 d2 b3 c4 e5"},
    {"long identifiers: move b to 4", "ace", {{Step::kMove, "b", 4}}, "a1 c2 d3 b4 e5"},
    {"long identifiers: move onto a long one", "e", {{Step::kMove, "a", 5}}, "b1 c2 d3 e4 a5"},
    {"long identifiers: remove the first", "ce", {{Step::kRemove, "a"}}, "b1 c2 d3 e4"},
    {"long identifiers: remove a long one", "b", {{Step::kRemove, "b"}, {Step::kMove, "e", 1}}, "e1 a2 c3 d4"},
};

class PostOrderTest : public LogTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PostOrderTest, ResultingOrder) {
  const OrderCase& c = GetParam();
  const Log log = MakeLog();
  std::map<std::string, Post> posts;
  int64_t position = 0;
  for (const std::string name : {"a", "b", "c", "d", "e"}) {
    ++position;
    // A post stored by hand does not advance the counter. With "bd", b is put at 2, and unless the
    // counter is moved to 2 as well, Add would give c position 2 again.
    if (c.long_id_posts.find(name) != std::string::npos) {
      posts[name] = AddUnderLongID(log, "Pold" + name, "Tia", name, position);
      // Keep the log's counter in step, as the earlier server did.
      ASSERT_TRUE(counter::Next("next_post_id", log.ShortID));
    } else {
      posts[name] = Add(log, "Tia", name);
    }
  }
  // Stops the row here if the start is wrong, since the expected orders all build on it.
  ASSERT_EQ(Order(log), "a1 b2 c3 d4 e5");

  for (const Step& step : c.steps) {
    // Starts as success, which kAdd relies on because it never sets it.
    base::Status status;
    switch (step.op) {
      case Step::kMove:
        // The record may be out of date, so Move has to work from the stored position. In "moves
        // from old copies", b still says 2 when it really stands at 3 after d's move; going to 5
        // must give a1 d2 c3 e4 b5.
        status = posts[step.post].Move(step.target);
        if (status) {
          EXPECT_EQ(posts[step.post].Position, step.target);
        }
        break;
      case Step::kRemove:
        if (auto removed = RemovePost(posts[step.post].ID); removed) {
          EXPECT_EQ(removed->Text, step.post);
        } else {
          status = base::Fail(removed.error());
        }
        break;
      case Step::kAdd:
        posts[step.post] = Add(log, "Tia", step.post);
        break;
    }
    if (step.error.empty()) {
      EXPECT_TRUE(status) << step.post << ": " << status.error().message();
    } else {
      // A step that succeeds where an error is expected ends the row, as there is no error to
      // compare.
      ASSERT_FALSE(status) << step.post;
      EXPECT_EQ(status.error().message(), step.error);
    }
  }
  EXPECT_EQ(Order(log), c.order);
}

INSTANTIATE_TEST_SUITE_P(Log, PostOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                           std::string name;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique. "move to -3" becomes "move_to__3",
                           // which stays distinct from "move_to_0".
                           for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

TEST_F(LogTest, MoveOrRemoveOfAMissingPostIsNotFound) {
  const Log log = MakeLog();
  Post post = Add(log, "Tia", "a");
  ASSERT_TRUE(RemovePost(post.ID));
  EXPECT_TRUE(post.Move(1).error().Is(mongo::kNotFound));
  EXPECT_TRUE(RemovePost(post.ID).error().Is(mongo::kNotFound));
  // The operator-like text is looked up as an ordinary ID and matches nothing.
  EXPECT_TRUE(RemovePost("$gt").error().Is(mongo::kNotFound));
}

}  // namespace
}  // namespace taldex::log
