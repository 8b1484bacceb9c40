#!/usr/bin/env bash
# `cmake --install` of the build folder $1 (source tree $2) into a scratch DESTDIR, prefix /usr:
# the list of installed files must be exactly the expected one. $3 is 1 when the manual pages
# were built (scdoc present).
set -euo pipefail
build="$1" src="$2" man="$3"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr --strip >/dev/null

expected=(
  usr/games/klune
  usr/games/scorlink
  usr/games/klune-console
  usr/games/klune-sysop
  usr/share/klune/KLUNE.CFG
  usr/share/klune/KLUNE.INS
  usr/share/doc/klune/README.md
)
for page in install.md klune.md dropfiles.md scorlink.md scoreboards.md bbs-synchronet.md \
            bbs-enigma.md bbs-mystic.md bbs-wwiv.md bbs-talisman.md bbs-magicka.md bbs-other.md \
            nodes-and-permissions.md sysop-tool.md title-screen.png play-screen.png \
            top-players.png hall-of-fame.png; do
  expected+=("usr/share/doc/klune/docs/$page")
done
# Pages and the nightly script that come with the league, connection and error work, when
# the tree has them.
for page in connection.md league.md errors.md; do
  [ -e "$src/docs/$page" ] && expected+=("usr/share/doc/klune/docs/$page")
done
expected+=(usr/games/scorlink-nightly)
if [ "$man" = 1 ]; then
  for page in klune scorlink klune-console klune-sysop; do
    expected+=("usr/share/man/man6/$page.6")
  done
fi

diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$dest" && find . -type f | sed 's|^\./||' | sort)
for program in klune scorlink klune-console klune-sysop scorlink-nightly; do
  [ -x "$dest/usr/games/$program" ] || { echo "$program is not executable" >&2; exit 1; }
  # --strip leaves no symbol table.
  if nm "$dest/usr/games/$program" >/dev/null 2>&1 && [ -n "$(nm "$dest/usr/games/$program" 2>/dev/null)" ]; then
    echo "$program is not stripped" >&2
    exit 1
  fi
done
# The sample configuration goes in byte for byte.
cmp "$src/samples/KLUNE.CFG" "$dest/usr/share/klune/KLUNE.CFG"
echo "install layout OK: ${#expected[@]} files"
