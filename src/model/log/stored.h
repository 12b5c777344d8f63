// The stored forms of logs and posts (layouts in log.h and post.h), the
// collection handles, the locks and the internal look-ups of this package.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/keyed_shared_mutex.h"
#include "base/result.h"
#include "model/log/derivation.h"
#include "model/log/log.h"
#include "model/log/post.h"
#include "mongo/builder.h"
#include "mongo/collection.h"
#include "mongo/cursor.h"
#include "mongo/doc.h"

namespace taldex::log::internal {

// The handles the set-up functions opened.
const mongo::Collection& LogCollection();          // "scrivo3.logs"
const mongo::Collection& PostCollection();         // "scrivo3.posts"
const mongo::Collection& UnknownNickCollection();  // "scrivo3.unknown_nicks"

// Post positions, one lock per log, keyed by PostLockKey: shared for listing
// and adding posts, exclusive for moving and removing them and for removing a
// log with its posts. Fair, so steady listing cannot keep a move or removal
// waiting; a log's entry is freed when nobody holds or waits for it.
base::KeyedSharedMutex& PostLocks();
// The key of a log's post lock: its long identifier. Posts whose log is gone
// lock the identifier they carry (PostLogIDs of it gives that alone).
inline const std::string& PostLockKey(const std::vector<std::string>& post_log_ids) { return post_log_ids.front(); }
// Options of the reads made under a post lock: bounded by kPostLockReadTime,
// so one slow read cannot hold a log's lock up to the connection's time limit.
mongo::FindOptions UnderPostLock();
// One log's derivation at a time; taken before the post lock, never after.
std::mutex& DerivationLock();
// Full refreshes run one at a time. A foreground refresh (start-up, tools)
// waits its turn here; a scheduled one that finds a refresh running holds no
// thread but asks for one more run, which the running refresh starts in the
// background as it ends (background.cpp). refresh is the walk itself.
RefreshOutcome InRefreshTurn(const std::function<RefreshOutcome()>& refresh);
// The full refresh without taking a turn: clears the unknown nicks and
// derives every log, newest first.
RefreshOutcome RefreshAllLogs();

mongo::Doc EncodeLog(const Log& log);
base::Result<Log> DecodeLog(mongo::DocView doc);
mongo::Doc EncodePost(const Post& post);
base::Result<Post> DecodePost(mongo::DocView doc);

// The first log matching the filter.
base::Result<Log> findLog(mongo::DocView filter, const mongo::FindOptions& options = mongo::FindOptions());
// The matching logs, newest first, at most limit of them (0: all), each once.
base::Result<std::vector<Log>> listLog(mongo::DocView filter, int64_t limit);
// A cursor over the matching logs, newest first, fetched 8 at a time.
base::Result<mongo::Cursor> iterLogs(mongo::DocView filter, int64_t limit);

// The first post matching the filter.
base::Result<Post> findPost(mongo::DocView filter, const mongo::FindOptions& options = mongo::FindOptions());
// The matching posts in the database's order.
base::Result<std::vector<Post>> listPosts(mongo::DocView filter, const mongo::FindOptions& options = mongo::FindOptions());

// The identifiers under which posts of the log named by id may be stored:
// the log's long and short identifiers, or id alone when no log has it.
base::Result<std::vector<std::string>> PostLogIDs(const std::string& id);
// The identifiers under which the log's posts may be stored: its long one and
// its short one when that is set. A damaged log without a short one must not
// claim the posts of every other such log, stored with logId "".
std::vector<std::string> PostLogIDs(const Log& log);

}  // namespace taldex::log::internal
