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
# The same folder served again without following links (scripts/share's "nolinks" share).
NOLINKS_LOCATION = os.environ.get("OSTREL_SHARE_NOLINKS_URI" if ON_WINDOWS else "OSTREL_SHARE_NOLINKS_PATH", "")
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

    def cwd(self, location=SHARE_LOCATION):
        if ON_WINDOWS:
            return location + self.name + "/"
        return os.path.join(location, self.name)

    def ostrel(self, *args, stdin=None, timeout=TIMEOUT, location=SHARE_LOCATION):
        return support.run_client(CONFIG, "--cwd", self.cwd(location), *args, cwd=self.local, input=stdin,
                                  timeout=timeout)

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

    def test_recursive_put_and_copy_never_write_two_names_that_the_share_takes_as_one(self):
        # The share finds "a.txt" as "A.txt": the second copy replaced the first, silently,
        # and the walk exited 0.
        write(self.at("cases/A.txt"), b"upper\n")
        write(self.at("cases/a.txt"), b"lower\n")
        write(os.path.join(self.local, "cases/A.txt"), b"upper\n")
        write(os.path.join(self.local, "cases/a.txt"), b"lower\n")
        for args, skipped, copy in (
                (["cp", "-r", "cases", "copy"], r"\S*/%s/cases/a\.txt" % self.name, "copy"),
                (["put", "-r", native(os.path.join(self.local, "cases")), "sent"],
                 re.escape(native(os.path.join(self.local, "cases/a.txt"))), "sent")):
            with self.subTest(args=args):
                result = self.ostrel(*args)
                lines = result.stderr.decode("utf-8", "replace").splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertRegex(lines[0], r"^ostrel: skipped %s: the destination takes its name for that of "
                                           r"A\.txt, copied already$" % skipped)
                self.assertRegex(lines[1], r"^ostrel: ALREADY_EXISTS: the copy into \S*/%s/%s is incomplete: 1 "
                                           r"object was skipped" % (self.name, copy))
                self.assertEqual(result.returncode, 23)
                self.assertEqual(tree(self.at(copy)), {"A.txt": b"upper\n"})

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

    def add_links_to_precious_files(self):
        """tree/sub -> ../precious (a folder) and tree/gold-link -> ../precious/gold.txt, made on
        the server, beside the tree: links that the client cannot tell from what they lead to."""
        write(self.at("precious/gold.txt"), b"gold\n")
        os.symlink("../precious", self.at("tree/sub"))
        os.symlink("../precious/gold.txt", self.at("tree/gold-link"))

    def test_rm_r_with_the_servers_default_links_removes_what_a_link_to_a_folder_leads_to(self):
        # Samba's default (follow symlinks = yes) shows a link inside the share as what it
        # leads to: the client lists tree/sub as a folder, walks into it and removes the
        # files of precious/, which is outside the tree it was given; the server then
        # removes the links themselves, and the folder precious/ stays, emptied.
        if not ON_SMB:
            self.skipTest("sshfs shows links as links, which rm -r removes without following "
                          "(tested on local folders)")
        self.add_links_to_precious_files()
        listed = self.ostrel("ls", "-l", "tree")
        self.assertSucceeds(listed)
        self.assertRegex(listed.stdout.decode(), r"(?m)^folder\b.*\bsub$")
        result = self.ostrel("rm", "-r", "tree")
        if ON_WINDOWS and result.returncode == EXIT_DIRECTORY_NOT_EMPTY:
            # Wine's dropped removals on this share (see test_rm_r_removes_a_tree) can leave
            # a folder of the tree behind; what it removed went through the link all the same.
            self.assertIn(b"DIRECTORY_NOT_EMPTY", result.stderr)
        else:
            self.assertSucceeds(result)
            self.assertFalse(os.path.lexists(self.at("tree")))
        if ON_WINDOWS and os.path.exists(self.at("precious/gold.txt")):
            # Wine drops the server's refusals of removals on this share (test_rm_r_removes_a_tree)
            # and reports them done: the file behind the link may stay, the walk went through it.
            print("note: under Wine the removal through the link was reported done; the server kept the file")
        else:
            self.assertFalse(os.path.exists(self.at("precious/gold.txt")), "rm -r left the file behind the link")
        self.assertTrue(os.path.isdir(self.at("precious")))
        self.assertEqual(read(self.at("a.txt")), b"alpha\n")

    def test_rm_r_on_a_share_that_follows_no_links_touches_nothing_outside_the_tree(self):
        # With follow symlinks = no the server neither shows nor follows a link: rm -r removes
        # every file and folder it sees and ends with DIRECTORY_NOT_EMPTY on the folder that
        # still holds the links; nothing outside the tree, and no link, is touched.
        if not NOLINKS_LOCATION:
            self.skipTest("this share has no twin that follows no links (OSTREL_SHARE_NOLINKS_PATH and "
                          "OSTREL_SHARE_NOLINKS_URI are set by scripts/share for smb only)")
        self.add_links_to_precious_files()
        listed = self.ostrel("ls", "tree", location=NOLINKS_LOCATION)
        self.assertSucceeds(listed)
        self.assertEqual(listed.stdout.decode().split(), ["deeper", "one.bin"])
        result = self.ostrel("rm", "-r", "tree", location=NOLINKS_LOCATION)
        if ON_WINDOWS and result.returncode == 0:
            # Wine removes a folder as its handle closes and drops the server's refusal
            # there, as it drops refused file removals on this share (test_rm_r_removes_a_tree):
            # it reports the folder removed, and the server keeps it with its links.
            print("note: under Wine rm -r reported the tree removed; the server kept it with its links")
            self.assertTrue(os.path.isdir(self.at("tree")))
        else:
            self.assertEqual(result.returncode, EXIT_DIRECTORY_NOT_EMPTY, result.stderr)
            self.assertRegex(result.stderr.decode("utf-8", "replace"),
                             r"^ostrel: DIRECTORY_NOT_EMPTY: Path was: \S*/%s/tree(/deeper)? " % self.name)
        self.assertEqual(read(self.at("precious/gold.txt")), b"gold\n")
        self.assertEqual(os.readlink(self.at("tree/sub")), "../precious")
        self.assertEqual(os.readlink(self.at("tree/gold-link")), "../precious/gold.txt")
        self.assertEqual(read(self.at("a.txt")), b"alpha\n")
        if not ON_WINDOWS:
            self.assertEqual(sorted(os.listdir(self.at("tree"))), ["gold-link", "sub"])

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
