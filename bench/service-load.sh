#!/usr/bin/env bash
# Load figures of the reference service on this machine, loopback only:
# requests/s and p50/p99 latency (wrk) for the catalogue, a 2 MB package and
# the banner at 1, 16, 64 and 256 connections. Each run is bounded (default
# 5 s; ZELK_BENCH_SECONDS).
# Usage: bench/service-load.sh [sqlite|postgresql|nginx] [BUILD_DIR]
#   sqlite      one process on its SQLite file (the default)
#   postgresql  one process on a PostgreSQL server of its own (scripts/test-postgres.sh)
#   nginx       two processes on that PostgreSQL server behind nginx (Debian's), as deploy/ sets it up
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-sqlite}"
build="${2:-build}"
service="$build/server/zelk-service"
seconds="${ZELK_BENCH_SECONDS:-5}"
[ -x "$service" ] || { echo "no $service: build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/packages.txt)" >&2; exit 1; }
case "$mode" in sqlite|postgresql|nginx) ;; *) echo "usage: $0 [sqlite|postgresql|nginx] [BUILD_DIR]" >&2; exit 2 ;; esac

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ ! -d "$work/pg" ] || scripts/test-postgres.sh stop "$work/pg"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/content/lessons" "$work/content/lists" "$work/uploads"
cat >"$work/content/catalogue.json" <<'JSON'
{"categories": [{"id": 10, "name": "英语", "categories": [{"id": 12, "name": "口语", "books": [
  {"listId": 7, "title": "日常对话", "list": "lists/List0007.zelk"},
  {"listId": 8, "title": "新版", "list": "lists/List0008.zelk", "edition": 2}]}]}]}
JSON
head -c 2097152 /dev/urandom >"$work/content/lessons/L0101.zelk"

db="$work/db/service.db"
if [ "$mode" != sqlite ]; then
  CI=1 scripts/test-postgres.sh start "$work/pg" >/dev/null
  db="$(cat "$work/pg/url")"
fi

# start_service N: one process; its port in $work/port.N
start_service() {
  "$service" --content "$work/content" --db "$db" --uploads "$work/uploads" --listen 127.0.0.1:0 \
    --port-file "$work/port.$1" --quiet --workers "${ZELK_BENCH_WORKERS:-64}" \
    --max-connections-per-address 1000 --trusted-proxy 127.0.0.1 >/dev/null &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/port.$1" ] && return 0; sleep 0.05; done
  echo "the service did not start" >&2; exit 1
}

start_service 1
port="$(cat "$work/port.1")"
if [ "$mode" = nginx ]; then
  start_service 2
  command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || { echo "nginx is missing (scripts/packages.txt)" >&2; exit 1; }
  # A free port for nginx: one nobody answers on.
  while :; do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
  chmod -R 777 "$work/nginx"
  # The site's own limits (deploy/zelk-common.conf) without its per-address
  # caps, which would refuse a load test from one address.
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes ${ZELK_BENCH_NGINX_WORKERS:-4};
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  upstream zelk_service {
    server 127.0.0.1:$(cat "$work/port.1");
    server 127.0.0.1:$(cat "$work/port.2");
    keepalive 64;
  }
  server {
    listen 127.0.0.1:$port;
    client_max_body_size 21m;
    keepalive_timeout 15s;
    keepalive_requests 100000;
    location / {
      proxy_pass http://zelk_service;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$host;
      proxy_set_header X-Forwarded-For \$remote_addr;
    }
  }
}
CONF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
  pids+=($!)
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
fi
base="http://127.0.0.1:$port"

echo "mode: $mode; load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
printf '%-10s %6s %12s %10s %10s\n' what conns 'requests/s' 'p50' 'p99'
run() {
  local what="$1" path="$2" conns="$3" threads
  threads=$(( conns < 8 ? conns : 8 ))
  local out; out="$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "$base$path")"
  local rps p50 p99
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  p50="$(awk '$1 == "50%" {print $2}' <<<"$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
  printf '%-10s %6s %12s %10s %10s\n' "$what" "$conns" "$rps" "$p50" "$p99"
}
for conns in ${ZELK_BENCH_CONNECTIONS:-1 16 64 256}; do
  run catalogue "/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=12&DefaultProductID=1&VersionID=1&CurVersion=5.000600" "$conns"
  run package "/lessons/L0101.zelk" "$conns"
  run banner "/zelk_ForProduct/zelk_ProductsAdImg.asp?date=0&MainProductID=0" "$conns"
done
