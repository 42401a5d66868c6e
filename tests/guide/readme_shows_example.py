#!/usr/bin/env python3
"""The README's guide for host developers shows the example program in full: its code
block must be the file as it is built and run."""
import re
import sys

readme_path, example_path = sys.argv[1:3]
readme = open(readme_path, encoding="utf-8").read()
example = open(example_path, encoding="utf-8").read().rstrip("\n")
guide = readme.split("## Guide for host developers", 1)
if len(guide) != 2:
    sys.exit("the README has no section 'Guide for host developers'")
blocks = re.findall(r"```cpp\n(.*?)\n```", guide[1], re.S)
if example not in blocks:
    sys.exit("the README's guide does not show %s as it is; copy the file into its code block" % example_path)
