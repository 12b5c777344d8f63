// The conformance runner: answers GraphQL requests against the conformance
// schema with our engine, for comparison with graphql-js.
//
//   graphql_conformance_runner [--mode MODE] <schema.graphql> <data.json> < requests.json
//   graphql_conformance_runner --validate <schema.graphql> < requests.json
//   graphql_conformance_runner --introspect <schema.graphql> < requests.json
//
// Reads a JSON array of {"query", "variables", "operationName"} from standard
// input and prints the JSON array of answers ({"data", "errors"}). Each
// request starts from a fresh copy of data.json. The resolvers behave exactly
// as those of resolvers.js. MODE is how every resolver hands over its value,
// so that the engine's asynchronous paths meet the same requests:
//   inline    at once, on the request's thread (the default);
//   blocking  bound with kBlocking, on workers;
//   deferred  as a Deferred that a per-request batch loader answers;
//   waiting   on workers, each waiting (Deferred::Wait) for that batch loader;
//   mixed     each field in one of the four ways, chosen by its name.
// With --validate, each query is only parsed and validated against the
// schema, and the answer holds the errors. With --introspect, any schema is
// served with root fields that answer null, for introspection requests.
#include <boost/json.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "graphql/execution/batch_loader.h"
#include "graphql/execution/bindings.h"
#include "graphql/execution/executor.h"
#include "graphql/language/parser.h"
#include "graphql/type/schema.h"
#include "graphql/validation/validate.h"

namespace {

namespace json = boost::json;

// The reviewer is a reader's id, not a name, and is looked up only when the query asks for that
// field. A review has no id of its own, so it can be reached only through its book.
struct Review {
  int64_t stars = 0;
  std::optional<std::string> text;
  std::string reviewer;
};

struct Author {
  std::string id;
  std::string name;
  std::optional<int64_t> born;
};

// The optional fields keep null apart from a value: tags may be absent or an empty list, and the
// two answer differently. Reviews has two levels, as the whole list may be null and so may single
// entries in it. The author_id must name an author of the same library, since BookObject::AuthorOf
// relies on it.
struct Book {
  std::string id;
  std::string name;
  std::string genre;
  std::optional<int64_t> pages;
  std::optional<double> rating;
  bool available = false;
  std::string author_id;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::vector<std::optional<Review>>> reviews;
};

// The favourite is an id that may belong to an author, a book or another reader; nothing here
// records which, so Anything finds out by searching.
struct Reader {
  std::string id;
  std::string name;
  std::optional<std::string> favourite;
};

// Null and every other value that is not a string become nullopt, while an empty string stays a
// value.
std::optional<std::string> OptionalString(const json::value& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string(value.get_string());
}

// The library of one request, read from data.json.
struct Library {
  // The mutation resolvers hold this for their whole body. Load does not take it, because Reset
  // calls Load with the lock already held and a std::mutex cannot be locked twice by one thread.
  std::mutex mutex;  // mutations change it
  std::vector<Author> authors;
  std::vector<Book> books;
  std::vector<Reader> readers;

  explicit Library(const json::object& data) { Load(data); }

  // Serves both the constructor and Reset, so it empties the lists first. The order of the data is
  // kept, because list answers follow it and the object types refer to entries by index. Every key
  // read with at() must be present, with null for a missing value: at() throws when the key is
  // absent.
  void Load(const json::object& data) {
    authors.clear();
    books.clear();
    readers.clear();
    for (const json::value& a : data.at("authors").as_array()) {
      const json::object& o = a.as_object();
      Author author{std::string(o.at("id").as_string()), std::string(o.at("name").as_string()), std::nullopt};
      if (o.at("born").is_int64()) author.born = o.at("born").as_int64();
      authors.push_back(std::move(author));
    }
    for (const json::value& b : data.at("books").as_array()) {
      const json::object& o = b.as_object();
      Book book;
      book.id = o.at("id").as_string();
      book.name = o.at("name").as_string();
      book.genre = o.at("genre").as_string();
      if (o.at("pages").is_int64()) book.pages = o.at("pages").as_int64();
      // The conversion also takes ratings written as whole numbers: 4 is stored by the JSON parser
      // as an integer, and as_double would throw on it.
      if (!o.at("rating").is_null()) book.rating = o.at("rating").to_number<double>();
      book.available = o.at("available").as_bool();
      book.author_id = o.at("authorId").as_string();
      if (o.at("tags").is_array()) {
        // The list is created before the loop, so an empty array gives an empty list and not null.
        book.tags.emplace();
        for (const json::value& t : o.at("tags").as_array()) book.tags->emplace_back(t.as_string());
      }
      if (o.at("reviews").is_array()) {
        book.reviews.emplace();
        for (const json::value& r : o.at("reviews").as_array()) {
          if (r.is_null()) {
            // A null entry is kept in its place, so that the answer has the same length and the
            // same null as the data.
            book.reviews->push_back(std::nullopt);
            continue;
          }
          const json::object& ro = r.as_object();
          book.reviews->push_back(Review{ro.at("stars").as_int64(), OptionalString(ro.at("text")),
                                         std::string(ro.at("reviewer").as_string())});
        }
      }
      books.push_back(std::move(book));
    }
    for (const json::value& r : data.at("readers").as_array()) {
      const json::object& o = r.as_object();
      readers.push_back(Reader{std::string(o.at("id").as_string()), std::string(o.at("name").as_string()),
                               OptionalString(o.at("favourite"))});
    }
  }

  // A linear search in which the first match wins if an id occurs twice. It returns an index and
  // not a pointer, since AddBook may make the vector reallocate and a pointer to an element would
  // then dangle.
  template <class T>
  static std::optional<size_t> Find(const std::vector<T>& items, const std::string& id) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id == id) return i;
    }
    return std::nullopt;
  }
};

// Both keys are filled in by main for each request. The library is that request's own copy, which
// mutations may change; the data is the parsed file, shared by all requests and left unchanged so
// that Reset can go back to it.
const base::ContextKey<Library> kLibraryKey{"conformance library"};
const base::ContextKey<json::object> kDataKey{"conformance data"};

std::shared_ptr<Library> LibraryOf(const base::Context& ctx) { return ctx.Value(kLibraryKey); }

// The object types refer to each other in a circle (author to books, book to author, review to
// reader), so some methods are only declared inside their struct and defined once the types they
// return are complete.
struct BookObject;
struct ReaderObject;

// A handle on one author: the shared library and a position in it. Copying it is cheap, it keeps
// the library alive, and each getter reads the library as it is at the time of the call.
// BookObject and ReaderObject work the same way.
struct AuthorObject {
  std::shared_ptr<Library> library;
  size_t index = 0;
  const Author& author() const { return library->authors[index]; }

  std::string Id() const { return author().id; }
  std::string Name() const { return author().name; }
  std::optional<int64_t> Born() const { return author().born; }
  base::Result<std::vector<BookObject>> Books(const graphql::Arguments& args) const;
  base::Result<std::string> Secret() const { return base::Fail("Secret is classified."); }
};

// Holds a copy of the review, unlike the other handles, because a review has no place in a list of
// the library's own. It therefore shows the review as it was when BookObject::Reviews ran.
struct ReviewObject {
  std::shared_ptr<Library> library;
  Review review;

  int64_t Stars() const { return review.stars; }
  std::optional<std::string> Text() const { return review.text; }
  std::optional<ReaderObject> Reviewer() const;
};

struct BookObject {
  std::shared_ptr<Library> library;
  size_t index = 0;
  const Book& book() const { return library->books[index]; }

  std::string Id() const { return book().id; }
  std::string Name() const { return book().name; }
  std::string Genre() const { return book().genre; }
  std::optional<int64_t> Pages() const { return book().pages; }
  std::optional<double> Rating() const { return book().rating; }
  bool Available() const { return book().available; }
  // Requires that the book's author exists. AddBook refuses a book with an unknown author; for the
  // books of data.json, the file itself has to keep the rule.
  AuthorObject AuthorOf() const {
    return AuthorObject{library, *Library::Find(library->authors, book().author_id)};
  }
  std::optional<std::vector<std::string>> Tags() const { return book().tags; }
  // A null list stays null and a null entry stays a null entry; only real reviews are wrapped with
  // the library, which they need to find their reviewer.
  std::optional<std::vector<std::optional<ReviewObject>>> Reviews() const {
    if (!book().reviews) return std::nullopt;
    std::vector<std::optional<ReviewObject>> out;
    for (const auto& review : *book().reviews) {
      if (review) {
        out.push_back(ReviewObject{library, *review});
      } else {
        out.push_back(std::nullopt);
      }
    }
    return out;
  }
  base::Result<std::string> BrokenTitle() const { return base::Fail("Title is broken."); }
};

// An author, book or reader by id, as a value of an abstract type.
graphql::Resolved Anything(const std::shared_ptr<Library>& library, const std::string& id, bool readers_too);

struct ReaderObject {
  std::shared_ptr<Library> library;
  size_t index = 0;

  std::string Name() const { return library->readers[index].name; }
  // Readers are included in the search here, so a favourite may be another reader. No favourite,
  // or an id that nothing has, gives an empty Resolved.
  graphql::Resolved Favourite() const {
    const auto& favourite = library->readers[index].favourite;
    return favourite ? Anything(library, *favourite, true) : graphql::Resolved();
  }
};

// A reviewer's id that matches no reader is no error: the field answers null.
std::optional<ReaderObject> ReviewObject::Reviewer() const {
  auto found = Library::Find(library->readers, review.reviewer);
  if (!found) return std::nullopt;
  return ReaderObject{library, *found};
}

base::Result<std::vector<BookObject>> AuthorObject::Books(const graphql::Arguments& args) const {
  std::optional<int64_t> first = args.Optional<int64_t>("first");
  // Must come before the cast to size_t below, where -1 would turn into a huge number and lift the
  // limit altogether.
  if (first && *first < 0) return base::Fail("first must not be negative");
  std::optional<std::string> genre = args.Optional<std::string>("genre");
  std::vector<BookObject> out;
  for (size_t i = 0; i < library->books.size(); ++i) {
    const Book& b = library->books[i];
    if (b.author_id != author().id || (genre && b.genre != *genre)) continue;
    // Comes after the filter, so only matching books count towards the limit. With genres A, B, A
    // for an author's three books, genre A and first 2 give the first and the third book. A limit
    // of 0 stops at the first match and gives an empty list.
    if (first && out.size() >= static_cast<size_t>(*first)) break;
    out.push_back(BookObject{library, i});
  }
  return out;
}

graphql::Resolved Anything(const std::shared_ptr<Library>& library, const std::string& id, bool readers_too) {
  // Authors are searched first, then books, then readers, so an id used in two lists means the
  // earlier one. As puts the concrete type's name on the value, because the field's own type is
  // abstract and does not tell which object it holds.
  if (auto a = Library::Find(library->authors, id)) return graphql::ToResolved(graphql::As("Author", AuthorObject{library, *a}));
  if (auto b = Library::Find(library->books, id)) return graphql::ToResolved(graphql::As("Book", BookObject{library, *b}));
  if (!readers_too) return graphql::Resolved();
  if (auto r = Library::Find(library->readers, id)) return graphql::ToResolved(graphql::As("Reader", ReaderObject{library, *r}));
  return graphql::Resolved();
}

// One field of the filter as echoFilter shows it.
std::string Describe(const json::value& value) {
  if (value.is_null()) return "null";
  if (value.is_string()) return std::string(value.get_string());
  if (value.is_bool()) return value.get_bool() ? "true" : "false";
  if (value.is_array()) {
    std::string out = "[";
    for (const json::value& item : value.get_array()) {
      if (out.size() > 1) out += ",";
      out += Describe(item);
    }
    return out + "]";
  }
  // What is left is a number or an object, and its JSON text is used. Strings were returned above
  // as they are, without quotes or escapes.
  return json::serialize(value);
}

// Holds no state: every resolver that needs the library takes it from the request's context, which
// is what keeps requests apart although they share one executor.
struct QueryObject {
  graphql::Resolved Node(const base::Context& ctx, const graphql::Arguments& args) const {
    // Readers are left out, so a reader's id answers as an unknown one does.
    return Anything(LibraryOf(ctx), args.Required<std::string>("id"), false);
  }
  std::optional<AuthorObject> AuthorById(const base::Context& ctx, const graphql::Arguments& args) const {
    auto library = LibraryOf(ctx);
    auto found = Library::Find(library->authors, args.Required<std::string>("id"));
    if (!found) return std::nullopt;
    return AuthorObject{library, *found};
  }
  std::vector<AuthorObject> Authors(const base::Context& ctx) const {
    auto library = LibraryOf(ctx);
    std::vector<AuthorObject> out;
    for (size_t i = 0; i < library->authors.size(); ++i) out.push_back(AuthorObject{library, i});
    return out;
  }
  std::optional<BookObject> BookById(const base::Context& ctx, const graphql::Arguments& args) const {
    auto library = LibraryOf(ctx);
    auto found = Library::Find(library->books, args.Required<std::string>("id"));
    if (!found) return std::nullopt;
    return BookObject{library, *found};
  }
  base::Result<std::vector<BookObject>> Books(const base::Context& ctx, const graphql::Arguments& args) const {
    std::optional<int64_t> limit = args.Optional<int64_t>("limit");
    if (limit && *limit < 0) return base::Fail("limit must not be negative");
    // Each member of the filter that is present narrows the result, and a book must pass all of
    // them. An absent member lets every book through.
    graphql::Record filter = args.Required<graphql::Record>("filter");
    auto genre = filter.Optional<std::string>("genre");
    auto min_pages = filter.Optional<int64_t>("minPages");
    auto title_contains = filter.Optional<std::string>("titleContains");
    auto author_ids = filter.Optional<std::vector<std::string>>("authorIds");
    auto available = filter.Optional<bool>("available");
    auto library = LibraryOf(ctx);
    std::vector<BookObject> out;
    for (size_t i = 0; i < library->books.size(); ++i) {
      const Book& b = library->books[i];
      if (genre && b.genre != *genre) continue;
      // A book without a page count is treated as having 0 pages: minPages 0 keeps it, minPages 1
      // drops it.
      if (min_pages && b.pages.value_or(0) < *min_pages) continue;
      if (title_contains && b.name.find(*title_contains) == std::string::npos) continue;
      // An empty list of ids differs from an absent one: it is present and contains no author, so
      // no book passes.
      if (author_ids && std::find(author_ids->begin(), author_ids->end(), b.author_id) == author_ids->end()) continue;
      if (available && b.available != *available) continue;
      // Counts only books that passed every condition above. The negative limits refused at the
      // top would not survive this cast.
      if (limit && out.size() >= static_cast<size_t>(*limit)) break;
      out.push_back(BookObject{library, i});
    }
    return out;
  }
  base::Result<std::vector<graphql::Resolved>> Search(const base::Context& ctx, const graphql::Arguments& args) const {
    std::string text = args.Required<std::string>("text");
    // The empty string is found in every name, so without this check it would return the whole
    // library.
    if (text.empty()) return base::Fail("Search text must not be empty.");
    auto library = LibraryOf(ctx);
    std::vector<graphql::Resolved> out;
    // Matches are case-sensitive substrings. The three loops fix the order of the answer: authors,
    // then books, then readers, each in library order. Clients see this order, so the loops cannot
    // be swapped or merged freely.
    for (size_t i = 0; i < library->authors.size(); ++i) {
      if (library->authors[i].name.find(text) != std::string::npos)
        out.push_back(graphql::ToResolved(graphql::As("Author", AuthorObject{library, i})));
    }
    for (size_t i = 0; i < library->books.size(); ++i) {
      if (library->books[i].name.find(text) != std::string::npos)
        out.push_back(graphql::ToResolved(graphql::As("Book", BookObject{library, i})));
    }
    for (size_t i = 0; i < library->readers.size(); ++i) {
      if (library->readers[i].name.find(text) != std::string::npos)
        out.push_back(graphql::ToResolved(graphql::As("Reader", ReaderObject{library, i})));
    }
    return out;
  }
  std::string EchoFilter(const graphql::Arguments& args) const {
    graphql::Record filter = args.Required<graphql::Record>("filter");
    std::string out;
    // The fixed list of names makes the output independent of the order in which the request gave
    // the members. A dash marks an absent member, and "null" one given as null. A filter holding
    // only titleContains "war" and minPages null gives
    // genre=-;minPages=null;titleContains=war;authorIds=-;available=-.
    for (const char* name : {"genre", "minPages", "titleContains", "authorIds", "available"}) {
      if (!out.empty()) out += ";";
      const json::value* value = filter.Find(name);
      out += std::string(name) + "=" + (value == nullptr ? "-" : Describe(*value));
    }
    return out;
  }
};

// Each mutation locks the library before its first lookup and makes its checks before its first
// change, so a failed mutation leaves the library as it was.
struct MutationObject {
  base::Result<BookObject> AddBook(const base::Context& ctx, const graphql::Arguments& args) const {
    auto library = LibraryOf(ctx);
    std::lock_guard lock(library->mutex);
    graphql::Record input = args.Required<graphql::Record>("input");
    std::string author_id = input.Required<std::string>("authorId");
    // Keeps the rule that every added book has an existing author, which BookObject::AuthorOf
    // depends on.
    if (!Library::Find(library->authors, author_id)) return base::Fail("Unknown author: " + author_id);
    Book book;
    // The number is the new count of books: with five in the library the next one is b6. This
    // gives a new id as long as data.json numbers its own books b1, b2 and so on without gaps.
    book.id = "b" + std::to_string(library->books.size() + 1);
    book.name = input.Required<std::string>("title");
    book.genre = input.Required<std::string>("genre");
    book.pages = input.Optional<int64_t>("pages");
    book.available = true;
    book.author_id = author_id;
    book.tags = input.Optional<std::vector<std::string>>("tags");
    // A new book has an empty list of reviews and not null, whereas its tags stay null when the
    // input has none.
    book.reviews.emplace();
    library->books.push_back(std::move(book));
    // The position is taken while the lock is still held, so the last book is surely the one just
    // added.
    return BookObject{library, library->books.size() - 1};
  }
  base::Result<double> RateBook(const base::Context& ctx, const graphql::Arguments& args) const {
    auto library = LibraryOf(ctx);
    std::lock_guard lock(library->mutex);
    std::string id = args.Required<std::string>("id");
    int64_t stars = args.Required<int64_t>("stars");
    auto found = Library::Find(library->books, id);
    // Comes before the check of the stars, so a request with both wrong gets this message. The
    // order decides which error the comparison sees.
    if (!found) return base::Fail("Unknown book: " + id);
    if (stars < 1 || stars > 5) return base::Fail("Stars must be between 1 and 5.");
    Book& book = library->books[*found];
    // The first rating is taken as it is; later ones are averaged with the current value, not with
    // all earlier ratings. Stars of 4, 5 and 1 on an unrated book give 4, then 4.5, then 2.75.
    book.rating = book.rating ? (*book.rating + static_cast<double>(stars)) / 2 : static_cast<double>(stars);
    return *book.rating;
  }
  bool Reset(const base::Context& ctx) const {
    auto library = LibraryOf(ctx);
    std::lock_guard lock(library->mutex);
    // Reloads the library in place, so handles that share it see the restored data too.
    library->Load(*ctx.Value(kDataKey));
    return true;
  }
};

enum class Mode { kInline, kBlocking, kDeferred, kWaiting, kMixed };

// Names are matched exactly, in lower case; main turns nullopt into an error.
std::optional<Mode> ModeFromName(std::string_view name) {
  if (name == "inline") return Mode::kInline;
  if (name == "blocking") return Mode::kBlocking;
  if (name == "deferred") return Mode::kDeferred;
  if (name == "waiting") return Mode::kWaiting;
  if (name == "mixed") return Mode::kMixed;
  return std::nullopt;
}

// The values of one request's resolvers, handed over by a batch loader in the
// deferred and waiting modes.
struct Relay {
  // Guards values, which resolvers on several worker threads may append to while the loader's
  // function reads them.
  std::mutex mutex;
  // Entries are only ever appended, so the index given out as a key stays right until the request
  // ends.
  std::vector<graphql::Resolved> values;
  // The function captures this, so a Relay must stay where it was made; the mutex member already
  // rules out copies and moves. It answers one result per key, in the order of the keys, and
  // copies the values out.
  std::shared_ptr<graphql::BatchLoader<size_t, graphql::Resolved>> loader =
      graphql::BatchLoader<size_t, graphql::Resolved>::Create([this](const std::vector<size_t>& keys) {
        std::lock_guard lock(mutex);
        std::vector<base::Result<graphql::Resolved>> out;
        for (size_t key : keys) out.emplace_back(values[key]);
        return base::Result<std::vector<base::Result<graphql::Resolved>>>(std::move(out));
      });

  // Stores a finished value under a new key and returns the loader's promise for it. The value
  // outlives the resolver call that made it, so Own is called before it is stored.
  graphql::Deferred<graphql::Resolved> Later(graphql::Resolved value) {
    value.Own();
    size_t key = 0;
    {
      // The lock ends with this block, before loader->Load. The loader's function takes the same
      // mutex, so holding it across that call could deadlock if the batch ran on this thread.
      std::lock_guard lock(mutex);
      key = values.size();
      values.push_back(std::move(value));
    }
    return loader->Load(key);
  }
};
// Every request gets its own Relay, so keys start at 0 each time and a batch never mixes the
// values of two requests.
const base::ContextKey<Relay> kRelayKey{"conformance relay"};

// Binds the fields of one type in the request's mode.
template <class T>
class ModeBinder {
 public:
  ModeBinder(graphql::ObjectBinder<T> binder, Mode mode) : binder_(binder), mode_(mode) {}

  // Wraps the resolver so that its result is computed the same way in every mode and only the
  // handover differs. It returns the binder itself, which lets MakeBindings chain the fields.
  template <class F>
  ModeBinder& Field(std::string name, F resolver) {
    Mode mode = mode_;
    if (mode == Mode::kMixed) {
      static constexpr Mode kChoices[] = {Mode::kInline, Mode::kBlocking, Mode::kDeferred, Mode::kWaiting};
      // Depends on the field's name alone, so fields of the same name share a mode across types,
      // such as id on Author and on Book. Which name gets which mode depends on the standard
      // library's hash.
      mode = kChoices[std::hash<std::string>()(name) % 4];
    }
    // Resolvers come as member functions and lambdas, with or without the context and the
    // arguments; this brings them all to the one form that the wrapper below calls.
    graphql::FieldResolver plain = graphql::detail::AdaptResolver<T>(std::move(resolver));
    binder_.Field(
        name,
        [plain, mode](const T& self, const base::Context& ctx, const graphql::Arguments& args) -> graphql::Resolved {
          graphql::Resolved value = plain(&self, ctx, args);
          // Inline and blocking differ only in the blocking option passed to the binder below,
          // which decides where this code runs.
          if (mode == Mode::kInline || mode == Mode::kBlocking) return value;
          graphql::Deferred<graphql::Resolved> later = ctx.Value(kRelayKey)->Later(std::move(value));
          if (mode == Mode::kDeferred) return graphql::Resolved(later);
          // Stops this thread until the batch has answered, which is why the waiting mode is also
          // bound as blocking: on the request's own thread it would hold up the request.
          const base::Result<graphql::Resolved>& waited = later.Wait();
          // The result is only a reference to what the Deferred holds, so the error is copied, as
          // the value is below.
          if (!waited) return graphql::Resolved(base::Error(waited.error()));
          return *waited;
        },
        graphql::FieldOptions{.blocking = mode == Mode::kBlocking || mode == Mode::kWaiting});
    return *this;
  }

 private:
  graphql::ObjectBinder<T> binder_;
  Mode mode_;
};

// Every type goes through ModeBinder, so one mode covers the whole schema. The strings are the
// schema's field names and need not match the methods: name and title of a book both use
// BookObject::Name.
graphql::Bindings MakeBindings(Mode mode) {
  using graphql::Arguments;
  graphql::Bindings bindings;
  ModeBinder<QueryObject>(bindings.Object<QueryObject>("Query"), mode)
      .Field("node", &QueryObject::Node)
      .Field("author", &QueryObject::AuthorById)
      .Field("authors", &QueryObject::Authors)
      .Field("book", &QueryObject::BookById)
      .Field("books", &QueryObject::Books)
      .Field("search", &QueryObject::Search)
      .Field("echoInt", [](const QueryObject&, const Arguments& a) { return a.Required<int64_t>("value"); })
      .Field("echoFloat", [](const QueryObject&, const Arguments& a) { return a.Optional<double>("value"); })
      .Field("echoString", [](const QueryObject&, const Arguments& a) { return a.Optional<std::string>("value"); })
      .Field("echoList",
             [](const QueryObject&, const Arguments& a) {
               // The elements are optional as well as the list, so a null inside the list is
               // echoed in its place.
               return a.Optional<std::vector<std::optional<int64_t>>>("values");
             })
      .Field("echoEnum", [](const QueryObject&, const Arguments& a) { return a.Required<std::string>("genre"); })
      .Field("echoFilter", &QueryObject::EchoFilter)
      .Field("echoId", [](const QueryObject&, const Arguments& a) { return a.Optional<std::string>("id"); })
      .Field("bigNumber", [](const QueryObject&) { return int64_t{1099511627776}; })
      .Field("failing", [](const QueryObject&) -> base::Result<std::string> {
        return base::Fail("This field always fails.");
      })
      .Field("failingNonNull", [](const QueryObject&) -> base::Result<std::string> {
        return base::Fail("Non-null field failed.");
      })
      .Field("nullInNonNullList",
             [](const QueryObject&) {
               // The same values as in nullableList below, so a difference between the two answers
               // can come only from the types the schema gives the fields.
               return std::vector<std::optional<std::string>>{"a", std::nullopt, "c"};
             })
      .Field("nullableList",
             [](const QueryObject&) {
               return std::vector<std::optional<std::string>>{"a", std::nullopt, "c"};
             })
      .Field("version", [](const QueryObject&) { return std::string("1.0"); });
  ModeBinder<MutationObject>(bindings.Object<MutationObject>("Mutation"), mode)
      .Field("addBook", &MutationObject::AddBook)
      .Field("rateBook", &MutationObject::RateBook)
      .Field("reset", &MutationObject::Reset);
  ModeBinder<AuthorObject>(bindings.Object<AuthorObject>("Author"), mode)
      .Field("id", &AuthorObject::Id)
      .Field("name", &AuthorObject::Name)
      .Field("born", &AuthorObject::Born)
      .Field("books", &AuthorObject::Books)
      .Field("secret", &AuthorObject::Secret);
  ModeBinder<BookObject>(bindings.Object<BookObject>("Book"), mode)
      .Field("id", &BookObject::Id)
      .Field("name", &BookObject::Name)
      .Field("title", &BookObject::Name)
      .Field("genre", &BookObject::Genre)
      .Field("pages", &BookObject::Pages)
      .Field("rating", &BookObject::Rating)
      .Field("available", &BookObject::Available)
      .Field("author", &BookObject::AuthorOf)
      .Field("tags", &BookObject::Tags)
      .Field("reviews", &BookObject::Reviews)
      .Field("brokenTitle", &BookObject::BrokenTitle);
  ModeBinder<ReviewObject>(bindings.Object<ReviewObject>("Review"), mode)
      .Field("stars", &ReviewObject::Stars)
      .Field("text", &ReviewObject::Text)
      .Field("reviewer", &ReviewObject::Reviewer);
  ModeBinder<ReaderObject>(bindings.Object<ReaderObject>("Reader"), mode)
      .Field("name", &ReaderObject::Name)
      .Field("favourite", &ReaderObject::Favourite);
  return bindings;
}

base::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns the exit status, so that callers can report and leave in one statement. The message goes
// to standard error and keeps standard output for the JSON answers.
int Fail(const std::string& message) {
  std::cerr << "graphql_conformance_runner: " << message << "\n";
  return 1;
}

// Reads to the end of the input before parsing. Only the outer array is checked; the callers'
// as_object and at calls throw on an entry that is not an object or has no query.
base::Result<json::array> ReadRequests() {
  std::string input(std::istreambuf_iterator<char>(std::cin), {});
  boost::system::error_code ec;
  json::value requests = json::parse(input, ec);
  if (ec || !requests.is_array()) return base::Fail("standard input is not a JSON array of requests");
  // The move hands over the array of the local value instead of copying every request.
  return std::move(requests.as_array());
}

// Parses and validates each request's query: the errors, as an answer.
int ValidateOnly(const std::string& schema_path) {
  auto sdl = ReadFile(schema_path);
  if (!sdl) return Fail(sdl.error().message());
  auto schema = graphql::Schema::Parse(*sdl);
  if (!schema) return Fail("schema: " + schema.error().message());
  auto requests = ReadRequests();
  if (!requests) return Fail(requests.error().message());
  json::array answers;
  for (const json::value& item : *requests) {
    // A query that does not parse gives exactly one error and is not validated, since there is no
    // document to check.
    auto document = graphql::language::Parse(item.as_object().at("query").as_string());
    std::vector<graphql::GraphQLError> errors;
    if (!document) {
      errors.push_back(document.error());
    } else {
      errors = graphql::validation::Validate(**schema, *document);
    }
    json::object answer;
    // A valid query answers an empty object, so the answers still line up with the requests by
    // position.
    if (!errors.empty()) answer["errors"] = graphql::ErrorsToJSON(errors);
    answers.push_back(std::move(answer));
  }
  std::cout << json::serialize(answers) << "\n";
  return 0;
}

// Carries no data; it only gives the root fields a C++ type to be bound to.
struct NullRoot {};

// Serves any schema for introspection: every root field answers null.
int IntrospectOnly(const std::string& schema_path) {
  auto sdl = ReadFile(schema_path);
  if (!sdl) return Fail(sdl.error().message());
  auto schema = graphql::Schema::Parse(*sdl);
  if (!schema) return Fail("schema: " + schema.error().message());
  graphql::Bindings bindings;
  for (const graphql::Type* root : {(*schema)->query_type(), (*schema)->mutation_type()}) {
    // A schema without mutations has no such root type.
    if (root == nullptr) continue;
    auto binder = bindings.Object<NullRoot>(root->name());
    // Only root fields are bound: as each answers null, execution never reaches a field of another
    // object type.
    for (const graphql::FieldDef& field : root->fields()) binder.Field(field.name, [](const NullRoot&) { return nullptr; });
  }
  auto executor = graphql::Executor::Create(*schema, std::move(bindings));
  if (!executor) return Fail("bindings: " + executor.error().message());
  auto requests = ReadRequests();
  if (!requests) return Fail(requests.error().message());
  json::array answers;
  for (const json::value& item : *requests) {
    std::string query(item.as_object().at("query").as_string());
    // Only the query is used: an operation name or variables in the request are ignored in this
    // mode.
    answers.push_back((*executor)->Execute(base::Context(), graphql::Request{query, "", {}}).ToJSON());
  }
  std::cout << json::serialize(answers) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The ordinary call also has two arguments, so the first one decides. Both special modes must be
  // handled before it is taken for a schema path.
  if (argc == 3 && std::string(argv[1]) == "--validate") return ValidateOnly(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--introspect") return IntrospectOnly(argv[2]);
  Mode mode = Mode::kInline;
  if (argc == 5 && std::string(argv[1]) == "--mode") {
    auto named = ModeFromName(argv[2]);
    if (!named) return Fail(std::string("unknown mode ") + argv[2]);
    mode = *named;
    // Skips the two words of the option, so the schema and the data are argv[1] and argv[2] in
    // both forms and the count of 5 becomes the 3 checked next.
    argv += 2;
    argc -= 2;
  }
  if (argc != 3)
    return Fail("usage: graphql_conformance_runner [--mode MODE] <schema.graphql> <data.json> < requests.json");
  auto sdl = ReadFile(argv[1]);
  auto data_text = ReadFile(argv[2]);
  if (!sdl) return Fail(sdl.error().message());
  if (!data_text) return Fail(data_text.error().message());
  boost::system::error_code ec;
  json::value data = json::parse(*data_text, ec);
  if (ec || !data.is_object()) return Fail("data.json is not a JSON object");
  // One copy of the data for the whole run, shared by every request's context and only read from.
  auto data_object = std::make_shared<json::object>(data.as_object());

  auto schema = graphql::Schema::Parse(*sdl);
  if (!schema) return Fail("schema: " + schema.error().message());
  // Resolvers block here only to take the asynchronous paths, not because they
  // are costly: a blocking field costs what any other does.
  auto executor = graphql::Executor::Create(*schema, MakeBindings(mode), graphql::ExecutorOptions{.blocking_field_cost = 1});
  if (!executor) return Fail("bindings: " + executor.error().message());

  auto requests = ReadRequests();
  if (!requests) return Fail(requests.error().message());

  json::array answers;
  for (const json::value& item : *requests) {
    const json::object& request = item.as_object();
    std::string query(request.at("query").as_string());
    std::string operation_name;
    // A missing or null name leaves the string empty, the same as in a request that names no
    // operation.
    if (const auto* name = request.if_contains("operationName"); name && name->is_string()) {
      operation_name = name->get_string();
    }
    json::object variables;
    if (const auto* vars = request.if_contains("variables"); vars && vars->is_object()) variables = vars->get_object();
    // A new library and relay for each request, so a book added by one mutation is not seen by the
    // next request and the order of requests does not affect the answers.
    base::Context ctx = base::Context()
                            .With(kLibraryKey, std::make_shared<Library>(*data_object))
                            .With(kDataKey, data_object)
                            .With(kRelayKey, std::make_shared<Relay>());
    graphql::ExecutionResult result =
        (*executor)->Execute(ctx, graphql::Request{query, operation_name, std::move(variables)});
    answers.push_back(result.ToJSON());
  }
  // The answers are printed together at the end, so a failure during set-up leaves standard output
  // empty. Errors inside an answer belong to the result and do not change the exit status.
  std::cout << json::serialize(answers) << "\n";
  return 0;
}
