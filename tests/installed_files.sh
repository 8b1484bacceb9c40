#!/usr/bin/env bash
# Prints, one a line and sorted, every file an install with the prefix /usr puts down (the
# Debian package holds the same). $1 is the source tree, $2 is 1 when the manual pages were
# built (scdoc present).
set -euo pipefail
src="$1" man="$2"
files=(
  usr/games/klune
  usr/bin/scorlink
  usr/bin/scorlink-nightly
  usr/bin/klune-console
  usr/bin/klune-sysop
  usr/share/klune/KLUNE.CFG
  usr/share/klune/KLUNE.INS
  usr/share/klune/league.conf
  usr/lib/systemd/system/klune-league@.service
  usr/lib/systemd/system/klune-league@.timer
  usr/share/doc/klune/README.md
  usr/share/doc/klune/copyright
  usr/share/doc/klune/changelog.gz
  usr/share/doc/klune/changelog.Debian.gz
  usr/share/lintian/overrides/klune
)
for sample in "$src"/samples/dropfiles/*; do
  files+=("usr/share/klune/dropfiles/$(basename "$sample")")
done
for page in install.md klune.md dropfiles.md scorlink.md scoreboards.md bbs-synchronet.md \
            bbs-enigma.md bbs-mystic.md bbs-wwiv.md bbs-talisman.md bbs-magicka.md bbs-other.md \
            nodes-and-permissions.md sysop-tool.md connection.md league.md errors.md \
            title-screen.png play-screen.png top-players.png hall-of-fame.png \
            web-standings.png web-standings-phone.png; do
  [ -e "$src/docs/$page" ] || { echo "docs/$page is missing from the tree" >&2; exit 1; }
  files+=("usr/share/doc/klune/docs/$page")
done
if [ "$man" = 1 ]; then
  files+=(usr/share/man/man6/klune.6.gz)
  for page in scorlink scorlink-nightly klune-console klune-sysop; do
    files+=("usr/share/man/man1/$page.1.gz")
  done
fi
printf '%s\n' "${files[@]}" | sort
