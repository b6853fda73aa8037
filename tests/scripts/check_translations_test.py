#!/usr/bin/env python3
"""The translation check's rules on small sets of pairs, and its alignment of
an English and a Chinese help.

    tests/scripts/check_translations_test.py
"""
import importlib.util
import os
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-translations.py")
spec = importlib.util.spec_from_file_location("check_translations", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

SYNC = "Synchronize source and destination incrementally"


class FaultsTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (pairs, number of faults, a word every fault message holds)
            ([(SYNC, "增量同步源和目标", "help"), (SYNC, "增量同步源和目标", "describe")], 0, ""),
            ([(SYNC, "增量同步源和目标", "help"), (SYNC + ".", "增量同步源和目标。", "skill list")], 0, ""),
            # What the sync summary read before: three spellings of one phrase.
            ([(SYNC, "增量同步源和目标", "help"), (SYNC + ".", "增量同步源和目标.", "describe"),
              (SYNC + ".", "增量同步源与目标。", "skill list")], 3, ""),
            ([(SYNC, "增量同步源和目标", "help"), (SYNC, "增量同步源与目标", "skill list")], 1, "two translations"),
            ([(SYNC + ".", "增量同步源和目标", "describe")], 1, "half-translated"),
            ([(SYNC + ".", "增量同步源和目标.", "describe")], 1, "half-translated"),
            ([(SYNC, "增量同步源和目标", "help"), (SYNC + ".", "增量同步源与目标。", "skill list")], 1, "one phrase"),
            ([("Create a bucket", "创建 Bucket", "help"),
              ("Create a bucket with optional storage class", "创建 Bucket with optional storage class", "describe")],
             0, ""),
            ([("Bucket name when path is omitted", "省略 path 时使用的 Bucket 名称", "skill list"),
              ("Object key when path is omitted", "对象 key, Bucket name when path is omitted", "describe")],
             1, "untranslated phrase"),
            # A text no output translates is no phrase.
            ([("zub://bucket/key", "zub://bucket/key", "describe")], 0, ""),
            ([(None, None, "qo-zub-cli ls --help: the Chinese help does not line up")], 1, "line up"),
        ]
        for pairs, count, word in cases:
            faults = check.faults(pairs)
            self.assertEqual(len(faults), count, (pairs, faults))
            for f in faults:
                self.assertIn(word, f)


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
