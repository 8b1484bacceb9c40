#!/usr/bin/env bash
# The league page's binkd setup against Debian's binkd package as it is: its configuration
# lines are accepted by the real binkd (`-d` parses and prints them, `-n` checks them), the
# configuration file is the one the package ships, and every folder binkd or the nightly
# event is told to use is one Debian's binkd.service may write. $1 is the source tree.
set -euo pipefail
src="$1"
page="$src/docs/league.md"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

binkd=/usr/sbin/binkd
[ -x "$binkd" ] || fail "binkd is not installed (bash scripts/setup.sh installs it)"
unit=""
for candidate in /lib/systemd/system/binkd.service /usr/lib/systemd/system/binkd.service; do
  [ -f "$candidate" ] && unit="$candidate" && break
done
[ -n "$unit" ] || fail "Debian's binkd.service is not installed"

# The configuration file the package ships, and no page naming another.
grep -qx /etc/binkd/binkd.cfg <<<"$(dpkg -L binkd)" || fail "the binkd package has no /etc/binkd/binkd.cfg"
if grep -n 'binkd\.conf\b' "$src"/docs/*.md "$src"/docs/man/*.scd "$src"/samples/league.conf; then
  fail "a page names binkd.conf; Debian's file is /etc/binkd/binkd.cfg"
fi

# What the service may write: ProtectSystem=strict leaves only ReadWritePaths= and the
# StateDirectory= under /var/lib writable.
grep -qx 'ProtectSystem=strict' "$unit" || fail "$unit no longer has ProtectSystem=strict"
writable=()
for path in $(sed -n 's/^ReadWritePaths=//p' "$unit"); do writable+=("${path%/}/"); done
for dir in $(sed -n 's/^StateDirectory=//p' "$unit"); do writable+=("/var/lib/${dir%/}/"); done
[ ${#writable[@]} -gt 0 ] || fail "no writable paths read from $unit"
echo "binkd.service may write: ${writable[*]}"
check_writable() {  # what path
  local path="${2%/}/" w
  for w in "${writable[@]}"; do [[ "$path" == "$w"* ]] && return 0; done
  fail "$1 $2 is not writable under Debian's binkd.service (${writable[*]})"
}

# The Nth fenced block (default the first) after a heading of the page.
block_after() {
  awk -v heading="$1" -v nth="${2:-1}" '$0 == heading {inside = 1; next}
                       inside && /^```/ {fence++; if (fence == 2 * nth) exit; next}
                       inside && fence == 2 * nth - 1 {print}' "$page"
}

# Debian keeps the session passwords apart: binkd.cfg (readable by all) includes binkd.inc
# (ftn, 0600). The page's binkd.cfg takes it in and holds no node line; its binkd.inc holds them.
grep -qx 'include /etc/binkd/binkd.inc' /etc/binkd/binkd.cfg ||
  fail "Debian's binkd.cfg no longer includes /etc/binkd/binkd.inc"
[ "$(stat -c '%U %a' /etc/binkd/binkd.inc)" = "ftn 600" ] ||
  fail "Debian's binkd.inc is not ftn's with mode 600: $(stat -c '%U %a' /etc/binkd/binkd.inc)"
if grep -n 'chmod [0-9]* /etc/binkd/binkd.cfg\|chown [^ ]* /etc/binkd/binkd.cfg' "$page"; then
  fail "the page changes binkd.cfg's owner or mode; the passwords belong in binkd.inc"
fi
# binkd on one address is `listen ADDRESS:PORT`; `bindaddr` only sets the address binkd calls
# from, and binkd would still listen on every interface.
if grep -n 'bindaddr 127' "$page" "$src/scripts/league-demo.sh" "$src/src/nightly/"*.sh; then
  fail "bindaddr does not keep binkd on loopback; use listen 127.0.0.1:PORT"
fi

checked=0
for heading in "## binkd at the hub" "## binkd at a node"; do
  cfg="$(block_after "$heading" 1)" inc="$(block_after "$heading" 2)"
  [ -n "$cfg" ] || fail "no configuration block under '$heading'"
  grep -qx 'include /etc/binkd/binkd.inc' <<<"$cfg" || fail "$heading: binkd.cfg does not include binkd.inc"
  if grep -n '^node ' <<<"$cfg"; then fail "$heading: node lines with passwords in binkd.cfg"; fi
  grep -q '^node ' <<<"$inc" || fail "$heading: no node lines in the binkd.inc block"
  [ "$(grep -cv '^node ' <<<"$inc")" -eq 0 ] || fail "$heading: the binkd.inc block holds more than node lines"
  # binkd reads the two as one configuration.
  config="$(grep -vx 'include /etc/binkd/binkd.inc' <<<"$cfg")"$'\n'"$inc"
  name="${heading##* }"   # hub, node
  # Every folder the lines name.
  folders=()
  while read -r keyword a b _; do
    case "$keyword" in
      inbound|inbound-nonsecure|temp-inbound) folders+=("$keyword=$a") ;;
      domain) folders+=("outbound=$b") ;;
      log) folders+=("log=$(dirname "$a")") ;;
      pid-file) folders+=("pid-file=$(dirname "$a")") ;;
    esac
  done <<<"$config"
  # A member's own inbound: the last field of its node line (flavour, outbox, inbox).
  while read -r _ _ _ _ _ _ inbox _; do
    [ -n "$inbox" ] && [ "$inbox" != "-" ] && folders+=("node-inbox=$inbox")
  done < <(grep '^node ' <<<"$config")
  for f in "${folders[@]}"; do check_writable "$name: ${f%%=*}" "${f#*=}"; done
  # Not `printf | grep -q`: grep leaving at the first match would end printf with SIGPIPE,
  # and pipefail would call that a missing line.
  listed="$(printf '%s\n' "${folders[@]}")"
  for keyword in inbound inbound-nonsecure temp-inbound outbound log; do
    grep -q "^$keyword=" <<<"$listed" || fail "$name: no $keyword line"
  done

  # The lines as binkd reads them, with the folders moved under a scratch root.
  root="$work/$name/root"
  sed "s|/var/|$root/var/|g" <<<"$config" >"$work/$name.cfg"
  for f in "${folders[@]}"; do mkdir -p "$root${f#*=}"; done
  "$binkd" -d "$work/$name.cfg" >"$work/$name.dump" 2>&1 || { cat "$work/$name.dump"; fail "$name: binkd -d refused the lines"; }
  address="$(awk '$1 == "address" {print $2}' <<<"$config")"
  grep -q "^    $address\$" "$work/$name.dump" || fail "$name: binkd did not take the address $address"
  while read -r _ node _; do
    grep -q "^    $node " "$work/$name.dump" || fail "$name: binkd did not take the node $node"
  done < <(grep '^node ' <<<"$config")
  grep -q "^inbound  *\"$root/var/spool/" "$work/$name.dump" || fail "$name: no inbound in binkd's dump"
  # -n checks the configuration and stops before running a client or server.
  "$binkd" -n "$work/$name.cfg" >"$work/$name.n" 2>&1 || true
  grep -q "Exit on option '-n'" "$work/$name.n" || { cat "$work/$name.n"; fail "$name: binkd -n did not get through the lines"; }
  if grep -qi 'error' "$work/$name.n"; then cat "$work/$name.n"; fail "$name: binkd -n reported an error"; fi
  checked=$((checked + 1))
done

# The nightly event's folders: the inbound and outbound binkd uses, and a spool binkd may
# delete sent copies in, in every command line of the page, the sample options and the
# manual page.
hub_config="$(block_after "## binkd at the hub" 1)"
inbound="$(awk '$1 == "inbound" {print $2}' <<<"$hub_config")"
outbound="$(awk '$1 == "domain" {print $3}' <<<"$hub_config")"
commands=0
while IFS= read -r line; do
  for option in --spool --inbound --outbound; do
    [[ "$line" == *"$option "* ]] || fail "a scorlink-nightly line has no $option: $line"
  done
  spool="$(sed -E 's/.*--spool ([^ ]+).*/\1/' <<<"$line")"
  check_writable "the nightly event's --spool" "$spool"
  [[ "$line" == *"--inbound $inbound "* ]] || fail "a command's --inbound is not binkd's $inbound: $line"
  [[ "$line" == *"--outbound $outbound "* ]] || fail "a command's --outbound is not binkd's $outbound: $line"
  commands=$((commands + 1))
done < <(cat "$page" "$src/docs/man/scorlink-nightly.1.scd" "$src/samples/league.conf" |
         sed -e ':a' -e '/\\$/N; s/\\\n//; ta' | grep -E -- '--inbound ' | sed 's/$/ /')
[ "$commands" -ge 4 ] || fail "only $commands command lines with --inbound found"
echo "binkd accepted the $checked documented configurations; $commands command lines use writable folders"
