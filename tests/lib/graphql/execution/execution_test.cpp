// Execution: arguments and defaults, aliases, fragments, @skip/@include,
// variables and their coercion errors, Int range, null propagation, abstract
// types, mutations in order, and bad requests.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "graphql/execution/executor.h"
#include "harness.h"

namespace graphql {
namespace {

using testing::Answer;
using testing::SameJSON;

// The nullability marks decide what the error cases expect. A null in Item.buggy, a String!,
// climbs to the nearest nullable position: the item itself under nullableItems: [Item], but the
// whole data under items: [Item!]!. Changing one exclamation mark here changes where those answers
// become null. The defaults ("world", RED, times = 1) are also part of the expected answers.
constexpr std::string_view kSchema = R"graphql(
type Query {
  greeting(name: String = "world"): String!
  number(value: Int): Int
  big: Int
  ratio: Float
  flag: Boolean
  items(count: Int!): [Item!]!
  item(id: ID!): Item
  nullableItems: [Item]
  failing: String
  failingNonNull: String!
  node(kind: String!): Node
  search: [SearchResult!]!
  echo(input: EchoInput!): String!
  color(c: Color = RED): Color
  badColor: Color
  emptyInt: Int
  doc: Doc
}
type Mutation {
  append(text: String!): [String!]!
  fail: String!
}
interface Node { id: ID! }
type Item implements Node {
  id: ID!
  name: String!
  rank: Int!
  tags: [String!]!
  child: Item
  buggy: String!
}
type Person implements Node { id: ID! name: String }
union SearchResult = Item | Person
type Doc { a: Int, b: [Doc] }
input EchoInput { text: String!, times: Int = 1, tags: [String!], nested: EchoInput }
enum Color { RED GREEN BLUE }
)graphql";

// Plain value behind the schema's Item. Its id and rank are bound as data members and the rest as
// methods, so both forms of binding get exercised.
struct Item {
  std::string id;
  int rank = 0;
  std::string Name() const { return "item " + id; }
  std::vector<std::string> Tags() const { return {"a", "b"}; }
  // Gives an item for every parent, so the query alone decides how deep a chain goes; the deep
  // fragment test relies on that. With item(id: "q") at rank 7, the child is "q.child" at rank 8
  // and the grandchild has rank 9.
  std::optional<Item> Child() const { return Item{id + ".child", rank + 1}; }
  // Null on purpose while the schema says String!, which is how the tests provoke the "Cannot
  // return null for non-nullable field" error and its propagation.
  std::optional<std::string> Buggy() const { return std::nullopt; }
};

// Holds no name; the binding computes it from the id, so Person{"p1"} answers "person p1".
struct Person {
  std::string id;
};

// Flattens an input object into one string so that a case can check defaults, lists and nesting at
// once. {text: "ab", tags: ["x"], nested: {text: "c", times: 2}} gives "ab" once, since times
// defaults to 1, then "#x", then "(cc)". Reading times as required works because the schema's
// default fills it in when the query leaves it out.
std::string Echo(const Record& input) {
  std::string text;
  for (int64_t i = 0; i < input.Required<int64_t>("times"); ++i) text += input.Required<std::string>("text");
  // Tags that were left out count as an empty list. A lone value given for the list, as in "tags":
  // "one", arrives here as a list of one and adds "#one".
  for (const std::string& tag : input.Optional<std::vector<std::string>>("tags").value_or(std::vector<std::string>{}))
    text += "#" + tag;
  // Recurses into the nested input and ends at the first level without one.
  if (auto nested = input.Optional<Record>("nested")) text += "(" + Echo(*nested) + ")";
  return text;
}

// Resolvers for the query root. They hold no state and return fixed or argument-derived values, so
// one executor can serve a whole table of cases without one case affecting the next.
struct Query {
  std::string Greeting(const Arguments& args) const { return "hello " + args.Required<std::string>("name"); }
  // An argument left out and an explicit null both come back as an empty optional, and both answer
  // null.
  std::optional<int64_t> Number(const Arguments& args) const { return args.Optional<int64_t>("value"); }
  // One more than the largest 32-bit signed integer, 2147483647. The C++ type holds it without
  // trouble, so the range error has to come from turning the value into the schema's Int.
  int64_t Big() const { return 2147483648LL; }
  double Ratio() const { return 0.5; }
  // Ids and ranks both count from 0, so count: 2 gives items "0" and "1" with ranks 0 and 1.
  std::vector<Item> Items(const Arguments& args) const {
    std::vector<Item> out;
    for (int64_t i = 0; i < args.Required<int64_t>("count"); ++i) out.push_back(Item{std::to_string(i), int(i)});
    return out;
  }
  // The id "missing" stands for a look-up without a result and answers null with no error. Any
  // other id yields an item with rank 7, the number that the expected ranks build on.
  std::optional<Item> FindItem(const Arguments& args) const {
    std::string id = args.Required<std::string>("id");
    if (id == "missing") return std::nullopt;
    return Item{id, 7};
  }
  // The empty entry in the middle separates a plain null from a propagated one. When buggy is
  // selected, all three positions end up null, but errors are reported for indexes 0 and 2 only.
  std::vector<std::optional<Item>> NullableItems() const { return {Item{"x", 1}, std::nullopt, Item{"y", 2}}; }
  base::Result<std::string> Failing() const { return base::Fail("boom"); }
  base::Result<std::string> FailingNonNull() const { return base::Fail("deep boom"); }
  // Covers the ways a value of an abstract type can name its object type: a bound C++ struct goes
  // by its binding, a JSON object by its "__typename". Any kind not listed, such as "json", falls
  // through to the JSON Person at the end.
  Resolved Node(const Arguments& args) const {
    std::string kind = args.Required<std::string>("kind");
    if (kind == "item") return ToResolved(Item{"n1", 3});
    if (kind == "person") return ToResolved(Person{"p1"});
    // "Robot" is not in the schema at all, whereas "Color" below exists but is an enum. The two
    // have different error messages, so both kinds are needed.
    if (kind == "unknown") return ToResolved(boost::json::object{{"__typename", "Robot"}, {"id", "r"}});
    if (kind == "enum") return ToResolved(boost::json::object{{"__typename", "Color"}, {"id", "c"}});
    return ToResolved(boost::json::object{{"__typename", "Person"}, {"id", "json"}, {"name", "from json"}});
  }
  // Mixes two C++ types in one list, so the concrete type has to be settled for each element and
  // not once for the list.
  std::vector<Resolved> Search() const { return {ToResolved(Item{"s1", 1}), ToResolved(Person{"s2"})}; }
  std::string EchoField(const Arguments& args) const { return Echo(args.Required<Record>("input")); }
  std::string Color(const Arguments& args) const { return args.Required<std::string>("c"); }
  // A string outside the enum's RED, GREEN and BLUE, so the value is refused when the result is
  // completed and the nullable field becomes null.
  std::string BadColor() const { return "PURPLE"; }
  // Returns a string for a field declared Int. Empty text must be an error there and must not turn
  // into 0.
  std::string EmptyInt() const { return ""; }
  // Plain JSON for a type that has no bindings. The second entry of b leaves out its own "b",
  // which answers null just like the explicit null in the first entry.
  boost::json::value Doc() const { return boost::json::parse(R"({"a": 1, "b": [{"a": 2, "b": null}, {"a": 3}]})"); }
};

// Mutation root that records what ran. The log and the mutex sit behind shared pointers, so the
// const resolvers can change them and a copy of this object would still share the same log.
struct Mutation {
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::vector<std::string> Append(const Arguments& args) const {
    // Append may run on a worker thread when the fields are blocking. The returned copy of the log
    // is made before the lock is released, so each answer is a snapshot: after "1" and "2" it
    // holds exactly those two.
    std::lock_guard lock(*mutex);
    log->push_back(args.Required<std::string>("text"));
    return *log;
  }
  base::Result<std::string> Fail() const { return base::Fail("mutation failed"); }
};

// Builds the full set of bindings for the schema. The blocking flag reaches greeting, items, item,
// failing, append and child; the other fields are bound without it in both modes. A blocking run
// therefore still mixes both kinds of field within one request, including blocking children below
// blocking parents.
Bindings MakeBindings(std::shared_ptr<Mutation> mutation, bool blocking = false) {
  FieldOptions options{.blocking = blocking};
  Bindings bindings;
  bindings.Object<Query>("Query")
      .Field("greeting", &Query::Greeting, options)
      .Field("number", &Query::Number)
      .Field("big", &Query::Big)
      .Field("ratio", &Query::Ratio)
      .Field("flag", [](const Query&) { return true; })
      .Field("items", &Query::Items, options)
      .Field("item", &Query::FindItem, options)
      .Field("nullableItems", &Query::NullableItems)
      .Field("failing", &Query::Failing, options)
      .Field("failingNonNull", &Query::FailingNonNull)
      .Field("node", &Query::Node)
      .Field("search", &Query::Search)
      .Field("echo", &Query::EchoField)
      .Field("color", &Query::Color)
      .Field("badColor", &Query::BadColor)
      .Field("emptyInt", &Query::EmptyInt)
      .Field("doc", &Query::Doc);
  // The root is the very object the caller passed in, so a test that keeps its own pointer can
  // read the log after the request. Doc gets no binding because its fields are read from JSON.
  bindings.Object<Mutation>("Mutation")
      .Root(std::move(mutation))
      .Field("append", &Mutation::Append, options)
      .Field("fail", &Mutation::Fail);
  bindings.Object<Item>("Item")
      .Field("id", &Item::id)
      .Field("name", &Item::Name)
      .Field("rank", &Item::rank)
      .Field("tags", &Item::Tags)
      .Field("child", &Item::Child, options)
      .Field("buggy", &Item::Buggy);
  // The computed name applies to the C++ struct. The Person that Node builds from JSON keeps its
  // own "name" and answers "from json".
  bindings.Object<Person>("Person").Field("id", &Person::id).Field("name", [](const Person& p) { return "person " + p.id; });
  return bindings;
}

// GoogleTest constructs a fresh fixture for each test and parameter, so every test starts with an
// empty mutation log and its own executor. The parameter is the blocking flag given to
// MakeBindings.
class ExecutionTest : public ::testing::TestWithParam<bool> {
 protected:
  // Must stay declared before executor_: members are initialized in declaration order, and the
  // executor's bindings take a copy of this pointer.
  std::shared_ptr<Mutation> mutation_ = std::make_shared<Mutation>();
  std::shared_ptr<const Executor> executor_ = testing::MustCreate(kSchema, MakeBindings(mutation_, GetParam()));
};

// One row of a table: the name shown on failure, the query, the variables as JSON text and the
// expected response as JSON text. Variables must be a JSON object, so a case without any passes
// "{}".
struct Case {
  const char* name;
  const char* query;
  const char* variables;
  const char* expected;
};

// The same answers whether the resolvers run inline or on workers (the parameter).
const Case kCases[] = {
    {"argument default", "{ greeting }", "{}", R"({"data":{"greeting":"hello world"}})"},
    {"argument given", R"({ greeting(name: "you") })", "{}", R"({"data":{"greeting":"hello you"}})"},
    {"aliases", R"({ a: greeting(name: "a") b: greeting(name: "b") })", "{}",
     R"({"data":{"a":"hello a","b":"hello b"}})"},
    {"optional argument left out", "{ number }", "{}", R"({"data":{"number":null}})"},
    {"optional argument null", "{ number(value: null) }", "{}", R"({"data":{"number":null}})"},
    {"variable", "query($v: Int) { number(value: $v) }", R"({"v": 42})", R"({"data":{"number":42}})"},
    {"variable left out uses argument default", "query($n: String) { greeting(name: $n) }", "{}",
     R"({"data":{"greeting":"hello world"}})"},
    {"variable default", R"(query($n: String = "dflt") { greeting(name: $n) })", "{}",
     R"({"data":{"greeting":"hello dflt"}})"},
    {"list of objects", "{ items(count: 2) { id rank } }", "{}",
     R"({"data":{"items":[{"id":"0","rank":0},{"id":"1","rank":1}]}})"},
    {"nested objects", R"({ item(id: "q") { child { id child { rank } } } })", "{}",
     R"({"data":{"item":{"child":{"id":"q.child","child":{"rank":9}}}}})"},
    {"null object", R"({ item(id: "missing") { id } })", "{}", R"({"data":{"item":null}})"},
    {"scalar list", R"({ item(id: "1") { tags } })", "{}", R"({"data":{"item":{"tags":["a","b"]}}})"},
    {"typename", R"({ __typename item(id: "1") { __typename } })", "{}",
     R"({"data":{"__typename":"Query","item":{"__typename":"Item"}}})"},
    {"named fragment", R"({ item(id: "1") { ...F } } fragment F on Item { id name })", "{}",
     R"({"data":{"item":{"id":"1","name":"item 1"}}})"},
    {"inline fragment", R"({ item(id: "1") { ... on Item { rank } ... { id } } })", "{}",
     R"({"data":{"item":{"rank":7,"id":"1"}}})"},
    {"skip and include", R"({ a: greeting @skip(if: true) b: greeting @include(if: false) c: greeting @include(if: true) })",
     "{}", R"({"data":{"c":"hello world"}})"},
    {"skip by variable", R"(query($s: Boolean!) { greeting @skip(if: $s) number @skip(if: false) })", R"({"s": true})",
     R"({"data":{"number":null}})"},
    {"skipped fragment", R"({ item(id: "1") { id ...F @skip(if: true) } } fragment F on Item { name })", "{}",
     R"({"data":{"item":{"id":"1"}}})"},
    {"merged fields", R"({ item(id: "1") { id } item(id: "1") { name } })", "{}",
     R"({"data":{"item":{"id":"1","name":"item 1"}}})"},
    {"interface", R"({ i: node(kind: "item") { id ... on Item { rank } } p: node(kind: "person") { id ... on Person { name } } })",
     "{}", R"({"data":{"i":{"id":"n1","rank":3},"p":{"id":"p1","name":"person p1"}}})"},
    {"json object with type name", R"({ node(kind: "json") { __typename id ... on Person { name } } })", "{}",
     R"({"data":{"node":{"__typename":"Person","id":"json","name":"from json"}}})"},
    {"union", "{ search { __typename ... on Item { id } ... on Person { name } } }", "{}",
     R"({"data":{"search":[{"__typename":"Item","id":"s1"},{"__typename":"Person","name":"person s2"}]}})"},
    {"input object with defaults", R"({ echo(input: {text: "ab", tags: ["x"], nested: {text: "c", times: 2}}) })", "{}",
     R"j({"data":{"echo":"ab#x(cc)"}})j"},
    {"input object from variable", "query($in: EchoInput!) { echo(input: $in) }",
     R"({"in": {"text": "z", "times": 3, "tags": "one"}})", R"({"data":{"echo":"zzz#one"}})"},
    {"enum default and argument", "{ a: color b: color(c: BLUE) }", "{}", R"({"data":{"a":"RED","b":"BLUE"}})"},
    {"json objects", "{ doc { a b { a b { a } } } }", "{}",
     R"({"data":{"doc":{"a":1,"b":[{"a":2,"b":null},{"a":3,"b":null}]}}})"},
    {"float and boolean", "{ ratio flag }", "{}", R"({"data":{"ratio":0.5,"flag":true}})"},
};

// Runs the whole table on one executor. A mismatch doesn't stop the loop, and the trace tells
// which row it belongs to.
TEST_P(ExecutionTest, Answers) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameJSON(Answer(*executor_, c.query, c.variables), c.expected));
  }
}

// Errors of fields: the message unchanged, the location and the path, and
// null propagated to the nearest nullable position.
const Case kErrorCases[] = {
    {"nullable field error", "{ failing greeting }", "{}",
     R"({"data":{"failing":null,"greeting":"hello world"},
         "errors":[{"message":"boom","locations":[{"line":1,"column":3}],"path":["failing"]}]})"},
    {"non-null field error nulls the data", "{ greeting failingNonNull }", "{}",
     R"({"data":null,"errors":[{"message":"deep boom","locations":[{"line":1,"column":12}],"path":["failingNonNull"]}]})"},
    {"null in non-null field nulls the nullable parent", R"({ item(id: "1") { id buggy } })", "{}",
     R"({"data":{"item":null},"errors":[{"message":"Cannot return null for non-nullable field Item.buggy.",
         "locations":[{"line":1,"column":22}],"path":["item","buggy"]}]})"},
    {"through non-null list items up to the data", "{ items(count: 2) { buggy } }", "{}",
     R"({"data":null,"errors":[{"message":"Cannot return null for non-nullable field Item.buggy.",
         "locations":[{"line":1,"column":21}],"path":["items",0,"buggy"]}]})"},
    {"nullable list items take the null", "{ nullableItems { id buggy } }", "{}",
     R"({"data":{"nullableItems":[null,null,null]},"errors":[
         {"message":"Cannot return null for non-nullable field Item.buggy.","locations":[{"line":1,"column":22}],"path":["nullableItems",0,"buggy"]},
         {"message":"Cannot return null for non-nullable field Item.buggy.","locations":[{"line":1,"column":22}],"path":["nullableItems",2,"buggy"]}]})"},
    {"Int out of range is a field error", "{ big }", "{}",
     R"({"data":{"big":null},"errors":[{"message":"Int cannot represent non 32-bit signed integer value: 2147483648",
         "locations":[{"line":1,"column":3}],"path":["big"]}]})"},
    {"enum value not in the enum", "{ badColor }", "{}",
     R"({"data":{"badColor":null},"errors":[{"message":"Enum \"Color\" cannot represent value: \"PURPLE\"",
         "locations":[{"line":1,"column":3}],"path":["badColor"]}]})"},
    {"empty string for an Int", "{ emptyInt }", "{}",
     R"({"data":{"emptyInt":null},"errors":[{"message":"Int cannot represent non-integer value: \"\"",
         "locations":[{"line":1,"column":3}],"path":["emptyInt"]}]})"},
    {"type name the schema does not define", R"({ node(kind: "unknown") { id } })", "{}",
     R"({"data":{"node":null},"errors":[{"message":"Abstract type \"Node\" was resolved to a type \"Robot\" that does not exist inside the schema.",
         "locations":[{"line":1,"column":3}],"path":["node"]}]})"},
    {"type name of a type that is no object", R"({ node(kind: "enum") { id } })", "{}",
     R"({"data":{"node":null},"errors":[{"message":"Abstract type \"Node\" was resolved to a non-object type \"Color\".",
         "locations":[{"line":1,"column":3}],"path":["node"]}]})"},
    {"error in an aliased field", "{ x: failing }", "{}",
     R"({"data":{"x":null},"errors":[{"message":"boom","locations":[{"line":1,"column":3}],"path":["x"]}]})"},
};

// The expected errors include location and path, and columns count from 1: in { item(id: "1") { id
// buggy } } the field buggy starts at column 22. Under items(count: 2) both items would fail, yet
// one error is expected, because the first null already takes the whole list and the data with it.
TEST_P(ExecutionTest, FieldErrors) {
  for (const Case& c : kErrorCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(SameJSON(Answer(*executor_, c.query, c.variables), c.expected));
  }
}

// Requests that fail before execution: no data at all.
const Case kRequestErrors[] = {
    {"syntax error", "{ greeting", "{}",
     R"({"errors":[{"message":"Syntax Error: Expected Name, found <EOF>.","locations":[{"line":1,"column":11}]}]})"},
    {"empty document", "", "{}",
     R"({"errors":[{"message":"Syntax Error: Unexpected <EOF>.","locations":[{"line":1,"column":1}]}]})"},
    {"missing required variable", "query($v: Int!) { number(value: $v) }", "{}",
     R"({"errors":[{"message":"Variable \"$v\" of required type \"Int!\" was not provided.","locations":[{"line":1,"column":7}]}]})"},
    {"null for a non-null variable", "query($v: Int!) { number(value: $v) }", R"({"v": null})",
     R"({"errors":[{"message":"Variable \"$v\" of non-null type \"Int!\" must not be null.","locations":[{"line":1,"column":7}]}]})"},
    {"wrong variable type", "query($v: Int) { number(value: $v) }", R"({"v": "abc"})",
     R"({"errors":[{"message":"Variable \"$v\" got invalid value \"abc\"; Int cannot represent non-integer value: \"abc\"","locations":[{"line":1,"column":7}]}]})"},
    {"huge number variable", "query($v: Int) { number(value: $v) }", R"({"v": 1e40})",
     R"({"errors":[{"message":"Variable \"$v\" got invalid value 1e+40; Int cannot represent non 32-bit signed integer value: 1e+40","locations":[{"line":1,"column":7}]}]})"},
    {"32-bit overflow variable", "query($v: Int) { number(value: $v) }", R"({"v": 2147483648})",
     R"({"errors":[{"message":"Variable \"$v\" got invalid value 2147483648; Int cannot represent non 32-bit signed integer value: 2147483648","locations":[{"line":1,"column":7}]}]})"},
    {"bad input object variable", "query($in: EchoInput!) { echo(input: $in) }", R"({"in": {"times": "x", "other": 1}})",
     R"({"errors":[
       {"message":"Variable \"$in\" got invalid value { times: \"x\", other: 1 }; Field \"text\" of required type \"String!\" was not provided.","locations":[{"line":1,"column":7}]},
       {"message":"Variable \"$in\" got invalid value \"x\" at \"in.times\"; Int cannot represent non-integer value: \"x\"","locations":[{"line":1,"column":7}]},
       {"message":"Variable \"$in\" got invalid value { times: \"x\", other: 1 }; Field \"other\" is not defined by type \"EchoInput\".","locations":[{"line":1,"column":7}]}]})"},
    {"unknown enum value in a variable", "query($c: Color) { color(c: $c) }", R"({"c": "BLU"})",
     R"({"errors":[{"message":"Variable \"$c\" got invalid value \"BLU\"; Value \"BLU\" does not exist in \"Color\" enum. Did you mean the enum value \"BLUE\"?","locations":[{"line":1,"column":7}]}]})"},
    {"undefined variable", "query { number(value: $nope) }", "{}",
     R"({"errors":[{"message":"Variable \"$nope\" is not defined.","locations":[{"line":1,"column":23},{"line":1,"column":1}]}]})"},
    {"variable of the wrong type for its position", "query($v: String) { number(value: $v) }", "{}",
     R"({"errors":[{"message":"Variable \"$v\" of type \"String\" used in position expecting type \"Int\".","locations":[{"line":1,"column":7},{"line":1,"column":35}]}]})"},
    {"unknown field", "{ nope }", "{}",
     R"({"errors":[{"message":"Cannot query field \"nope\" on type \"Query\". Did you mean \"node\"?","locations":[{"line":1,"column":3}]}]})"},
    {"unknown operation", "query A { greeting }", "{}",
     R"({"errors":[{"message":"Unknown operation named \"B\"."}]})"},
    {"several operations without a name", "query A { greeting } query B { number }", "{}",
     R"({"errors":[{"message":"Must provide operation name if query contains multiple operations."}]})"},
};

// Calls the executor directly because one row needs an operation name, which Case has no field
// for. Each row has to fail before any resolver runs.
TEST_P(ExecutionTest, RequestErrors) {
  for (const Case& c : kRequestErrors) {
    SCOPED_TRACE(c.name);
    Request request;
    request.query = c.query;
    request.variables = boost::json::parse(c.variables).as_object();
    // Picks the row by its name, so renaming that row would silently drop the operation name "B"
    // and the query would simply run. The string_view makes this compare the text and not the
    // pointers.
    if (std::string_view(c.name) == "unknown operation") request.operation_name = "B";
    std::string answer = boost::json::serialize(executor_->Execute({}, request).ToJSON());
    // Validation may add its own errors for some of these; the first one is ours.
    boost::json::value actual = boost::json::parse(answer);
    boost::json::value expected = boost::json::parse(c.expected);
    // The key must be absent, not null. A null "data" means that execution started and an error
    // climbed to the top, as in the field error table.
    EXPECT_FALSE(actual.as_object().contains("data")) << answer;
    // Fatal, because reading "errors" below would throw if the key were missing.
    ASSERT_TRUE(actual.as_object().contains("errors")) << answer;
    // Compares the complete arrays, so the number and order of errors count as well as their text;
    // the bad input object row expects three in a fixed order.
    EXPECT_EQ(actual.at("errors"), expected.at("errors")) << answer;
  }
}

// Compares the raw text, since the order of keys is the point. The item selects rank before id and
// name, unlike the schema's order, so an answer written in schema order would fail.
TEST_P(ExecutionTest, ResultKeysFollowTheSelectionOrder) {
  std::string answer = Answer(*executor_, R"({ z: greeting a: number m: ratio item(id: "1") { rank id name } })");
  EXPECT_EQ(answer, R"({"data":{"z":"hello world","a":null,"m":0.5,"item":{"rank":7,"id":"1","name":"item 1"}}})");
}

// Each append returns the log as it stood at that moment, so the lists ["1"], ["1","2"],
// ["1","2","3"] prove the order. In the blocking run this also shows that appends sent to workers
// still wait for one another.
TEST_P(ExecutionTest, MutationFieldsRunInDocumentOrder) {
  std::string answer =
      Answer(*executor_, R"(mutation { a: append(text: "1") b: append(text: "2") c: append(text: "3") })");
  EXPECT_TRUE(SameJSON(answer, R"({"data":{"a":["1"],"b":["1","2"],"c":["1","2","3"]}})"));
}

// The field fail is String!, so its error nulls the whole data and hides what the first append
// returned.
TEST_P(ExecutionTest, FailedMutationStopsTheFollowingOnes) {
  std::string answer = Answer(*executor_, R"(mutation { a: append(text: "1") fail b: append(text: "2") })");
  EXPECT_TRUE(SameJSON(answer, R"({"data":null,"errors":[{"message":"mutation failed",
      "locations":[{"line":1,"column":33}],"path":["fail"]}]})"));
  // With the data null, the log is what tells that the first append ran and the one after the
  // failure did not.
  EXPECT_EQ(*mutation_->log, std::vector<std::string>{"1"});
}

// Fragments can nest deeper than one document's selection sets; execution
// stops at its own depth limit with a field error.
TEST_P(ExecutionTest, DeepFragmentChainsStopWithAnError) {
  // Builds a chain in which fragment F0 spreads F1 inside child, and so on to F149, which gives
  // 150 nested child levels. Each definition on its own is just two selection sets deep, so the
  // parser's limit of 128 levels doesn't apply and the query gets as far as execution.
  std::string query = R"({ item(id: "0") { ...F0 } })";
  for (int i = 0; i < 150; ++i)
    query += " fragment F" + std::to_string(i) + " on Item { child { ...F" + std::to_string(i + 1) + " } }";
  // Ends the chain with a leaf field. Without it the spread in F149 would name an undefined
  // fragment, and the document would be refused before execution.
  query += " fragment F150 on Item { id }";
  boost::json::parse_options deep;
  // Boost.JSON refuses input nested deeper than 32 levels by default, and this answer can go
  // beyond that before the executor stops.
  deep.max_depth = 1000;
  boost::json::value answer = boost::json::parse(Answer(*executor_, query), {}, deep);
  ASSERT_TRUE(answer.as_object().contains("errors")) << answer;
  EXPECT_EQ(answer.at("errors").at(0).at("message"), "The query is nested too deeply.");
  // The child field is nullable, so the null stays at the level where the limit struck and the
  // levels above it survive.
  EXPECT_TRUE(answer.at("data").at("item").is_object());
}

// ExecuteDocument picks the operation as Execute does and validates the
// document: nothing runs a document that is not valid.
TEST_P(ExecutionTest, ExecuteDocumentPicksAndValidates) {
  // Has an operation name where Case has variables. An empty name means that none was given, which
  // is accepted as long as the document holds a single operation.
  struct DocumentCase {
    const char* name;
    const char* query;
    const char* operation;
    const char* expected;
  };
  const DocumentCase cases[] = {
      {"the one operation", "{ greeting }", "", R"({"data":{"greeting":"hello world"}})"},
      {"the named operation", "query A { number } query B { greeting }", "B", R"({"data":{"greeting":"hello world"}})"},
      {"several operations without a name", "query A { number } query B { greeting }", "",
       R"({"errors":[{"message":"Must provide operation name if query contains multiple operations."}]})"},
      {"an unknown operation", "query A { number }", "C", R"({"errors":[{"message":"Unknown operation named \"C\"."}]})"},
      {"an unknown field", "{ greeting nope }", "",
       R"({"errors":[{"message":"Cannot query field \"nope\" on type \"Query\". Did you mean \"node\"?","locations":[{"line":1,"column":12}]}]})"},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = language::Parse(c.query);
    // Parsing happens outside the executor here, so a syntax error would be a mistake in the
    // table. It is fatal because the document is dereferenced next.
    ASSERT_TRUE(document);
    EXPECT_TRUE(SameJSON(executor_->ExecuteDocument({}, *document, c.operation, {}).Serialize(), c.expected));
  }
}

// Bool() yields false and true, so each TEST_P above runs twice. The function supplies the
// readable suffix; GoogleTest requires such names to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(InlineAndBlocking, ExecutionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Blocking" : "Inline"; });

// Creation checks bindings against the schema in both directions and reports all problems in one
// message, joined by "; ". The expected texts also pin down the order, so a change in how problems
// are collected shows up here.
TEST(ExecutorCreateTest, RefusesIncompleteBindings) {
  struct Root {};
  struct Cases {
    const char* name;
    std::function<void(Bindings&)> bind;
    const char* message;
  };
  // T.x stays unbound in every case and no message mentions it: the missing resolvers reported are
  // those of the root types Query and Mutation.
  const std::string sdl = "type Query { a: Int b: Int } type Mutation { m: Int } type T { x: Int }";
  Cases cases[] = {
      {"nothing bound", [](Bindings&) {},
       R"(field "Query.a" has no resolver; field "Query.b" has no resolver; field "Mutation.m" has no resolver)"},
      {"one root field missing",
       [](Bindings& b) {
         b.Object<Root>("Query").Field("a", [](const Root&) { return 1; });
         b.Object<Root>("Mutation").Field("m", [](const Root&) { return 1; });
       },
       R"(field "Query.b" has no resolver)"},
      {"unknown field and type",
       [](Bindings& b) {
         b.Object<Root>("Query").Field("a", [](const Root&) { return 1; }).Field("b", [](const Root&) { return 1; });
         b.Object<Root>("Mutation").Field("m", [](const Root&) { return 1; }).Field("n", [](const Root&) { return 1; });
         b.Object<Root>("Nope");
       },
       R"(field "Mutation.n" is bound but the schema does not define it; type "Nope" is bound but the schema does not define it)"},
  };
  for (const Cases& c : cases) {
    SCOPED_TRACE(c.name);
    Bindings bindings;
    c.bind(bindings);
    auto executor = Executor::Create(testing::MustParseSchema(sdl), std::move(bindings));
    // Fatal, because the error is read on the next line and exists only when creation failed.
    ASSERT_FALSE(executor);
    EXPECT_EQ(executor.error().message(), c.message);
  }
}

TEST(ExecutorCreateTest, ResolverExceptionsBecomeFieldErrors) {
  struct Root {};
  Bindings bindings;
  // The explicit int return type is needed. A lambda that only throws would be deduced to return
  // void, which doesn't fit an Int field. The exception's what() text becomes the error message,
  // and the nullable field becomes null.
  bindings.Object<Root>("Query").Field("a", [](const Root&) -> int { throw std::runtime_error("thrown"); });
  auto executor = testing::MustCreate("type Query { a: Int }", std::move(bindings));
  EXPECT_TRUE(SameJSON(Answer(*executor, "{ a }"),
                       R"({"data":{"a":null},"errors":[{"message":"thrown","locations":[{"line":1,"column":3}],"path":["a"]}]})"));
}

// The result keeps what it refers to: it can be written after the executor and
// the request's wrapper objects are gone. Strings are escaped as JSON.
TEST(ExecutionResultTest, OutlivesTheExecutorAndEscapesStrings) {
  // Each string tests something different: one too long for the usual small-string buffer, so its
  // characters live on the heap; quotes and a backslash; control characters; multi-byte UTF-8; and
  // the empty string.
  const std::vector<std::string> names = {std::string(40, 'x'), "quote \" back \\ slash", "line\nfeed\ttab\x01",
                                          "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", ""};
  // Declared outside the block so that it outlives the root, the executor and the request, which
  // are all destroyed at the closing brace.
  ExecutionResult result;
  {
    struct Root {
      std::vector<std::string> names;
    };
    struct Thing {
      std::string name;
    };
    auto root = std::make_shared<Root>(Root{names});
    Bindings bindings;
    // The things are created inside the resolver and returned by value, so no one but the result
    // can keep their strings alive until they are written.
    bindings.Object<Root>("Query").Root(root).Field("things", [](const Root& r) {
      std::vector<Thing> things;
      for (const std::string& name : r.names) things.push_back(Thing{name});
      return things;
    });
    // The return type is spelled out because a lambda would otherwise return a copy. This way the
    // field refers to a string inside the Thing, next to name, which is bound as a data member.
    bindings.Object<Thing>("Thing").Field("name", &Thing::name).Field("again", [](const Thing& t) -> const std::string& {
      return t.name;
    });
    auto executor = testing::MustCreate("type Query { things: [Thing!]! } type Thing { name: String! again: String! }",
                                        std::move(bindings));
    Request request;
    request.query = "{ things { name again } }";
    result = executor->Execute({}, request);
  }
  // Writes the response after everything else is gone. Parsing it back and comparing with the
  // original names checks both the lifetime and the escaping.
  boost::json::value parsed = boost::json::parse(result.Serialize());
  const auto& things = parsed.at("data").at("things").as_array();
  // Fatal, since the loop indexes both lists with the same counter.
  ASSERT_EQ(things.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(things[i].at("name").as_string(), names[i]);
    EXPECT_EQ(things[i].at("again").as_string(), names[i]);
  }
  EXPECT_EQ(result.Data(), parsed.at("data"));
}

// Hostile documents end with an error, never a crash or a hang.
TEST(ExecutorLimitsTest, HostileDocumentsGiveErrors) {
  struct Root {};
  Bindings bindings;
  bindings.Object<Root>("Query").Field("a", [](const Root&) { return 1; });
  auto executor = testing::MustCreate("type Query { a: Int }", std::move(bindings));
  // 100000 nested selection sets exceed the depth limit and the token limit alike. Depth is
  // reported because level 129 comes after fewer than 300 tokens, long before the 20000th.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "{a";
  deep += std::string(100000, '}');
  // The opposite shape: a single level holding 30000 names, so with its two braces it comes to
  // 30002 tokens and only the token limit can stop it.
  std::string wide = "{ " + [] {
    std::string out;
    for (int i = 0; i < 30000; ++i) out += "a ";
    return out;
  }() + "}";
  // Nests list values where the first query nests selection sets. Its 10007 tokens stay below
  // 20000, so the depth limit has to catch it.
  std::string deep_value = "{ a(x: " + std::string(5000, '[') + std::string(5000, ']') + ") }";
  // Pairs of query and first error message; an empty message means that any error will do. In the
  // UTF-8 case, 0xC3 announces a second byte of the form 10xxxxxx, which 0x28 is not. The last
  // query passes an oversized number to an argument that the field a doesn't have.
  const std::pair<std::string, std::string> cases[] = {
      {deep, "Syntax Error: Document is nested more than 128 levels deep. Parsing aborted."},
      {wide, "Syntax Error: Document contains more than 20000 tokens. Parsing aborted."},
      {deep_value, "Syntax Error: Document is nested more than 128 levels deep. Parsing aborted."},
      {"{ a(x: \"\xC3\x28\") }", "Syntax Error: Invalid UTF-8 byte sequence."},
      {"{ a(x: 123456789012345678901234567890) }", ""},
  };
  for (const auto& [query, message] : cases) {
    Request request;
    request.query = query;
    ExecutionResult result = executor->Execute({}, request);
    // Fatal, because the first error is read below.
    ASSERT_FALSE(result.errors.empty());
    EXPECT_FALSE(result.has_data());
    if (!message.empty()) {
      EXPECT_EQ(result.errors[0].message, message);
    }
  }
}

}  // namespace
}  // namespace graphql
