'use strict';
// Requests that both engines run against schema.graphql. `valid` requests
// pass validation (they may still fail at execution, with variables or
// resolver errors); `invalid` ones must be rejected by both validators.
// Where our engine answers otherwise on purpose, a case names the
// `departure` and gives either the `expected` answer or an `adjust`ment of
// graphql-js's answer.

const valid = [
  { name: 'scalar fields', query: '{ version bigNumberIsNotHere: version }' },
  { name: 'object and list', query: '{ authors { id name born } }' },
  { name: 'nested lists', query: '{ authors { name books { name pages rating available tags } } }' },
  { name: 'field arguments', query: '{ author(id: "a1") { name books(first: 1) { name } } }' },
  { name: 'enum argument', query: '{ author(id: "a1") { books(genre: SCIENCE_FICTION) { name genre } } }' },
  { name: 'null argument drops the default', query: '{ author(id: "a3") { books(first: null) { id } } }' },
  { name: 'unknown id gives null', query: '{ author(id: "zz") { name } book(id: "zz") { name } }' },
  { name: 'aliases', query: '{ first: book(id: "b1") { title: name } second: book(id: "b4") { title: name } }' },
  { name: 'same field twice merges', query: '{ book(id: "b1") { name } book(id: "b1") { genre name } }' },
  { name: 'typename', query: '{ __typename book(id: "b2") { __typename id } }' },
  { name: 'interface with inline fragments',
    query: '{ node(id: "a2") { id __typename ... on Author { name born } ... on Book { pages } } }' },
  { name: 'interface resolves to the other type',
    query: '{ node(id: "b3") { id ... on Author { name } ... on Book { pages rating } } }' },
  { name: 'union with fragments', query: `
      query Search {
        search(text: "o") {
          __typename
          ... on Named { name }
          ... on Author { born }
          ...BookParts
        }
      }
      fragment BookParts on Book { genre author { name } }` },
  { name: 'union through nested objects',
    query: '{ book(id: "b1") { reviews { stars text reviewer { name favourite { ... on Book { name } ... on Reader { name } ... on Author { id } } } } } }' },
  { name: 'fragment spreads and nested fragments', query: `
      { authors { ...AuthorParts } }
      fragment AuthorParts on Author { id ...Names books(first: 2) { ...Names } }
      fragment Names on Named { name }` },
  { name: 'fragment on interface spread in object', query: `
      { book(id: "b4") { ...Ident } }
      fragment Ident on Node { id }` },
  { name: 'skip and include with literals', query: `
      { book(id: "b1") {
          name @skip(if: true)
          genre @include(if: false)
          pages @include(if: true)
          rating @skip(if: false)
          ... on Book @skip(if: true) { title }
      } }` },
  { name: 'skip and include with variables', query: `
      query ($yes: Boolean!, $no: Boolean = false) {
        book(id: "b1") { name @include(if: $yes) pages @skip(if: $yes) genre @include(if: $no) }
      }`, variables: { yes: true } },
  { name: 'include with a null variable at the root', query: 'query ($b: Boolean = true) { version @include(if: $b) }',
    variables: { b: null } },
  { name: 'skip with a null variable below a field',
    query: 'query ($b: Boolean = true) { book(id: "b1") { name pages @skip(if: $b) } version }', variables: { b: null } },
  { name: 'include with a null variable on a fragment in a list',
    query: 'query ($b: Boolean = false) { authors { id ... on Author @include(if: $b) { name } } }', variables: { b: null } },
  { name: 'skip decides before a null include',
    query: 'query ($b: Boolean = true) { version @include(if: $b) @skip(if: true) bigNumber }', variables: { b: null } },
  { name: 'skip wins over include', query: '{ version @skip(if: true) @include(if: true) bigNumber }' },
  { name: 'variables of every kind', query: `
      query Vars($id: ID!, $genre: Genre, $first: Int = 1) {
        author(id: $id) { name books(genre: $genre, first: $first) { name } }
      }`, variables: { id: 'a1', genre: 'FANTASY' } },
  { name: 'variable default used', query: 'query ($first: Int = 1) { author(id: "a3") { books(first: $first) { id } } }' },
  { name: 'variable null overrides default', query: 'query ($first: Int = 1) { author(id: "a3") { books(first: $first) { id } } }',
    variables: { first: null } },
  { name: 'input object literal with defaults', query: '{ echoFilter(filter: { genre: MYSTERY }) }' },
  { name: 'input object explicit null', query: '{ echoFilter(filter: { available: null, titleContains: null }) }' },
  { name: 'input object from variable', query: 'query ($f: BookFilter!) { echoFilter(filter: $f) }',
    variables: { f: { minPages: 100, authorIds: ['a1', 'a3'] } } },
  { name: 'input object with nested variable', query: 'query ($g: Genre) { echoFilter(filter: { genre: $g, minPages: 5 }) }',
    variables: { g: 'POETRY' } },
  { name: 'input object nested variable left out', query: 'query ($g: Genre) { echoFilter(filter: { genre: $g }) }' },
  { name: 'argument default input object', query: '{ books { id } }' },
  { name: 'filtered books', query: '{ books(filter: { minPages: 200, available: true }) { id pages } }' },
  { name: 'books by author list', query: '{ books(filter: { authorIds: "a3", available: null }, limit: 5) { id } }' },
  { name: 'list coercion of a single value', query: '{ echoList(values: 7) }' },
  { name: 'list with nulls', query: '{ echoList(values: [1, null, 3]) }' },
  { name: 'list variable', query: 'query ($v: [Int]) { echoList(values: $v) }', variables: { v: [4, 5] } },
  { name: 'list variable single value', query: 'query ($v: [Int]) { echoList(values: $v) }', variables: { v: 9 } },
  { name: 'int and float echo', query: '{ echoInt(value: -2147483648) a: echoFloat(value: 1) b: echoFloat(value: 2.5e3) c: echoFloat }' },
  { name: 'string defaults and nulls', query: '{ a: echoString b: echoString(value: null) c: echoString(value: "x\\ny\\u00e9") d: echoString(value: """ block\n  text """) }' },
  { name: 'enum echo', query: '{ echoEnum(genre: POETRY) }' },
  { name: 'id echo from int and string', query: '{ a: echoId(id: 42) b: echoId(id: "x") }' },
  { name: 'id variable from int', query: 'query ($i: ID) { echoId(id: $i) }', variables: { i: 7 } },
  { name: 'float variable from int', query: 'query ($f: Float) { echoFloat(value: $f) }', variables: { f: 3 } },
  { name: 'deprecated field still answers', query: '{ book(id: "b2") { title } }' },
  { name: 'int output out of range', query: '{ version bigNumber }' },
  { name: 'resolver error nulls nullable field', query: '{ version failing }' },
  { name: 'resolver error in non-null root field nulls data', query: '{ version failingNonNull }' },
  { name: 'resolver error in nested field', query: '{ author(id: "a1") { name secret } }' },
  { name: 'resolver error in list items', query: '{ authors { id secret } }' },
  { name: 'non-null error propagates to nullable parent', query: '{ book(id: "b1") { id brokenTitle } version }' },
  { name: 'non-null error propagates through non-null list', query: '{ version books { id brokenTitle } }' },
  { name: 'null in non-null list item', query: '{ nullInNonNullList nullableList }' },
  { name: 'resolver error with arguments', query: '{ books(limit: -1) { id } }' },
  { name: 'several errors in one answer', query: '{ failing a: failing author(id: "a2") { secret } search(text: "") { __typename } }' },
  { name: 'error inside union list', query: '{ version search(text: "Mo") { ... on Book { name brokenTitle } } }' },
  { name: 'null list items of objects', query: '{ book(id: "b1") { reviews { stars } } b3: book(id: "b3") { reviews { stars } } }' },
  { name: 'operation name picks the operation', query: 'query A { version } query B { authors { id } }', operationName: 'B' },
  { name: 'mutation runs in order', query: `
      mutation {
        first: addBook(input: { title: "One", authorId: "a1" }) { id name genre tags available }
        second: addBook(input: { title: "Two", authorId: "a2", genre: POETRY, pages: 10, tags: ["x"] }) { id pages author { name } }
        rate: rateBook(id: "b1", stars: 3)
      }` },
  { name: 'mutation errors and variables', query: `
      mutation Add($input: NewBookInput!) {
        ok: addBook(input: $input) { id }
        bad: rateBook(id: "b1", stars: 9)
        missing: rateBook(id: "nope", stars: 2)
      }`, variables: { input: { title: 'Three', authorId: 'a3' } } },
  { name: 'non-null mutation error nulls data', query: 'mutation { addBook(input: { title: "X", authorId: "zz" }) { id } }' },
  { name: 'mutation with empty argument list field', query: 'mutation { rateBook(id: "b5", stars: 4) reset }' },
  { name: 'mutation typename', query: 'mutation { __typename }' },
  { name: 'introspection of one type', query: '{ __type(name: "Genre") { kind name enumValues(includeDeprecated: true) { name isDeprecated deprecationReason } } }' },
  { name: 'introspection of fields', query: '{ __type(name: "Book") { fields { name type { kind name ofType { kind name ofType { name } } } isDeprecated } interfaces { name } } }' },
  { name: 'introspection of input fields', query: '{ __type(name: "BookFilter") { inputFields { name defaultValue type { name kind } } } }' },
  { name: 'introspection schema roots', query: '{ __schema { queryType { name } mutationType { name } subscriptionType { name } } }' },
  { name: 'introspection possible types', query: '{ __type(name: "SearchResult") { possibleTypes { name } } n: __type(name: "Node") { possibleTypes { name } } }' },
  { name: 'introspection of unknown type', query: '{ __type(name: "Nope") { name } }' },
  { name: 'deprecated fields left out by default', query: '{ __type(name: "Book") { fields { name } } g: __type(name: "Genre") { enumValues { name } } }' },
  { name: 'descriptions and arguments', query: '{ __type(name: "Author") { description fields { name description args { name description defaultValue type { name } } } } }' },
  { name: 'schema description and specifiedByURL', query: '{ __schema { description } __type(name: "String") { name specifiedByURL kind description } }' },
  { name: 'specifiedByURL of a custom scalar', query: '{ __type(name: "Link") { name kind specifiedByURL } }' },
  { name: 'input value deprecation', query: '{ __type(name: "NewBookInput") { inputFields(includeDeprecated: true) { name isDeprecated deprecationReason } } }' },
  { name: 'introspection of introspection types', query: '{ __type(name: "__Type") { name kind fields { name args { name defaultValue } } } }',
    // __Type.isOneOf came after the October 2021 specification.
    departure: 'no __Type.isOneOf',
    adjust: (answer) => {
      answer.data.__type.fields = answer.data.__type.fields.filter((f) => f.name !== 'isOneOf');
      return answer;
    } },
  { name: 'typename of introspection objects', query: '{ __schema { __typename queryType { __typename } } __type(name: "Genre") { __typename enumValues { __typename } } }' },
  { name: 'directive introspection args', query: '{ __schema { directives { name description isRepeatable args { name type { kind ofType { name } } } } } }' },
  { name: 'directives introspection', query: '{ __schema { directives { name locations args { name defaultValue } } } }' },

  { name: 'list of ids variable', query: 'query ($ids: [ID!]!) { books(filter: { authorIds: $ids }) { id } }',
    variables: { ids: ['a1'] } },
  { name: 'fragment fields merge in selection order', query: '{ book(id: "b1") { ...A name } } fragment A on Book { genre name }' },
  { name: 'fragment spread excluded by variable', query: `
      query ($with: Boolean!) { book(id: "b4") { id ...Extra @include(if: $with) } }
      fragment Extra on Book { pages }`, variables: { with: false } },
  { name: 'non-null errors propagate through two lists', query: '{ version authors { name books { brokenTitle } } }' },
  { name: 'union member that is not a node', query: '{ search(text: "Mira") { ... on Reader { name favourite { __typename ... on Book { id } } } } }' },
  { name: 'deep nesting', query: '{ book(id: "b1") { reviews { reviewer { favourite { ... on Book { author { books { reviews { stars } } } } } } } } }' },
  { name: 'interface and union fragments overlap', query: '{ search(text: "a") { ... on Node { id } ... on Named { name } } }' },
  { name: 'node that is not a node', query: '{ node(id: "r1") { id } }' },
  { name: 'empty input object', query: '{ echoFilter(filter: {}) }' },
  { name: 'unicode strings', query: '{ echoString(value: "\\u00e9 \\ud83d\\ude00 \u00fc") }' },
  { name: 'extra variables are ignored', query: '{ version }', variables: { unused: 1 } },
  { name: 'operation name picks a mutation', query: 'query Q { version } mutation M { reset }', operationName: 'M' },
  { name: 'variables for the chosen operation only', query: 'query A($x: Int!) { echoInt(value: $x) } query B { version }',
    operationName: 'B' },
  { name: 'list variable with a null item', query: 'query ($ids: [ID!]) { books(filter: { authorIds: $ids }) { id } }',
    variables: { ids: ['a1', null] } },
  { name: 'nested input variable of wrong type', query: 'query ($f: BookFilter!) { echoFilter(filter: $f) }',
    variables: { f: { minPages: 'x' } } },
  { name: 'string given for float variable', query: 'query ($f: Float) { echoFloat(value: $f) }', variables: { f: '1.5' } },
  { name: 'number given for boolean variable', query: 'query ($b: Boolean!) { version @include(if: $b) }', variables: { b: 1 } },
  { name: 'float given for id variable', query: 'query ($i: ID) { echoId(id: $i) }', variables: { i: 1.5 } },
  { name: 'number given for string variable', query: 'query ($s: String) { echoString(value: $s) }', variables: { s: 5 } },
  { name: 'object given for list variable', query: 'query ($v: [Int]) { echoList(values: $v) }', variables: { v: { a: 1 } } },
  { name: 'variable default of input object', query: 'query ($f: BookFilter = { genre: POETRY }) { echoFilter(filter: $f) }' },

  // Null propagation after pending fields: errors of fields before the failing
  // one count, those after it do not (graphql-js never runs them).
  { name: 'errors before a failing non-null field are kept, after it left out',
    query: '{ book(id: "b1") { author { secret } brokenTitle later: author { secret } } version }' },
  { name: 'a failing non-null field after pending lists', query: '{ book(id: "b4") { reviews { text reviewer { name } } tags brokenTitle } }' },
  { name: 'the first failing item of a non-null list wins', query: '{ books { author { secret } brokenTitle } }' },
  { name: 'failures in two branches', query: '{ a: book(id: "b1") { brokenTitle } b: book(id: "b2") { author { secret } brokenTitle } c: author(id: "a1") { secret } }' },
  { name: 'a root failure after other root fields', query: '{ failing authors { secret } failingNonNull version }' },

  { name: 'alias named like a meta field', query: '{ __typename: version }' },

  // Valid documents whose request fails before execution.
  { name: 'missing required variable', query: 'query ($id: ID!) { author(id: $id) { name } }' },
  { name: 'variable of wrong type', query: 'query ($n: Int) { echoList(values: [$n]) }', variables: { n: 'seven' } },
  { name: 'int variable out of range', query: 'query ($n: Int!) { echoInt(value: $n) }', variables: { n: 3000000000 } },
  { name: 'float given for int variable', query: 'query ($n: Int!) { echoInt(value: $n) }', variables: { n: 1.5 } },
  { name: 'enum variable unknown value', query: 'query ($g: Genre!) { echoEnum(genre: $g) }', variables: { g: 'HORROR' } },
  { name: 'input variable with unknown field', query: 'query ($f: BookFilter!) { echoFilter(filter: $f) }',
    variables: { f: { colour: 'red' } } },
  { name: 'input variable missing required field', query: 'mutation ($i: NewBookInput!) { addBook(input: $i) { id } }',
    variables: { i: { title: 'No author' } } },
  { name: 'non-null variable given null', query: 'query ($g: Genre!) { echoEnum(genre: $g) }', variables: { g: null } },
  { name: 'several operations without a name', query: 'query A { version } query B { version }' },
  { name: 'unknown operation name', query: 'query A { version }', operationName: 'C' },
  { name: 'subscription not supported', query: 'subscription { version }',
    // graphql-js answers "data": null; the request fails before execution
    // begins, so the GraphQL specification (section 7.1.1) leaves data out.
    departure: 'no data for a request error',
    expected: { errors: [{ message: 'Schema is not configured to execute subscription operation.',
      locations: [{ line: 1, column: 1 }] }] } },
  { name: 'syntax error', query: '{ version ' },
  { name: 'syntax error in value', query: '{ echoInt(value: 1.) }' },
  { name: 'lexer error', query: '{ version } ?' },
  { name: 'unterminated string', query: '{ echoString(value: "abc) }' },
  { name: 'invalid escape', query: '{ echoString(value: "\\x") }' },
  { name: 'leading zero', query: '{ echoInt(value: 01) }' },
  { name: 'bad exponent', query: '{ echoInt(value: 1e) }' },
  { name: 'empty selection set', query: 'query { }' },
  { name: 'fragment named on', query: 'fragment on on Book { id } { version }' },
  { name: 'extra closing brace', query: '{ version }}' },
  { name: 'unterminated block string', query: '{ echoString(value: """abc) }' },
  { name: 'alias without field', query: '{ a: }' },
  { name: 'empty document', query: '' },
  { name: 'only a comment', query: '# nothing here' },
  { name: 'dollar without name', query: '{ echoInt(value: $) }' },
  { name: 'line break in string', query: '{ echoString(value: "line\nbreak") }' },
  { name: 'braced unicode escape', query: '{ echoString(value: "\\u{1F600} \\u{e9}") }' },
  { name: 'lone surrogate escape', query: '{ echoString(value: "\\ud800") }' },
  { name: 'control character in string', query: '{ echoString(value: "bell\u0007") }' },
  { name: 'variable in constant default', query: 'query ($a: Int = $b) { version }' },
  { name: 'unknown punctuation', query: '{ version & }' },
];

const invalid = [
  { name: 'unknown field', query: '{ nope }' },
  { name: 'unknown field with suggestion', query: '{ authors { nmae } }' },
  { name: 'field on union', query: '{ search(text: "a") { name } }' },
  { name: 'leaf with selection', query: '{ version { length } }' },
  { name: 'object without selection', query: '{ authors }' },
  { name: 'unknown argument', query: '{ author(id: "a1", ids: "x") { name } }' },
  { name: 'missing required argument', query: '{ author { name } }' },
  { name: 'duplicate argument', query: '{ author(id: "a1", id: "a2") { name } }' },
  { name: 'wrong argument type', query: '{ author(id: 1.5) { name } }' },
  { name: 'int literal out of range', query: '{ echoInt(value: 3000000000) }' },
  { name: 'string for int', query: '{ echoInt(value: "1") }' },
  { name: 'null for non-null argument', query: '{ echoInt(value: null) }' },
  { name: 'unknown enum value', query: '{ echoEnum(genre: HORROR) }' },
  { name: 'string for enum', query: '{ echoEnum(genre: "POETRY") }' },
  { name: 'enum for string', query: '{ echoString(value: POETRY) }' },
  { name: 'unknown input field', query: '{ echoFilter(filter: { colour: RED }) }' },
  { name: 'missing required input field', query: 'mutation { addBook(input: { title: "T" }) { id } }' },
  { name: 'duplicate input field', query: '{ echoFilter(filter: { genre: POETRY, genre: MYSTERY }) }' },
  { name: 'list for scalar', query: '{ echoInt(value: [1]) }' },
  { name: 'object for list item', query: '{ echoList(values: [{ a: 1 }]) }' },
  { name: 'unknown type in variable', query: 'query ($x: Unknown) { version }' },
  { name: 'output type as variable', query: 'query ($x: Book) { version }' },
  { name: 'undefined variable', query: '{ echoInt(value: $x) }' },
  { name: 'undefined variable in named operation', query: 'query Q { echoInt(value: $x) }' },
  { name: 'unused variable', query: 'query ($x: Int) { version }' },
  { name: 'duplicate variable', query: 'query ($x: Int, $x: Int) { echoInt(value: $x) }' },
  { name: 'variable in wrong position', query: 'query ($x: Int) { echoInt(value: $x) }' },
  { name: 'variable type mismatch', query: 'query ($x: String!) { echoInt(value: $x) }' },
  { name: 'variable list mismatch', query: 'query ($x: [String]) { echoList(values: $x) }' },
  { name: 'variable default of wrong type', query: 'query ($x: Int = "one") { echoInt(value: 1) a: echoList(values: [$x]) }' },
  { name: 'unknown fragment', query: '{ ...Missing }' },
  { name: 'unused fragment', query: '{ version } fragment F on Query { version }' },
  { name: 'duplicate fragment', query: '{ ...F } fragment F on Query { version } fragment F on Query { version }' },
  { name: 'fragment on scalar', query: '{ ...F } fragment F on String { length }' },
  { name: 'inline fragment on scalar', query: '{ ... on Int { x } }' },
  { name: 'fragment on unknown type', query: '{ ...F } fragment F on Nope { x }' },
  { name: 'impossible fragment spread', query: '{ book(id: "b1") { ... on Author { name } } }' },
  { name: 'impossible named fragment spread', query: '{ book(id: "b1") { ...A } } fragment A on Author { name }' },
  { name: 'fragment cycle', query: '{ ...A } fragment A on Query { ...B } fragment B on Query { ...A }' },
  { name: 'fragment self cycle', query: '{ ...A } fragment A on Query { version ...A }' },
  { name: 'unknown directive', query: '{ version @nope }' },
  { name: 'directive in wrong place', query: 'query @skip(if: true) { version }' },
  { name: 'deprecated directive in query', query: '{ version @deprecated }' },
  { name: 'duplicate directive', query: '{ version @skip(if: false) @skip(if: true) }' },
  { name: 'directive missing argument', query: '{ version @include }' },
  { name: 'directive unknown argument', query: '{ version @skip(if: true, unless: false) }' },
  { name: 'directive wrong argument type', query: '{ version @skip(if: "yes") }' },
  { name: 'conflicting aliases', query: '{ version: bigNumber version }' },
  { name: 'conflicting arguments', query: '{ author(id: "a1") { name } author(id: "a2") { name } }' },
  { name: 'conflicting sub-fields', query: '{ book(id: "b1") { x: name } book(id: "b1") { x: genre } }' },
  { name: 'conflicting types through fragments', query: `
      { search(text: "a") { ... on Book { value: pages } ... on Author { value: name } } }` },
  { name: 'conflict through fragments', query: '{ ...A ...B } fragment A on Query { x: version } fragment B on Query { x: bigNumber }' },
  { name: 'two anonymous operations', query: '{ version } { bigNumber }' },
  { name: 'anonymous and named', query: '{ version } query Q { bigNumber }' },
  { name: 'duplicate operation name', query: 'query Q { version } query Q { bigNumber }' },
  { name: 'type definition in request', query: '{ version } type Extra { x: Int }' },
  { name: 'schema definition in request', query: 'schema { query: Query } { version }' },
  { name: 'meta field on non-query', query: '{ authors { __schema { queryType { name } } } }' },
  { name: 'deep introspection', query: '{ __schema { types { fields { type { fields { type { fields { name } } } } } } } }' },
  { name: 'deep introspection through fragments', query: `
      { __type(name: "Book") { ...F1 } }
      fragment F1 on __Type { fields { type { ...F2 } } }
      fragment F2 on __Type { interfaces { ...F3 } }
      fragment F3 on __Type { possibleTypes { name } }` },
  { name: 'argument given twice', query: '{ echoInt(value: 1, value: 2) }' },
  { name: 'anonymous twice with unused variable', query: 'query ($x: Int!) { echoInt(value: $x) } query ($y: Int) { version }' },
  { name: 'inline fragment on another object', query: '{ ... on Book { name } }' },
  { name: 'argument on a field without arguments', query: '{ book(id: "b1") { name(x: 1) } }' },
  { name: 'mixed list items', query: '{ echoList(values: [1, "2"]) }' },
  { name: 'string for enum inside input', query: 'mutation { addBook(input: { title: "T", authorId: "a1", genre: "FANTASY" }) { id } }' },
  { name: 'bad enum default', query: 'query ($g: Genre = HORROR) { echoEnum(genre: $g) }' },
  { name: 'meta field missing argument', query: '{ __type { name } }' },
  { name: 'skip without argument', query: '{ __typename @skip }' },
  { name: 'impossible interface spread', query: '{ node(id: "a1") { ... on Reader { name } } }' },
  { name: 'nested list for list of ints', query: '{ echoList(values: [[1]]) }' },
  { name: 'variable used as enum default position', query: 'query ($g: String) { echoEnum(genre: $g) }' },
  { name: 'many errors', query: '{ a b c d e f g h authors { x y } version { z } }' },
];

module.exports = { valid, invalid };
