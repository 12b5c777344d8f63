#!/usr/bin/env bash
# Starts the MediaWiki of the local stack (Debian's package, SQLite, PHP's
# built-in web server) on http://127.0.0.1:${TALDEX_WIKI_PORT:-8089}/.
#   start.sh DIR
# Idempotent: when the wiki of DIR runs and its API answers, nothing happens.
# Otherwise a fresh wiki is installed into DIR/site (its own LocalSettings.php,
# database and caches; the system's MediaWiki folders are only read) with one
# account, "Tester", whose password is made at the first start and kept in
# DIR/password. Writes DIR/env.sh with TALDEX_WIKI_URL (the api.php URL),
# TALDEX_WIKI_USER and TALDEX_WIKI_PASSWORD; the log is DIR/wiki.log, the PID
# file DIR/wiki.pid (the server runs in a process group of its own).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib.sh
source "$here/../lib.sh"
# shellcheck source=process.sh
source "$here/process.sh"

dir=${1:?usage: start.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
port=${TALDEX_WIKI_PORT:-8089}
mediawiki=/usr/share/mediawiki
user=Tester
server=http://127.0.0.1:$port
api=$server/api.php
site=$dir/site
pid_file=$dir/wiki.pid

ready() { curl --silent --fail --max-time 5 "$api?action=query&meta=siteinfo&format=json" | grep -q '"sitename"'; }

write_env() {
  # The password is made of characters that need no shell quoting beyond single quotes.
  cat > "$dir/env.sh" <<ENV
export TALDEX_WIKI_URL=$api
export TALDEX_WIKI_USER=$user
export TALDEX_WIKI_PASSWORD='$(cat "$dir/password")'
ENV
}

if pid_alive "$pid_file" && ready; then
  [ -f "$dir/env.sh" ] || write_env
  exit 0
fi
stop_group "$pid_file"

if [ ! -f "$mediawiki/maintenance/install.php" ] || ! command -v php >/dev/null; then
  echo "stack: MediaWiki or PHP missing; run scripts/install-deps.sh" >&2
  exit 1
fi
if tcp_open 127.0.0.1 "$port"; then
  echo "stack: wiki port $port is taken by another process (set TALDEX_WIKI_PORT)" >&2
  exit 1
fi

# The password holds characters that must be form-encoded ("+&=%"), so that a
# client which forgets to encode fails against this wiki.
if [ ! -s "$dir/password" ]; then
  (umask 077; printf '%s+&=%%x\n' "$(openssl rand -base64 24 | tr -d '\n/+=')" > "$dir/password")
fi

install_site() {
  rm -rf "$site"
  mkdir -p "$site/data" "$site/cache" "$site/images"
  # MW_CONFIG_FILE keeps MediaWiki away from any system-wide LocalSettings.php.
  if ! MW_CONFIG_FILE=$site/LocalSettings.php php "$mediawiki/maintenance/install.php" \
      --dbtype sqlite --dbpath "$site/data" --dbname taldexwiki --server "$server" \
      --scriptpath "" --lang en --passfile "$dir/password" --confpath "$site" \
      "Taldex Test Wiki" "$user" >> "$dir/wiki.log" 2>&1; then
    tail -n 20 "$dir/wiki.log" >&2
    return 1
  fi
  cat >> "$site/LocalSettings.php" <<PHP

# Local test wiki of the taldex stack.
# Tests try wrong passwords on purpose; no login throttle.
\$wgPasswordAttemptThrottle = [];
\$wgCacheDirectory = "$site/cache";
\$wgUploadDirectory = "$site/images";
\$wgEnableEmail = false;
\$wgEnableUserEmail = false;
\$wgShowExceptionDetails = true;
PHP
}

install_site

# A few workers, so that concurrent tests do not queue behind one another.
MW_CONFIG_FILE=$site/LocalSettings.php PHP_CLI_SERVER_WORKERS=4 \
  setsid php -S "127.0.0.1:$port" -t "$mediawiki" >> "$dir/wiki.log" 2>&1 < /dev/null &
echo $! > "$pid_file"

if ! wait_for wiki 60 ready; then
  tail -n 20 "$dir/wiki.log" >&2
  stop_group "$pid_file"
  exit 1
fi
write_env
