// The stored forms of logs and posts (layouts in log.h and post.h), the
// collection handles, the locks and the internal look-ups of this package.
#pragma once

#include <mutex>
#include <shared_mutex>  // std::shared_lock
#include <string>
#include <vector>

#include "base/fair_shared_mutex.h"
#include "base/result.h"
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

// Post positions: shared for listing, searching and adding posts, exclusive
// for moving and removing them and for removing a log with its posts. Fair,
// so steady listing cannot keep a move or removal waiting.
base::FairSharedMutex& PostLock();
// One log's derivation at a time; taken before the post lock, never after.
std::mutex& DerivationLock();
// One full refresh at a time; taken before the derivation lock.
std::mutex& RefreshLock();

mongo::Doc EncodeLog(const Log& log);
base::Result<Log> DecodeLog(mongo::DocView doc);
mongo::Doc EncodePost(const Post& post);
base::Result<Post> DecodePost(mongo::DocView doc);

// The first log matching the filter.
base::Result<Log> findLog(mongo::DocView filter);
// The matching logs, newest first, at most limit of them (0: all), each once.
base::Result<std::vector<Log>> listLog(mongo::DocView filter, int64_t limit);
// A cursor over the matching logs, newest first, fetched 8 at a time.
base::Result<mongo::Cursor> iterLogs(mongo::DocView filter, int64_t limit);

// The first post matching the filter.
base::Result<Post> findPost(mongo::DocView filter);
// The matching posts in the database's order.
base::Result<std::vector<Post>> listPosts(mongo::DocView filter);

// The identifiers under which posts of the log named by id may be stored:
// the log's long and short identifiers, or id alone when no log has it.
base::Result<std::vector<std::string>> PostLogIDs(const std::string& id);

}  // namespace taldex::log::internal
