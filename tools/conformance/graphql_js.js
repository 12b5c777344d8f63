'use strict';
// graphql-js, the reference implementation, as installed by install.sh.
try {
  module.exports = require('graphql');
} catch (error) {
  console.error('graphql-js is missing: run tools/conformance/install.sh (or scripts/install-tools.sh)');
  process.exit(1);
}
