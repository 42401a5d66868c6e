#!/usr/bin/env python3
"""The host guide shows the example program in full, and the README shows a part of it:
the guide's code block must be the file as it is built and run, and every line of the
README's block a line of the file, in the file's order ("// ..." marks what it leaves out)."""
import re
import sys

readme_path, guide_path, example_path = sys.argv[1:4]
example = open(example_path, encoding="utf-8").read().rstrip("\n")


def code_blocks(path, heading):
    text = open(path, encoding="utf-8").read()
    parts = text.split(heading, 1)
    if len(parts) != 2:
        sys.exit("%s has no section '%s'" % (path, heading.strip("# \n")))
    return re.findall(r"```cpp\n(.*?)\n```", parts[1], re.S)


if example not in code_blocks(guide_path, "# Guide for host developers"):
    sys.exit("%s does not show %s as it is; copy the file into its code block" % (guide_path, example_path))

excerpts = code_blocks(readme_path, "## For host developers")
if not excerpts:
    sys.exit("the README's section 'For host developers' shows no part of the example")
lines = example.split("\n")
position = 0
for line in excerpts[0].split("\n"):
    if line.strip() == "// ...":
        continue
    try:
        position = lines.index(line, position) + 1
    except ValueError:
        sys.exit("the README shows a line that is not in %s, or not in its order: %r" % (example_path, line))
