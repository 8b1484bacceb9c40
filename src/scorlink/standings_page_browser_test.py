#!/usr/bin/env python3
"""The web standings page in a real browser (Debian's chromium, headless).

Writes the sample league's page and its empty month with web-standings-sample, loads each in
frames 360 and 1280 pixels wide through a probe page that measures them, and fails when any
part of a page reaches past its frame's width (a phone would have to scroll sideways), or when
the players' table is not laid out as a table at 1280. Then keeps screenshots of the league
page at both widths in the output folder.

Usage: standings_page_browser_test.py SAMPLE_PROGRAM OUTPUT_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

WIDTHS = (360, 1280)
PAGES = ("league", "empty")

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
  return {page: frame.dataset.page, width: Number(frame.dataset.width),
          scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
          right: Math.ceil(right), widest: widest,
          rowDisplay: row ? getComputedStyle(row).display : null,
          headDisplay: head ? getComputedStyle(head).display : null,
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
    sample, out_dir = sys.argv[1], sys.argv[2]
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
        measured = json.loads(found.group(1).replace("&amp;", "&").replace("&lt;", "<")
                              .replace("&gt;", ">"))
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
            if m["page"] == "league" and "SUSAN KAY" not in m["text"]:
                failures.append(where + ": the players are not on the page")
            if m["page"] == "empty" and "No scores yet this month" not in m["text"]:
                failures.append(where + ": the empty month does not say so")

        for width, height in ((360, 2300), (1280, 800)):
            shot = os.path.join(out_dir, "standings-%d.png" % width)
            if os.path.exists(shot):
                os.remove(shot)
            run = chromium(profile, "--hide-scrollbars", "--window-size=%d,%d" % (width, height),
                           "--screenshot=" + shot, "file://" + os.path.join(out_dir, "league.html"))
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
