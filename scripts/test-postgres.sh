#!/usr/bin/env bash
# test-postgres.sh start|stop STATE-DIR
# A PostgreSQL server of the tests' own: a fresh cluster in a temporary
# folder, reached through a unix socket in that folder only (no TCP), run as
# the postgres user when we are root (the server refuses to run as root).
# start writes STATE-DIR/url, the connection URL the service tests use.
# Without the server binaries a developer's run writes STATE-DIR/unavailable
# and the tests on PostgreSQL say why and skip; in CI that is a failure.
set -euo pipefail
cmd="${1:-}"; state="${2:-}"
[ -n "$cmd" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE-DIR" >&2; exit 2; }

bin="${ZELK_PG_BIN:-}"
if [ -z "$bin" ]; then
  for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do bin="$d"; break; done
fi

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_server() {
  [ -f "$state/data-dir" ] || return 0
  local data; data="$(cat "$state/data-dir")"
  if [ -d "$data/db" ]; then as_server "$bin/pg_ctl" -D "$data/db" -m fast -w stop >/dev/null 2>&1 || true; fi
  case "$data" in /tmp/zelk-pg.*) rm -rf "$data" ;; esac
  rm -f "$state/data-dir" "$state/url"
}

case "$cmd" in
start)
  stop_server  # a server left by an interrupted run
  rm -rf "$state"; mkdir -p "$state"
  why=""
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    why="PostgreSQL server binaries not found (Debian package postgresql, in scripts/packages.txt)"
  elif [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    why="no postgres user to run the server as (the Debian package postgresql makes it)"
  fi
  if [ -n "$why" ]; then
    if [ -n "${CI:-}" ]; then echo "test-postgres: $why" >&2; exit 1; fi
    echo "$why" >"$state/unavailable"
    echo "test-postgres: $why; the service tests on PostgreSQL are skipped"
    exit 0
  fi
  data="$(mktemp -d /tmp/zelk-pg.XXXXXX)"
  echo "$data" >"$state/data-dir"
  chmod 755 "$data"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$data"
  # The socket lives in the private folder, so any port number is free there;
  # a random one keeps the server's shared-memory key apart from others'.
  port=$((20000 + RANDOM % 30000))
  if ! as_server "$bin/initdb" -D "$data/db" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync \
      >"$data/initdb.log" 2>&1; then
    cat "$data/initdb.log" >&2; stop_server; exit 1
  fi
  cat >>"$data/db/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$data'
port = $port
max_connections = 300
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  if ! as_server "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 60 start >/dev/null; then
    cat "$data/server.log" >&2; stop_server; exit 1
  fi
  echo "postgresql:///postgres?host=$data&port=$port&user=postgres" >"$state/url"
  echo "test-postgres: server up on $data/.s.PGSQL.$port"
  ;;
stop)
  stop_server
  ;;
*)
  echo "usage: $0 start|stop STATE-DIR" >&2; exit 2 ;;
esac
