#!/usr/bin/env bash
# scripts/check-package.sh BUILD_DIR: makes the Debian package from a built
# tree (cpack -G DEB) and checks it as a fresh machine would see it: lintian
# finds no error, the desktop entry and the AppStream file validate, and the
# client unpacked into a temporary root starts offscreen with a fresh
# XDG_DATA_HOME, seeds its data folder and shows the default book.
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/zelk-package.XXXXXX")"
client=""
cleanup() {
  if [ -n "$client" ]; then kill "$client" 2>/dev/null || true; wait "$client" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/cpack/zelk_*.deb)
deb="${debs[0]}"
[ -f "$deb" ] || fail "cpack made no .deb"
echo "package: $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

# Errors fail the check; warnings are shown for people to read.
lintian --tag-display-limit 0 --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
sed 's/^/lintian: /' "$work/lintian.log"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop entry does not validate"
appstreamcli validate --no-net --explain "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "AppStream metadata does not validate"; }
for program in zelk zelk-tool zelk-service; do
  "$root/usr/bin/$program" --version | grep -q "^$program [0-9]" || fail "$program --version"
done

# The default book as the package ships it, read by the packaged tool.
list="$root/usr/share/zelk/lib/DefaultList.zelk"
# (top-level keys are the ones indented by four spaces)
"$root/usr/bin/zelk-tool" inspect "$list" >"$work/list.json"
title="$(sed -n 's/^    "title": *"\([^"]*\)".*/\1/p' "$work/list.json")"
count="$(sed -n 's/^    "entryCount": *\([0-9]*\).*/\1/p' "$work/list.json")"
[ -n "$title" ] && [ -n "$count" ] || fail "cannot read the packaged default book list"

mkdir -p "$work/home" "$work/xdg"
HOME="$work/home" XDG_DATA_HOME="$work/xdg" QT_QPA_PLATFORM=offscreen ZELK_AUDIO=simulated ZELK_LOG=info \
  "$root/usr/bin/zelk" >"$work/client.log" 2>&1 &
client=$!
shown=""
for _ in $(seq 300); do
  shown="$(grep -m1 'book list shown:' "$work/client.log" || true)"
  [ -n "$shown" ] && break
  kill -0 "$client" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { cat "$work/client.log" >&2; fail "the client did not show a book list"; }
case "$shown" in
  *"book list shown: $title, $count lessons"*) ;;
  *) cat "$work/client.log" >&2; fail "expected the default book \"$title\" with $count lessons" ;;
esac
[ -f "$work/xdg/zelk/lib/DefaultList.zelk" ] || fail "the data folder was not seeded from share/zelk"
echo "package check: the unpacked client showed \"$title\" ($count lessons) from a fresh XDG_DATA_HOME"
