#!/usr/bin/env python3
"""The web standings page in a real browser (Debian's chromium, headless).

Writes three pages with web-standings-sample (the hostile test league with every part a sysop
can add, its empty month, and the plausible league of the manual's pictures), loads each in
frames 360 and 1280 pixels wide through a probe page that measures them, and fails when any
part of a page reaches past its frame's width (a phone would have to scroll sideways: long
names and long addresses must wrap), when the tables are not laid out as tables at 1280, when
a name or a link does not read exactly as written, or when the sysop's header, footer, text
about the league or the next update is missing. Then keeps screenshots of the league page and
of the plausible one (the manual's pictures) at both widths in the output folder.

Usage: standings_page_browser_test.py SAMPLE_PROGRAM OUTPUT_DIR
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

WIDTHS = (360, 1280)
PAGES = ("league", "empty", "picture")

# The test league's links, as the sample program gives them (in the BBSes' table, whose order
# is by points): each href must read exactly so.
LINKS = [
    "telnet://bbs.northern-lights.example.org:2323",
    "https://dicecellar.example.net/?from=league&amp;x=%3Cb%3E'",
    "https://a-very-long-host-name-for-a-bulletin-board-system.example.org/"
    "and/a/path/that/goes/on/and/on/without/a/single/blank/to/break/it/at/all",
]
# Texts the test league's page must show (at either width), each exactly as written.
LEAGUE_TEXTS = [
    "R&amp;D &lt;b&gt;",  # a name of character references, shown as such
    "<script>alert(1)</script>",
    "HEADER of the sysop & friends",
    "FOOTER \u00a9 the sysop",
    "About the league",
    "<b>Not bold</b> & not a tag",
    "made 2027-03-14 04:30 CET (UTC+01:00)",
    "Next update about 2027-03-15 04:30 CET (UTC+01:00)",
    "2027-03-13",
]

# Frames each page at each width and writes what it measured into its own DOM as JSON:
# the document's scroll width and client width, the right edge of the element that reaches
# furthest, and how the first row of the players' table is displayed.
PROBE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
%(frames)s
<pre id="result">not measured</pre>
<script>
function measure(frame) {
  const doc = frame.contentDocument;
  const root = doc.documentElement;
  let right = 0, widest = "";
  for (const e of doc.body.querySelectorAll("*")) {
    const r = e.getBoundingClientRect().right;
    if (r > right) { right = r; widest = e.tagName + "." + e.className; }
  }
  const row = doc.querySelector("table.players tbody tr");
  const head = doc.querySelector("table.players thead");
  const bbsRow = doc.querySelector("table.bbses tbody tr");
  const address = doc.querySelector("table.bbses td.address");
  return {page: frame.dataset.page, width: Number(frame.dataset.width),
          scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
          right: Math.ceil(right), widest: widest,
          bottom: Math.ceil(doc.body.getBoundingClientRect().bottom),
          rowDisplay: row ? getComputedStyle(row).display : null,
          headDisplay: head ? getComputedStyle(head).display : null,
          bbsRowDisplay: bbsRow ? getComputedStyle(bbsRow).display : null,
          addressRight: address ? Math.ceil(address.getBoundingClientRect().right) : null,
          links: Array.from(doc.querySelectorAll("a")).map(a => a.getAttribute("href")),
          scripts: doc.querySelectorAll("script").length,
          text: doc.body.innerText};
}
window.addEventListener("load", () => {
  const frames = Array.from(document.querySelectorAll("iframe"));
  document.getElementById("result").textContent = JSON.stringify(frames.map(measure));
});
</script>
</body></html>
"""

FRAME = ('<iframe data-page="%(page)s" data-width="%(width)d" src="%(page)s.html" '
         'style="display:block;border:0;width:%(width)dpx;height:6000px"></iframe>')


def chromium(profile, *args):
    command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
               "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, *args]
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def main():
    sample, out_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if shutil.which("chromium") is None:
        print("chromium is not installed (scripts/setup.sh installs it)")
        return 1
    os.makedirs(out_dir, exist_ok=True)
    for page in PAGES:
        subprocess.run([sample, page, os.path.join(out_dir, page + ".html")], check=True)
    frames = "\n".join(FRAME % {"page": p, "width": w} for p in PAGES for w in WIDTHS)
    probe = os.path.join(out_dir, "probe.html")
    with open(probe, "w", encoding="utf-8") as f:
        f.write(PROBE % {"frames": frames})

    failures = []
    with tempfile.TemporaryDirectory() as profile:
        run = chromium(profile, "--allow-file-access-from-files", "--virtual-time-budget=5000",
                       "--window-size=1400,1000", "--dump-dom", "file://" + probe)
        found = re.search(r'<pre id="result">(.*?)</pre>', run.stdout, re.S)
        if run.returncode != 0 or found is None or not found.group(1).startswith("["):
            print("the probe did not measure the pages:", run.returncode, run.stderr[-2000:])
            return 1
        measured = json.loads(html.unescape(found.group(1)))
        for m in measured:
            print("%(page)s at %(width)d px: scrollWidth %(scrollWidth)d, clientWidth "
                  "%(clientWidth)d, furthest right edge %(right)d (%(widest)s), players' row "
                  "shown as %(rowDisplay)s" % m)
            where = "%s at %d px" % (m["page"], m["width"])
            if m["clientWidth"] != m["width"]:
                failures.append(where + ": the frame is not as wide as asked")
            if m["scrollWidth"] > m["clientWidth"] or m["right"] > m["clientWidth"]:
                failures.append(where + ": reaches past the frame's width")
            if m["page"] == "league" and m["width"] == 1280 and (
                    m["rowDisplay"] != "table-row" or m["headDisplay"] != "table-header-group"):
                failures.append(where + ": the players' table is not shown as a table")
            if m["page"] in ("league", "picture") and "SUSAN KAY" not in m["text"]:
                failures.append(where + ": the players are not on the page")
            if m["page"] in ("league", "picture") and m["width"] == 1280 and (
                    m["bbsRowDisplay"] != "table-row"):
                failures.append(where + ": the BBSes' table is not shown as a table")
            if m["page"] in ("league", "picture") and (
                    m["addressRight"] is None or m["addressRight"] > m["clientWidth"]):
                failures.append(where + ": the addresses are missing or reach past the frame")
            if m["scripts"] != 0:
                failures.append(where + ": a script element is on the page")
            if m["page"] == "league":
                if sorted(m["links"]) != sorted(LINKS):
                    failures.append(where + ": the links read %r" % m["links"])
                for text in LEAGUE_TEXTS:
                    if text not in m["text"]:
                        failures.append(where + ": %r is not on the page as written" % text)
                if "R&D <b>" in m["text"]:
                    failures.append(where + ": a name's character references were read as such")
            if m["page"] == "empty" and "No scores yet this month" not in m["text"]:
                failures.append(where + ": the empty month does not say so")

        # Each screenshot as tall as its page, measured above.
        bottoms = {(m["page"], m["width"]): m["bottom"] for m in measured}
        for page, prefix in (("league", "standings"), ("picture", "picture")):
            for width in WIDTHS:
                height = bottoms[(page, width)] + 16
                shot = os.path.join(out_dir, "%s-%d.png" % (prefix, width))
                if os.path.exists(shot):
                    os.remove(shot)
                run = chromium(profile, "--hide-scrollbars", "--window-size=%d,%d" % (width, height),
                               "--screenshot=" + shot, "file://" + os.path.join(out_dir, page + ".html"))
                if run.returncode != 0 or not os.path.exists(shot):
                    failures.append("no screenshot at %d px: %s" % (width, run.stderr[-1000:]))
                else:
                    with open(shot, "rb") as f:
                        head = f.read(24)
                    size = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
                    print("screenshot %s: %d x %d" % (shot, size[0], size[1]))
                    if head[:8] != b"\x89PNG\r\n\x1a\n" or size[0] != width:
                        failures.append("%s is not a %d px wide PNG" % (shot, width))

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
