// readmix_generate: writes a synthetic archive for the read benchmark into one
// database, in the stored layouts of the models (their own encoders write every
// record), so that our server and the comparison peer read exactly what a real
// archive holds.
//
// At scale 1: 20 channels; 300 characters with 2 or 3 nicks each; 2,000 logs of
// 100 posts; 100 stories with 1 to 6 chapters and up to 4 tags; 150 file
// records (metadata only: no contents go to the object store). Every count but
// the posts of a log grows with the scale. Beside them, one log of --big-log
// posts (5,000), dated before every other log, for the large-log measurement.
//
// The characters of each log are derived from its posts with the rules the
// server uses (LogNicks), and the counters in "core.counters" are left as the
// models would have left them, so the server's start-up refresh and later
// writes find a consistent archive. The same seed gives the same archive.
//
// Usage:
//   readmix_generate --db NAME [--host 127.0.0.1] [--port 27017] [--uri URI]
//                    [--scale 1] [--big-log 5000] [--seed 1]
// Prints a JSON manifest on standard output: the counts and the keys the read
// mix asks for. Refuses a database that already holds logs.
// Exit status: 0 done, 1 a database failure, 2 bad usage.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

#include "base/random.h"
#include "base/result.h"
#include "base/time.h"
#include "model/channel/channel.h"
#include "model/channel/stored.h"
#include "model/character/character.h"
#include "model/character/stored.h"
#include "model/file/file.h"
#include "model/file/stored.h"
#include "model/log/derivation.h"
#include "model/log/log.h"
#include "model/log/post.h"
#include "model/log/stored.h"
#include "model/story/story.h"
#include "model/story/stored.h"
#include "mongo/builder.h"
#include "mongo/client.h"

namespace taldex::bench {
namespace {

// ---------------------------------------------------------------- options

struct Options {
  // When this is set, Connect ignores host and port altogether.
  std::string uri;  // a mongodb:// URI; empty: host and port
  std::string host = "127.0.0.1";
  int64_t port = 27017;
  std::string database;
  double scale = 1;
  int64_t big_log_posts = 5000;
  uint64_t seed = 1;
};

constexpr std::string_view kUsage =
    "usage: readmix_generate --db NAME [--host HOST] [--port PORT] [--uri URI]\n"
    "                        [--scale S] [--big-log POSTS] [--seed N]\n";

// Reads the arguments as pairs of flag and value, without the program name. A flag given twice
// keeps its last value. The ranges are checked after the loop, so the order of the flags does not
// matter.
base::Result<Options> ParseCommandLine(std::span<char* const> args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    // Tested before the flag is looked at, because args[++i] below would otherwise read past the
    // end. A lone flag in last place is therefore reported as missing its value, even when its
    // name is unknown.
    if (i + 1 == args.size()) return base::Fail("missing value of " + std::string(flag));
    const std::string value = args[++i];
    // The std::sto* functions throw on text that does not start with a number and on numbers out
    // of range. Catching both here turns them into a usage error instead of ending the program.
    try {
      if (flag == "--db") options.database = value;
      else if (flag == "--host") options.host = value;
      else if (flag == "--port") options.port = std::stoll(value);
      else if (flag == "--uri") options.uri = value;
      else if (flag == "--scale") options.scale = std::stod(value);
      else if (flag == "--big-log") options.big_log_posts = std::stoll(value);
      else if (flag == "--seed") options.seed = std::stoull(value);
      else return base::Fail("unknown flag " + std::string(flag));
    } catch (const std::exception&) {
      return base::Fail("bad value of " + std::string(flag) + ": " + value);
    }
  }
  if (options.database.empty()) return base::Fail("--db is required");
  // Written as a negated comparison so that NaN, which std::stod accepts, is refused too: NaN > 0
  // is false, and so is NaN > 1000.
  if (!(options.scale > 0) || options.scale > 1000) return base::Fail("--scale must lie in (0, 1000]");
  // Zero is allowed and means no big log: WriteLogs then skips it and Manifest leaves out its
  // keys.
  if (options.big_log_posts < 0 || options.big_log_posts > 1'000'000)
    return base::Fail("--big-log must lie in [0, 1000000]");
  return options;
}

// ---------------------------------------------------------------- words

constexpr std::string_view kChannelNames[] = {
    "lobby", "tavern", "harbor", "market", "archives", "docks", "citadel", "gardens", "undercity", "observatory",
    "bazaar", "chapel", "forge", "academy", "outpost", "embassy", "arena", "library", "barracks", "lighthouse"};
constexpr std::string_view kFirstNames[] = {
    "Aria",  "Bram",   "Cass",  "Dorian", "Elka",  "Fen",    "Galen", "Hestia", "Ivo",   "Jora",   "Kael",
    "Lyra",  "Mira",   "Nox",   "Orin",   "Pella", "Quill",  "Rhea",  "Soren",  "Talia", "Ulric",  "Vesna",
    "Wren",  "Xander", "Yara",  "Zev",    "Anya",  "Brisk",  "Corin", "Dahlia", "Esme",  "Falk",   "Greer",
    "Hale",  "Isolde", "Jun",   "Kira",   "Lorne", "Maelis", "Nerys", "Osric",  "Perrin", "Rook", "Sable",
    "Tamsin", "Una",   "Vale",  "Wyl",    "Ysolde", "Zora"};
constexpr std::string_view kLastNames[] = {
    "Vance", "Ashdown", "Blackwood", "Crane", "Drummond", "Everhart", "Fairweather", "Greaves", "Holloway",
    "Ironside", "Jarrow", "Kestrel", "Larkin", "Marlowe", "Northcott", "Oakes", "Penhallow", "Quarry", "Redfern",
    "Stroud", "Thorne", "Underhill", "Vex", "Whitlock", "Yarrow"};
constexpr std::string_view kWords[] = {
    "the",    "lantern", "rain",   "quietly", "across", "harbor",  "old",     "letter", "smiled", "shadow",
    "gate",   "cold",    "wind",   "whisper", "ship",   "waited",  "silver",  "coin",   "stair",  "broken",
    "market", "bell",    "rang",   "twice",   "before", "dawn",    "captain", "map",    "ink",    "glass",
    "tower",  "guard",   "laughs", "softly",  "night",  "smoke",   "ember",   "river",  "stone",  "oath",
    "music",  "drifted", "from",   "below",   "crowd",  "parted",  "secret",  "wine",   "table",  "door"};
constexpr std::string_view kEvents[] = {"Winter Festival", "The Long Siege", "Harvest Fair", "Midsummer Masque",
                                        "The Drowned Crown"};
constexpr std::string_view kLocations[] = {"Old Harbor", "Saltmarsh", "The Spire", "Greywater", "Emberfall",
                                           "Lowtown", "The Verge"};
constexpr std::string_view kOrganizations[] = {"Lantern Guild", "Night Watch", "Tidewardens", "The Ledger House",
                                               "Order of the Ash"};
constexpr std::string_view kSeries[] = {"Harbor Tales", "Letters Home", "The Quiet War", "Ashes and Salt"};
constexpr std::string_view kCategories[] = {"Info", "News", "Document", "Background", "Story"};
constexpr std::string_view kUploadTypes[] = {"image/png", "image/jpeg", "image/gif", "text/plain",
                                             "application/json"};
constexpr std::string_view kWikiTypes[] = {"image/png", "image/jpeg", "application/pdf"};

// A deterministic source of choices for one seed.
class Dice {
 public:
  // Each choice takes its numbers from one engine, so a draw added, removed or moved changes what
  // is generated after it. Choices are reduced with a plain modulo, where the results of the std
  // distributions differ between standard libraries.
  explicit Dice(uint64_t seed) : engine_(seed) {}
  uint64_t Next() { return engine_(); }
  // In [low, high].
  int64_t Between(int64_t low, int64_t high) {
    // Needs low <= high. Between(1, 100) takes a remainder of 0 to 99 and adds 1; equal bounds
    // return low but still use up a draw.
    return low + static_cast<int64_t>(engine_() % static_cast<uint64_t>(high - low + 1));
  }
  // Chance(30) holds for the rolls 1 to 30 of 100. It uses one draw whatever the outcome.
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  // Returns a reference into the pool, not a copy. PickCast depends on this: it takes the address
  // of the element to tell characters apart.
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[engine_() % N];
  }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    // The vector must not be empty, or this divides by zero. Scaled returns at least 1 partly to
    // that effect: users, characters and channels have at least one entry.
    return items[engine_() % items.size()];
  }
  // Words of the pool up to about length bytes, as one sentence.
  std::string Sentence(size_t length) {
    std::string text;
    // The size is tested before a word is added, so the text may run past length. With length 40,
    // a text of 39 bytes still takes a space and a word of up to 7 letters, giving 47, and the
    // full stop makes 48.
    while (text.size() < length) {
      if (!text.empty()) text += ' ';
      text += Pick(kWords);
    }
    // Relies on a length above zero, so that there is a first letter; the smallest length passed
    // in is 12. The cast to unsigned char is what std::toupper demands of its argument.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + '.';
  }
  // prefix and base-36 text of random 64-bit numbers, cut to length: the form
  // of story, chapter and file identifiers.
  std::string Identifier(std::string prefix, size_t length) {
    while (prefix.size() < length) prefix += base::Base36(engine_());
    // The loop stops at or beyond length, and this cut makes the size exact. A prefix longer than
    // length would be cut as well.
    prefix.resize(length);
    return prefix;
  }

 private:
  // The whole state of the generator. The functions below take Dice by reference, since a copy
  // would replay the same numbers.
  std::mt19937_64 engine_;
};

// Rounds to the nearest whole number but never below 1: 20 channels at scale 0.001 come to 0.02,
// which rounds to 0 and is raised to 1. The later picks and the middle elements in Manifest need
// lists that are not empty.
int64_t Scaled(int64_t count, double scale) {
  return std::max<int64_t>(1, std::llround(static_cast<double>(count) * scale));
}

base::Time At(int64_t unix_millis) { return base::FromUnixMillis(unix_millis); }

// Milliseconds, like the start times below, which At turns into base::Time.
constexpr int64_t kDay = 86'400'000;
constexpr int64_t kLogsStart = 1'451'671'200'000;     // 2016-01-01T18:00:00Z
constexpr int64_t kStoriesStart = 1'483'264'800'000;  // 2017-01-01T10:00:00Z
constexpr int64_t kFilesStart = 1'514'800'000'000;    // 2018-01-01
// Negative because it lies before 1970. Stories and chapters add 0 to 3650 days to it, which
// reaches 29 December 1929.
constexpr int64_t kFictionStart = -1'577'923'200'000; // 1920-01-01, the in-world years

// ---------------------------------------------------------------- the archive

struct Archive {
  // Authors of characters, stories, chapters and files are drawn from these names.
  std::vector<std::string> users;
  std::vector<channel::Channel> channels;
  std::vector<character::Character> characters;
  std::vector<log::Log> logs;  // the big log first, if any
  std::vector<story::Story> stories;
  std::vector<story::Chapter> chapters;
  std::vector<file::File> files;
  // Posts are counted but not kept: WriteLogs stores them as it goes. The big log's posts are
  // included.
  int64_t posts = 0;
};

class Writer {
 public:
  explicit Writer(mongo::Database db) : db_(std::move(db)) {}

  // Stores docs in order and empties the vector on success, so a caller can fill it again at once.
  // An empty vector is a success without any request. On failure the batches already sent stay in
  // the database and docs is left as it was.
  base::Status Insert(const std::string& collection, std::vector<mongo::Doc>& docs) {
    // The stand-in, like MongoDB, takes at most 1,000 documents a batch.
    constexpr size_t kBatch = 1000;
    const mongo::Collection target = db_.GetCollection(collection);
    for (size_t at = 0; at < docs.size(); at += kBatch) {
      // The last batch takes what is left: 5,200 documents go out as five batches of 1,000 and one
      // of 200.
      const size_t end = std::min(docs.size(), at + kBatch);
      if (auto stored = target.InsertMany(std::span<const mongo::Doc>(docs.data() + at, end - at)); !stored)
        return base::Fail(collection + ": " + stored.error().message());
    }
    docs.clear();
    return base::Ok();
  }

  const mongo::Database& db() const { return db_; }

 private:
  mongo::Database db_;
};

std::vector<channel::Channel> MakeChannels(Dice& dice, int64_t count) {
  std::vector<channel::Channel> channels;
  for (int64_t i = 0; i < count; ++i) {
    std::string name = "#" + std::string(kChannelNames[i % std::size(kChannelNames)]);
    // The pool has 20 names, so from the 21st channel on a number keeps the names distinct: i = 20
    // gives "#lobby2" and i = 41 gives "#tavern3".
    if (i >= static_cast<int64_t>(std::size(kChannelNames))) name += std::to_string(i / std::size(kChannelNames) + 1);
    // The flags follow from the index, so the mix of channels is the same for any seed. Dice are
    // drawn just for the channels that get an event or a location.
    channels.push_back({.Name = name,
                        .Logged = i % 5 != 4,
                        .Hub = i % 7 == 0,
                        .Event = i % 4 == 1 ? std::string(dice.Pick(kEvents)) : "",
                        .Location = i % 3 == 0 ? std::string(dice.Pick(kLocations)) : ""});
  }
  return channels;
}

std::vector<character::Character> MakeCharacters(Dice& dice, int64_t count, const std::vector<std::string>& users) {
  std::vector<character::Character> characters;
  const size_t firsts = std::size(kFirstNames);
  for (int64_t i = 0; i < count; ++i) {
    const std::string first(kFirstNames[i % firsts]);
    // Each round of the 50 first names moves the last name on by one, so the pairs do not repeat
    // at once: i = 0 is Aria Vance and i = 50 is Aria Ashdown. A full name first comes back at i =
    // 1250.
    const std::string last(kLastNames[(i / firsts + i) % std::size(kLastNames)]);
    // The number of the round keeps nicks unique across characters: i = 0 is "Aria", i = 50 is
    // "Aria2". The nick-to-character map in WriteLogs needs that, since it holds one character per
    // nick.
    const std::string primary = i < static_cast<int64_t>(firsts) ? first : first + std::to_string(i / firsts + 1);
    // Every character has at least these two nicks; Manifest reads the second without a check.
    std::vector<std::string> nicks{primary, primary + "_afk"};
    if (i % 3 != 0) nicks.push_back(primary + "^");
    // IDs run from C1 without gaps, which lets WriteRecords store the number of characters as the
    // last ID given out.
    characters.push_back({.ID = "C" + std::to_string(i + 1),
                          .Nicks = std::move(nicks),
                          .Name = first + " " + last,
                          .ShortName = first,
                          .Author = users[(i * 7) % users.size()],
                          .Description = dice.Sentence(static_cast<size_t>(dice.Between(40, 300)))});
  }
  return characters;
}

// The posts of a log with a cast of characters and, now and then, a guest
// whose nick no character holds.
std::vector<log::Post> MakePosts(Dice& dice, const log::Log& log, int64_t count,
                                 const std::vector<const character::Character*>& cast) {
  std::vector<log::Post> posts;
  posts.reserve(count);
  // The log's date is the starting point and each post adds 20 to 90 seconds, so times rise
  // strictly with Position and the first post comes after the log's date.
  int64_t time = base::ToUnixMillis(log.Date);
  // Chosen once per log, so the guest's posts in one log share a nick.
  const std::string guest = "Guest" + std::to_string(dice.Between(1, 40));
  for (int64_t position = 1; position <= count; ++position) {
    time += dice.Between(20'000, 90'000);
    const character::Character& speaker = *dice.Pick(cast);
    std::string nick = dice.Pick(speaker.Nicks);
    std::string kind = "text";
    std::string text = dice.Sentence(static_cast<size_t>(dice.Between(40, 400)));
    // Out of 100 posts about 30 are actions, 10 scenes, 3 asides and 2 by the guest; the rolls 46
    // to 100 leave a plain line of text by the speaker.
    const int64_t roll = dice.Between(1, 100);
    if (roll <= 30) {
      kind = "action";
      // A nick such as "Bram's" is not in any character's list as it stands, so the archive also
      // holds posts whose stored nick differs from the character's own.
      if (dice.Chance(20)) nick += "'s";
    } else if (roll <= 40) {
      kind = "scene";
      nick = "Narrator";
    } else if (roll <= 43) {
      text = "(" + text + ")";  // an aside out of character: names nobody
    } else if (roll <= 45) {
      nick = guest;
    }
    // Replaces whatever the roll chose. The position is tested first, so the extra draw is made
    // for the first post alone. The text names the first cast member by the primary nick, for
    // example "+Aria".
    if (position == 1 && dice.Chance(10)) {
      kind = "chars";
      nick = "Narrator";
      text = "+" + cast.front()->Nicks.front();
    }
    const base::Time at = At(time);
    // The random part of the ID comes from the dice too, as the low 32 bits of one draw, which
    // keeps post IDs reproducible from the seed.
    posts.push_back({.ID = log::MakePostIDWith(at, static_cast<uint32_t>(dice.Next())),
                     .LogID = log.ShortID,
                     .Time = at,
                     .Kind = std::move(kind),
                     .Nick = std::move(nick),
                     .Text = std::move(text),
                     .Position = position});
  }
  return posts;
}

// The characters the server derives for these posts, in the order a look-up
// over the nicks index yields them: by the first of their nicks in nick order.
std::vector<std::string> DerivedCharacters(const std::vector<log::Post>& posts,
                                           const std::map<std::string, std::string>& holders) {
  std::vector<std::string> ids;
  for (const std::string& nick : log::LogNicks(posts)) {  // sorted
    // Nicks without a holder, such as the guest's, are passed over, and a character already listed
    // keeps its first place. Sorted nicks Aria, Aria_afk and Bram give C1, C1 and C2, so the
    // result is C1, C2.
    auto holder = holders.find(nick);
    if (holder != holders.end() && std::ranges::find(ids, holder->second) == ids.end()) ids.push_back(holder->second);
  }
  return ids;
}

// Draws members until size different ones are found, comparing addresses. The pointers lead into
// characters, which must not grow or move while the cast is in use.
std::vector<const character::Character*> PickCast(Dice& dice, const std::vector<character::Character>& characters,
                                                  int64_t size) {
  std::vector<const character::Character*> cast;
  while (static_cast<int64_t>(cast.size()) < size) {
    const character::Character* member = &dice.Pick(characters);
    if (std::ranges::find(cast, member) == cast.end()) cast.push_back(member);
  }
  return cast;
}

// Leaves CharacterIDs empty because they depend on the posts, which in turn need this log's date
// and short ID. The add step in WriteLogs fills them in before the log is encoded.
log::Log MakeLog(Dice& dice, int64_t number, int64_t date, const std::string& channel, bool open) {
  const base::Time at = At(date);
  return {.ID = log::MakeLogID(at, channel),
          .ShortID = "L" + std::to_string(number),
          .Date = at,
          .Channel = channel,
          .Title = dice.Chance(80) ? "The " + std::string(dice.Pick(kWords)) + " " + std::string(dice.Pick(kWords)) : "",
          .Event = dice.Chance(25) ? std::string(dice.Pick(kEvents)) : "",
          .Description = dice.Chance(50) ? dice.Sentence(static_cast<size_t>(dice.Between(30, 160))) : "",
          .Open = open,
          .CharacterIDs = {}};
}

// Logs and their posts, written log by log so that memory stays small.
base::Status WriteLogs(Dice& dice, Writer& writer, Archive& archive, int64_t count, int64_t big_log_posts) {
  std::vector<std::string> logged;
  for (const channel::Channel& c : archive.channels)
    if (c.Logged) logged.push_back(c.Name);
  if (logged.empty()) logged.push_back(archive.channels.front().Name);

  // Built once for all logs, as the reverse of each character's list of nicks.
  std::map<std::string, std::string> holders;  // nick -> character ID
  for (const character::Character& c : archive.characters)
    for (const std::string& nick : c.Nicks) holders.emplace(nick, c.ID);

  std::vector<mongo::Doc> log_docs, post_docs, counter_docs;
  // Makes one log with its posts and queues the documents. Posts are sent once 5,000 are waiting,
  // which is after every 50 logs of 100 posts; logs and counters wait until the end. The log is
  // taken by value because it is completed here and then moved into the archive.
  auto add = [&](log::Log log, int64_t posts, int64_t cast) -> base::Status {
    const std::vector<log::Post> made = MakePosts(dice, log, posts, PickCast(dice, archive.characters, cast));
    // Must come before EncodeLog below, or the stored log would have no characters.
    log.CharacterIDs = DerivedCharacters(made, holders);
    for (const log::Post& post : made) post_docs.push_back(log::internal::EncodePost(post));
    log_docs.push_back(log::internal::EncodeLog(log));
    mongo::Builder counter;
    // Positions in a log run from 1 to posts, so the counter's value is the last position used.
    counter.Str("_id", "next_post_id." + log.ShortID).Int("value", posts);
    counter_docs.push_back(std::move(counter).Build());
    archive.posts += posts;
    archive.logs.push_back(std::move(log));
    if (post_docs.size() >= 5000) return writer.Insert("scrivo3.posts", post_docs);
    return base::Ok();
  };

  int64_t number = 1;
  if (big_log_posts > 0) {
    // Thirty days before the start is 2 December 2015. With posts at most 90 seconds apart, the
    // default 5,000 last no more than 5.3 days and end well before the next log begins.
    if (auto made = add(MakeLog(dice, number++, kLogsStart - 30 * kDay, logged.front(), false), big_log_posts, 6); !made)
      return made;
  }
  int64_t date = kLogsStart;
  for (int64_t i = 0; i < count; ++i) {
    // Logs start 13 to 14 hours apart, so their dates rise strictly. A log of 100 posts lasts at
    // most two and a half hours and is over before the next one starts.
    date += 13 * 3'600'000 + dice.Between(0, 3'599'999);
    // Of 2,000 logs the last 40 are open, from i = 1960 on; with fewer than 50 logs it is one.
    const bool open = i >= count - std::max<int64_t>(1, count / 50);  // the newest few are still open
    if (auto made = add(MakeLog(dice, number++, date, dice.Pick(logged), open), 100, dice.Between(2, 6)); !made)
      return made;
  }
  mongo::Builder logs_counter;
  // number is the next one to give out, so the last one used is one less: 2,001 for the big log
  // and 2,000 others.
  logs_counter.Str("_id", "auto_increment.Log").Int("value", number - 1);
  counter_docs.push_back(std::move(logs_counter).Build());
  // Sends the posts left below the threshold of add; there may be none, which Insert accepts.
  if (auto stored = writer.Insert("scrivo3.posts", post_docs); !stored) return stored;
  if (auto stored = writer.Insert("scrivo3.logs", log_docs); !stored) return stored;
  return writer.Insert("core.counters", counter_docs);
}

std::vector<story::Tag> MakeTags(Dice& dice, const Archive& archive) {
  std::vector<story::Tag> tags;
  const int64_t count = dice.Between(0, 4);
  // Counts the tags kept, not the draws: a tag already in the list is dropped and drawn again, so
  // the story gets exactly count different tags.
  while (static_cast<int64_t>(tags.size()) < count) {
    story::Tag tag;
    switch (dice.Between(0, 4)) {
      case 0: tag = {"Character", dice.Pick(archive.characters).Name}; break;
      case 1: tag = {"Location", std::string(dice.Pick(kLocations))}; break;
      case 2: tag = {"Organization", std::string(dice.Pick(kOrganizations))}; break;
      case 3: tag = {"Event", std::string(dice.Pick(kEvents))}; break;
      default: tag = {"Series", std::string(dice.Pick(kSeries))}; break;
    }
    if (std::ranges::find(tags, tag) == tags.end()) tags.push_back(std::move(tag));
  }
  return tags;
}

std::string MarkdownSource(Dice& dice, const std::string& title) {
  std::string source = "# " + title + "\n";
  const int64_t paragraphs = dice.Between(2, 8);
  for (int64_t p = 0; p < paragraphs; ++p) {
    // The newline in front, after the one that ended the heading or the paragraph before, makes
    // the blank line that separates Markdown blocks.
    source += "\n" + dice.Sentence(static_cast<size_t>(dice.Between(150, 700)));
    if (dice.Chance(30)) source += " *" + std::string(dice.Pick(kWords)) + "*";
    source += "\n";
  }
  return source;
}

void MakeStories(Dice& dice, Archive& archive, int64_t count) {
  int64_t created = kStoriesStart;
  for (int64_t s = 0; s < count; ++s) {
    // Stories are created three to four days apart, in rising order.
    created += 3 * kDay + dice.Between(0, kDay);
    story::Story story{.ID = dice.Identifier("S", 16),
                       .Author = dice.Pick(archive.users),
                       .Name = "The " + std::string(dice.Pick(kWords)) + " of " + std::string(dice.Pick(kLocations)),
                       .Category = std::string(dice.Pick(kCategories)),
                       .Open = dice.Chance(30),
                       .Listed = s == count / 2 || dice.Chance(85),
                       .Tags = MakeTags(dice, archive),
                       .CreatedDate = At(created),
                       .FictionalDate = dice.Chance(70) ? At(kFictionStart + dice.Between(0, 3650) * kDay) : base::Time{},
                       .UpdatedDate = At(created)};
    // The story in the middle is the one the mix reads: give it a few chapters.
    const int64_t chapters = s == count / 2 ? 4 : dice.Between(1, 6);
    // Moves on from chapter to chapter by an hour to ten days, so chapters follow their story and
    // each other in time.
    int64_t chapter_created = created;
    for (int64_t c = 1; c <= chapters; ++c) {
      chapter_created += dice.Between(3'600'000, 10 * kDay);
      const std::string title = "Chapter " + std::to_string(c) + ": " + dice.Sentence(12);
      const bool edited = dice.Chance(30);
      // The chapter copies the story's ID, so the story may be moved into the archive only after
      // this loop. A chapter that was not edited has an edit date equal to its creation date.
      archive.chapters.push_back(
          {.ID = dice.Identifier("SC", 24),
           .StoryID = story.ID,
           .Title = title,
           .Author = dice.Chance(80) ? story.Author : dice.Pick(archive.users),
           .Source = MarkdownSource(dice, title),
           .CreatedDate = At(chapter_created),
           .FictionalDate = dice.Chance(50) ? At(kFictionStart + dice.Between(0, 3650) * kDay) : base::Time{},
           .EditedDate = At(edited ? chapter_created + dice.Between(60'000, 5 * kDay) : chapter_created)});
    }
    // A new chapter moves the story's update time forward.
    story.UpdatedDate = At(chapter_created);
    archive.stories.push_back(std::move(story));
  }
}

void MakeFiles(Dice& dice, Archive& archive, int64_t count) {
  int64_t time = kFilesStart;
  for (int64_t f = 0; f < count; ++f) {
    time += 2 * kDay + dice.Between(0, kDay);
    const base::Time at = At(time);
    // Decides three things together: the kind, the pool of MIME types and the URL. Uploads have a
    // URL, wiki files have one about half the time.
    const bool upload = dice.Chance(90);
    const std::string mime(upload ? dice.Pick(kUploadTypes) : dice.Pick(kWikiTypes));
    // The ID starts with the file's time in base 36, and random digits fill it up to 32
    // characters.
    const std::string id = dice.Identifier("F" + base::Base36(static_cast<uint64_t>(base::ToUnixNanos(at))), 32);
    // The part after the slash: "image/png" gives "png" and "text/plain" gives "plain".
    const std::string extension = mime.substr(mime.find('/') + 1);
    // The index keeps names distinct even when the same word is drawn again.
    const std::string name = std::string(dice.Pick(kWords)) + "-" + std::to_string(f) + "." + extension;
    std::string url;
    if (upload) url = "https://taldex.objects.example.org/taldex/files/" + id;
    else if (dice.Chance(50)) url = "https://wiki.example.org/images/" + name;
    archive.files.push_back({.ID = id,
                             .Time = at,
                             .Kind = upload ? "upload" : "wiki",
                             .Public = dice.Chance(60),
                             .Name = name,
                             .MimeType = mime,
                             .Size = dice.Between(1'024, 4'000'000),
                             .Author = dice.Pick(archive.users),
                             .URL = url});
  }
}

// Writes what WriteLogs has not stored yet. One vector serves all collections, which works because
// Insert empties it after each success; the first failure ends the run.
base::Status WriteRecords(Writer& writer, const Archive& archive) {
  std::vector<mongo::Doc> docs;
  for (const auto& c : archive.channels) docs.push_back(channel::internal::Encode(c));
  if (auto stored = writer.Insert("common.channels", docs); !stored) return stored;
  for (const auto& c : archive.characters) docs.push_back(character::internal::Encode(c));
  if (auto stored = writer.Insert("common.characters", docs); !stored) return stored;
  for (const auto& s : archive.stories) docs.push_back(story::internal::EncodeStory(s));
  if (auto stored = writer.Insert("story.stories", docs); !stored) return stored;
  for (const auto& c : archive.chapters) docs.push_back(story::internal::EncodeChapter(c));
  if (auto stored = writer.Insert("story.chapters", docs); !stored) return stored;
  for (const auto& f : archive.files) docs.push_back(file::internal::Encode(f));
  if (auto stored = writer.Insert("file.headers", docs); !stored) return stored;
  mongo::Builder counter;
  counter.Str("_id", "auto_increment.Character").Int("value", static_cast<int64_t>(archive.characters.size()));
  docs.push_back(std::move(counter).Build());
  // The same collection that WriteLogs wrote its counters to; the documents do not clash because
  // their _id values differ.
  return writer.Insert("core.counters", docs);
}

// The keys the read mix asks for, and what the archive holds.
boost::json::object Manifest(const Options& options, const Archive& archive) {
  // The index of the first ordinary log. The big log, if made, sits at 0 and is kept out of the
  // choice of ordinary keys.
  const size_t first_log = options.big_log_posts > 0 ? 1 : 0;
  const size_t logs = archive.logs.size() - first_log;
  // The middle of 300 characters is index 150, C151, whose second nick is "Aria4_afk".
  const character::Character& character = archive.characters[archive.characters.size() / 2];
  boost::json::object keys{
      {"channelName", archive.channels[archive.channels.size() / 2].Name},
      {"logId", archive.logs[first_log + logs / 2].ID},
      {"logShortId", archive.logs[first_log + logs / 3].ShortID},
      {"characterNick", character.Nicks[1]},
      {"storyId", archive.stories[archive.stories.size() / 2].ID},
  };
  if (first_log) {
    keys["bigLogId"] = archive.logs.front().ID;
    keys["bigLogShortId"] = archive.logs.front().ShortID;
  }
  // Logs and posts include the big log: 2,001 and 205,000 at the default settings.
  boost::json::object counts{{"channels", archive.channels.size()}, {"characters", archive.characters.size()},
                             {"logs", archive.logs.size()},         {"posts", archive.posts},
                             {"bigLogPosts", options.big_log_posts}, {"stories", archive.stories.size()},
                             {"chapters", archive.chapters.size()}, {"files", archive.files.size()}};
  return {{"database", options.database}, {"scale", options.scale}, {"seed", options.seed},
          {"counts", std::move(counts)},  {"keys", std::move(keys)}};
}

base::Result<mongo::Client> Connect(const Options& options) {
  if (!options.uri.empty()) return mongo::Client::ConnectUri(options.uri);
  mongo::ConnectOptions connect;
  connect.host = options.host;
  connect.port = options.port;
  return mongo::Client::Connect(connect);
}

// The order of the steps matters twice. Logs need the channels and characters, and stories and
// files need the users; and since all steps draw from one Dice, swapping them would give another
// archive for the same seed.
base::Status Generate(const Options& options) {
  auto client = Connect(options);
  if (!client) return base::Fail(client.error());
  Writer writer(client->GetDatabase(options.database));
  // An empty filter counts every log. This runs before anything is generated or written, so a
  // refusal leaves the database untouched.
  auto present = writer.db().GetCollection("scrivo3.logs").Count(mongo::Doc());
  if (!present) return base::Fail(present.error());
  if (*present > 0) return base::Fail("database " + options.database + " already holds logs");

  Dice dice(options.seed);
  Archive archive;
  for (int64_t u = 1; u <= Scaled(40, options.scale); ++u) archive.users.push_back("Player" + std::to_string(u));
  archive.channels = MakeChannels(dice, Scaled(20, options.scale));
  archive.characters = MakeCharacters(dice, Scaled(300, options.scale), archive.users);
  if (auto written = WriteLogs(dice, writer, archive, Scaled(2000, options.scale), options.big_log_posts); !written)
    return written;
  MakeStories(dice, archive, Scaled(100, options.scale));
  MakeFiles(dice, archive, Scaled(150, options.scale));
  if (auto written = WriteRecords(writer, archive); !written) return written;
  // Printed last, so a manifest appears only when every write succeeded.
  std::cout << boost::json::serialize(Manifest(options, archive)) << std::endl;
  return base::Ok();
}

}  // namespace
}  // namespace taldex::bench

int main(int argc, char** argv) {
  auto options = taldex::bench::ParseCommandLine(std::span<char* const>(argv + 1, argc - 1));
  if (!options) {
    // Errors go to standard error, which leaves standard output to the manifest for a program that
    // parses it.
    std::cerr << "readmix_generate: " << options.error().message() << "\n" << taldex::bench::kUsage;
    return 2;
  }
  if (auto done = taldex::bench::Generate(*options); !done) {
    std::cerr << "readmix_generate: " << done.error().message() << "\n";
    return 1;
  }
  return 0;
}
