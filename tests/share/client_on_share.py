#!/usr/bin/env python3
"""The ostrel client end to end on the network share that scripts/share brought up: the
built program (under Wine for the Windows build) works in a folder of the share, and the
tests check its output, its exit codes and the files in the server's own folder."""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The shared part lives with the other test helpers; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import client_end_to_end_support as support  # noqa: E402
from client_end_to_end_support import TIMEOUT, read, tree, write  # noqa: E402,F401

CONFIG, UNITTEST_ARGUMENTS = support.parse_configuration(__doc__)
ON_WINDOWS = CONFIG.platform == "windows"
SHARE_KIND = os.environ.get("OSTREL_SHARE_KIND", "")
ON_SMB = SHARE_KIND == "smb"
# Where the client reaches the share: the mounted folder, or the UNC location under Wine.
SHARE_LOCATION = os.environ.get("OSTREL_SHARE_URI" if ON_WINDOWS else "OSTREL_SHARE_PATH", "")
SERVED = os.environ.get("OSTREL_SHARE_SERVED", "")
CONTROL = os.environ.get("OSTREL_SHARE_CONTROL", "")
MISSING = "no share: OSTREL_SHARE_PATH or OSTREL_SHARE_URI, OSTREL_SHARE_SERVED and OSTREL_SHARE_CONTROL " \
          "are not all set (scripts/share up; eval \"$(scripts/share env)\")"
UNAVAILABLE = MISSING if not (SHARE_LOCATION and SERVED and CONTROL) else None

EXIT_IO_ERROR = 29
EXIT_DIRECTORY_NOT_EMPTY = 30


def native(path):
    return support.native(CONFIG, path)


def control_server(action):
    subprocess.run(["bash", CONTROL, "server", action], check=True, timeout=TIMEOUT)


@unittest.skipIf(UNAVAILABLE and os.environ.get("OSTREL_SHARE_REQUIRED") != "1", UNAVAILABLE)
class ClientOnShareTest(unittest.TestCase):
    """A fresh folder on the share with a.txt, tree/one.bin, tree/deeper/two.txt and a local
    folder for the client's own files."""

    def setUp(self):
        if UNAVAILABLE:
            self.fail(UNAVAILABLE)
        self.name = "ostrel-client-test-%08x" % random.getrandbits(32)
        self.served = os.path.join(SERVED, self.name)
        os.mkdir(self.served)
        self.addCleanup(shutil.rmtree, self.served, True)
        self.local = os.path.realpath(tempfile.mkdtemp(prefix="ostrel-share-client-"))
        self.addCleanup(shutil.rmtree, self.local, True)
        self.one = random.Random(1).randbytes(300000)
        write(self.at("a.txt"), b"alpha\n")
        write(self.at("tree/one.bin"), self.one)
        write(self.at("tree/deeper/two.txt"), b"two\n")
        os.utime(self.at("a.txt"), (946684800, 946684800))

    def at(self, relative):
        return os.path.join(self.served, relative)

    def partials(self, name):
        """The partial files that a transfer onto NAME writes beside it, in the server's folder."""
        pattern = re.escape(name) + r"\.[0-9a-f]{16}\.ostrel-partial"
        return [n for n in os.listdir(self.served) if re.fullmatch(pattern, n)]

    def arrived(self, name):
        """Whether bytes of a transfer onto NAME have reached the server's folder."""
        for partial in self.partials(name):
            try:
                if os.path.getsize(self.at(partial)) > 0:
                    return True
            except FileNotFoundError:
                pass
        return False

    def cwd(self):
        if ON_WINDOWS:
            return SHARE_LOCATION + self.name + "/"
        return os.path.join(SHARE_LOCATION, self.name)

    def ostrel(self, *args, stdin=None, timeout=TIMEOUT):
        return support.run_client(CONFIG, "--cwd", self.cwd(), *args, cwd=self.local, input=stdin, timeout=timeout)

    def assertSucceeds(self, result):
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
        self.assertEqual(result.stderr, b"")

    def test_ls_long_shows_kind_size_and_the_servers_time(self):
        result = self.ostrel("ls", "-l")
        self.assertSucceeds(result)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"\b6\b.*2000-01-01T00:00:00Z?.*a\.txt$")
        self.assertRegex(lines[1], r"tree$")

    def test_put_get_and_cp_move_every_byte(self):
        local_source = os.path.join(self.local, "local.bin")
        write(local_source, self.one[::-1])
        self.assertSucceeds(self.ostrel("put", native(local_source), "put.bin"))
        self.assertEqual(read(self.at("put.bin")), self.one[::-1])

        self.assertSucceeds(self.ostrel("get", "tree/one.bin", native(os.path.join(self.local, "got.bin"))))
        self.assertEqual(read(os.path.join(self.local, "got.bin")), self.one)

        self.assertSucceeds(self.ostrel("get", "-r", "tree", native(os.path.join(self.local, "tree"))))
        self.assertEqual(tree(os.path.join(self.local, "tree")), tree(self.at("tree")))

        self.assertSucceeds(self.ostrel("put", "-r", native(os.path.join(self.local, "tree")), "uploaded"))
        self.assertEqual(tree(self.at("uploaded")), tree(self.at("tree")))

        self.assertSucceeds(self.ostrel("cp", "-r", "tree", "copy"))
        self.assertEqual(tree(self.at("copy")), tree(self.at("tree")))

    def test_mv_renames_on_the_share(self):
        result = self.ostrel("mv", "a.txt", "b.txt")
        if ON_WINDOWS and ON_SMB:
            # Wine renames with the file held open and this share refuses that: "Lock
            # violation" (code 33), a code no category names. Through sshfs it works.
            self.assertEqual(result.returncode, 10, result.stderr)
            self.assertIn(b"code 33", result.stderr)
            self.assertEqual(read(self.at("a.txt")), b"alpha\n")
            return
        self.assertSucceeds(result)
        self.assertFalse(os.path.exists(self.at("a.txt")))
        self.assertEqual(read(self.at("b.txt")), b"alpha\n")

    def test_rm_r_removes_a_tree(self):
        before = tree(self.at("tree"))
        result = self.ostrel("rm", "-r", "tree")
        if ON_WINDOWS and ON_SMB and result.returncode == EXIT_DIRECTORY_NOT_EMPTY:
            # Wine deletes a file in the wineserver when the handle closes, while the
            # client's own descriptor for it is still open, and this share refuses to
            # unlink an open file (EBUSY): Wine ignores that and reports the deletion as
            # done, so the folder that held the file is found not empty. Through sshfs it
            # works. What holds still: the failure names a folder of the tree with the
            # right code, and nothing outside the tree, or new, was touched.
            self.assertRegex(result.stderr.decode("utf-8", "replace"),
                             r"^ostrel: DIRECTORY_NOT_EMPTY: Path was: \S*/%s/tree(/deeper)? .*code 145\)$" % self.name)
            left = tree(self.at("tree"))
            self.assertTrue(left and all(path in before and before[path] == content for path, content in left.items()), left)
            self.assertEqual(read(self.at("a.txt")), b"alpha\n")
            return
        self.assertSucceeds(result)
        self.assertFalse(os.path.exists(self.at("tree")))
        self.assertEqual(read(self.at("a.txt")), b"alpha\n")

    def test_put_cut_by_a_killed_server_fails_and_says_what_is_left(self):
        chunk = random.Random(2).randbytes(1 << 20)
        command = support.client_command(CONFIG, "-q", "--cwd", self.cwd(), "put", "-", "cut.bin")
        client = subprocess.Popen(command, cwd=self.local, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        try:
            client.stdin.write(chunk * 4)
            client.stdin.flush()
            # Bounded: the first bytes reach the server's folder, then the server dies.
            deadline = time.monotonic() + TIMEOUT
            while not self.arrived("cut.bin"):
                self.assertLess(time.monotonic(), deadline, "nothing arrived on the share")
                time.sleep(0.02)
            control_server("kill")
            try:
                client.stdin.write(chunk * 8)
                client.stdin.flush()
            except BrokenPipeError:
                pass
            # communicate closes the input, and takes a client that stopped reading in its
            # stride; a close here that fails on a broken pipe leaves a closed file it trips on.
            _, stderr = client.communicate(timeout=TIMEOUT)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            control_server("start")
        self.assertEqual(client.returncode, EXIT_IO_ERROR, stderr)
        self.assertRegex(stderr.decode("utf-8", "replace"), r"^ostrel: IO_ERROR")
        # The destination appears only when whole.
        self.assertFalse(os.path.exists(self.at("cut.bin")))
        for partial in self.partials("cut.bin"):
            # The partial file could not be removed while the server was gone: the client
            # must say which file is incomplete.
            self.assertIn(partial.encode(), stderr)
            self.assertTrue((chunk * 12).startswith(read(self.at(partial))))
        # The share works again for the client once the server is back.
        self.assertSucceeds(self.ostrel("cat", "a.txt"))


if __name__ == "__main__":
    support.run_tests(UNITTEST_ARGUMENTS)
