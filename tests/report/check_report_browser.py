"""Opens a coverage report of a bundled example in Debian's chromium,
headless, from a file and with the network shut off: the page's scripts
must run without a console message, the DOM the browser ends with must hold
the summary and the per-rule numbers of the page as written, and the
screenshots, in the light and the dark colour scheme, must not be blank.
Exits 77 (skipped) with the reason where chromium or Pillow is missing or
chromium cannot start.

usage: check_report_browser.py RULESET_SCORE EXAMPLES_DIR OUT_DIR
The screenshots are OUT_DIR/report-example.png and
OUT_DIR/report-example-dark.png."""

import csv
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_dom  # noqa: E402

SKIP = 77


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


def find_chromium():
    named = os.environ.get("RULESET_CHROMIUM")
    if named:
        return named
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def example_cases(path, count=400, seed=26):
    """Cases for examples/04-vote with a true outcome (churn) drawn to
    follow the rules most of the time."""
    rng = random.Random(seed)
    with open(path, "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["customer", "tenure_months", "support_calls", "plan", "churn"])
        for i in range(count):
            tenure = rng.randint(0, 60)
            calls = min(int(rng.expovariate(0.45)), 12)
            plan = rng.choice(["basic", "premium", "basic", ""])
            likely = calls >= 4 or tenure < 6 or (plan == "basic" and tenure < 24)
            churn = "yes" if (rng.random() < (0.7 if likely else 0.2)) else "no"
            out.writerow([f"c{i + 1}", tenure, calls, plan, churn])


def browser(chromium, profile, args, url):
    """Runs chromium headless on `url` with the network shut off; returns
    (exit status, standard output, standard error)."""
    command = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--no-default-browser-check", f"--user-data-dir={profile}",
               "--enable-logging=stderr", "--v=0",
               # Nothing leaves the machine: every name fails to resolve and
               # every request goes to a proxy that is not there.
               "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9",
               "--disable-background-networking", "--disable-component-update",
               "--hide-scrollbars", *args, url]
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=90)
    except (OSError, subprocess.TimeoutExpired) as error:
        skip(f"chromium could not run: {error}")
    return result.returncode, result.stdout, result.stderr


def console_lines(stderr):
    return [line for line in stderr.splitlines() if ":CONSOLE" in line]


def distinct_colours(path):
    from PIL import Image
    with Image.open(path) as image:
        rgb = image.convert("RGB")
        colours = rgb.getcolors(maxcolors=1 << 20)
        corner = rgb.getpixel((2, 2))
    return (len(colours) if colours is not None else 1 << 20), corner


def main():
    score, examples, out_dir = sys.argv[1:4]
    chromium = find_chromium()
    if chromium is None:
        skip("chromium is not installed (scripts/setup browser installs it)")
    try:
        import PIL  # noqa: F401
    except ImportError:
        skip("Pillow is not installed (scripts/setup browser installs python3-pil)")
    os.makedirs(out_dir, exist_ok=True)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # Run where the names the page shows are short: the example's model
        # as examples/04-vote/model.pmml, the cases as churn-cases.csv.
        os.makedirs(os.path.join(work, "examples", "04-vote"))
        model = os.path.join("examples", "04-vote", "model.pmml")
        shutil.copyfile(os.path.join(examples, "04-vote", "model.pmml"), os.path.join(work, model))
        example_cases(os.path.join(work, "churn-cases.csv"))
        report = os.path.abspath(os.path.join(out_dir, "report-example.html"))
        result = subprocess.run([score, "-q", "--report", report, model, "churn-cases.csv"],
                                capture_output=True, text=True, cwd=work)
        if result.returncode != 0:
            print(f"ruleset-score failed: {result.stderr}")
            return 1
        with open(report, encoding="utf-8") as f:
            written = report_dom.parse(f.read())
        url = "file://" + os.path.abspath(report)

        status, dom, stderr = browser(chromium, os.path.join(work, "p1"), ["--dump-dom"], url)
        if status != 0 or not dom.strip():
            skip(f"chromium did not load the page (status {status}): "
                 f"{stderr.strip().splitlines()[-1:] or ''}")
        for line in console_lines(stderr):
            failures.append(f"console: {line}")
        loaded = report_dom.parse(dom)
        html = next(loaded.iter("html"), None)
        if html is None or html.attrs.get("data-scripts") != "ran":
            failures.append("the page's script did not run to its end")
        want_summary = report_dom.summary(written)
        got_summary = report_dom.summary(loaded)
        if got_summary != want_summary or not want_summary.get("cases"):
            failures.append(f"summary in the browser {got_summary}, written {want_summary}")
        want_rules = report_dom.rule_table(written)
        got_rules = report_dom.rule_table(loaded)
        if got_rules != want_rules or not want_rules:
            failures.append(f"rule table in the browser {got_rules}, written {want_rules}")
        for chart in ("chart-firings", "chart-predictions", "chart-deciders",
                      "chart-confusion", "chart-calibration"):
            element = loaded.find_id(chart)
            if element is None or next(element.iter("title"), None) is None:
                failures.append(f"{chart}: missing, or without a title")

        shots = {}
        for scheme, extra in (("light", []), ("dark", ["--force-dark-mode"])):
            name = "report-example.png" if scheme == "light" else "report-example-dark.png"
            shot = os.path.join(out_dir, name)
            if os.path.exists(shot):
                os.remove(shot)
            status, _, stderr = browser(chromium, os.path.join(work, "p-" + scheme),
                                        ["--window-size=1100,1900", f"--screenshot={shot}",
                                         *extra], url)
            for line in console_lines(stderr):
                failures.append(f"console ({scheme}): {line}")
            if status != 0 or not os.path.exists(shot):
                failures.append(f"no {scheme} screenshot (status {status})")
                continue
            colours, corner = distinct_colours(shot)
            shots[scheme] = corner
            print(f"{scheme} screenshot: {shot} ({colours} distinct colours)")
            if colours < 16:
                failures.append(f"the {scheme} screenshot is blank ({colours} colours)")
        if len(shots) == 2 and sum(shots["dark"]) >= sum(shots["light"]):
            failures.append(f"the dark scheme's background {shots['dark']} is not darker "
                            f"than the light one's {shots['light']}")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"the report opened in {chromium} from {report}: scripts ran, no console message, "
          f"the DOM holds the summary and the rule table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
