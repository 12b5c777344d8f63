// The stored form of stories and chapters (layout in story.h), for this
// package only.
#pragma once

#include <vector>

#include "base/result.h"
#include "model/story/story.h"
#include "mongo/builder.h"
#include "mongo/collection.h"
#include "mongo/doc.h"

namespace taldex::story::internal {

// "story.stories" and "story.chapters", as the set-up functions opened them.
const mongo::Collection& Stories();
const mongo::Collection& Chapters();

// A tag as its sub-document: kind before name.
void AppendTag(mongo::Builder& doc, const Tag& tag);

mongo::Doc EncodeStory(const Story& story);
base::Result<Story> DecodeStory(mongo::DocView doc);
// The matching stories in the options' order, each once at its first place,
// decoded as the read delivers them.
base::Result<std::vector<Story>> FindStories(mongo::DocView filter, const mongo::FindOptions& options);
base::Result<Tag> DecodeTag(mongo::DocView doc);

mongo::Doc EncodeChapter(const Chapter& chapter);
base::Result<Chapter> DecodeChapter(mongo::DocView doc);
// The matching chapters in the options' order, decoded as the read delivers them.
base::Result<std::vector<Chapter>> FindChapters(mongo::DocView filter, const mongo::FindOptions& options);

}  // namespace taldex::story::internal
