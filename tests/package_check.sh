#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 with CPack, then checks what dpkg-deb
# says of it (contents, dependencies) and runs the programs from the unpacked package.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >cpack.log 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/out/*.deb)"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

dpkg-deb -I "$deb" >"$work/info"
dpkg-deb -c "$deb" >"$work/contents"
grep -q '^ Package: klune$' "$work/info"
grep -q '^ Section: games$' "$work/info"
# dpkg-shlibdeps names the C library (and libgcc/libstdc++ when the programs link them).
depends="$(sed -n 's/^ Depends: //p' "$work/info")"
echo "depends: $depends"
[[ "$depends" == *libc6* ]] || { echo "no libc6 dependency" >&2; exit 1; }
for f in ./usr/games/klune ./usr/games/scorlink ./usr/games/klune-console ./usr/games/klune-sysop \
         ./usr/share/klune/KLUNE.CFG ./usr/share/klune/KLUNE.INS ./usr/share/doc/klune/README.md; do
  grep -q " $f\$" "$work/contents" || { echo "missing in the package: $f" >&2; exit 1; }
done
# Nothing outside /usr.
if awk '{print $6}' "$work/contents" | grep -v '^\./usr' | grep -v '^\./$' | grep -q .; then
  echo "files outside /usr" >&2
  exit 1
fi

dpkg-deb -x "$deb" "$work/root"
bin="$work/root/usr/games"
for program in klune scorlink klune-console klune-sysop; do
  file "$bin/$program" | grep -q 'not stripped' && { echo "$program is not stripped" >&2; exit 1; }
done
# The programs from the package run: klune-sysop and scorlink answer their command lines,
# klune --version prints its version when the door has that switch; otherwise the door's
# start without a configuration is checked (its banner, exit 0).
"$bin/klune-sysop" --help | grep -q 'klune-sysop'
set +e
(cd "$work" && "$bin/scorlink" >/dev/null 2>&1)
rc=$?
set -e
[ "$rc" -eq 1 ] || { echo "scorlink without arguments exited $rc, not 1" >&2; exit 1; }
version="$(cd "$work" && timeout 20 "$bin/klune" --version </dev/null 2>/dev/null || true)"
if [[ "$version" == *[0-9].[0-9]* ]] && [ "$(printf '%s\n' "$version" | wc -l)" -le 3 ]; then
  echo "klune --version: $version"
else
  # On a terminal of its own (script(1) gives it a pseudo-terminal) the door draws its
  # banner for a start without a configuration file and ends with 0.
  mkdir "$work/empty"
  (cd "$work/empty" && timeout 20 script -qec "$bin/klune" /dev/null </dev/null >"$work/klune.out" 2>&1) ||
    { echo "the packaged klune failed to start" >&2; cat "$work/klune.out"; exit 1; }
  grep -q 'No Configuration file' "$work/klune.out" ||
    { echo "the packaged klune printed no banner" >&2; cat "$work/klune.out"; exit 1; }
  echo "klune started (no --version in this build)"
fi
