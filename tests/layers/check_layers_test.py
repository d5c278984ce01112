#!/usr/bin/env python3
"""scripts/check-layers on small made-up trees: what it must accept and what it must refuse."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"


class Tree:
    """A source tree with its targets table, as the build would write it."""

    def __init__(self, root):
        self.root = root
        self.rows = []

    def file(self, path, *includes):
        p = self.root / path
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_text("".join(f"#include {i}\n" for i in includes) + "int x;\n")

    def target(self, name, folder, libs=(), sources=(), includes=None, kind="STATIC_LIBRARY"):
        incs = [str(self.root)] if includes is None else [str(self.root / i) for i in includes]
        srcs = [str(self.root / s) for s in sources]
        self.rows.append("\t".join([name, kind, str(self.root / folder), ";".join(libs),
                                    ";".join(srcs), ";".join(incs)]))

    def check(self):
        build = self.root / "build"
        (build / "layers").mkdir(parents=True, exist_ok=True)
        (build / "layers" / "targets.tsv").write_text("\n".join(self.rows) + "\n")
        r = subprocess.run([sys.executable, str(SCRIPT), "--root", str(self.root), str(build)],
                           capture_output=True, text=True)
        return r.returncode, r.stderr


class CheckLayersTest(unittest.TestCase):
    def tree(self):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        t = Tree(Path(d.name))
        t.file("platform/cp1252.h")
        t.file("platform/cp1252.cpp", '"platform/cp1252.h"')
        t.target("platform", "platform")
        t.file("support/ini.h")
        t.file("support/ini.cpp", '"support/ini.h"', '"platform/cp1252.h"', "<string>")
        t.target("support", "support", libs=["platform"])
        t.file("controls/filters.h", '"support/ini.h"')
        t.target("controls", "controls", libs=["support"])
        t.file("engine/include/leasing.h")
        t.file("engine/calc.h")
        t.file("engine/calc.cpp", '"engine/calc.h"', '"platform/cp1252.h"', '"leasing.h"')
        t.target("engine_objects", "engine", sources=["engine/calc.cpp", "platform/cp1252.cpp"],
                 includes=[".", "engine/include"], kind="OBJECT_LIBRARY")
        t.target("leasing", "engine", sources=[], includes=["engine/include"],
                 kind="SHARED_LIBRARY", libs=["engine_objects"])
        t.file("tests/support/ini_test.cpp", '"support/ini.h"', '"platform/cp1252.h"',
               '"../common/helper.h"')
        t.file("tests/common/helper.h", '"report/anything.h"')
        t.target("support_tests", "tests/support", libs=["support"], kind="EXECUTABLE")
        return t

    def assertRefused(self, t, *messages):
        rc, err = t.check()
        self.assertEqual(rc, 1, err)
        for m in messages:
            self.assertIn(m, err)

    def test_a_tidy_tree_passes(self):
        rc, err = self.tree().check()
        self.assertEqual((rc, err), (0, ""))

    def test_an_undeclared_include_is_refused(self):
        t = self.tree()
        t.file("controls/dates.cpp", '"platform/cp1252.h"')
        self.assertRefused(t, "controls/dates.cpp:1: includes platform/cp1252.h of platform/, "
                              "which controls/ does not declare")

    def test_an_upward_include_and_an_upward_link_are_refused(self):
        t = self.tree()
        t.file("platform/paths.cpp", '"support/ini.h"')
        self.assertRefused(t, "platform/paths.cpp:1: includes support/ini.h of support/, "
                              "a module above platform/")
        t = self.tree()
        t.rows[0] = t.rows[0].replace("\t\t", "\tsupport\t", 1)
        self.assertRefused(t, "platform/ links support (support/), which is not below it")

    def test_qt_stays_out_of_the_qt_free_layers(self):
        t = self.tree()
        t.file("controls/edit.cpp", "<QLineEdit>")
        self.assertRefused(t, "controls/edit.cpp:1: <QLineEdit> in controls/, a module without Qt")
        t = self.tree()
        t.target("controls_qt", "controls", libs=["support", "Qt6::Widgets"])
        self.assertRefused(t, "controls/: links more of Qt than its layer allows (none)")

    def test_a_sub_folder_module_builds_on_its_parent_never_the_reverse(self):
        t = self.tree()
        t.file("controls/widgets/num_edit.cpp", '"controls/filters.h"', "<QLineEdit>")
        t.target("widgets", "controls/widgets", libs=["controls", "Qt6::Widgets"])
        self.assertEqual(t.check(), (0, ""))
        # An unnamed sub-folder sits just above its parent, and stays without Qt.
        t.file("controls/extra/more.cpp", '"controls/filters.h"')
        t.target("extra", "controls/extra", libs=["controls"])
        self.assertEqual(t.check(), (0, ""))
        t.file("controls/filters.cpp", '"controls/widgets/num_edit.h"')
        t.file("controls/widgets/num_edit.h")
        self.assertRefused(t, "controls/filters.cpp:1: includes controls/widgets/num_edit.h of "
                              "controls/widgets/")
        # A Qt-free module never uses a Qt one.
        t = self.tree()
        t.file("controls/widgets/w.cpp", "<QWidget>")
        t.target("widgets", "controls/widgets", libs=["controls", "Qt6::Widgets"])
        t.target("archive", "archive", libs=["widgets"])
        self.assertRefused(t, "archive/ links widgets (controls/widgets/), a module of a higher Qt level")

    def test_the_engine_stands_alone(self):
        t = self.tree()
        t.rows[3] = t.rows[3].replace("\t\t", "\tsupport\t", 1)
        self.assertRefused(t, "engine/ links support (support/): the engine links no project library")
        t = self.tree()
        t.file("engine/other.cpp", '"support/ini.h"')
        self.assertRefused(t, "engine/other.cpp:1: includes support/ini.h of support/")

    def test_outside_the_engine_only_its_public_header_is_seen(self):
        t = self.tree()
        t.file("app/calc/calc.cpp", '"leasing.h"')
        t.target("calc", "app/calc", libs=["leasing", "controls", "Qt6::Core"])
        self.assertEqual(t.check(), (0, ""))
        t.file("app/calc/calc_manager.cpp", '"engine/calc.h"')
        self.assertRefused(t, "app/calc/calc_manager.cpp:1: includes engine/calc.h: outside the "
                              "engine only leasing.h is visible")
        t.target("calc_inner", "app/calc", libs=["engine_objects"])
        self.assertRefused(t, "app/calc/ links engine_objects: the engine is reached through "
                              "libleasing.so only")

    def test_tests_include_what_their_targets_link(self):
        t = self.tree()
        t.file("tests/support/more_test.cpp", '"controls/filters.h"')
        self.assertRefused(t, "tests/support/more_test.cpp:1: includes controls/filters.h of "
                              "controls/, which the targets of tests/support/ do not link")

    def test_a_module_folder_outside_the_layers_is_named(self):
        t = self.tree()
        t.file("gadgets/g.cpp")
        t.target("gadgets", "gadgets")
        self.assertRefused(t, "gadgets/: a module folder that scripts/check-layers LAYERS does not place")


if __name__ == "__main__":
    unittest.main()
