'use strict';
// The archive's read operations over its stored collections, and the objects
// that answer the GraphQL types. graphql-js's default field resolver reads the
// property of a field's name, or calls it as a method with (args, context), so
// every type is a plain class built from its stored document.
//
// Reads only, for anonymous callers: the session has no user, and filters that
// need a login are refused as the server refuses them for nobody.

const DataLoader = require('dataloader');

const ZERO_TIME = '0001-01-01T00:00:00Z';

// Stored times are UTC milliseconds; the API prints RFC 3339 with the
// fraction's trailing zeros dropped. A missing time is the zero time.
function formatTime(date) {
  if (!(date instanceof Date)) return ZERO_TIME;
  const text = date.toISOString();  // 2018-03-04T20:05:12.340Z
  const fraction = text.slice(20, 23).replace(/0+$/, '');
  return text.slice(0, 19) + (fraction ? `.${fraction}` : '') + 'Z';
}

const RFC3339 = /^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d{1,9})?([Zz]|[+-]\d{2}:\d{2})$/;

function parseTime(text) {
  const date = RFC3339.test(text) ? new Date(text) : new Date(NaN);
  if (Number.isNaN(date.getTime())) throw new Error(`parsing time "${text}" as RFC 3339`);
  return date;
}

function notFound() {
  return new Error('not found');
}

// A store may yield a document once per matching element of an indexed array;
// each record counts once, at its first place.
function unique(docs) {
  const seen = new Set();
  return docs.filter((doc) => !seen.has(doc._id) && seen.add(doc._id));
}

function byteOrder(a, b) {
  return Buffer.compare(Buffer.from(a), Buffer.from(b));
}

class Channel {
  constructor(doc) {
    this.name = doc._id ?? '';
    this.logged = doc.logged ?? false;
    this.hub = doc.hub ?? false;
    this.eventName = doc.event || null;
    this.locationName = doc.location || null;
  }
}

class Character {
  constructor(doc) {
    this.id = doc._id;
    this.nicks = doc.nicks ?? [];
    this.nick = this.nicks[0] ?? null;
    this.author = doc.author ?? '';
    this.name = doc.name ?? '';
    this.shortName = doc.shortName ?? '';
    this.description = doc.description ?? '';
  }
}

// Answers both Log and LogHeader.
class Log {
  constructor(doc) {
    this.id = doc._id;
    this.shortId = doc.shortId ?? '';
    this.date = formatTime(doc.date);
    this.channelName = doc.channel ?? '';
    this.title = doc.title ?? '';
    this.event = doc.event ?? '';
    this.description = doc.description ?? '';
    this.open = doc.open ?? false;
    this.characterIds = doc.characterIds ?? [];
  }

  channel(args, context) {
    return context.channelByName.load(this.channelName);
  }

  // Identifiers that name no character are left out.
  async characters(args, context) {
    const found = await context.characterById.loadMany(this.characterIds);
    const failed = found.find((character) => character instanceof Error);
    if (failed) throw failed;
    return found.filter((character) => character !== null);
  }

  posts({ kinds }, context) {
    return context.archive.postsOf(this, kinds ?? []);
  }
}

class Post {
  constructor(doc) {
    this.id = doc._id;
    this.logId = doc.logId ?? '';
    this.time = formatTime(doc.time);
    this.kind = doc.kind ?? '';
    this.nick = doc.nick ?? '';
    this.text = doc.text ?? '';
    this.position = doc.position ?? 0;
  }
}

class Story {
  constructor(doc) {
    this.id = doc._id;
    this.name = doc.name ?? '';
    this.author = doc.author ?? '';
    this.open = doc.open ?? false;
    this.listed = doc.listed ?? false;
    this.category = doc.category ?? '';
    this.tags = (doc.tags ?? []).map((tag) => ({ kind: tag.kind ?? '', name: tag.name ?? '' }));
    this.createdDate = formatTime(doc.createdDate);
    this.fictionalDate = formatTime(doc.fictionalDate);
    this.updatedDate = formatTime(doc.updatedDate);
  }

  // Read only when the query selects it.
  chapters(args, context) {
    return context.archive.chaptersOf(this.id);
  }
}

class Chapter {
  constructor(doc) {
    this.id = doc._id;
    this.title = doc.title ?? '';
    this.author = doc.author ?? '';
    this.source = doc.source ?? '';
    this.createdDate = formatTime(doc.createdDate);
    this.fictionalDate = formatTime(doc.fictionalDate);
    this.editedDate = formatTime(doc.editedDate);
  }
}

class File {
  constructor(doc) {
    this.id = doc._id;
    this.kind = doc.kind ?? '';
    this.time = formatTime(doc.time);
    this.public = doc.public ?? false;
    this.name = doc.name ?? '';
    this.mimeType = doc.mimeType ?? '';
    this.size = doc.size ?? 0;
    this.author = doc.author ?? '';
    this.url = doc.url || null;
  }
}

const DEFAULT_LOG_LIMIT = 100;

class Archive {
  constructor(db) {
    this.channels = db.collection('common.channels');
    this.characterRecords = db.collection('common.characters');
    this.logs = db.collection('scrivo3.logs');
    this.postRecords = db.collection('scrivo3.posts');
    this.stories = db.collection('story.stories');
    this.chapters = db.collection('story.chapters');
    this.files = db.collection('file.headers');
  }

  // A fresh context for each request: its own loaders, so nothing is cached
  // across requests.
  newContext() {
    return {
      archive: this,
      channelByName: new DataLoader((names) => this.channelsByName(names)),
      characterById: new DataLoader((ids) => this.charactersById(ids)),
    };
  }

  // A name without a channel gets an empty channel, not an error.
  async channelsByName(names) {
    const docs = await this.channels.find({ _id: { $in: [...names] } }).toArray();
    const byName = new Map(docs.map((doc) => [doc._id, doc]));
    return names.map((name) => new Channel(byName.get(name) ?? {}));
  }

  async charactersById(ids) {
    const docs = await this.characterRecords.find({ _id: { $in: [...ids] } }).toArray();
    const byId = new Map(docs.map((doc) => [doc._id, doc]));
    return ids.map((id) => (byId.has(id) ? new Character(byId.get(id)) : null));
  }

  async channel(name) {
    const doc = await this.channels.findOne({ _id: name });
    if (!doc) throw notFound();
    return new Channel(doc);
  }

  async listChannels(filter) {
    const query = {};
    if (filter?.logged != null) query.logged = filter.logged;
    if (filter?.eventName != null) query.event = filter.eventName;
    if (filter?.locationName != null) query.location = filter.locationName;
    const docs = await this.channels.find(query).toArray();
    return docs.map((doc) => new Channel(doc));
  }

  async character({ id, nick }) {
    if ((id == null) === (nick == null)) throw new Error('You can only query character by ID or Nick');
    const doc = await this.characterRecords.findOne(id != null ? { _id: id } : { nicks: nick });
    if (!doc) throw notFound();
    return new Character(doc);
  }

  async listCharacters(filter) {
    let ids = filter?.ids ?? [];
    if (filter?.logged) {
      const listed = await this.logs.distinct('characterIds', { characterIds: { $ne: null } });
      ids = ids.length === 0 ? listed : ids.filter((id) => listed.includes(id));
      // No character is listed by any log (of those asked for).
      if (ids.length === 0) return [];
    }
    const query = {};
    if (ids.length > 0) query._id = { $in: ids };
    if (filter?.nicks?.length) query.nicks = { $in: filter.nicks };
    if (filter?.names?.length) query.name = { $in: filter.names };
    if (filter?.author != null) query.author = filter.author;
    if (filter?.search != null) query.$text = { $search: filter.search };
    const docs = await this.characterRecords.find(query).toArray();
    return unique(docs).map((doc) => new Character(doc));
  }

  async log(id) {
    const doc = await this.logs.findOne({ $or: [{ _id: id }, { shortId: id }] });
    if (!doc) throw notFound();
    return new Log(doc);
  }

  // Newest first; without a filter the 100 newest. A filter naming any of
  // search, channels, characters or events lists every match unless it gives
  // a limit.
  async listLogs(filter) {
    if (!filter) return this.newestLogs({}, DEFAULT_LOG_LIMIT);
    const narrowed = ['search', 'channels', 'characters', 'events'].some((key) => filter[key] != null);
    const limit = filter.limit ?? (narrowed ? 0 : DEFAULT_LOG_LIMIT);
    const query = {};
    if (filter.search) {
      const shortIds = await this.postRecords.distinct('logId', { $text: { $search: filter.search } });
      query.shortId = { $in: shortIds };
    }
    if (filter.channels?.length) query.channel = { $in: filter.channels };
    if (filter.events?.length) query.event = { $in: filter.events };
    if (filter.characters?.length) query.characterIds = { $all: filter.characters };
    if (filter.open) query.open = true;
    return this.newestLogs(query, limit);
  }

  async newestLogs(query, limit) {
    const docs = await this.logs.find(query, { sort: { date: -1 }, limit }).toArray();
    return unique(docs).map((doc) => new Log(doc));
  }

  // In position order; equal positions keep the database's order (the sort is stable).
  async postsOf(log, kinds) {
    const query = { logId: { $in: [log.id, log.shortId] } };
    if (kinds.length > 0) query.kind = { $in: kinds.map((kind) => kind.toLowerCase()) };
    const docs = await this.postRecords.find(query).toArray();
    return docs.map((doc) => new Post(doc)).sort((a, b) => a.position - b.position);
  }

  async post(id) {
    const doc = await this.postRecords.findOne({ _id: id });
    if (!doc) throw notFound();
    return new Post(doc);
  }

  async listPosts(ids) {
    const docs = await this.postRecords.find({ _id: { $in: ids } }).toArray();
    return docs.map((doc) => new Post(doc));
  }

  async story(id) {
    const doc = await this.stories.findOne({ _id: id });
    if (!doc) throw notFound();
    return new Story(doc);
  }

  // Listed stories, most recently updated first. Unlisted ones need a login.
  async listStories(filter) {
    if (filter?.unlisted) throw new Error('Unauthorized');
    const query = {};
    if (filter?.author) query.author = filter.author;
    if (filter?.category) query.category = filter.category;
    if (filter?.tags?.length) query.tags = { $in: filter.tags.map((tag) => ({ kind: tag.kind, name: tag.name })) };
    const earliest = filter?.earliestFictionalDate != null ? parseTime(filter.earliestFictionalDate) : null;
    const latest = filter?.latestFictionalDate != null ? parseTime(filter.latestFictionalDate) : null;
    if (earliest || latest) {
      query.fictionalDate = {};
      if (earliest) query.fictionalDate.$gte = earliest;
      if (latest) query.fictionalDate.$lt = latest;
    }
    query.listed = true;
    if (filter?.open != null) query.open = filter.open;
    const limit = filter?.limit ?? 0;
    if (limit < 0) throw new Error('Limit cannot be negative');
    const docs = await this.stories.find(query, { sort: { updatedDate: -1 }, limit }).toArray();
    return unique(docs).map((doc) => new Story(doc));
  }

  async chaptersOf(storyId) {
    const docs = await this.chapters.find({ storyId }, { sort: { createdDate: 1 } }).toArray();
    return docs.map((doc) => new Chapter(doc));
  }

  async chapter(id) {
    const doc = await this.chapters.findOne({ _id: id });
    if (!doc) throw notFound();
    return new Chapter(doc);
  }

  // Every distinct tag of the listed stories, by kind and then name.
  async listTags() {
    const tags = await this.stories.distinct('tags', { listed: true, tags: { $ne: null } });
    return tags
      .map((tag) => ({ kind: tag.kind ?? '', name: tag.name ?? '' }))
      .sort((a, b) => byteOrder(a.kind, b.kind) || byteOrder(a.name, b.name));
  }

  async file(id) {
    const doc = await this.files.findOne({ _id: id });
    if (!doc) throw notFound();
    return new File(doc);
  }

  // For nobody: public files only.
  async listFiles(filter) {
    if (filter?.public === false) throw new Error('You cannot');
    const query = { public: true };
    if (filter?.mimeTypes?.length) query.mimeType = { $in: filter.mimeTypes };
    const docs = await this.files.find(query, { sort: { time: -1 } }).toArray();
    return unique(docs).map((doc) => new File(doc));
  }
}

// The root fields of Query.
function rootValue(archive) {
  return {
    session: () => ({ user: null }),
    channel: ({ name }) => archive.channel(name),
    channels: ({ filter }) => archive.listChannels(filter),
    character: (args) => archive.character(args),
    characters: ({ filter }) => archive.listCharacters(filter),
    log: ({ id }) => archive.log(id),
    logs: ({ filter }) => archive.listLogs(filter),
    post: ({ id }) => archive.post(id),
    posts: ({ ids }) => archive.listPosts(ids),
    story: ({ id }) => archive.story(id),
    stories: ({ filter }) => archive.listStories(filter),
    chapter: ({ id }) => archive.chapter(id),
    tags: () => archive.listTags(),
    file: ({ id }) => archive.file(id),
    files: ({ filter }) => archive.listFiles(filter),
  };
}

module.exports = { Archive, rootValue, formatTime };
