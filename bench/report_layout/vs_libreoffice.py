#!/usr/bin/env python3
"""Korvant's preview and PDF against LibreOffice converting the same merged RTF to PDF.

Runs layout_bench for the preview of the merged offer and of the thirty-year loan course
report and for the course report written as PDF (in-process, warm), has it keep the merged RTF
of both, and times `soffice --convert-to pdf` on those files (one call a file, as a user would
convert one printout; the first call warms LibreOffice's files and is not counted), and
`korvant-cli render` on the same files (a whole process, start-up included).

Goals: preview <= 0.2 s, course report to PDF <= 0.5 s, each at least ten times faster than
LibreOffice converting the same RTF. Exits with 1 when a median misses a goal.

    bench/report_layout/vs_libreoffice.py build-release [--runs N]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOAL_PREVIEW_S = 0.2
GOAL_PDF_S = 0.5
GOAL_RATIO = 10.0


def timed(cmd, env=None):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    return time.perf_counter() - start


def bench_times(build, rtf_dir, runs):
    """Median seconds of the layout_bench cases, by name."""
    env = dict(os.environ, KORVANT_BENCH_RTF_DIR=rtf_dir, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run(
        [os.path.join(build, "bench/report_layout/layout_bench"),
         "--benchmark_filter=BM_Preview|BM_CourseReportToPdf",
         f"--benchmark_repetitions={runs}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True, env=env).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            unit = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
            times[b["run_name"]] = b["real_time"] * unit
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", help="an optimised build folder (scripts/bench makes build-release)")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("vs_libreoffice: LibreOffice (soffice) is not installed", file=sys.stderr)
        return 2
    cli = os.path.join(args.build, "cli/korvant-cli")
    with tempfile.TemporaryDirectory(prefix="korvant-vs-lo-") as tmp:
        rtf_dir = os.path.join(tmp, "rtf")
        os.mkdir(rtf_dir)
        ours = bench_times(args.build, rtf_dir, args.runs)
        # LibreOffice with a profile of its own, so that a running office is not disturbed.
        profile = "file://" + os.path.join(tmp, "profile")
        lo_env = dict(os.environ, SAL_USE_VCLPLUGIN="svp")
        results = {}
        for name in ("tilbud.rtf", "forlop-30-aar.rtf"):
            src = os.path.join(rtf_dir, name)
            out = os.path.join(tmp, "lo")
            lo = [soffice, f"-env:UserInstallation={profile}", "--headless", "--norestore",
                  "--convert-to", "pdf", "--outdir", out, src]
            timed(lo, lo_env)  # first start: the profile is made, the files come into the cache
            lo_t = statistics.median(timed(lo, lo_env) for _ in range(args.runs))
            pdf = os.path.join(tmp, name + ".pdf")
            cli_t = statistics.median(timed([cli, "render", src, "-o", pdf])
                                      for _ in range(args.runs))
            results[name] = (lo_t, cli_t)

    preview_offer = ours["BM_PreviewOffer"]
    preview_report = ours["BM_PreviewCourseReport"]
    to_pdf = ours["BM_CourseReportToPdf"]
    lo_offer, cli_offer = results["tilbud.rtf"]
    lo_report, cli_report = results["forlop-30-aar.rtf"]
    rows = [
        ("preview, merged offer", preview_offer, GOAL_PREVIEW_S, lo_offer),
        ("preview, 30-year course report", preview_report, None, lo_report),
        ("30-year course report to PDF", to_pdf, GOAL_PDF_S, lo_report),
        ("korvant-cli render, offer (process)", cli_offer, None, lo_offer),
        ("korvant-cli render, course report (process)", cli_report, None, lo_report),
    ]
    ok = True
    print(f"{'':46} {'Korvant':>9} {'goal':>7} {'LibreOffice':>12} {'ratio':>7}")
    for label, t, goal, lo_t in rows:
        ratio = lo_t / t if t > 0 else float("inf")
        miss = (goal is not None and t > goal) or (goal is not None and ratio < GOAL_RATIO)
        ok = ok and not miss
        goal_text = f"{goal:.2f}" if goal is not None else "-"
        print(f"{label:46} {t:8.3f}s {goal_text:>7} {lo_t:11.3f}s {ratio:6.1f}x"
              + ("  MISSED" if miss else ""))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
