//! The archive's read operations over its stored collections, each record
//! turned into the GraphQL object that answers it: a map of its fields'
//! values, read by the schema's default resolver. Keys that start with "_"
//! are kept for the resolvers of linked fields and name no field.
//!
//! Reads only, for anonymous callers: filters that need a login are refused
//! as the server refuses them for nobody.

use std::collections::{HashMap, HashSet};
use std::sync::Arc;

use async_graphql::dataloader::Loader;
use async_graphql::{Error, Name, Value};
use bson::{doc, Bson, Document};
use futures::TryStreamExt;
use mongodb::{Collection, Database};

pub type Object = async_graphql::indexmap::IndexMap<Name, Value>;
pub type Outcome<T> = Result<T, Error>;
/// A loaded object, which every field that links to it shares.
pub type Shared = Arc<Value>;

const ZERO_TIME: &str = "0001-01-01T00:00:00Z";
const DEFAULT_LOG_LIMIT: i64 = 100;

pub struct Archive {
    channels: Collection<Document>,
    characters: Collection<Document>,
    logs: Collection<Document>,
    posts: Collection<Document>,
    stories: Collection<Document>,
    chapters: Collection<Document>,
    files: Collection<Document>,
}

fn database_error(error: mongodb::error::Error) -> Error {
    Error::new(error.to_string())
}

fn not_found() -> Error {
    Error::new("not found")
}

// ---------------------------------------------------------------- fields

fn text(doc: &Document, key: &str) -> String {
    doc.get_str(key).unwrap_or_default().to_owned()
}

fn flag(doc: &Document, key: &str) -> bool {
    doc.get_bool(key).unwrap_or(false)
}

fn number(doc: &Document, key: &str) -> i64 {
    match doc.get(key) {
        Some(Bson::Int32(n)) => i64::from(*n),
        Some(Bson::Int64(n)) => *n,
        Some(Bson::Double(n)) => *n as i64,
        _ => 0,
    }
}

/// An empty or missing text is null.
fn text_or_null(doc: &Document, key: &str) -> Value {
    match doc.get_str(key) {
        Ok(found) if !found.is_empty() => Value::String(found.to_owned()),
        _ => Value::Null,
    }
}

fn id_of(doc: &Document) -> String {
    match doc.get("_id") {
        Some(Bson::String(id)) => id.clone(),
        Some(Bson::ObjectId(id)) => id.to_hex(),
        Some(other) => other.to_string(),
        None => String::new(),
    }
}

fn texts(doc: &Document, key: &str) -> Vec<String> {
    match doc.get_array(key) {
        Ok(items) => items.iter().filter_map(|item| item.as_str().map(str::to_owned)).collect(),
        Err(_) => Vec::new(),
    }
}

/// Stored times are UTC milliseconds; the API prints RFC 3339 with the
/// fraction's trailing zeros dropped. A missing time is the zero time.
fn time(doc: &Document, key: &str) -> String {
    match doc.get(key) {
        Some(Bson::DateTime(at)) => format_millis(at.timestamp_millis()),
        _ => ZERO_TIME.to_owned(),
    }
}

fn format_millis(millis: i64) -> String {
    let (days, in_day) = (millis.div_euclid(86_400_000), millis.rem_euclid(86_400_000));
    let (year, month, day) = civil_date(days);
    let seconds = in_day / 1000;
    let fraction = format!("{:03}", in_day % 1000);
    let fraction = fraction.trim_end_matches('0');
    let dot = if fraction.is_empty() { "" } else { "." };
    format!(
        "{year:04}-{month:02}-{day:02}T{:02}:{:02}:{:02}{dot}{fraction}Z",
        seconds / 3600,
        seconds / 60 % 60,
        seconds % 60
    )
}

/// The proleptic Gregorian date of a count of days since 1970-01-01.
fn civil_date(days: i64) -> (i64, i64, i64) {
    let z = days + 719_468;
    let era = z.div_euclid(146_097);
    let of_era = z - era * 146_097;
    let year_of_era = (of_era - of_era / 1460 + of_era / 36_524 - of_era / 146_096) / 365;
    let day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    let shifted_month = (5 * day_of_year + 2) / 153;
    let day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    let month = if shifted_month < 10 { shifted_month + 3 } else { shifted_month - 9 };
    let year = year_of_era + era * 400 + i64::from(month <= 2);
    (year, month, day)
}

fn object<const N: usize>(fields: [(&str, Value); N]) -> Value {
    Value::Object(fields.into_iter().map(|(key, value)| (Name::new(key), value)).collect())
}

fn strings(items: Vec<String>) -> Value {
    Value::List(items.into_iter().map(Value::String).collect())
}

// ---------------------------------------------------------------- objects

fn channel(doc: &Document) -> Value {
    object([
        ("name", Value::String(id_of_or_empty(doc))),
        ("logged", Value::Boolean(flag(doc, "logged"))),
        ("hub", Value::Boolean(flag(doc, "hub"))),
        ("eventName", text_or_null(doc, "event")),
        ("locationName", text_or_null(doc, "location")),
    ])
}

fn id_of_or_empty(doc: &Document) -> String {
    if doc.contains_key("_id") {
        id_of(doc)
    } else {
        String::new()
    }
}

fn character(doc: &Document) -> Value {
    let nicks = texts(doc, "nicks");
    object([
        ("id", Value::String(id_of(doc))),
        ("nick", nicks.first().map_or(Value::Null, |nick| Value::String(nick.clone()))),
        ("nicks", strings(nicks)),
        ("author", Value::String(text(doc, "author"))),
        ("name", Value::String(text(doc, "name"))),
        ("shortName", Value::String(text(doc, "shortName"))),
        ("description", Value::String(text(doc, "description"))),
    ])
}

/// Answers both Log and LogHeader.
fn log(doc: &Document) -> Value {
    object([
        ("id", Value::String(id_of(doc))),
        ("shortId", Value::String(text(doc, "shortId"))),
        ("date", Value::String(time(doc, "date"))),
        ("channelName", Value::String(text(doc, "channel"))),
        ("title", Value::String(text(doc, "title"))),
        ("event", Value::String(text(doc, "event"))),
        ("description", Value::String(text(doc, "description"))),
        ("open", Value::Boolean(flag(doc, "open"))),
        ("_characterIds", strings(texts(doc, "characterIds"))),
    ])
}

fn post(doc: &Document) -> Value {
    object([
        ("id", Value::String(id_of(doc))),
        ("logId", Value::String(text(doc, "logId"))),
        ("time", Value::String(time(doc, "time"))),
        ("kind", Value::String(text(doc, "kind"))),
        ("nick", Value::String(text(doc, "nick"))),
        ("text", Value::String(text(doc, "text"))),
        ("position", Value::from(number(doc, "position"))),
    ])
}

fn tag(doc: &Document) -> Value {
    object([("kind", Value::String(text(doc, "kind"))), ("name", Value::String(text(doc, "name")))])
}

fn story(doc: &Document) -> Value {
    let tags = match doc.get_array("tags") {
        Ok(items) => items.iter().filter_map(Bson::as_document).map(tag).collect(),
        Err(_) => Vec::new(),
    };
    object([
        ("id", Value::String(id_of(doc))),
        ("name", Value::String(text(doc, "name"))),
        ("author", Value::String(text(doc, "author"))),
        ("open", Value::Boolean(flag(doc, "open"))),
        ("listed", Value::Boolean(flag(doc, "listed"))),
        ("category", Value::String(text(doc, "category"))),
        ("tags", Value::List(tags)),
        ("createdDate", Value::String(time(doc, "createdDate"))),
        ("fictionalDate", Value::String(time(doc, "fictionalDate"))),
        ("updatedDate", Value::String(time(doc, "updatedDate"))),
    ])
}

fn chapter(doc: &Document) -> Value {
    object([
        ("id", Value::String(id_of(doc))),
        ("title", Value::String(text(doc, "title"))),
        ("author", Value::String(text(doc, "author"))),
        ("source", Value::String(text(doc, "source"))),
        ("createdDate", Value::String(time(doc, "createdDate"))),
        ("fictionalDate", Value::String(time(doc, "fictionalDate"))),
        ("editedDate", Value::String(time(doc, "editedDate"))),
    ])
}

fn file(doc: &Document) -> Value {
    object([
        ("id", Value::String(id_of(doc))),
        ("kind", Value::String(text(doc, "kind"))),
        ("time", Value::String(time(doc, "time"))),
        ("public", Value::Boolean(flag(doc, "public"))),
        ("name", Value::String(text(doc, "name"))),
        ("mimeType", Value::String(text(doc, "mimeType"))),
        ("size", Value::from(number(doc, "size"))),
        ("author", Value::String(text(doc, "author"))),
        ("url", text_or_null(doc, "url")),
    ])
}

/// A store may yield a document once per matching element of an indexed
/// array; each record counts once, at its first place.
fn unique(docs: Vec<Document>) -> Vec<Document> {
    let mut seen = HashSet::new();
    docs.into_iter().filter(|doc| seen.insert(id_of(doc))).collect()
}

fn bsons(items: &[String]) -> Vec<Bson> {
    items.iter().cloned().map(Bson::String).collect()
}

// ---------------------------------------------------------------- filters

/// What a query's filter argument gave: texts, flags and numbers by name.
#[derive(Default)]
pub struct Filter(Object);

impl Filter {
    pub fn new(fields: Option<&Object>) -> Self {
        Self(fields.cloned().unwrap_or_default())
    }

    fn given(&self, key: &str) -> bool {
        !matches!(self.0.get(key), None | Some(Value::Null))
    }

    fn flag(&self, key: &str) -> Option<bool> {
        match self.0.get(key) {
            Some(Value::Boolean(value)) => Some(*value),
            _ => None,
        }
    }

    fn text(&self, key: &str) -> Option<String> {
        match self.0.get(key) {
            Some(Value::String(value)) => Some(value.clone()),
            Some(Value::Enum(value)) => Some(value.to_string()),
            _ => None,
        }
    }

    fn number(&self, key: &str) -> Option<i64> {
        match self.0.get(key) {
            Some(Value::Number(value)) => value.as_i64(),
            _ => None,
        }
    }

    fn texts(&self, key: &str) -> Vec<String> {
        match self.0.get(key) {
            Some(Value::List(items)) => items
                .iter()
                .filter_map(|item| match item {
                    Value::String(text) => Some(text.clone()),
                    _ => None,
                })
                .collect(),
            _ => Vec::new(),
        }
    }

    fn objects(&self, key: &str) -> Vec<Object> {
        match self.0.get(key) {
            Some(Value::List(items)) => items
                .iter()
                .filter_map(|item| match item {
                    Value::Object(fields) => Some(fields.clone()),
                    _ => None,
                })
                .collect(),
            _ => Vec::new(),
        }
    }
}

// ---------------------------------------------------------------- reads

impl Archive {
    pub fn new(db: &Database) -> Self {
        Self {
            channels: db.collection("common.channels"),
            characters: db.collection("common.characters"),
            logs: db.collection("scrivo3.logs"),
            posts: db.collection("scrivo3.posts"),
            stories: db.collection("story.stories"),
            chapters: db.collection("story.chapters"),
            files: db.collection("file.headers"),
        }
    }

    async fn find(
        collection: &Collection<Document>,
        filter: Document,
        sort: Option<Document>,
        limit: i64,
    ) -> Outcome<Vec<Document>> {
        let mut find = collection.find(filter);
        if let Some(sort) = sort {
            find = find.sort(sort);
        }
        if limit > 0 {
            find = find.limit(limit);
        }
        find.await.map_err(database_error)?.try_collect().await.map_err(database_error)
    }

    async fn find_one(collection: &Collection<Document>, filter: Document) -> Outcome<Document> {
        collection.find_one(filter).await.map_err(database_error)?.ok_or_else(not_found)
    }

    pub async fn channel(&self, name: &str) -> Outcome<Value> {
        Ok(channel(&Self::find_one(&self.channels, doc! {"_id": name}).await?))
    }

    pub async fn list_channels(&self, filter: &Filter) -> Outcome<Vec<Value>> {
        let mut query = Document::new();
        if let Some(logged) = filter.flag("logged") {
            query.insert("logged", logged);
        }
        if let Some(event) = filter.text("eventName") {
            query.insert("event", event);
        }
        if let Some(location) = filter.text("locationName") {
            query.insert("location", location);
        }
        Ok(Self::find(&self.channels, query, None, 0).await?.iter().map(channel).collect())
    }

    pub async fn character(&self, id: Option<&str>, nick: Option<&str>) -> Outcome<Value> {
        let query = match (id, nick) {
            (Some(id), None) => doc! {"_id": id},
            (None, Some(nick)) => doc! {"nicks": nick},
            _ => return Err(Error::new("You can only query character by ID or Nick")),
        };
        Ok(character(&Self::find_one(&self.characters, query).await?))
    }

    pub async fn list_characters(&self, filter: &Filter) -> Outcome<Vec<Value>> {
        let mut ids = filter.texts("ids");
        if filter.flag("logged") == Some(true) {
            let listed = self
                .logs
                .distinct("characterIds", doc! {"characterIds": {"$ne": Bson::Null}})
                .await
                .map_err(database_error)?;
            let listed: HashSet<String> = listed.into_iter().filter_map(|id| id.as_str().map(str::to_owned)).collect();
            ids = if ids.is_empty() {
                listed.into_iter().collect()
            } else {
                ids.into_iter().filter(|id| listed.contains(id)).collect()
            };
            // No character is listed by any log (of those asked for).
            if ids.is_empty() {
                return Ok(Vec::new());
            }
        }
        let mut query = Document::new();
        if !ids.is_empty() {
            query.insert("_id", doc! {"$in": bsons(&ids)});
        }
        let nicks = filter.texts("nicks");
        if !nicks.is_empty() {
            query.insert("nicks", doc! {"$in": bsons(&nicks)});
        }
        let names = filter.texts("names");
        if !names.is_empty() {
            query.insert("name", doc! {"$in": bsons(&names)});
        }
        if let Some(author) = filter.text("author") {
            query.insert("author", author);
        }
        if let Some(search) = filter.text("search") {
            query.insert("$text", doc! {"$search": search});
        }
        let docs = Self::find(&self.characters, query, None, 0).await?;
        Ok(unique(docs).iter().map(character).collect())
    }

    pub async fn log(&self, id: &str) -> Outcome<Value> {
        let query = doc! {"$or": [{"_id": id}, {"shortId": id}]};
        Ok(log(&Self::find_one(&self.logs, query).await?))
    }

    /// Newest first; without a filter the 100 newest. A filter naming any of
    /// search, channels, characters or events lists every match unless it
    /// gives a limit.
    pub async fn list_logs(&self, filter: Option<&Filter>) -> Outcome<Vec<Value>> {
        let Some(filter) = filter else {
            return self.newest_logs(Document::new(), DEFAULT_LOG_LIMIT).await;
        };
        let narrowed = ["search", "channels", "characters", "events"].iter().any(|key| filter.given(key));
        let limit = filter.number("limit").unwrap_or(if narrowed { 0 } else { DEFAULT_LOG_LIMIT });
        let mut query = Document::new();
        if let Some(search) = filter.text("search").filter(|search| !search.is_empty()) {
            let short_ids = self
                .posts
                .distinct("logId", doc! {"$text": {"$search": search}})
                .await
                .map_err(database_error)?;
            query.insert("shortId", doc! {"$in": short_ids});
        }
        for (field, stored, operator) in
            [("channels", "channel", "$in"), ("events", "event", "$in"), ("characters", "characterIds", "$all")]
        {
            let wanted = filter.texts(field);
            if !wanted.is_empty() {
                query.insert(stored, doc! {operator: bsons(&wanted)});
            }
        }
        if filter.flag("open") == Some(true) {
            query.insert("open", true);
        }
        self.newest_logs(query, limit).await
    }

    async fn newest_logs(&self, query: Document, limit: i64) -> Outcome<Vec<Value>> {
        let docs = Self::find(&self.logs, query, Some(doc! {"date": -1}), limit).await?;
        Ok(unique(docs).iter().map(log).collect())
    }

    /// In position order; equal positions keep the database's order.
    pub async fn posts_of(&self, id: &str, short_id: &str, kinds: &[String]) -> Outcome<Vec<Value>> {
        let mut query = doc! {"logId": {"$in": [id, short_id]}};
        if !kinds.is_empty() {
            let kinds: Vec<Bson> = kinds.iter().map(|kind| Bson::String(kind.to_lowercase())).collect();
            query.insert("kind", doc! {"$in": kinds});
        }
        let mut docs = Self::find(&self.posts, query, None, 0).await?;
        docs.sort_by_key(|doc| number(doc, "position"));
        Ok(docs.iter().map(post).collect())
    }

    pub async fn post(&self, id: &str) -> Outcome<Value> {
        Ok(post(&Self::find_one(&self.posts, doc! {"_id": id}).await?))
    }

    pub async fn list_posts(&self, ids: &[String]) -> Outcome<Vec<Value>> {
        let docs = Self::find(&self.posts, doc! {"_id": {"$in": bsons(ids)}}, None, 0).await?;
        Ok(docs.iter().map(post).collect())
    }

    pub async fn story(&self, id: &str) -> Outcome<Value> {
        Ok(story(&Self::find_one(&self.stories, doc! {"_id": id}).await?))
    }

    /// Listed stories, most recently updated first. Unlisted ones need a login.
    pub async fn list_stories(&self, filter: &Filter) -> Outcome<Vec<Value>> {
        if filter.flag("unlisted") == Some(true) {
            return Err(Error::new("Unauthorized"));
        }
        if filter.given("earliestFictionalDate") || filter.given("latestFictionalDate") {
            return Err(Error::new("this peer does not filter stories by fictional date"));
        }
        let mut query = Document::new();
        if let Some(author) = filter.text("author").filter(|author| !author.is_empty()) {
            query.insert("author", author);
        }
        if let Some(category) = filter.text("category") {
            query.insert("category", category);
        }
        let tags: Vec<Bson> = filter
            .objects("tags")
            .iter()
            .map(|tag| {
                let field = |key: &str| match tag.get(key) {
                    Some(Value::String(text)) => text.clone(),
                    Some(Value::Enum(name)) => name.to_string(),
                    _ => String::new(),
                };
                Bson::Document(doc! {"kind": field("kind"), "name": field("name")})
            })
            .collect();
        if !tags.is_empty() {
            query.insert("tags", doc! {"$in": tags});
        }
        query.insert("listed", true);
        if let Some(open) = filter.flag("open") {
            query.insert("open", open);
        }
        let limit = filter.number("limit").unwrap_or(0);
        if limit < 0 {
            return Err(Error::new("Limit cannot be negative"));
        }
        let docs = Self::find(&self.stories, query, Some(doc! {"updatedDate": -1}), limit).await?;
        Ok(unique(docs).iter().map(story).collect())
    }

    pub async fn chapters_of(&self, story_id: &str) -> Outcome<Vec<Value>> {
        let docs = Self::find(&self.chapters, doc! {"storyId": story_id}, Some(doc! {"createdDate": 1}), 0).await?;
        Ok(docs.iter().map(chapter).collect())
    }

    pub async fn chapter(&self, id: &str) -> Outcome<Value> {
        Ok(chapter(&Self::find_one(&self.chapters, doc! {"_id": id}).await?))
    }

    /// Every distinct tag of the listed stories, by kind and then name.
    pub async fn list_tags(&self) -> Outcome<Vec<Value>> {
        let found = self
            .stories
            .distinct("tags", doc! {"listed": true, "tags": {"$ne": Bson::Null}})
            .await
            .map_err(database_error)?;
        let mut tags: Vec<(String, String)> = found
            .iter()
            .filter_map(Bson::as_document)
            .map(|tag| (text(tag, "kind"), text(tag, "name")))
            .collect();
        tags.sort();
        Ok(tags
            .into_iter()
            .map(|(kind, name)| object([("kind", Value::String(kind)), ("name", Value::String(name))]))
            .collect())
    }

    pub async fn file(&self, id: &str) -> Outcome<Value> {
        Ok(file(&Self::find_one(&self.files, doc! {"_id": id}).await?))
    }

    /// For nobody: public files only.
    pub async fn list_files(&self, filter: &Filter) -> Outcome<Vec<Value>> {
        if filter.flag("public") == Some(false) {
            return Err(Error::new("You cannot"));
        }
        let mut query = doc! {"public": true};
        let mime_types = filter.texts("mimeTypes");
        if !mime_types.is_empty() {
            query.insert("mimeType", doc! {"$in": bsons(&mime_types)});
        }
        let docs = Self::find(&self.files, query, Some(doc! {"time": -1}), 0).await?;
        Ok(unique(docs).iter().map(file).collect())
    }
}

// ---------------------------------------------------------------- loaders

/// Channels by name, for a request's logs; a name without a channel gets an
/// empty channel, not an error.
pub struct ChannelsByName(pub Arc<Archive>);

impl Loader<String> for ChannelsByName {
    type Value = Shared;
    type Error = Error;

    async fn load(&self, names: &[String]) -> Outcome<HashMap<String, Shared>> {
        let docs = Archive::find(&self.0.channels, doc! {"_id": {"$in": bsons(names)}}, None, 0).await?;
        let mut by_name: HashMap<String, Shared> =
            docs.iter().map(|doc| (id_of(doc), Arc::new(channel(doc)))).collect();
        for name in names {
            by_name.entry(name.clone()).or_insert_with(|| Arc::new(channel(&Document::new())));
        }
        Ok(by_name)
    }
}

/// Characters by ID, for a request's logs; unknown IDs are left out.
pub struct CharactersById(pub Arc<Archive>);

impl Loader<String> for CharactersById {
    type Value = Shared;
    type Error = Error;

    async fn load(&self, ids: &[String]) -> Outcome<HashMap<String, Shared>> {
        let docs = Archive::find(&self.0.characters, doc! {"_id": {"$in": bsons(ids)}}, None, 0).await?;
        Ok(docs.iter().map(|doc| (id_of(doc), Arc::new(character(doc)))).collect())
    }
}

#[cfg(test)]
mod tests {
    use super::format_millis;

    #[test]
    fn times_print_as_rfc3339_without_trailing_zeros() {
        for (millis, expected) in [
            (0, "1970-01-01T00:00:00Z"),
            (1_520_194_012_340, "2018-03-04T20:06:52.34Z"),
            (951_782_400_005, "2000-02-29T00:00:00.005Z"),
            (-1, "1969-12-31T23:59:59.999Z"),
        ] {
            assert_eq!(format_millis(millis), expected, "{millis}");
        }
    }
}
