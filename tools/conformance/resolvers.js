'use strict';
// The resolvers of the conformance schema for graphql-js. runner.cpp holds
// the same resolvers for our engine; both read data.json afresh for every
// request, so mutations of one request never show in another.

const fs = require('fs');
const path = require('path');

const dataPath = path.join(__dirname, 'data.json');

function loadData() {
  return JSON.parse(fs.readFileSync(dataPath, 'utf8'));
}

// The filter as coerced, in the input type's field order: "-" for a field
// that was left out and has no default.
function describeFilter(filter) {
  const names = ['genre', 'minPages', 'titleContains', 'authorIds', 'available'];
  return names
    .map((name) => {
      if (!(name in filter)) return `${name}=-`;
      const value = filter[name];
      if (value === null) return `${name}=null`;
      if (Array.isArray(value)) return `${name}=[${value.join(',')}]`;
      return `${name}=${value}`;
    })
    .join(';');
}

function makeRoot() {
  let data = loadData();

  const findAuthor = (id) => data.authors.find((a) => a.id === id);
  const findBook = (id) => data.books.find((b) => b.id === id);
  const findReader = (id) => data.readers.find((r) => r.id === id);

  const author = (a) => ({
    __typename: 'Author',
    id: a.id,
    name: a.name,
    born: a.born,
    books({ genre, first }) {
      if (first != null && first < 0) throw new Error('first must not be negative');
      let list = data.books.filter((b) => b.authorId === a.id);
      if (genre != null) list = list.filter((b) => b.genre === genre);
      if (first != null) list = list.slice(0, first);
      return list.map(book);
    },
    secret() {
      throw new Error('Secret is classified.');
    },
  });

  const review = (r) =>
    r === null
      ? null
      : {
          stars: r.stars,
          text: r.text,
          reviewer() {
            const found = findReader(r.reviewer);
            return found ? reader(found) : null;
          },
        };

  const book = (b) => ({
    __typename: 'Book',
    id: b.id,
    name: b.name,
    title: b.name,
    genre: b.genre,
    pages: b.pages,
    rating: b.rating,
    available: b.available,
    author() {
      return author(findAuthor(b.authorId));
    },
    tags: b.tags,
    reviews: b.reviews === null ? null : b.reviews.map(review),
    brokenTitle() {
      throw new Error('Title is broken.');
    },
  });

  const reader = (r) => ({
    __typename: 'Reader',
    name: r.name,
    favourite() {
      return anything(r.favourite);
    },
  });

  function anything(id) {
    if (id === null) return null;
    const a = findAuthor(id);
    if (a) return author(a);
    const b = findBook(id);
    if (b) return book(b);
    const r = findReader(id);
    return r ? reader(r) : null;
  }

  return {
    node({ id }) {
      const a = findAuthor(id);
      if (a) return author(a);
      const b = findBook(id);
      return b ? book(b) : null;
    },
    author({ id }) {
      const a = findAuthor(id);
      return a ? author(a) : null;
    },
    authors() {
      return data.authors.map(author);
    },
    book({ id }) {
      const b = findBook(id);
      return b ? book(b) : null;
    },
    books({ filter, limit }) {
      if (limit != null && limit < 0) throw new Error('limit must not be negative');
      let list = data.books;
      if (filter.genre != null) list = list.filter((b) => b.genre === filter.genre);
      if (filter.minPages != null) list = list.filter((b) => (b.pages ?? 0) >= filter.minPages);
      if (filter.titleContains != null) list = list.filter((b) => b.name.includes(filter.titleContains));
      if (filter.authorIds != null) list = list.filter((b) => filter.authorIds.includes(b.authorId));
      if (filter.available != null) list = list.filter((b) => b.available === filter.available);
      if (limit != null) list = list.slice(0, limit);
      return list.map(book);
    },
    search({ text }) {
      if (text === '') throw new Error('Search text must not be empty.');
      return [
        ...data.authors.filter((a) => a.name.includes(text)).map(author),
        ...data.books.filter((b) => b.name.includes(text)).map(book),
        ...data.readers.filter((r) => r.name.includes(text)).map(reader),
      ];
    },
    echoInt: ({ value }) => value,
    echoFloat: ({ value }) => value,
    echoString: ({ value }) => value,
    echoList: ({ values }) => values,
    echoEnum: ({ genre }) => genre,
    echoFilter: ({ filter }) => describeFilter(filter),
    echoId: ({ id }) => id,
    bigNumber: () => 1099511627776,
    failing() {
      throw new Error('This field always fails.');
    },
    failingNonNull() {
      throw new Error('Non-null field failed.');
    },
    nullInNonNullList: () => ['a', null, 'c'],
    nullableList: () => ['a', null, 'c'],
    version: () => '1.0',

    addBook({ input }) {
      if (!findAuthor(input.authorId)) throw new Error(`Unknown author: ${input.authorId}`);
      const added = {
        id: `b${data.books.length + 1}`,
        name: input.title,
        genre: input.genre,
        pages: input.pages ?? null,
        rating: null,
        available: true,
        authorId: input.authorId,
        tags: input.tags ?? null,
        reviews: [],
      };
      data.books.push(added);
      return book(added);
    },
    rateBook({ id, stars }) {
      const b = findBook(id);
      if (!b) throw new Error(`Unknown book: ${id}`);
      if (stars < 1 || stars > 5) throw new Error('Stars must be between 1 and 5.');
      b.rating = b.rating === null ? stars : (b.rating + stars) / 2;
      return b.rating;
    },
    reset() {
      data = loadData();
      return true;
    },
  };
}

module.exports = { makeRoot, describeFilter };
