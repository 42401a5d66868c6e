"""What the end-to-end scripts of the ostrel client share: their command line, the way the
built program is started (under a runner such as scripts/wine-run for the Windows build),
and the few file helpers that check what it left on disk."""

import argparse
import os
import subprocess
import sys
import unittest

# What a stuck client may take before a test fails instead of hanging.
TIMEOUT = 60


def parse_configuration(description):
    """The script's own options, and the rest for unittest."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--client", required=True, help="the built ostrel program")
    parser.add_argument("--runner", help="runs the program, e.g. scripts/wine-run")
    parser.add_argument("--platform", choices=["linux", "windows"], default="linux")
    configuration, rest = parser.parse_known_args()
    configuration.client = os.path.abspath(configuration.client)
    if configuration.runner:
        configuration.runner = os.path.abspath(configuration.runner)
    return configuration, rest


def client_command(configuration, *args):
    """The command line that starts the client with these arguments."""
    return ([configuration.runner] if configuration.runner else []) + [configuration.client] + list(args)


def run_client(configuration, *args, cwd, input=None, env=None, user=None, timeout=TIMEOUT, stdin=None):
    return subprocess.run(client_command(configuration, *args), cwd=cwd, input=input, env=env, user=user,
                          stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def native(configuration, path):
    """A local path as the client sees it: Wine shows the Linux root as drive Z:."""
    return "Z:" + path.replace("/", "\\") if configuration.platform == "windows" else path


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(root):
    """{relative path: bytes, or None for a folder} of everything below root."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            found[os.path.relpath(os.path.join(folder, name), root)] = read(os.path.join(folder, name))
    return found


def run_tests(unittest_arguments):
    unittest.main(argv=[sys.argv[0]] + unittest_arguments, verbosity=2)
