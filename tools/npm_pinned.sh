# Shared by the tools' install scripts (source it).

# npm_pinned_present: every dependency of ./package.json is installed in
# ./node_modules at exactly its pinned version, so npm ci has nothing to do.
npm_pinned_present() {
  node -e '
    const wanted = require("./package.json").dependencies;
    for (const [name, version] of Object.entries(wanted)) {
      let installed;
      try { installed = require(`./node_modules/${name}/package.json`).version; } catch { process.exit(1); }
      if (installed !== version) process.exit(1);
    }' 2>/dev/null
}
