#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 (source tree $2; $3 is 1 when the manual
# pages were built) with CPack and checks it as a sysop would meet it: lintian's verdict, the
# exact list of files, the dependencies, every manual page rendered without a warning, and
# every program from the unpacked package answering --help, --version and a wrong option.
set -euo pipefail
build="$1" src="$2" man="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
# The installed programs, under /usr.
programs=(games/klune bin/scorlink bin/klune-console bin/klune-sysop bin/scorlink-nightly)
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >cpack.log 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/out/*.deb)"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

dpkg-deb -I "$deb" >"$work/info"
dpkg-deb -c "$deb" >"$work/contents"
grep -q '^ Package: klune$' "$work/info" || fail "not the klune package"
grep -q '^ Section: comm$' "$work/info" || fail "not in section comm"
# No maintainer scripts: installing the package enables and starts nothing (the league's
# systemd timer is the sysop's to enable).
# dpkg-deb -I lists the control members as lines " <size> bytes, <n> lines [*] <name> ...".
members="$(awk '$2 == "bytes," && $3 ~ /^[0-9]+$/ && $4 == "lines" {print ($5 == "*" ? $6 : $5)}' "$work/info")"
[ -n "$members" ] || fail "dpkg-deb -I listed no control members"
extra="$(grep -vxE 'control|md5sums|shlibs|triggers' <<<"$members" || true)"
[ -z "$extra" ] || fail "the package has maintainer scripts: $(tr '\n' ' ' <<<"$extra")"
maintainer="$(sed -n 's/^ Maintainer: //p' "$work/info")"
[[ "$maintainer" == *"<"*@*.*">" && "$maintainer" != *localhost* ]] ||
  fail "no usable maintainer address: $maintainer"
# dpkg-shlibdeps names the C library (and libgcc/libstdc++ when the programs link them).
depends="$(sed -n 's/^ Depends: //p' "$work/info")"
echo "depends: $depends"
[[ "$depends" == *libc6* ]] || fail "no libc6 dependency"

# Exactly the installed files, and nothing outside /usr.
diff <(bash "$src/tests/installed_files.sh" "$src" "$man") \
     <(awk '$1 !~ /^d/ {print $6}' "$work/contents" | sed 's|^\./||' | sort) ||
  fail "the package's files differ from the expected list (< expected, > in the package)"

# Debian's package checker: no error and no warning (informational notes may remain).
command -v lintian >/dev/null || fail "lintian is not installed (bash scripts/setup.sh installs it)"
# Exit 2 both for an error or warning found and for lintian failing to run at all.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 ||
  { cat "$work/lintian"; fail "lintian failed or found errors or warnings"; }
cat "$work/lintian"
echo "lintian: 0 errors, 0 warnings"
# Every override lintian is given says why, on the comment line above it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/lintian/overrides/klune >"$work/overrides"
awk '!/^#/ && NF && prev !~ /^# ./ {print "override without a reason: " $0; bad = 1} {prev = $0}
     END {exit bad}' "$work/overrides" >&2 || fail "lintian overrides need a reason"

dpkg-deb -x "$deb" "$work/root"
root="$work/root/usr"
# Stripped, and built with Debian's hardening: position-independent, read-only relocations
# bound at start (full RELRO), the stack protector and the checked (_chk) forms of the C
# library's string and memory functions.
for program in "${programs[@]}"; do
  elf="$root/$program"
  # Whole outputs first: grep -q ending a pipe early would fail it under pipefail.
  headers="$(readelf -lW "$elf")" dynamic="$(readelf -dW "$elf")"
  symbols="$(readelf --dyn-syms -W "$elf")" sections="$(readelf -SW "$elf")"
  grep -q ' \.symtab ' <<<"$sections" && fail "$program is not stripped"
  grep -q GNU_RELRO <<<"$headers" || fail "$program: no RELRO"
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$program: not bound now"
  grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$program: not position-independent"
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program: no stack protector"
  grep -q '_chk@' <<<"$symbols" || fail "$program: no fortified functions"
  grep -q ' \.comment ' <<<"$sections" && fail "$program keeps its .comment section"
done

# Every manual page: groff's warnings (-ww) on, none may come; scdoc markup that did not
# turn into formatting (a word's _underscores_ or *stars*) must not reach the reader.
if [ "$man" = 1 ]; then
  for page in "$root"/share/man/man*/*.gz; do
    name="$(basename "$page")"
    warnings="$(zcat "$page" | groff -t -man -Tutf8 -ww -z 2>&1)"
    [ -z "$warnings" ] || fail "$name: $warnings"
    text="$(zcat "$page" | groff -t -man -Tascii -P -cbou 2>/dev/null)"
    raw="$(printf '%s\n' "$text" | grep -nE '(^|[^A-Za-z0-9_])_[A-Za-z]+_|[A-Za-z0-9]_[a-z]_|\*[A-Za-z]+\*' || true)"
    [ -z "$raw" ] || fail "$name shows raw markup: $raw"
    grep -q '^NAME' <<<"$text" || fail "$name has no NAME section"
  done
  echo "manual pages: $(ls "$root"/share/man/man*/*.gz | wc -l) rendered without warnings"
fi

# Every program follows one convention: --help on standard output with exit 0, --version as
# "NAME VERSION" (the package's version) with exit 0, and a wrong option refused with the
# usage and the option named on standard error, exit 2. league-tool, built but not
# packaged, is asked from the build folder.
mkdir "$work/empty"
run() {  # program args...: sets rc, out and err; runs in the empty folder $work/empty
  set +e
  (cd "$work/empty" && timeout 20 "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt")
  rc=$?
  set -e
  out="$(cat "$work/out.txt")" err="$(cat "$work/err.txt")"
}
version="$(sed -n 's/^ Version: //p' "$work/info")"
version="${version%-*}"
for path in "${programs[@]/#/$root/}" "$build/league-tool"; do
  name="$(basename "$path")"
  run "$path" --help
  [ "$rc" -eq 0 ] || fail "$name --help exited $rc"
  [[ "$out" == *[Uu]sage:*"$name"* ]] || fail "$name --help printed no usage: $out"
  [ -z "$err" ] || fail "$name --help wrote to standard error: $err"
  run "$path" --version
  [ "$rc" -eq 0 ] || fail "$name --version exited $rc"
  [ "$out" = "$name $version" ] || fail "$name --version printed '$out', not '$name $version'"
  run "$path" --no-such-option
  [ "$rc" -eq 2 ] || fail "$name exited $rc for --no-such-option, not 2"
  [ -z "$out" ] || fail "$name wrote to standard output for a wrong option: $out"
  [[ "$err" == *[Uu]sage:*"$name"* ]] || fail "$name gave no usage on standard error: $err"
  [[ "$err" == *--no-such-option* ]] || fail "$name did not name the wrong option: $err"
  [ -z "$(ls -A "$work/empty")" ] || fail "$name made files for a wrong option: $(ls -A "$work/empty")"
done
# The door with no words at all: the usage on standard error, exit 2, no HATCHW.ERR.
run "$root/games/klune"
[ "$rc" -eq 2 ] || fail "klune without arguments exited $rc, not 2"
[[ "$err" == *"no configuration file named"*Usage:*klune* ]] || fail "klune without arguments: $err"
[ -z "$(ls -A "$work/empty")" ] || fail "klune without arguments made files: $(ls -A "$work/empty")"
echo "programs: --help, --version and a wrong option answered"

# SCORLINK's own command-line errors keep their screen: no words at all is one of them.
run "$root/bin/scorlink"
[ "$rc" -eq 1 ] || fail "scorlink without arguments exited $rc, not 1"
[[ "$out" == *"Command Line Parameters Missing"* ]] || fail "scorlink without arguments: $out"
