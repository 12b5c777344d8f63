/*
 * Carries one import from the input stream to the server. The whole file is planned before the
 * first request, so a file that cannot be used fails with nothing sent. The plan then either goes
 * to a dry run, which describes the outcome without logging in, or to a login, the choice or
 * making of a log, and the adding of posts in batches. Both ways share one number: how many of the
 * plan's posts the chosen log holds already, which is also the index of the first post still to
 * add. Notes and warnings go to the error stream; listings and the summary go to the output
 * stream.
 */
#include "cmd/taldex-import/run.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "client/archive.h"
#include "cmd/taldex-import/plan.h"
#include "cmd/taldex-import/progress.h"
#include "cmd/taldex-import/resume.h"
#include "cmd/taldex-import/source.h"
#include "irclog/zone.h"

namespace taldex::import {
namespace {

// Only a count of exactly 1 takes the singular, so 0 gives "0 posts".
std::string Plural(size_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

std::string FileName(const Command& command) { return command.file == "-" ? "the standard input" : command.file; }

// Pads with zeros to a fixed width: 5 March 2018 becomes 2018-03-05.
std::string DateText(const irclog::Date& date) {
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

// Lists the lines that cannot be read, up to kMaxReportedLines of them.
void ListUnreadable(const Plan& plan, std::ostream& err, std::string_view lead) {
  // With 25 unreadable lines, 20 are listed and the closing line says "and 5 more"; with 20 or
  // fewer there is no closing line.
  const size_t shown = std::min(plan.unreadable.size(), kMaxReportedLines);
  for (size_t i = 0; i < shown; ++i) {
    const UnreadableLine& line = plan.unreadable[i];
    err << lead << "line " << line.line << ": " << line.reason;
    if (!line.excerpt.empty()) err << ": " << line.excerpt;
    err << '\n';
  }
  if (plan.unreadable.size() > shown) err << lead << "and " << plan.unreadable.size() - shown << " more\n";
}

// Names the lines of a UTF-8 file that were read as Windows-1252, up to
// kMaxReportedLines of them, and counts them all.
void ListFallbacks(std::span<const SourceLine> lines, std::ostream& err) {
  size_t count = 0;
  for (const SourceLine& line : lines) {
    if (!line.fallback) continue;
    // The count goes up for every fallback line, also past the limit, because the two messages
    // after the loop need the full number.
    if (++count <= kMaxReportedLines) {
      err << "taldex-import: line " << line.number << " is not UTF-8; read as "
          << irclog::Encoding::kFallbackName << '\n';
    }
  }
  if (count > kMaxReportedLines) err << "taldex-import: and " << count - kMaxReportedLines << " more\n";
  if (count > 0) {
    err << "taldex-import: " << Plural(count, "line", "lines") << " read as " << irclog::Encoding::kFallbackName
        << " (--encoding names the file's encoding)\n";
  }
}

// Gives a phrase to append to a summary, or an empty string when nothing was left out, so callers
// can add it without a test of their own.
std::string LeftOut(const Plan& plan, size_t skipped) {
  std::vector<std::string> parts;
  if (plan.events_left_out > 0) parts.push_back(Plural(plan.events_left_out, "event", "events"));
  if (plan.notes > 0) parts.push_back(Plural(plan.notes, "line of the client's own", "lines of the client's own"));
  if (skipped > 0) parts.push_back(Plural(skipped, "unreadable line", "unreadable lines"));
  if (parts.empty()) return "";
  std::string text = "; left out ";
  // The first part gets no separator, the last gets " and ", those between a comma: three parts
  // give "; left out 2 events, 1 line of the client's own and 3 unreadable lines", and two parts
  // are joined by " and " alone.
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

// Each line left out, as --show-skipped prints it:
//   line 2 (event): 23:39 -!- Bram [~bram@pony.example] has joined #tavern
//   line 3 (the client's own): --- Log closed Mon Mar 05 00:05:40 2018
//   line 7 (unreadable: no time stamp at the start): garbage
void ShowSkipped(const Plan& plan, std::ostream& out) {
  // The plan keeps these lines only when --show-skipped asked for them. Otherwise the list is
  // empty and nothing is printed, which is why callers need not look at the option.
  for (const SkippedLine& line : plan.skipped) {
    out << "line " << line.line << " (";
    switch (line.kind) {
      case SkipKind::kEvent:
        out << "event";
        break;
      case SkipKind::kClientLine:
        out << "the client's own";
        break;
      case SkipKind::kUnreadable:
        out << "unreadable: " << line.reason;
        break;
    }
    out << "): " << line.text << '\n';
  }
}

// One planned post as the dry run shows it.
std::string PostLine(const PlannedPost& planned) {
  const client::NewPost& post = planned.post;
  const std::string time = base::FormatRFC3339(post.time);
  // A terminal would act on the controls a text may still hold (DEL, C1).
  const std::string nick = Printable(post.nick);
  const std::string text = Printable(post.text);
  // Speech shows as <nick> text and an action as * nick text; any other kind is an event, shown
  // with the kind's name in brackets.
  if (post.kind == "text") return fmt::format("line {}: {} <{}> {}", planned.line, time, nick, text);
  if (post.kind == "action") return fmt::format("line {}: {} * {} {}", planned.line, time, nick, text);
  return fmt::format("line {}: {} [{}] {} {}", planned.line, time, post.kind, nick, text);
}

// One object serves one import. It keeps references to the command and the environment, so both
// must outlive it.
class Import {
 public:
  Import(const Command& command, const Environment& env) : command_(command), env_(env), archive_(env.transport) {}
  // Runs on every return after a successful login, including failures halfway through the posts. A
  // dry run never sets the flag and so sends no logout.
  ~Import() {
    // A session left behind would stay valid for days; ending it is a courtesy, not a step that can fail the import.
    if (logged_in_) (void)archive_.Logout();
  }

  base::Status Run(std::istream& input);

 private:
  base::Result<Plan> ReadPlan(std::istream& input);
  base::Result<std::optional<client::LogHeader>> ExistingLog(const Plan& plan, const std::string& channel);
  base::Result<bool> ContinuesLog(const Plan& plan, const client::LogHeader& log);
  base::Status LogIn();
  base::Status Require(std::string_view permission) const;
  base::Status DryRun(const Plan& plan, const std::string& channel);
  base::Status AddPosts(const Plan& plan, const client::LogHeader& log, size_t already);

  const Command& command_;
  const Environment& env_;
  client::Archive archive_;
  bool logged_in_ = false;
  // Filled by LogIn; Require reads its permissions, so it must not be asked before the login.
  client::User user_;
};

base::Result<Plan> Import::ReadPlan(std::istream& input) {
  auto lines = ReadSource(input);
  if (!lines) return base::Fail(fmt::format("cannot read {}: {}", FileName(command_), lines.error().message()));
  if (lines->empty()) return base::Fail(fmt::format("{} is empty", FileName(command_)));
  DecodeSource(*lines, command_.encoding);
  ListFallbacks(*lines, env_.err);
  // Standard input passes an empty name, so that "-" is not searched for a channel or a date. The
  // zone is chosen as in ContinuesLog, which must agree with it on where a day ends.
  const PlanOptions options{.format = command_.format,
                            .first_date = command_.date,
                            .zone = command_.zone ? *command_.zone : irclog::Zone::Local(),
                            .events = command_.events,
                            .file_name = command_.file == "-" ? "" : command_.file,
                            .keep_skipped = command_.show_skipped};
  auto plan = MakePlan(*lines, options);
  if (!plan) return base::Fail(fmt::format("{}: {}", FileName(command_), plan.error().message()));

  const std::string format(irclog::FormatName(plan->format));
  if (!plan->unreadable.empty()) {
    // Without --lenient a single unreadable line ends the import here, before any login. With it
    // the same lines are listed under another lead and the import goes on with the posts that
    // could be planned.
    if (!command_.lenient) {
      ListUnreadable(*plan, env_.err, "taldex-import: ");
      return base::Fail(fmt::format("{} of {} cannot be read as {}{}; nothing was written (--lenient skips them)",
                                    Plural(plan->unreadable.size(), "line", "lines"), FileName(command_), format,
                                    plan->detected ? "" : " (the format given)"));
    }
    ListUnreadable(*plan, env_.err, "taldex-import: skipping ");
  }
  // A plan that passes this check has at least one post. ExistingLog, ContinuesLog, DryRun and Run
  // rely on that when they take the front of plan.posts without a test.
  if (plan->posts.empty()) {
    ShowSkipped(*plan, env_.out);
    return base::Fail(fmt::format("{} holds no {} to import", FileName(command_),
                                  command_.events ? "spoken lines, actions or events" : "spoken lines or actions"));
  }
  if (command_.date && plan->stated_date && *plan->stated_date != *command_.date) {
    env_.err << "taldex-import: note: the file dates its first lines " << DateText(*plan->stated_date)
             << "; --date moves its dates to start on " << DateText(*command_.date) << '\n';
  }
  return plan;
}

// The log to add to: the one --log names, else the one of the channel that an
// earlier run of this import made (same channel, dated with the first post).
base::Result<std::optional<client::LogHeader>> Import::ExistingLog(const Plan& plan, const std::string& channel) {
  // A log named with --log is taken whatever its date, and its absence is an error: a mistyped
  // name must not lead to a new log. The outer result tells whether the server answered, the inner
  // optional whether the log exists.
  if (!command_.log.empty()) {
    auto found = archive_.FindLog(command_.log);
    if (!found) return base::Fail(fmt::format("cannot read the log {}: {}", command_.log, found.error().message()));
    if (!*found) return base::Fail(fmt::format("there is no log \"{}\" on the server", command_.log));
    // Only a channel given with --channel is compared; one that the file states may differ from
    // the log's.
    if (!command_.channel.empty() && (*found)->channel != command_.channel) {
      return base::Fail(fmt::format("the log {} is in {}, not in {}", (*found)->short_id, (*found)->channel,
                                    command_.channel));
    }
    return found;
  }
  auto logs = archive_.LogsInChannel(channel);
  if (!logs) return base::Fail(fmt::format("cannot list the logs of {}: {}", channel, logs.error().message()));
  // Run dates a new log with this same instant, which is how a later run recognises it.
  const base::Time& date = plan.posts.front().post.time;
  // All logs are tried for the exact date before any is considered for continuation, so a log made
  // from this file wins over the previous day's.
  for (client::LogHeader& log : *logs) {
    if (log.date.SameInstant(date)) return std::optional<client::LogHeader>(std::move(log));
  }
  // Newest first: the first one dated before this file is the one it may continue.
  for (client::LogHeader& log : *logs) {
    // Logs dated with or after the first post are passed over. For a file that starts on 6 March
    // and logs of 7, 5 and 2 March, the one of 5 March is tried.
    if (!log.date.Before(date)) continue;
    auto continues = ContinuesLog(plan, log);
    if (!continues) return base::Fail(continues.error());
    if (*continues) return std::optional<client::LogHeader>(std::move(log));
    // Only the newest earlier log is tried. If the file does not continue it, older ones are not
    // looked at.
    break;
  }
  // An empty optional is a success, not a failure: no log fits, and Run makes one.
  return std::optional<client::LogHeader>();
}

// Whether the file goes on in the log of the day before: the log holds some of
// it already (an earlier run continued it), or it ends, on the day before,
// within kContinuationGapSeconds of the file's first post.
base::Result<bool> Import::ContinuesLog(const Plan& plan, const client::LogHeader& log) {
  auto posts = archive_.Posts(log.short_id);
  if (!posts) return base::Fail(fmt::format("cannot read the log {}: {}", log.short_id, posts.error().message()));
  // The last post is taken below, which needs a log that is not empty.
  if (posts->empty()) return false;
  // This must come before the gap is measured. If an earlier run took the log on to 00:40 and the
  // file starts at 00:05, the gap is negative and the log would be turned down, though it holds
  // the file's posts.
  if (PostsAlreadyInLog(*posts, plan.posts) > 0) return true;
  const base::Time& first = plan.posts.front().post.time;
  const base::Time& last = posts->back().time;
  const double gap = base::SecondsBetween(last, first);
  // From 23:50 to 00:10 is 1200 seconds, within the limit of 1800; from 23:50 to 00:21 is 1860 and
  // too long. A negative gap means the log ends after the file begins.
  if (gap < 0 || gap > static_cast<double>(kContinuationGapSeconds)) return false;
  const irclog::Zone zone = command_.zone ? *command_.zone : irclog::Zone::Local();
  // Midnight is judged in the import's zone, not in UTC. Posts at 23:50 and 00:10 there fall on
  // two days and join; posts at 20:00 and 20:20 are as close but share a day, so the file does not
  // continue that log.
  const base::CivilTime before = base::ToCivil(zone.Shown(last));
  const base::CivilTime after = base::ToCivil(zone.Shown(first));
  if (before.year == after.year && before.month == after.month && before.day == after.day) return false;
  env_.err << "taldex-import: continuing the log " << log.short_id << " of the day before, whose last post is "
           << Plural(static_cast<size_t>(gap / 60), "minute", "minutes") << " before this file's first\n";
  return true;
}

base::Status Import::LogIn() {
  auto password = env_.password(command_.user);
  if (!password) return base::Fail(password.error());
  auto user = archive_.Login(command_.user, *password);
  if (!user) return base::Fail(fmt::format("login as {} refused: {}", command_.user, user.error().message()));
  // Set before the permission is checked, so that a user who lacks it is logged out as well.
  logged_in_ = true;
  user_ = std::move(*user);
  // Every import that writes needs this permission. The one for making a log is asked for in Run,
  // only when a log has to be made.
  return Require("post.add");
}

// The server refuses a write without its permission all the same; asking
// first stops the import before it has written anything.
base::Status Import::Require(std::string_view permission) const {
  if (user_.Holds(permission)) return base::Ok();
  return base::Fail(fmt::format("{} lacks the permission \"{}\", which an operator grants with "
                                "\"taldex-admin grant {} {}\"; nothing was written",
                                user_.id, permission, user_.id, permission));
}

base::Status Import::DryRun(const Plan& plan, const std::string& channel) {
  const std::string shown_channel = Printable(channel);
  const std::string dated = base::FormatRFC3339(plan.posts.front().post.time);
  // These texts hold for the case that no log is found. With --log the channel may be empty, but
  // then one of the branches below replaces both texts or the function fails.
  std::string log_line = "a new log in " + shown_channel + ", dated " + dated;
  std::string target = "a new log in " + shown_channel;
  size_t already = 0;
  if (command_.endpoint.empty()) {
    if (command_.log.empty()) {
      log_line += "; no server given, so no earlier import of this file was looked for";
    } else {
      target = "the log " + Printable(command_.log);
      log_line = Printable(command_.log) + "; no server given, so what it holds was not read";
    }
  } else {
    // The same search as in a real import, so the dry run names the log that would be used and may
    // also print the note about continuing one.
    auto existing = ExistingLog(plan, channel);
    if (!existing) return base::Fail(existing.error());
    if (*existing) {
      const client::LogHeader& log = **existing;
      auto posts = archive_.Posts(log.short_id);
      if (!posts) return base::Fail(fmt::format("cannot read the log {}: {}", log.short_id, posts.error().message()));
      already = PostsAlreadyInLog(*posts, plan.posts);
      target = "the log " + log.short_id;
      log_line = fmt::format("{} in {}, dated {}, holding {}", log.short_id, Printable(log.channel),
                             base::FormatRFC3339(log.date), Plural(posts->size(), "post", "posts"));
      if (already > 0) log_line += fmt::format(", the first {} of this file's among them", already);
    }
  }
  std::ostream& out = env_.out;
  out << "format: " << irclog::FormatName(plan.format) << (plan.detected ? " (told from the lines)" : "") << '\n'
      << "log: " << log_line << '\n';
  // Starts where AddPosts would start, so posts the log holds already are not shown.
  for (size_t i = already; i < plan.posts.size(); ++i) out << PostLine(plan.posts[i]) << '\n';
  ShowSkipped(plan, out);
  out << "dry run: would add " << Plural(plan.posts.size() - already, "post", "posts") << " to " << target
      << LeftOut(plan, plan.unreadable.size()) << '\n';
  return base::Ok();
}

base::Status Import::AddPosts(const Plan& plan, const client::LogHeader& log, size_t already) {
  Progress progress(env_.err, env_.terminal, env_.clock);
  progress.Start(plan.lines, already, plan.posts.size());
  std::vector<client::NewPost> batch;
  // Both the number of the plan's posts behind the log and the index of the next one to send; it
  // starts after those found by PostsAlreadyInLog.
  size_t added = already;
  while (added < plan.posts.size()) {
    // The function may be unset, hence the first test. Asking between batches, when no request is
    // under way, keeps the number in the message exact.
    if (env_.interrupted && env_.interrupted()) {
      progress.Done();
      return base::Fail(fmt::format("interrupted: {} of {} are in the log {}; run the same command again to add "
                                    "the rest",
                                    added, Plural(plan.posts.size(), "post", "posts"), log.short_id));
    }
    // The last batch may be short: with 250 posts and 30 of them in the log already, the batches
    // hold 100, 100 and 20.
    const size_t count = std::min(kPostsPerBatch, plan.posts.size() - added);
    const std::span<const PlannedPost> planned(plan.posts.data() + added, count);
    batch.clear();
    for (const PlannedPost& post : planned) batch.push_back(post.post);
    auto result = archive_.AddPosts(log.short_id, batch);
    // Without an answer it is unknown how much of the batch was stored, so added stays as it was
    // and the message names the batch's lines. The next run finds the true place by reading the
    // log.
    if (!result) {
      progress.Done();
      return base::Fail(fmt::format("no answer for the posts of lines {} to {}: {}; the log {} may hold some of "
                                    "them: run the same command again to continue after the last one it holds",
                                    planned.front().line, planned.back().line, result.error().message(),
                                    log.short_id));
    }
    // Counted before the refusal is looked at, so that the message includes what this batch did
    // add: with 100 posts in the log and 3 more added before the refused one, it says 103.
    added += result->added;
    progress.Added(added);
    if (result->refused) {
      progress.Done();
      // The refused index counts within this batch, so it is looked up in planned and not in
      // plan.posts.
      return base::Fail(fmt::format("line {}: the server refused its post: {}; the log {} holds the {} before it",
                                    planned[*result->refused].line, result->message, log.short_id,
                                    Plural(added, "post", "posts")));
    }
  }
  progress.Done();
  return base::Ok();
}

base::Status Import::Run(std::istream& input) {
  auto plan = ReadPlan(input);
  if (!plan) return base::Fail(plan.error());
  // The option wins over what the file states.
  const std::string channel = !command_.channel.empty() ? command_.channel : plan->channel;
  // With --log an empty channel is no obstacle, since the log found brings its own.
  if (channel.empty() && command_.log.empty()) {
    return base::Fail(fmt::format("{} does not name its channel; give it with --channel NAME", FileName(command_)));
  }
  // Leaves before LogIn, so a dry run asks for no password.
  if (command_.dry_run) return DryRun(*plan, channel);

  if (auto logged = LogIn(); !logged) return logged;
  auto existing = ExistingLog(*plan, channel);
  if (!existing) return base::Fail(existing.error());

  client::LogHeader log;
  size_t already = 0;
  if (*existing) {
    log = std::move(**existing);
    auto posts = archive_.Posts(log.short_id);
    if (!posts) return base::Fail(fmt::format("cannot read the log {}: {}", log.short_id, posts.error().message()));
    already = PostsAlreadyInLog(*posts, plan->posts);
    // Running a finished import again is a success. The log's identifier is still the last line of
    // output, as after an import that added posts, so a script can read it either way.
    if (already == plan->posts.size()) {
      ShowSkipped(*plan, env_.out);
      env_.out << "nothing to add: the log " << log.short_id << " holds all "
               << Plural(plan->posts.size(), "post", "posts") << " of " << FileName(command_) << " already\n"
               << log.short_id << '\n';
      return base::Ok();
    }
    if (already > 0) {
      env_.err << "taldex-import: the log " << log.short_id << " holds the first " << already
               << " of these posts already; adding the other " << plan->posts.size() - already << '\n';
    }
  } else {
    if (auto permitted = Require("log.add"); !permitted) return permitted;
    // The date has to be the first post's time, because ExistingLog looks for exactly that. If the
    // import stops right after this step, the next run finds the empty log and fills it instead of
    // making another.
    auto made = archive_.AddLog({.date = plan->posts.front().post.time, .channel = channel});
    if (!made) return base::Fail(fmt::format("cannot make a log in {}: {}", channel, made.error().message()));
    log = std::move(*made);
    env_.err << "taldex-import: made the log " << log.short_id << " in " << log.channel << '\n';
  }

  // A failure returns before the summary, which can therefore give the planned number less those
  // held before: AddPosts succeeds only once every post is in.
  if (auto added = AddPosts(*plan, log, already); !added) return added;
  ShowSkipped(*plan, env_.out);
  env_.out << "added " << Plural(plan->posts.size() - already, "post", "posts") << " from " << FileName(command_)
           << " to the log " << log.short_id << " in " << log.channel << " (" << irclog::FormatName(plan->format)
           << ", " << Plural(archive_.requests(), "request", "requests") << ")"
           << LeftOut(*plan, plan->unreadable.size()) << '\n'
           << log.short_id << '\n';
  return base::Ok();
}

}  // namespace

// The logout happens when import goes out of scope, after the result is settled, so it cannot
// change what is returned.
base::Status Run(const Command& command, std::istream& input, const Environment& env) {
  Import import(command, env);
  return import.Run(input);
}

}  // namespace taldex::import
