#!/usr/bin/env bash
# Load figures of the reference service on this machine, loopback only:
# requests/s and p50/p99 latency (wrk) for the catalogue, a 2 MB package and
# the banner at 1, 16, 64 and 256 connections. Each run is bounded (default
# 5 s; ZELK_BENCH_SECONDS). Usage: bench/service-load.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
service="$build/server/zelk-service"
seconds="${ZELK_BENCH_SECONDS:-5}"
[ -x "$service" ] || { echo "no $service: build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/packages.txt)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/content/lessons" "$work/content/lists"
cat >"$work/content/catalogue.json" <<'JSON'
{"categories": [{"id": 10, "name": "英语", "categories": [{"id": 12, "name": "口语", "books": [
  {"listId": 7, "title": "日常对话", "list": "lists/List0007.zelk"},
  {"listId": 8, "title": "新版", "list": "lists/List0008.zelk", "edition": 2}]}]}]}
JSON
head -c 2097152 /dev/urandom >"$work/content/lessons/L0101.zelk"
"$service" --content "$work/content" --db "$work/db/service.db" --listen 127.0.0.1:0 \
  --port-file "$work/port" --quiet --workers "${ZELK_BENCH_WORKERS:-64}" \
  --max-connections-per-address 1000 >/dev/null &
pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"
base="http://127.0.0.1:$port"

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
for conns in 1 16 64 256; do
  run catalogue "/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=12&DefaultProductID=1&VersionID=1&CurVersion=5.000600" "$conns"
  run package "/lessons/L0101.zelk" "$conns"
  run banner "/zelk_ForProduct/zelk_ProductsAdImg.asp?date=0&MainProductID=0" "$conns"
done
