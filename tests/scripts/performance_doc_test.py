#!/usr/bin/env python3
"""docs/performance.md as scripts/performance-doc.py writes it: a whole run writes every
section under its own header; a program run alone replaces its own section only."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else "scripts/performance-doc.py"


def result(title, benchmark):
    return {"context": {"ironcog_title": title, "ironcog_about": f"What {title} measures."},
            "benchmarks": [{"name": benchmark, "run_type": "iteration", "real_time": 2.5,
                            "cpu_time": 2.4, "time_unit": "ms", "iterations": 40}]}


class PerformanceDocTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.results = os.path.join(self.folder.name, "results")
        self.doc = os.path.join(self.folder.name, "performance.md")
        os.mkdir(self.results)

    def tearDown(self):
        self.folder.cleanup()

    def run_at(self, run_id, whole, programs):
        """One run of the named programs, as scripts/run-benchmarks.sh leaves it."""
        if whole:
            for f in os.listdir(self.results):
                os.remove(os.path.join(self.results, f))
        if whole or not os.path.exists(os.path.join(self.results, "machine.json")):
            json.dump({"cpu": "Test CPU", "cores": 2, "started": run_id, "commit": "abc1234", "run": run_id,
                       "whole": whole}, open(os.path.join(self.results, "machine.json"), "w"))
        for name, (title, benchmark) in programs.items():
            json.dump(result(title, benchmark), open(os.path.join(self.results, name + ".json"), "w"))
            open(os.path.join(self.results, name + ".run"), "w").write(run_id + "\n")
        subprocess.run([sys.executable, SCRIPT, self.results, self.doc], check=True)
        return open(self.doc).read()

    def test_a_whole_run_writes_every_section_under_its_header(self):
        doc = self.run_at("day-1", True, {"bench_a": ("Alpha", "BM_A"), "bench_b": ("Beta", "BM_B")})
        self.assertIn("- Date: day-1, commit `abc1234`", doc)
        self.assertLess(doc.index("## Alpha"), doc.index("## Beta"))
        self.assertIn("Program: `bench_a`.", doc)
        self.assertIn("| `BM_B` | 2.50 ms | 2.40 ms | 40 |", doc)
        # A later whole run without a program drops that program's section.
        doc = self.run_at("day-2", True, {"bench_a": ("Alpha", "BM_A")})
        self.assertNotIn("Beta", doc)

    def test_a_program_run_alone_keeps_the_other_sections_and_the_header(self):
        self.run_at("day-1", True, {"bench_a": ("Alpha", "BM_A"), "bench_b": ("Beta", "BM_B")})
        before = open(self.doc).read()
        # A fresh results folder, as on a clean clone: only the document holds the whole run.
        for f in os.listdir(self.results):
            os.remove(os.path.join(self.results, f))
        doc = self.run_at("day-2", False, {"bench_b": ("Beta again", "BM_B2")})
        self.assertIn("- Date: day-1, commit `abc1234`", doc)
        alpha = before[before.index("## Alpha"):before.index("## Beta")]
        self.assertIn(alpha, doc)
        self.assertIn("## Beta again", doc)
        self.assertIn("Program: `bench_b`, run alone at day-2, not in the run on top.", doc)
        self.assertNotIn("BM_B |", doc)
        self.assertEqual(doc.count("## "), 2)


if __name__ == "__main__":
    unittest.main()
