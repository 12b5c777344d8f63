'use strict';
// The conformance schema as graphql-js reads it. Our engine accepts two
// things graphql-js does not, so the text is adapted first:
//   - `field(): T` (an empty argument list) becomes `field: T`;
//   - `#` comment lines directly above a definition are its description in
//     our engine; here they become a string description.
// graphql-js 16.15 also knows two things that came after the October 2021
// GraphQL specification our engine follows: the @oneOf directive and the
// DIRECTIVE_DEFINITION location of @deprecated. The reference schema has the
// directives of the October 2021 GraphQL specification only.

const fs = require('fs');
const path = require('path');
const {
  buildSchema,
  DirectiveLocation,
  GraphQLDeprecatedDirective,
  GraphQLDirective,
  GraphQLIncludeDirective,
  GraphQLSchema,
  GraphQLSkipDirective,
  GraphQLSpecifiedByDirective,
} = require('./graphql_js.js');

const schemaPath = path.join(__dirname, 'schema.graphql');

function isDefinitionLine(line) {
  const text = line.trim();
  return text !== '' && !text.startsWith('#') && !text.startsWith('}') && !text.startsWith(')') &&
    !text.startsWith('"');
}

function commentsToDescriptions(sdl) {
  const out = [];
  let comments = [];
  for (const line of sdl.split('\n')) {
    const match = /^(\s*)#\s?(.*)$/.exec(line);
    if (match) {
      comments.push({ line, indent: match[1], text: match[2] });
      continue;
    }
    if (comments.length > 0 && isDefinitionLine(line) && !/^\s*schema\b/.test(line)) {
      const text = comments.map((c) => c.text).join('\n');
      out.push(comments[0].indent + JSON.stringify(text));
    } else {
      out.push(...comments.map((c) => c.line));
    }
    comments = [];
    out.push(line);
  }
  out.push(...comments.map((c) => c.line));
  return out.join('\n');
}

function referenceSdl(sdl = fs.readFileSync(schemaPath, 'utf8')) {
  return commentsToDescriptions(sdl).replace(/\(\s*\)/g, '');
}

// @deprecated with the locations of the October 2021 specification.
const deprecatedDirective = new GraphQLDirective({
  ...GraphQLDeprecatedDirective.toConfig(),
  locations: GraphQLDeprecatedDirective.locations.filter((l) => l !== DirectiveLocation.DIRECTIVE_DEFINITION),
});

// graphql-js's schema of an SDL text, with the built-in directives of the
// October 2021 specification.
function buildReferenceSchema(sdl) {
  const config = buildSchema(sdl).toConfig();
  const specified = [GraphQLIncludeDirective, GraphQLSkipDirective, deprecatedDirective, GraphQLSpecifiedByDirective];
  const own = config.directives.filter((d) => !['include', 'skip', 'deprecated', 'specifiedBy', 'oneOf'].includes(d.name));
  return new GraphQLSchema({ ...config, directives: [...specified, ...own] });
}

function referenceSchema() {
  return buildReferenceSchema(referenceSdl());
}

module.exports = { schemaPath, referenceSdl, referenceSchema, buildReferenceSchema, commentsToDescriptions };
