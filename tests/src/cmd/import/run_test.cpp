// Whole imports against the stand-in archive: a new log, batches, running
// again, an interruption and a lost connection, refusals (login, permission,
// a post), unreadable lines, the dry run, appending to a log by either
// identifier.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/taldex-import/run.h"
#include "fake_archive.h"

namespace taldex::import {
namespace {

// Callers keep the result in a local variable, because the arguments of a run are string views and
// would dangle if they pointed into a temporary.
std::string FixturePath(const std::string& name) { return std::string(TALDEX_FIXTURES_DIR) + "/irclogs/" + name; }

// Reads in binary so that the bytes arrive untouched, which the Windows-1252 fixture depends on. A
// missing file fails the expectation and gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A plain log of count spoken lines, a minute apart from 20:00 on.
std::string PlainLog(size_t count, std::string_view prefix = "line") {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    const size_t minutes = 20 * 60 + i;
    // A stamp like "[20:00:00]" is ten characters and a terminating null, which fits in sixteen.
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "[%02zu:%02zu:00]", (minutes / 60) % 24, minutes % 60);
    text += std::string(stamp) + " <Bram> " + std::string(prefix) + " " + std::to_string(i + 1) + "\n";
  }
  return text;
}

// What a run leaves behind: its result, the two output streams apart, and how often it asked for a
// password.
struct Outcome {
  base::Status status;
  std::string out;
  std::string err;
  size_t passwords_asked = 0;
};

// One archive and one set of options that outlive a single run. Calling Run again on the same
// Importer meets the logs the earlier run made; a test that needs an empty server makes a new
// Importer.
struct Importer {
  testing::FakeArchive archive;
  // Put before the arguments of every run. A test may replace the list, for instance to leave out
  // the server.
  std::vector<std::string_view> leading = {"--server", "http://archive.test", "--tz", "Europe/Berlin"};
  std::string password = "secret";
  // Tests set this to a condition on the archive's state to stop a run at a known point, and must
  // reset it before a run that is meant to finish.
  std::function<bool()> interrupted = [] { return false; };

  // Runs taldex-import with args (FILE last), reading contents as the file.
  Outcome Run(std::vector<std::string_view> args, const std::string& contents) {
    std::vector<std::string_view> all = leading;
    // The test's own arguments come after the leading ones, so the FILE they end with stays last
    // on the command line.
    all.insert(all.end(), args.begin(), args.end());
    auto command = ParseCommandLine(all);
    EXPECT_TRUE(command) << command.error().message();
    // A command line that does not parse gives a failed status, so a test that goes on to check
    // the status does not mistake it for a run.
    if (!command) return {base::Fail("bad command line"), "", ""};
    // Declared before env because the password callback below counts into it by reference.
    Outcome outcome{base::Ok(), "", ""};
    std::ostringstream out;
    std::ostringstream err;
    // The contents come from this stream, so a name such as "s.txt" in the arguments need not
    // exist on disk; it matters for messages and for the channel or date it may hold.
    std::istringstream input(contents);
    const Environment env{.transport = archive,
                          .password = [&](std::string_view) -> base::Result<std::string> {
                            // Counted so that a test can show that a run which needs no login
                            // never asked.
                            ++outcome.passwords_asked;
                            return password;
                          },
                          .out = out,
                          .err = err,
                          .terminal = false,
                          .clock = [] { return 0.0; },
                          .interrupted = interrupted};
    // Qualified, because inside this struct plain Run would find the member function and not the
    // importer's.
    outcome.status = import::Run(*command, input, env);
    outcome.out = out.str();
    outcome.err = err.str();
    // Checked after each run, so every test here also tests that what was sent fits the schema,
    // whatever else it looks at.
    EXPECT_EQ(archive.invalid_documents, 0u) << "every document valid against the API's schema";
    return outcome;
  }

  // The texts of the first log's posts, in order.
  std::vector<std::string> Texts(size_t log = 0) const {
    std::vector<std::string> texts;
    // An empty list for a log that was never made lets the caller's comparison fail with a
    // readable difference instead of indexing past the end.
    if (archive.logs.size() <= log) return texts;
    for (const auto& post : archive.logs[log].posts) texts.push_back(post.text);
    return texts;
  }
};

// Both ends are included, and the texts match PlainLog's: Numbered(1, 250) is what a log of 250
// lines imports as.
std::vector<std::string> Numbered(size_t from, size_t to, std::string_view prefix = "line") {
  std::vector<std::string> texts;
  for (size_t i = from; i <= to; ++i) texts.push_back(std::string(prefix) + " " + std::to_string(i));
  return texts;
}

// One newline at the end is dropped before the search, so "added ...\nL1\n" gives "L1". With no
// newline left, rfind returns npos, and npos + 1 wraps to 0, which takes the whole text.
std::string LastLine(const std::string& text) {
  std::string_view view = text;
  if (view.ends_with('\n')) view.remove_suffix(1);
  return std::string(view.substr(view.rfind('\n') + 1));
}

// The plainest full import, checked from all sides: the log made, the posts stored, both output
// streams, the requests sent and the session closed.
TEST(Run, ImportsAFileIntoANewLogAndPrintsItsShortIdentifier) {
  Importer importer;
  const std::string path = FixturePath("irssi/#tavern.log");
  Outcome outcome = importer.Run({"--user", "Tester", path}, ReadFile(path));
  ASSERT_TRUE(outcome.status) << outcome.status.error().message();
  ASSERT_EQ(importer.archive.logs.size(), 1u);
  const auto& log = importer.archive.logs[0];
  EXPECT_EQ(log.channel, "#tavern") << "from the file's name";
  // Compared in UTC so that the check does not depend on the offset the archive holds: 23:40 at
  // +01:00 is 22:40.
  EXPECT_EQ(base::FormatRFC3339(base::ToUTC(log.date)), "2018-03-04T22:40:00Z") << "the first post's time";
  ASSERT_EQ(log.posts.size(), 10u);
  EXPECT_EQ(log.posts[0].kind, "text");
  EXPECT_EQ(log.posts[0].nick, "Bram");
  EXPECT_EQ(log.posts[0].text, "Welcome to the Prancing Pony, traveller.");
  EXPECT_EQ(log.posts[1].kind, "action");
  EXPECT_EQ(log.posts[7].text, "lights his pipe.");
  // The post logged at midnight in Berlin, 00:00 on 5 March, is still 4 March in UTC.
  EXPECT_EQ(base::FormatRFC3339(base::ToUTC(log.posts[7].time)), "2018-03-04T23:00:00Z");
  // The identifier stands alone on the last line of the output, where LastLine picks it up in
  // other tests.
  EXPECT_EQ(outcome.out, "added 10 posts from " + path +
                             " to the log L1 in #tavern (irssi, 4 requests); left out 10 events and 4 lines of the "
                             "client's own\nL1\n");
  // Notices on the way go to the error stream and leave the output to the summary and the
  // identifier.
  EXPECT_EQ(outcome.err, "taldex-import: made the log L1 in #tavern\n");
  // The order matters: the channel's logs are looked at before a new one is made, which is how an
  // earlier import is found. Ten posts fit in one AddPosts. The summary's four requests are one
  // fewer than the five operations here.
  EXPECT_EQ(importer.archive.operations,
            (std::vector<std::string>{"Login", "LogsInChannel", "AddLog", "AddPosts", "Logout"}));
  EXPECT_FALSE(importer.archive.logged_in) << "the session is ended";
}

TEST(Run, AddsPostsInBatchesAndNothingTwiceWhenRunAgain) {
  Importer importer;
  const std::string file = PlainLog(250);
  Outcome first = importer.Run({"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", "s.txt"}, file);
  ASSERT_TRUE(first.status) << first.status.error().message();
  // A batch holds at most 100 posts, so 250 go out as 100, 100 and 50.
  EXPECT_EQ(importer.archive.batch_sizes, (std::vector<size_t>{100, 100, 50}));
  EXPECT_EQ(importer.Texts(), Numbered(1, 250));
  EXPECT_EQ(LastLine(first.out), "L1");
  // Two more than the four of an import with a single batch, for the two further batches.
  EXPECT_NE(first.out.find("(plain, 6 requests)"), std::string::npos) << first.out;

  // The same command against the same archive, which now holds the log. The rerun has to find it
  // in the channel without being told its identifier.
  Outcome again = importer.Run({"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", "s.txt"}, file);
  ASSERT_TRUE(again.status) << again.status.error().message();
  EXPECT_EQ(again.out, "nothing to add: the log L1 holds all 250 posts of s.txt already\nL1\n");
  // Still the three batches of the first run: the list grows with each batch, so a fourth entry
  // would mean something was sent again.
  EXPECT_EQ(importer.archive.batch_sizes.size(), 3u) << "no posts sent";
  EXPECT_EQ(importer.archive.logs.size(), 1u) << "no second log";
  EXPECT_EQ(importer.Texts().size(), 250u);
}

// Changes the archive behind the importer's back between two runs: first an edit and an added post
// in a finished log, then an edit at the very place where an interrupted import has to continue.
TEST(Run, ARerunAfterChangesOnTheServerAddsNothingTwice) {
  Importer importer;
  const std::string file = PlainLog(250);
  const std::vector<std::string_view> args = {"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", "s.txt"};
  ASSERT_TRUE(importer.Run(args, file).status);
  testing::FakeArchive::Log& log = importer.archive.logs[0];
  log.posts[120].text = "line 121, typo mended";
  // Goes straight into the archive, as if someone had posted after the import. It lies a minute
  // after the last post and is not in the file.
  importer.archive.AddPost(log.short_id, {.id = "",
                                          .time = base::AddSeconds(log.posts.back().time, 60),
                                          .kind = "text",
                                          .nick = "Alice",
                                          .text = "(ooc: thanks for the scene!)"});
  Outcome again = importer.Run(args, file);
  ASSERT_TRUE(again.status) << again.status.error().message();
  // The message counts the file's 250 posts, not the 251 the log now holds.
  EXPECT_EQ(again.out, "nothing to add: the log L1 holds all 250 posts of s.txt already\nL1\n");
  EXPECT_EQ(importer.archive.logs[0].posts.size(), 251u);

  // Interrupted after 100, its last post edited: the rest, once each.
  Importer interrupted;
  // True once exactly one batch has arrived, so the run stops with 100 of 250 posts stored.
  interrupted.interrupted = [&] { return interrupted.archive.batch_sizes.size() == 1; };
  ASSERT_FALSE(interrupted.Run(args, file).status);
  interrupted.archive.logs[0].posts[99].nick = "Bram_";
  // Without this the condition would still hold at the start of the rerun, since the archive still
  // counts one batch.
  interrupted.interrupted = [] { return false; };
  ASSERT_TRUE(interrupted.Run(args, file).status);
  std::vector<std::string> want = Numbered(1, 250);
  // Texts does not show nicks, so the edited post compares equal, and a duplicate or a gap would
  // show at once.
  EXPECT_EQ(interrupted.Texts(), want);
}

TEST(Run, ALostConnectionIsContinuedByRunningAgain) {
  Importer importer;
  const std::string file = PlainLog(250);
  const std::vector<std::string_view> args = {"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", "s.txt"};
  // The limit falls inside the second batch: the first 100 posts and 30 of the next are stored,
  // and then the answer is lost.
  importer.archive.lose_connection_at = 130;
  Outcome lost = importer.Run(args, file);
  ASSERT_FALSE(lost.status);
  // Without an answer the importer cannot know how much of the batch arrived, so the message says
  // "may hold some" and gives the lines of the whole batch, 101 to 200.
  EXPECT_EQ(lost.status.error().message(),
            "no answer for the posts of lines 101 to 200: Recv failure: Connection reset by peer; the log L1 may hold "
            "some of them: run the same command again to continue after the last one it holds");
  EXPECT_EQ(importer.Texts(), Numbered(1, 130));

  Outcome again = importer.Run(args, file);
  ASSERT_TRUE(again.status) << again.status.error().message();
  // The rerun goes by what the log holds and not by batches: it continues at post 131, in the
  // middle of the batch that was lost.
  EXPECT_EQ(importer.Texts(), Numbered(1, 250)) << "each post once, in the file's order";
  EXPECT_EQ(again.err, "taldex-import: the log L1 holds the first 130 of these posts already; adding the other 120\n");
  EXPECT_NE(again.out.find("added 120 posts"), std::string::npos) << again.out;
}

TEST(Run, AnInterruptionStopsBetweenBatches) {
  Importer importer;
  const std::string file = PlainLog(250);
  const std::vector<std::string_view> args = {"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", "s.txt"};
  // The condition becomes true after the first batch. The run has to notice it before sending the
  // second, so the posts stored are a whole batch.
  importer.interrupted = [&] { return importer.archive.batch_sizes.size() == 1; };
  Outcome stopped = importer.Run(args, file);
  ASSERT_FALSE(stopped.status);
  // Unlike after a lost connection the number is known here, so the message states it exactly.
  EXPECT_EQ(stopped.status.error().message(),
            "interrupted: 100 of 250 posts are in the log L1; run the same command again to add the rest");
  EXPECT_EQ(importer.Texts(), Numbered(1, 100));

  // Has to be reset, because the archive still counts one batch when the rerun begins.
  importer.interrupted = [] { return false; };
  Outcome again = importer.Run(args, file);
  ASSERT_TRUE(again.status) << again.status.error().message();
  EXPECT_EQ(importer.Texts(), Numbered(1, 250));
}

TEST(Run, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    // What the archive grants the user. Each refusal for a permission takes away one of the two
    // that a new log needs.
    std::vector<std::string> permissions;
    std::string password;
    std::string message;
  };
  // The messages name the missing permission and the command that grants it. The password "wrong"
  // differs from the one the other cases log in with.
  const Case cases[] = {
      {"a wrong password", {"member", "log.add", "post.add"}, "wrong",
       "login as Tester refused: Error logging in: WrongPass"},
      {"no post.add", {"member", "log.add"}, "secret",
       "Tester lacks the permission \"post.add\", which an operator grants with \"taldex-admin grant Tester "
       "post.add\"; nothing was written"},
      {"no log.add for a new log", {"member", "post.add"}, "secret",
       "Tester lacks the permission \"log.add\", which an operator grants with \"taldex-admin grant Tester "
       "log.add\"; nothing was written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Importer importer;
    // Set before the run, so that they apply from the login on.
    importer.archive.permissions = c.permissions;
    importer.password = c.password;
    const std::string path = FixturePath("irssi/#tavern.log");
    Outcome outcome = importer.Run({"--user", "Tester", path}, ReadFile(path));
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.error().message(), c.message);
    // A missing post.add has to be noticed before the log is made; found out only at the first
    // batch, it would leave an empty log behind.
    EXPECT_TRUE(importer.archive.logs.empty());
    // No identifier may be printed when there is no log to name.
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(Run, AServerErrorNamesTheLineWhosePostFailed) {
  Importer importer;
  importer.archive.refuse_text = "Last call!";
  const std::string path = FixturePath("irssi/#tavern.log");
  Outcome outcome = importer.Run({"--user", "Tester", path}, ReadFile(path));
  ASSERT_FALSE(outcome.status);
  // The line number is the file's, 21, while the count is of posts, 8, because events and the
  // client's own lines lie between them.
  EXPECT_EQ(outcome.status.error().message(),
            "line 21: the server refused its post: refused: Last call!; the log L1 holds the 8 posts before it");
  // All ten posts fit in one batch, so the archive kept the part of the batch before the refused
  // post.
  EXPECT_EQ(importer.Texts().size(), 8u);
}

TEST(Run, UnreadableLinesStopTheImportBeforeAnyRequest) {
  const std::string file = "20:40 <Bram> hi\ngarbage\n20:41 <Alice>\n" + std::string(9000, 'x') + "\n20:42 <Bram> bye\n";
  Importer strict;
  // The format is named, because with three of five lines unreadable none could be told from the
  // file.
  Outcome refused = strict.Run(
      {"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", "--format", "irssi", "s.log"}, file);
  ASSERT_FALSE(refused.status);
  EXPECT_EQ(refused.status.error().message(),
            "3 lines of s.log cannot be read as irssi (the format given); nothing was written (--lenient skips them)");
  // The overlong line is reported without an excerpt; the others show what was read.
  EXPECT_EQ(refused.err,
            "taldex-import: line 2: no time stamp at the start: garbage\n"
            "taldex-import: line 3: the message has no text: 20:41 <Alice>\n"
            "taldex-import: line 4: longer than 8192 bytes\n");
  // The refusal comes before the login, so a bad file costs neither a request nor a password
  // prompt.
  EXPECT_TRUE(strict.archive.operations.empty()) << "no request at all";
  EXPECT_EQ(refused.passwords_asked, 0u);

  Importer lenient;
  Outcome skipped =
      lenient.Run({"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", "--format", "irssi", "--lenient",
                   "s.log"},
                  file);
  ASSERT_TRUE(skipped.status) << skipped.status.error().message();
  EXPECT_EQ(lenient.Texts(), (std::vector<std::string>{"hi", "bye"}));
  // The same reason as in the strict run, but worded as "skipping", since the import goes on.
  EXPECT_NE(skipped.err.find("taldex-import: skipping line 2: no time stamp at the start: garbage\n"), std::string::npos);
  EXPECT_NE(skipped.out.find("; left out 3 unreadable lines\nL1\n"), std::string::npos) << skipped.out;
}

TEST(Run, ListsAtMostTwentyUnreadableLines) {
  std::string file;
  for (int i = 0; i < 25; ++i) file += "garbage\n";
  file += "20:42 <Bram> bye\n";
  Importer importer;
  Outcome outcome =
      importer.Run({"--user", "Tester", "--channel", "#t", "--date", "2018-03-04", "--format", "irssi", "s.log"}, file);
  ASSERT_FALSE(outcome.status);
  EXPECT_NE(outcome.err.find("line 20: no time stamp"), std::string::npos);
  EXPECT_EQ(outcome.err.find("line 21: no time stamp"), std::string::npos);
  EXPECT_NE(outcome.err.find("taldex-import: and 5 more\n"), std::string::npos) << outcome.err;
}

TEST(Run, ADryRunShowsWhatItWouldAddAndWritesNothing) {
  Importer importer;
  const std::string path = FixturePath("plain/session.txt");
  // There is no --user here: a dry run only reads, and reading works without a login.
  const std::vector<std::string_view> args = {"--channel", "#tavern", "--date", "2018-03-04", "--dry-run", path};
  Outcome dry = importer.Run(args, ReadFile(path));
  ASSERT_TRUE(dry.status) << dry.status.error().message();
  EXPECT_EQ(dry.passwords_asked, 0u) << "reading needs no login";
  // The one request looks for an earlier import of the file; without --dry-run, AddLog and
  // AddPosts would follow.
  EXPECT_EQ(importer.archive.operations, (std::vector<std::string>{"LogsInChannel"}));
  EXPECT_EQ(dry.out,
            "format: plain (told from the lines)\n"
            "log: a new log in #tavern, dated 2018-03-04T23:40:00+01:00\n"
            "line 1: 2018-03-04T23:40:00+01:00 <Bram> Welcome to the Prancing Pony, traveller.\n"
            "line 2: 2018-03-04T23:41:02+01:00 * Alice shakes the rain from her cloak.\n"
            "line 3: 2018-03-04T23:41:40+01:00 <Alice> A room for the night, if you have one.\n"
            "line 4: 2018-03-04T23:43:00+01:00 <Alice> And something warm to drink. Unterwegs since dawn…\n"
            "line 5: 2018-03-04T23:44:15+01:00 * Bram slides a mug of mulled cider across the bar ☕\n"
            "line 7: 2018-03-04T23:51:12+01:00 <Corin> (ooc: sorry I'm late!)\n"
            "line 8: 2018-03-04T23:59:58+01:00 <Corin> The night is young.\n"
            "line 9: 2018-03-05T00:00:30+01:00 * Corin lights his pipe.\n"
            "line 10: 2018-03-05T00:02:30+01:00 <Bram> Last call!\n"
            "line 11: 2018-03-05T00:04:00+01:00 <Bram> Closing up.\n"
            "dry run: would add 10 posts to a new log in #tavern\n");

  // After an import that stopped after four posts, only the other six.
  importer.archive.lose_connection_at = 4;
  ASSERT_FALSE(importer.Run({"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", path}, ReadFile(path)).status);
  Outcome rest = importer.Run(args, ReadFile(path));
  ASSERT_TRUE(rest.status) << rest.status.error().message();
  EXPECT_NE(rest.out.find("log: L1 in #tavern, dated 2018-03-04T22:40:00Z, holding 4 posts, the first 4 of this "
                          "file's among them\nline 5: "),
            std::string::npos)
      << rest.out;
  EXPECT_TRUE(rest.out.ends_with("dry run: would add 6 posts to the log L1\n")) << rest.out;
  // Still the four posts of the broken import: the dry run added none of the six.
  EXPECT_EQ(importer.Texts().size(), 4u);
}

// --show-skipped prints every line that gave no post, before the summary,
// so that a user can check that nothing spoken was lost.
TEST(Run, ShowSkippedPrintsEachLineLeftOut) {
  // One line of each kind: a header, an event, a spoken line, an unreadable one, an action and a
  // line of the client's own. The header is in none of the lists or counts below.
  const std::string file =
      "--- Log opened Sun Mar 04 23:39:51 2018\n"
      "23:39 -!- Bram [~bram@pony.example] has joined #tavern\n"
      "23:40 <@Bram> Welcome.\n"
      "garbage\x1b[2J\n"
      "23:41  * Alice waves.\n"
      "23:50 [Users #tavern]\n";
  const std::vector<std::string_view> args = {"--user", "Tester", "--format", "irssi", "--lenient", "--show-skipped",
                                              "#tavern.log"};
  Importer importer;
  Outcome outcome = importer.Run(args, file);
  ASSERT_TRUE(outcome.status) << outcome.status.error().message();
  // The skipped lines come in the file's order and before the summary, with the identifier still
  // last. Control characters are escaped here as in the list of unreadable lines.
  EXPECT_EQ(outcome.out,
            "line 2 (event): 23:39 -!- Bram [~bram@pony.example] has joined #tavern\n"
            "line 4 (unreadable: no time stamp at the start): garbage\\x1b[2J\n"
            "line 6 (the client's own): 23:50 [Users #tavern]\n"
            "added 2 posts from #tavern.log to the log L1 in #tavern (irssi, 4 requests); left out 1 event, 1 line of "
            "the client's own and 1 unreadable line\n"
            "L1\n");

  // A new Importer, so the dry run meets an empty archive and announces a new log instead of
  // finding the one just made.
  Importer dry;
  std::vector<std::string_view> dry_args = args;
  // Inserted at the front because FILE has to stay the last argument.
  dry_args.insert(dry_args.begin(), "--dry-run");
  Outcome shown = dry.Run(dry_args, file);
  ASSERT_TRUE(shown.status) << shown.status.error().message();
  EXPECT_NE(shown.out.find("line 5: 2018-03-04T23:41:00+01:00 * Alice waves.\n"
                           "line 2 (event): 23:39 -!- Bram [~bram@pony.example] has joined #tavern\n"),
            std::string::npos)
      << shown.out;
  // A dry run ends with its summary; there is no identifier line after it.
  EXPECT_TRUE(shown.out.ends_with("dry run: would add 2 posts to a new log in #tavern; left out 1 event, 1 line of "
                                  "the client's own and 1 unreadable line\n"))
      << shown.out;

  Importer quiet;
  Outcome unasked = quiet.Run({"--user", "Tester", "--format", "irssi", "--lenient", "#tavern.log"}, file);
  ASSERT_TRUE(unasked.status);
  EXPECT_EQ(unasked.out.find("(event)"), std::string::npos) << "shown only when asked for";
}

TEST(Run, AppendsToALogNamedByEitherIdentifier) {
  Importer importer;
  const std::string first = PlainLog(3, "first");
  const std::string second = PlainLog(2, "second");
  ASSERT_TRUE(importer.Run({"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04", "a.txt"}, first).status);
  const std::string long_id = importer.archive.logs[0].id;
  // The long identifier holds the time in UTC: the log starts at 20:00 in Berlin, which is 19:00,
  // followed by seconds and milliseconds.
  EXPECT_EQ(long_id, "2018-03-04_190000000_tavern");

  importer.archive.permissions = {"member", "post.add"};  // appending needs no log.add
  // No --channel is needed, because the log named already has one.
  Outcome by_long =
      importer.Run({"--user", "Tester", "--log", long_id, "--date", "2018-03-05", "b.txt"}, second);
  ASSERT_TRUE(by_long.status) << by_long.status.error().message();
  EXPECT_EQ(LastLine(by_long.out), "L1");
  // None of the second file's posts are in the log, so both are added after the three already
  // there.
  EXPECT_EQ(importer.Texts(), (std::vector<std::string>{"first 1", "first 2", "first 3", "second 1", "second 2"}));

  // A file whose start the log ends with: only what is new goes in.
  const std::string overlapping = PlainLog(2, "second").substr(0) + "[20:02:00] <Bram> second 3\n";
  Outcome by_short = importer.Run({"--user", "Tester", "--log", "L1", "--date", "2018-03-05", "c.txt"}, overlapping);
  ASSERT_TRUE(by_short.status) << by_short.status.error().message();
  // The log ends with the first two posts of this file, so only the third is new. This holds for a
  // log named with --log just as for one found in the channel.
  EXPECT_EQ(importer.Texts(),
            (std::vector<std::string>{"first 1", "first 2", "first 3", "second 1", "second 2", "second 3"}));

  Outcome unknown = importer.Run({"--user", "Tester", "--log", "L9", "--date", "2018-03-05", "c.txt"}, overlapping);
  ASSERT_FALSE(unknown.status);
  EXPECT_EQ(unknown.status.error().message(), "there is no log \"L9\" on the server");
  // With --log, a channel given as well acts as a check on the log named, and a mismatch is an
  // error.
  Outcome elsewhere =
      importer.Run({"--user", "Tester", "--log", "L1", "--channel", "#lobby", "--date", "2018-03-05", "c.txt"},
                   overlapping);
  ASSERT_FALSE(elsewhere.status);
  EXPECT_EQ(elsewhere.status.error().message(), "the log L1 is in #tavern, not in #lobby");
}

TEST(Run, FilesWithNothingToImport) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    std::string contents;
    std::string message;
  };
  // Each file fails for a reason that can be told without the server: nothing in it, nothing
  // spoken, no channel, no date, or a format that does not fit. In "only events" the line reads
  // well, but there is no post to make from it.
  const Case cases[] = {
      {"empty", {"--user", "T", "--channel", "#t", "e.log"}, "", "e.log is empty"},
      {"only events", {"--user", "T", "--channel", "#t", "--date", "2018-03-04", "e.log"},
       "20:00 -!- Alice [~a@b] has joined #t\n", "e.log holds no spoken lines or actions to import"},
      {"no channel", {"--user", "T", "--date", "2018-03-04", "session.txt"}, "[20:00] <Bram> hi\n",
       "session.txt does not name its channel; give it with --channel NAME"},
      {"no date", {"--user", "T", "--channel", "#t", "session.txt"}, "[20:00] <Bram> hi\n",
       "session.txt: the file states no date; give the date of its first line with --date YYYY-MM-DD"},
      {"the format given does not fit", {"--user", "T", "--channel", "#t", "--format", "weechat", "s.log"},
       "[20:00] <Bram> hi\n", "1 line of s.log cannot be read as weechat (the format given); nothing was written "
                              "(--lenient skips them)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Importer importer;
    Outcome outcome = importer.Run(c.args, c.contents);
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.error().message(), c.message);
    // All of these are refused before the login, so not even a session is opened.
    EXPECT_TRUE(importer.archive.operations.empty());
  }
}

TEST(Run, ANoteWhenTheDateGivenMovesTheFilesDates) {
  Importer importer;
  const std::string path = FixturePath("irssi/#tavern.log");
  // The file states its own date, so --date does not fill a gap here but moves the whole file.
  Outcome outcome = importer.Run({"--user", "Tester", "--date", "2019-06-01", path}, ReadFile(path));
  ASSERT_TRUE(outcome.status) << outcome.status.error().message();
  // The shift is allowed but said aloud with both dates, since a date given for the wrong file
  // would otherwise pass unnoticed.
  EXPECT_NE(outcome.err.find("taldex-import: note: the file dates its first lines 2018-03-04; --date moves its dates "
                             "to start on 2019-06-01\n"),
            std::string::npos)
      << outcome.err;
  // The last post, at 00:04, now falls on 2 June in Berlin's summer time. At +02:00 that is 22:04
  // in UTC on 1 June; the offset follows the new date and is not the +01:00 of March.
  EXPECT_EQ(base::FormatRFC3339(base::ToUTC(importer.archive.logs[0].posts[9].time)), "2019-06-01T22:04:00Z");
}

}  // namespace
TEST(Run, ADryRunWithoutAServerSaysItLookedForNoEarlierImport) {
  Importer importer;
  // Replaces the usual options with a list that has no --server.
  importer.leading = {"--tz", "Europe/Berlin"};
  const std::string file = PlainLog(2);
  Outcome dry = importer.Run({"--channel", "#tavern", "--date", "2018-03-04", "--dry-run", "s.txt"}, file);
  ASSERT_TRUE(dry.status) << dry.status.error().message();
  EXPECT_TRUE(importer.archive.operations.empty()) << "no request at all";
  // Nothing can be looked up without a server, so the plan assumes a new log and says that this
  // was not checked.
  EXPECT_EQ(dry.out,
            "format: plain (told from the lines)\n"
            "log: a new log in #tavern, dated 2018-03-04T20:00:00+01:00; no server given, so no earlier import of "
            "this file was looked for\n"
            "line 1: 2018-03-04T20:00:00+01:00 <Bram> line 1\n"
            "line 2: 2018-03-04T20:01:00+01:00 <Bram> line 2\n"
            "dry run: would add 2 posts to a new log in #tavern\n");

  // A log named with --log cannot be looked up either, so its channel, date and posts stay unknown
  // and all of the file's posts are counted as new.
  Outcome to_log = importer.Run({"--log", "L7", "--date", "2018-03-04", "--dry-run", "s.txt"}, file);
  ASSERT_TRUE(to_log.status) << to_log.status.error().message();
  EXPECT_NE(to_log.out.find("log: L7; no server given, so what it holds was not read\n"), std::string::npos)
      << to_log.out;
  EXPECT_TRUE(to_log.out.ends_with("dry run: would add 2 posts to the log L7\n")) << to_log.out;
  EXPECT_TRUE(importer.archive.operations.empty());
}

// Texts may hold terminal controls (a paste, a prank): the dry run shows
// them escaped, and stored texts keep no C0 control but the tab.
TEST(Run, ControlCharactersAreEscapedOnOutputAndNotStored) {
  // The literal is split after \x9b because a hexadecimal escape takes every hex digit that
  // follows, and "31" would become part of it. The bytes c2 9b are U+009B, a control character
  // above the ASCII range.
  const std::string file =
      "[20:00:00] <Bram> \x1b[2Jcleared\x07 and \xc2\x9b" "31mred\x7f\n"
      "[20:00:01] <Bram> a\ttab stays\n"
      "[20:00:02] <Bram> \x1b\x07\x08\n";
  // --lenient is needed for the third line, which has no text left once its control characters are
  // gone.
  const std::vector<std::string_view> args = {"--user", "Tester", "--channel", "#tavern", "--date", "2018-03-04",
                                              "--lenient", "s.txt"};
  Importer dry;
  std::vector<std::string_view> dry_args = args;
  dry_args.insert(dry_args.begin(), "--dry-run");
  Outcome shown = dry.Run(dry_args, file);
  ASSERT_TRUE(shown.status) << shown.status.error().message();
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
  // Two steps show here. The escape and the bell were removed from the post's text, leaving "[2J";
  // U+009B and DEL remain in the text and are escaped only for printing.
  EXPECT_NE(shown.out.find("<Bram> [2Jcleared and \\u009b31mred\\x7f\n"), std::string::npos) << shown.out;
  // The tab stays in the text and is shown as \x09, so it cannot shift what is printed.
  EXPECT_NE(shown.out.find("<Bram> a\\x09tab stays\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.err.find("skipping line 3: the text is nothing but control characters: \\x1b\\x07\\x08\n"),
            std::string::npos)
      << shown.err;

  Importer importer;
  Outcome stored = importer.Run(args, file);
  ASSERT_TRUE(stored.status) << stored.status.error().message();
  // The stored text has U+009B and DEL as raw characters and a real tab: the escapes belong to the
  // output and are not stored.
  EXPECT_EQ(importer.Texts(), (std::vector<std::string>{"[2Jcleared and \xc2\x9b" "31mred\x7f", "a\ttab stays"}));
}

// ZNC writes a file a day: a session across midnight goes on in the log its
// first file made, but no other file does.
TEST(Run, ASessionAcrossMidnightInPerDayFilesIsOneLog) {
  Importer importer;
  const std::string evening = FixturePath("znc/#tavern/2018-03-10.log");
  const std::string night = FixturePath("znc/#tavern/2018-03-11.log");
  ASSERT_TRUE(importer.Run({"--user", "Tester", evening}, ReadFile(evening)).status);
  // Neither --log nor an option to continue is given. The importer finds the evening's log by
  // itself, from the day before and the short gap between the posts.
  Outcome continued = importer.Run({"--user", "Tester", night}, ReadFile(night));
  ASSERT_TRUE(continued.status) << continued.status.error().message();
  EXPECT_EQ(continued.err,
            "taldex-import: continuing the log L1 of the day before, whose last post is 1 minute before this file's "
            "first\n");
  EXPECT_EQ(LastLine(continued.out), "L1");
  // Without the continuation the second file would have made a log of its own.
  ASSERT_EQ(importer.archive.logs.size(), 1u);
  // The first three posts are the evening's and the last two the night's.
  EXPECT_EQ(importer.Texts(), (std::vector<std::string>{"The fire is lit; sit down, all of you.", "sits by the hearth.",
                                                        "Tell us of the road north.", "It is long, and it is cold.",
                                                        "pours another round."}));

  // On a rerun the night's posts are found at the end of a log that began the day before, so the
  // search for an earlier import has to take in that log too.
  Outcome again = importer.Run({"--user", "Tester", night}, ReadFile(night));
  ASSERT_TRUE(again.status) << again.status.error().message();
  EXPECT_EQ(again.out, "nothing to add: the log L1 holds all 2 posts of " + night + " already\nL1\n");

  struct Case {
    const char* name;
    const char* file_name;
    std::string contents;
  };
  // The evening's last post is at 23:58:40, so half an hour ends at 00:28:40, and the first case
  // lies one second past it. In the second case the log has already gone on into 11 March, so its
  // last post is no longer of the day before.
  const Case apart[] = {
      {"a second more than half an hour after", "2018-03-11.log", "[00:28:41] <Bram> Who is still up?\n"},
      {"on the same day", "2018-03-11.log", "[00:15:00] <Bram> A new scene.\n"},
  };
  for (const Case& c : apart) {
    SCOPED_TRACE(c.name);
    Importer other;
    // The bare file name still gives the date, but the folder that named the channel is gone,
    // hence --channel.
    ASSERT_TRUE(other.Run({"--user", "Tester", "--channel", "#tavern", "2018-03-10.log"}, ReadFile(evening)).status);
    // Only this case needs the night's file imported first. It is picked by its name, so renaming
    // the case means changing this line as well.
    if (std::string_view(c.name) == "on the same day") {
      ASSERT_TRUE(other.Run({"--user", "Tester", "--channel", "#tavern", "2018-03-11.log"}, ReadFile(night)).status);
    }
    Outcome outcome = other.Run({"--user", "Tester", "--channel", "#tavern", c.file_name}, c.contents);
    ASSERT_TRUE(outcome.status) << outcome.status.error().message();
    EXPECT_EQ(outcome.err.find("continuing"), std::string::npos) << outcome.err;
    // The new file made a second log beside the evening's, which stays as it was.
    EXPECT_EQ(other.archive.logs.size(), 2u);
  }
}

TEST(Run, HalfAnHourAfterTheDayBeforeStillContinuesItsLog) {
  Importer importer;
  const std::string evening = FixturePath("znc/#tavern/2018-03-10.log");
  ASSERT_TRUE(importer.Run({"--user", "Tester", "--channel", "#tavern", "2018-03-10.log"}, ReadFile(evening)).status);
  // The evening's last post is at 23:58:40.
  Outcome outcome =
      importer.Run({"--user", "Tester", "--channel", "#tavern", "2018-03-11.log"}, "[00:28:40] <Bram> Still here.\n");
  ASSERT_TRUE(outcome.status) << outcome.status.error().message();
  EXPECT_EQ(outcome.err,
            "taldex-import: continuing the log L1 of the day before, whose last post is 30 minutes before this "
            "file's first\n");
  EXPECT_EQ(importer.archive.logs.size(), 1u);
}

TEST(Run, ALatin1LineInAUTF8FileIsReadAndNamed) {
  // A bouncer's log is UTF-8, but it writes what a client sent as it came.
  const std::string file =
      "[20:40:30] <Bram> Welcome, traveller.\n"
      "[20:41:02] <Alice> Un caf\xe9, s'il vous pla\xeet.\n"
      "[20:41:40] <Bram> Caf\xc3\xa9 it is.\n";
  // Both modes have to give the same result: a line read by the fallback counts as read, not as
  // unreadable, so it neither stops a strict run nor is skipped by a lenient one.
  for (bool lenient : {false, true}) {
    SCOPED_TRACE(lenient ? "lenient" : "strict");
    Importer importer;
    std::vector<std::string_view> args = {"--user", "Tester", "--channel", "#tavern", "2018-03-04.log"};
    if (lenient) args.insert(args.begin(), "--lenient");
    Outcome outcome = importer.Run(args, file);
    ASSERT_TRUE(outcome.status) << outcome.status.error().message();
    // The choice is made line by line. The second line is converted and the third kept as it is;
    // decoding the whole file as Windows-1252 would have turned its é into two characters.
    EXPECT_EQ(importer.Texts(), (std::vector<std::string>{"Welcome, traveller.", "Un caf\xc3\xa9, s'il vous pla\xc3\xaet.",
                                                          "Caf\xc3\xa9 it is."}));
    EXPECT_EQ(outcome.err,
              "taldex-import: line 2 is not UTF-8; read as Windows-1252\n"
              "taldex-import: 1 line read as Windows-1252 (--encoding names the file's encoding)\n"
              "taldex-import: made the log L1 in #tavern\n");
  }
}

TEST(Run, AnOlderMircLogInWindows1252) {
  const std::string path = FixturePath("mirc/cp1252/#tavern.Libera.log");
  // The dash, the ellipsis and the euro sign tell Windows-1252 from Latin-1, which has control
  // characters at their places. They are written as UTF-8 bytes, the form in which posts are
  // stored.
  const std::vector<std::string> want = {"Willkommen im Gasthaus, Reisende \xe2\x80\x93 ein Caf\xc3\xa9?",
                                         "sch\xc3\xbcttelt den Regen aus dem Mantel\xe2\x80\xa6",
                                         "Gern, f\xc3\xbcr 5 \xe2\x82\xac."};
  Importer named;
  Outcome outcome = named.Run({"--user", "Tester", "--encoding", "cp1252", path}, ReadFile(path));
  ASSERT_TRUE(outcome.status) << outcome.status.error().message();
  EXPECT_EQ(named.Texts(), want);
  // With the encoding named the conversion is expected, so no line is reported.
  EXPECT_EQ(outcome.err, "taldex-import: made the log L1 in #tavern\n") << "no line needed the fallback";

  // The same file without --encoding: each line fails as UTF-8 and falls back, giving the same
  // texts and a notice.
  Importer unnamed;
  Outcome fallback = unnamed.Run({"--user", "Tester", path}, ReadFile(path));
  ASSERT_TRUE(fallback.status) << fallback.status.error().message();
  EXPECT_EQ(unnamed.Texts(), want);
  EXPECT_NE(fallback.err.find("taldex-import: 3 lines read as Windows-1252"), std::string::npos) << fallback.err;
}

TEST(Run, NamesAtMostTwentyLinesReadAsWindows1252) {
  std::string file;
  // The minutes run from 10 to 34, so they need no padding, and each of the 25 lines holds a byte
  // that is not UTF-8.
  for (int i = 0; i < 25; ++i) file += "[20:" + std::to_string(10 + i) + ":00] <Bram> caf\xe9\n";
  Importer importer;
  Outcome outcome = importer.Run({"--user", "Tester", "--channel", "#t", "2018-03-04.log"}, file);
  ASSERT_TRUE(outcome.status) << outcome.status.error().message();
  EXPECT_NE(outcome.err.find("taldex-import: line 20 is not UTF-8"), std::string::npos);
  EXPECT_EQ(outcome.err.find("taldex-import: line 21 is not UTF-8"), std::string::npos);
  // The list stops after 20 lines and sums up the other 5, but the total below it still counts all
  // 25.
  EXPECT_NE(outcome.err.find("taldex-import: and 5 more\ntaldex-import: 25 lines read as Windows-1252"),
            std::string::npos)
      << outcome.err;
  // The limit applies to the notices alone; every line is imported.
  EXPECT_EQ(importer.Texts().size(), 25u);
}

}  // namespace taldex::import
