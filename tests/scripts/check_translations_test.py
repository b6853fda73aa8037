#!/usr/bin/env python3
"""The translation check's rules on small sets of pairs, and its alignment of
an English and a Chinese help.

    tests/scripts/check_translations_test.py
"""
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-translations.py")
spec = importlib.util.spec_from_file_location("check_translations", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

SYNC = "Synchronize source and destination incrementally"


HELP, DESCRIBE, SKILLS = "zub-cli sync --help", "zub-cli sync --describe", "zub-cli skill list"
DRIVE = "qo-filaro-cli skill list"


class FaultsTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (pairs, number of faults, a word every fault message holds)
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源和目标", DESCRIBE)], 0, ""),
            ([(SYNC, "增量同步源和目标", DESCRIBE), (SYNC + ".", "增量同步源和目标。", SKILLS)], 0, ""),
            # What the sync summary read before: three spellings of one phrase in one output.
            ([(SYNC, "增量同步源和目标", SKILLS), (SYNC + ".", "增量同步源和目标.", DESCRIBE),
              (SYNC + ".", "增量同步源与目标。", SKILLS)], 3, ""),
            ([(SYNC, "增量同步源和目标", DESCRIBE), (SYNC, "增量同步源与目标", SKILLS)], 1, "two translations"),
            # Two outputs word a text two ways, and neither has a table of its own wording.
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源与目标", SKILLS)], 1, "two translations"),
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源与目标", DRIVE),
              (SYNC, "增量同步源和目标", SKILLS)], 1, "two translations"),
            ([(SYNC + ".", "增量同步源和目标", DESCRIBE)], 1, "half-translated"),
            ([(SYNC + ".", "增量同步源和目标.", DESCRIBE)], 1, "half-translated"),
            ([(SYNC, "增量同步源和目标", DESCRIBE), (SYNC + ".", "增量同步源与目标。", SKILLS)], 1, "one phrase"),
            # A full stop form in another output is that output's text.
            ([(SYNC, "增量同步源和目标", HELP), (SYNC + ".", "增量同步源与目标。", SKILLS)], 0, ""),
            ([("Create a bucket", "创建 Bucket", HELP),
              ("Create a bucket with optional storage class", "创建 Bucket with optional storage class", DESCRIBE)],
             0, ""),
            ([("Bucket name when path is omitted", "省略 path 时使用的 Bucket 名称", SKILLS),
              ("Object key when path is omitted", "对象 key, Bucket name when path is omitted", DESCRIBE)],
             1, "untranslated phrase"),
            # A text no output translates is no phrase.
            ([("zub://bucket/key", "zub://bucket/key", DESCRIBE)], 0, ""),
            ([(None, None, "qo-zub-cli ls --help: the Chinese help does not line up")], 1, "line up"),
        ]
        for pairs, count, word in cases:
            faults = check.faults(pairs)
            self.assertEqual(len(faults), count, (pairs, faults))
            for f in faults:
                self.assertIn(word, f)

    def test_an_output_with_its_own_table(self):
        # zub-cli words the text its own way: it may differ from help, must
        # show its row, and within it the text still reads one way.
        own = {"zub-cli": {SYNC: "增量同步源与目标"}}
        cases = [
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源与目标", SKILLS)], 0, ""),
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源与目标", SKILLS),
              (SYNC, "增量同步源与目标", DESCRIBE)], 0, ""),
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源和目标", SKILLS)], 1, "its own table"),
            ([(SYNC, "增量同步源与目标", SKILLS), (SYNC, "同步", DESCRIBE)], 2, ""),
            # Other outputs still agree among themselves.
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源与目标", SKILLS),
              (SYNC, "同步", DRIVE)], 1, "two translations"),
        ]
        for pairs, count, word in cases:
            faults = check.faults(pairs, own)
            self.assertEqual(len(faults), count, (pairs, faults))
            for f in faults:
                self.assertIn(word, f)

    def test_an_output_that_reads_every_text_from_its_own_table(self):
        own = {"zub-cli": check.WHOLE}
        cases = [
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源与目标", SKILLS)], 0, ""),
            # Within the output a text still reads one way.
            ([(SYNC, "增量同步源与目标", SKILLS), (SYNC, "同步", DESCRIBE)], 1, "two translations"),
            ([(SYNC + ".", "增量同步源与目标", SKILLS)], 1, "half-translated"),
            # Other outputs still agree among themselves.
            ([(SYNC, "增量同步源和目标", HELP), (SYNC, "增量同步源与目标", SKILLS),
              (SYNC, "同步", DRIVE)], 1, "two translations"),
        ]
        for pairs, count, word in cases:
            faults = check.faults(pairs, own)
            self.assertEqual(len(faults), count, (pairs, faults))
            for f in faults:
                self.assertIn(word, f)

    def test_own_table_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "own.tsv")
            with open(path, "w", encoding="utf-8") as f:
                f.write("Upload stdin to an object\t将 stdin 上传为对象\n\nSort field\t排序字段\n")
            prog, rows = check.read_own("qo-filaro-cli=" + path)
        self.assertEqual(prog, "qo-filaro-cli")
        self.assertEqual(rows, {"Upload stdin to an object": "将 stdin 上传为对象", "Sort field": "排序字段"})
        self.assertEqual(check.read_own("zub-cli"), ("zub-cli", check.WHOLE))


class HelpPairsTest(unittest.TestCase):
    def test_the_description_heading_and_value_lines(self):
        en = "Synchronize\n\nUsage: x sync\n\nOptions:\n  --mode <M>\n          Mode\n\n          - a: Alpha mode\n"
        zh = "说明:\n  同步\n\n用法: x sync\n\n选项:\n  --mode <M>\n          模式\n\n          - a: 甲模式\n"
        self.assertEqual(check.help_pairs(en, zh),
                         [("Synchronize", "同步"), ("Usage: x sync", "用法: x sync"), ("Options:", "选项:"),
                          ("Mode", "模式"), ("Alpha mode", "甲模式")])
        self.assertIsNone(check.help_pairs(en, zh + "\nextra"))

    def test_root_help_rows_by_word_and_not_the_option_block(self):
        en = "Commands:\n  sync    Synchronize\n\nOptions:\n      --dry-run    Preview the effect\n"
        zh = "命令:\n  sync    同步\n\n常用选项:\n      --dry-run    只预览计划\n"
        self.assertEqual(check.root_help_pairs(en, zh), [("Synchronize", "同步")])


if __name__ == "__main__":
    unittest.main()
