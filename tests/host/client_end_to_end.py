#!/usr/bin/env python3
"""End-to-end tests of ostrel, the command-line client: the built program runs as a
subprocess on real folders (under Wine for the Windows build) and the tests check its
output, its exit codes and the files on disk."""

import errno
import json
import os
import pty
import pwd
import random
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

# The shared part lives with the other test helpers; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import client_end_to_end_support as support  # noqa: E402
from client_end_to_end_support import TIMEOUT, read, tree, write  # noqa: E402,F401

# Read before the test classes are defined: their skips depend on the platform.
CONFIG, UNITTEST_ARGUMENTS = support.parse_configuration(__doc__)

# The exit code of each error category, as the manual page lists them.
EXIT_CODES = {
    "UNKNOWN_ERROR": 10, "OUT_OF_RESOURCES": 11, "ABORTED": 130, "HOST_NOT_FOUND": 13,
    "CONNECTION_FAILED": 14, "HOST_UNREACHABLE": 15, "LOGIN_FAILED": 16, "ALREADY_CONNECTED": 19,
    "NOT_CONNECTED": 20, "BUSY": 21, "INVALID_ARGUMENT": 22, "ALREADY_EXISTS": 23, "NOT_FOUND": 24,
    "IN_USE": 25, "PERMISSION_DENIED": 26, "NO_SPACE": 27, "STREAM_ERROR": 28, "IO_ERROR": 29,
    "DIRECTORY_NOT_EMPTY": 30, "NOT_A_DIRECTORY": 31, "NOT_A_FILE": 32, "INVALID_PATH": 33,
    "NOT_SUPPORTED": 34,
}
EXIT_USAGE = 2
EXIT_MODULE_NOT_LOADED = 3

# 2000-01-01 00:00:00 UTC, as POSIX seconds and as a Windows file time.
Y2K_SECONDS = 946684800
Y2K_FILE_TIME = (Y2K_SECONDS + 11644473600) * 10**7


def on_windows():
    return CONFIG.platform == "windows"


def linux_only(reason):
    return unittest.skipIf(on_windows(), "Windows build under Wine: " + reason)


def command(*args):
    return support.client_command(CONFIG, *args)


def run(*args, cwd, input=None, env=None, user=None, timeout=TIMEOUT, stdin=None):
    return support.run_client(CONFIG, *args, cwd=cwd, input=input, env=env, user=user, timeout=timeout, stdin=stdin)


def native(path):
    return support.native(CONFIG, path)


def file_uri(path):
    quoted = urllib.parse.quote(path)
    return "file:///Z:" + quoted if on_windows() else "file://" + quoted


def module_path():
    name = "OstrelLAN.dll" if on_windows() else "libOstrelLAN.so"
    return os.path.join(os.path.dirname(CONFIG.client), name)


def sanitized_client(*runtimes):
    """Whether the client was built with a sanitizer ("asan", "tsan", "ubsan"; any when none
    is named), whose run-time it then carries."""
    with open(CONFIG.client, "rb") as client:
        content = client.read()
    marks = {"asan": b"__asan_init", "tsan": b"__tsan_init", "ubsan": b"__ubsan_handle"}
    return any(marks[runtime] in content for runtime in (runtimes or marks))


def error_lines(stderr):
    return stderr.decode("utf-8", "replace").splitlines()


def json_names(stdout):
    """The exact names of an ls --json: nameUri gives the bytes of one that is not text."""
    return [urllib.parse.unquote_to_bytes(e["nameUri"]) if "nameUri" in e else e["name"].encode("utf-8")
            for e in json.loads(stdout.decode("utf-8"))]


class FolderTest(unittest.TestCase):
    """A fresh temporary folder with a.txt, sub/b.bin and the empty folder empty/."""

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="ostrel-host-"))
        # Readable by an unprivileged user, for the tests of refused access.
        os.chmod(self.root, 0o755)
        self.addCleanup(self.remove_root)
        write(self.path("a.txt"), b"alpha\n")
        self.b_content = random.Random(5).randbytes(10000)
        write(self.path("sub/b.bin"), self.b_content)
        os.mkdir(self.path("empty"))
        for name in ("a.txt", "sub/b.bin", "sub", "empty"):
            os.utime(self.path(name), (Y2K_SECONDS, Y2K_SECONDS))

    def remove_root(self):
        for folder, folders, _ in os.walk(self.root):
            for name in folders:
                os.chmod(os.path.join(folder, name), 0o755)
        shutil.rmtree(self.root)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def partials(self, name, folder=""):
        """The partial files that a transfer onto NAME writes beside it: NAME.RANDOM.ostrel-partial."""
        pattern = re.escape(name) + r"\.[0-9a-f]{16}\.ostrel-partial"
        return sorted(os.path.join(folder, n) for n in os.listdir(self.path(folder)) if re.fullmatch(pattern, n))

    def start_put_from_pipe(self, destination, first, user=None):
        """`put - DESTINATION`, fed `first` through a pipe that then stays open and quiet:
        the transfer waits for more."""
        process = subprocess.Popen(command("put", "-", destination), cwd=self.root, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, user=user)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.addCleanup(process.stderr.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.stdin.close)
        process.stdin.write(first)
        process.stdin.flush()
        return process

    def wait_for_partial(self, name, size=0, process=None, folder=""):
        """The partial file of NAME once it holds `size` bytes: the transfer is then under way."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            for partial in self.partials(name, folder):
                try:
                    if os.path.getsize(self.path(partial)) >= size:
                        return partial
                except FileNotFoundError:
                    pass
            if process is not None:
                self.assertIsNone(process.poll(), "the client ended before its transfer was under way")
            self.assertLess(time.monotonic(), deadline, "the transfer did not start")
            time.sleep(0.01)

    def ostrel(self, *args, **kwargs):
        kwargs.setdefault("cwd", self.root)
        return run(*args, **kwargs)

    def assertSucceeds(self, result, stdout=b""):
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
        self.assertEqual(result.stderr, b"")
        if stdout is not None:
            self.assertEqual(result.stdout, stdout)

    def assertFailsWith(self, result, category, message=None):
        lines = error_lines(result.stderr)
        self.assertEqual(len(lines), 1, "one line expected on stderr: %r" % result.stderr)
        self.assertTrue(result.stderr.endswith(b"\n"))
        self.assertRegex(lines[0], r"^ostrel: %s(: |$)" % category)
        if message:
            self.assertIn(message, lines[0])
        self.assertEqual(result.returncode, EXIT_CODES[category], lines[0])
        self.assertEqual(result.stdout, b"")


class CommandsTest(FolderTest):

    def test_each_command_does_its_work_and_prints_only_its_result(self):
        p = self.path
        steps = [
            (("ls",), None, b"a.txt\nempty\nsub\n", lambda: None),
            (("ls", "sub"), None, b"b.bin\n", lambda: None),
            (("ls", file_uri(p("sub"))), None, b"b.bin\n", lambda: None),
            (("cat", "a.txt"), None, b"alpha\n", lambda: None),
            (("get", "a.txt", "got.txt"), None, b"", lambda: self.assertEqual(read(p("got.txt")), b"alpha\n")),
            (("get", "sub/b.bin"), None, b"", lambda: self.assertEqual(read(p("b.bin")), self.b_content)),
            (("get", "a.txt", "-"), None, b"alpha\n", lambda: None),
            (("get", native(p("sub/b.bin")), "empty"), None, b"",
             lambda: self.assertEqual(read(p("empty/b.bin")), self.b_content)),
            (("put", "got.txt", "sub/put.txt"), None, b"",
             lambda: self.assertEqual(read(p("sub/put.txt")), b"alpha\n")),
            (("put", "-", "sub/stdin.txt"), b"from standard input\n", b"",
             lambda: self.assertEqual(read(p("sub/stdin.txt")), b"from standard input\n")),
            (("put", "got.txt", "sub/"), None, b"", lambda: self.assertEqual(read(p("sub/got.txt")), b"alpha\n")),
            (("put", "--exclusive", "got.txt", "fresh.txt"), None, b"",
             lambda: self.assertEqual(read(p("fresh.txt")), b"alpha\n")),
            (("cp", "sub/b.bin", "copy.bin"), None, b"",
             lambda: self.assertEqual(read(p("copy.bin")), self.b_content)),
            (("cp", "a.txt", "empty"), None, b"", lambda: self.assertEqual(read(p("empty/a.txt")), b"alpha\n")),
            (("mv", "copy.bin", "moved.bin"), None, b"",
             lambda: self.assertEqual((os.path.exists(p("copy.bin")), read(p("moved.bin"))),
                                      (False, self.b_content))),
            (("mv", "moved.bin", "sub"), None, b"", lambda: self.assertTrue(os.path.isfile(p("sub/moved.bin")))),
            (("rm", "sub/moved.bin"), None, b"", lambda: self.assertFalse(os.path.exists(p("sub/moved.bin")))),
            (("mkdir", "made"), None, b"", lambda: self.assertTrue(os.path.isdir(p("made")))),
            (("rmdir", "made"), None, b"", lambda: self.assertFalse(os.path.exists(p("made")))),
            (("--cwd", native(p("sub")), "ls", "."), None, b"b.bin\ngot.txt\nput.txt\nstdin.txt\n", lambda: None),
            (("--cwd", file_uri(p("sub")), "cat", "put.txt"), None, b"alpha\n", lambda: None),
            (("get", "sub/b.bin", "fresh.txt"), None, b"",
             lambda: self.assertEqual(os.listdir(self.root).count("fresh.txt.ostrel-partial"), 0)
             or self.assertEqual(read(p("fresh.txt")), self.b_content)),
        ]
        for args, stdin, stdout, check in steps:
            with self.subTest(args=args):
                self.assertSucceeds(self.ostrel(*args, input=stdin), stdout)
                check()

    def test_long_listing_shows_kind_size_and_last_write_time_in_utc(self):
        result = self.ostrel("ls", "-l")
        self.assertSucceeds(result, stdout=None)
        rows = [re.match(r"^(file  |folder) +(\d+|-)  (\S+)  (.+)$", line).groups()
                for line in result.stdout.decode().splitlines()]
        self.assertEqual(rows, [
            ("file  ", "6", "2000-01-01T00:00:00Z", "a.txt"),
            ("folder", "-", "2000-01-01T00:00:00Z", "empty"),
            ("folder", "-", "2000-01-01T00:00:00Z", "sub"),
        ])

    def test_json_listing_parses_with_every_detail(self):
        result = self.ostrel("ls", "--json", "sub")
        self.assertSucceeds(result, stdout=None)
        self.assertEqual(json.loads(result.stdout), [
            {"name": "b.bin", "kind": "file", "size": 10000, "modified": "2000-01-01T00:00:00Z",
             "modifiedFileTime": Y2K_FILE_TIME},
        ])
        listing = json.loads(self.ostrel("ls", "--json").stdout)
        self.assertEqual([(e["name"], e["kind"], e["size"]) for e in listing],
                         [("a.txt", "file", 6), ("empty", "folder", None), ("sub", "folder", None)])
        self.assertEqual(json.loads(self.ostrel("ls", "--json", "empty").stdout), [])

    def test_stat_reports_existence_kind_size_and_the_three_times(self):
        result = self.ostrel("stat", "a.txt")
        self.assertSucceeds(result, stdout=None)
        fields = dict(line.split(None, 1) for line in result.stdout.decode().splitlines())
        self.assertEqual(fields["location"], file_uri(self.path("a.txt")))
        self.assertEqual((fields["exists"], fields["kind"], fields["size"]), ("yes", "file", "6"))
        self.assertEqual(fields["modified"], "2000-01-01T00:00:00.0000000Z  (file time %d)" % Y2K_FILE_TIME)
        self.assertRegex(fields["created"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z  \(file time \d+\)$")
        self.assertEqual(fields["accessed"], "2000-01-01T00:00:00.0000000Z  (file time %d)" % Y2K_FILE_TIME)

        folder = json.loads(self.ostrel("stat", "--json", "sub").stdout)
        self.assertEqual((folder["exists"], folder["kind"], folder["size"], folder["modifiedFileTime"]),
                         (True, "folder", None, Y2K_FILE_TIME))
        self.assertEqual(folder["modified"], "2000-01-01T00:00:00.0000000Z")

    def test_stat_of_a_missing_object_reports_it_and_exits_not_found(self):
        location = file_uri(self.path("missing"))
        for args, stdout in [(("stat", "missing"), "location  %s\nexists    no\n" % location),
                             (("stat", "--json", "missing"), '{"location": "%s", "exists": false}\n' % location),
                             (("stat", "sub/missing/deeper"),
                              "location  %s\nexists    no\n" % file_uri(self.path("sub/missing/deeper")))]:
            with self.subTest(args=args):
                result = self.ostrel(*args)
                # The report is still the result on standard output; the exit code lets
                # `ostrel stat x && ...` go on only when x exists.
                self.assertEqual(result.stdout.decode(), stdout)
                self.assertEqual(result.returncode, EXIT_CODES["NOT_FOUND"])
                lines = error_lines(result.stderr)
                self.assertEqual(len(lines), 1, lines)
                self.assertRegex(lines[0], r"^ostrel: NOT_FOUND: nothing exists at file:")
        self.assertEqual(json.loads(self.ostrel("stat", "--json", "missing").stdout),
                         {"location": location, "exists": False})
        self.assertEqual(tree(self.root)["a.txt"], b"alpha\n")


class ErrorsTest(FolderTest):

    def test_failures_print_one_line_and_exit_with_their_category_code(self):
        p = self.path
        unchanged = lambda: self.assertEqual(
            (read(p("a.txt")), read(p("sub/b.bin"))), (b"alpha\n", self.b_content))
        nothing_local = lambda *names: lambda: self.assertEqual(
            [n for n in os.listdir(self.root) if n.startswith(names)], [])
        cases = [
            (("ls", "missing"), "NOT_FOUND", "Path was: " + file_uri(p("missing")), None),
            (("ls", "a.txt"), "NOT_A_DIRECTORY", None, None),
            (("cat", "sub"), "NOT_A_FILE", None, None),
            (("rm", "sub"), "NOT_A_FILE", None, unchanged),
            (("rmdir", "a.txt"), "NOT_A_DIRECTORY", None, unchanged),
            (("rmdir", "sub"), "DIRECTORY_NOT_EMPTY", None, unchanged),
            (("mkdir", "sub"), "ALREADY_EXISTS", None, None),
            (("mkdir", "missing/child"), "NOT_FOUND", None, None),
            (("mv", "missing", "other"), "NOT_FOUND", None, None),
            (("put", "--exclusive", "a.txt", "sub/b.bin"), "ALREADY_EXISTS", None, unchanged),
            (("put", "no-such-local-file", "x"), "NOT_FOUND", "cannot open local file", nothing_local("x")),
            (("get", "missing", "out"), "NOT_FOUND", None, nothing_local("out")),
            (("get", "sub", "out"), "NOT_A_FILE", None, nothing_local("out")),
            (("cp", "a.txt", "a.txt"), "INVALID_ARGUMENT", "onto itself", unchanged),
            (("cp", "sub/b.bin", "./sub/b.bin"), "INVALID_ARGUMENT", "onto itself", unchanged),
            (("put", "a.txt", "a.txt"), "INVALID_ARGUMENT", "onto itself", unchanged),
            (("cp", "-r", "sub", "sub/inner"), "INVALID_ARGUMENT", "into itself",
             lambda: self.assertFalse(os.path.exists(p("sub/inner")))),
            (("rm", "-r", "."), "INVALID_ARGUMENT", "working folder", unchanged),
            (("--cwd", native(p("sub")), "rm", "-r", ".."), "INVALID_ARGUMENT", "working folder", unchanged),
            (("get", "a.txt", "no-such-folder/x"), "NOT_FOUND", "cannot create local file", None),
            (("ls", "http://example.com/"), "INVALID_ARGUMENT",
             "OstrelLAN only supports file: and empty scheme URIs", None),
            (("ls", file_uri(self.root) + "/?q=1"), "INVALID_ARGUMENT",
             "LAN URIs cannot have query or fragment parts.", None),
            (("ls", "x" * 300), "INVALID_PATH", "PATH_TOO_LONG", None),
            (("--cwd", native(p("missing")), "ls"), "NOT_FOUND", None, None),
        ]
        for args, category, message, check in cases:
            with self.subTest(args=args):
                self.assertFailsWith(self.ostrel(*args), category, message)
                if check:
                    check()

    def test_error_lines_never_show_credentials(self):
        uri = file_uri(self.path("missing")).replace("file://", "file://alice:s3cret@localhost", 1)
        result = self.ostrel("ls", uri)
        self.assertFailsWith(result, "NOT_FOUND")
        self.assertNotIn(b"s3cret", result.stderr)
        self.assertNotIn(b"alice", result.stderr)

    def test_usage_errors_exit_2_and_a_module_that_cannot_load_3(self):
        for args, text in [(("bogus",), "there is no command bogus"), (("ls", "a", "b"), None),
                           (("get",), "LOCATION is required"), (("ls", "--no-such-option"), None),
                           (("-q", "--cwd", native(self.root), "frob", "x"), "there is no command frob"),
                           (("--cwd=" + native(self.root), "--progress", "frob"), "there is no command frob"),
                           (("--module", "ls", "--quiet"), "A subcommand is required"),
                           # Shown so that the message stays one line and says what was typed.
                           (("",), "there is no command '' ("),
                           (("fr\nob",), "there is no command 'fr'$'\\n''ob' ("),
                           (("\x1b[2Jfrob",), "there is no command $'\\x1b''[2Jfrob' (")]:
            with self.subTest(args=args):
                result = self.ostrel(*args)
                self.assertEqual(result.returncode, EXIT_USAGE)
                self.assertEqual(len(error_lines(result.stderr)), 1)
                self.assertRegex(error_lines(result.stderr)[0], r"^ostrel: usage: ")
                if text:
                    self.assertIn(text, error_lines(result.stderr)[0])

        missing = native(self.path("no-module-here.dll"))
        result = self.ostrel("--module", missing, "ls")
        self.assertEqual(result.returncode, EXIT_MODULE_NOT_LOADED)
        self.assertRegex(result.stderr.decode(), r"^ostrel: cannot load the module")
        environment = dict(os.environ, OSTREL_MODULE=missing)
        self.assertEqual(self.ostrel("ls", env=environment).returncode, EXIT_MODULE_NOT_LOADED)
        self.assertSucceeds(self.ostrel("--module", native(module_path()), "ls", "sub"), b"b.bin\n")

    def test_help_and_version_print_to_standard_output(self):
        version = self.ostrel("--version")
        self.assertSucceeds(version, stdout=None)
        self.assertRegex(version.stdout.decode(), r"^ostrel \d+\.\d+\.\d+\n$")
        for args, text in [(("--help",), "shell"), (("put", "--help"), "--exclusive")]:
            result = self.ostrel(*args)
            self.assertSucceeds(result, stdout=None)
            self.assertIn(text, result.stdout.decode())

    def test_local_file_failures_show_the_platforms_own_code_and_text(self):
        # ERROR_PATH_NOT_FOUND and ERROR_FILE_NOT_FOUND on Windows, ENOENT on Linux.
        missing_folder, missing_file = (3, 2) if on_windows() else (errno.ENOENT, errno.ENOENT)
        for args, message, code in [
                (("get", "a.txt", "no-such-folder/x"), "cannot create local file", missing_folder),
                (("put", "no-such-local-file", "x"), "cannot open local file", missing_file),
                (("put", "no-such-folder/x", "x"), "cannot open local file", missing_folder)]:
            with self.subTest(args=args):
                result = self.ostrel(*args)
                self.assertFailsWith(result, "NOT_FOUND", message)
                self.assertRegex(error_lines(result.stderr)[0], r" \([^,()]+, code %d\)$" % code)
        # A folder is refused before it is opened: the same category on both platforms.
        self.assertFailsWith(self.ostrel("put", "sub", "x"), "NOT_A_FILE", "cannot read a local folder as a file")
        self.assertFalse(os.path.exists(self.path("x")))

    @linux_only("a small file system is mounted in a private mount namespace; under Wine the "
                "wineserver, outside that namespace, opens the files")
    def test_get_onto_a_full_local_disk_is_no_space_with_the_systems_text_and_leaves_nothing(self):
        if shutil.which("unshare") is None:
            self.skipTest("unshare is not installed")
        write(self.path("big.bin"), random.Random(9).randbytes(256 * 1024))
        os.mkdir(self.path("small"))
        script = ('mount -t tmpfs -o size=64k ostrel-small small || exit 99; '
                  '"$@"; code=$?; ls -A small; exit $code')
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"]
                                + command("get", "big.bin", "small/got.bin"),
                                cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
        if result.returncode == 99 or b"unshare failed" in result.stderr:
            self.skipTest("no private mount namespace with a tmpfs here: %s" % result.stderr.decode().strip())
        self.assertFailsWith(result, "NO_SPACE", "cannot write local file")
        self.assertIn("(%s, code %d)" % (os.strerror(errno.ENOSPC), errno.ENOSPC), error_lines(result.stderr)[0])
        self.assertEqual(os.listdir(self.path("small")), [])

    def test_libraries_of_the_current_folder_are_not_loaded(self):
        # Files of the names the client and the module load, as anyone who may write to the
        # current folder could put them there; not one of them is a library, so that loading
        # any ends the client.
        if on_windows():
            names = ["OstrelLAN.dll", "Tessik.dll", "libstdc++-6.dll", "libgcc_s_dw2-1.dll", "libwinpthread-1.dll"]
        else:
            names = ["libOstrelLAN.so.1", "libTessik.so.1", "libstdc++.so.6", "libgcc_s.so.1", "libm.so.6",
                     "libc.so.6"]
        for name in names:
            write(self.path(name), b"not a library\n")
        self.assertSucceeds(self.ostrel("ls", "sub"), b"b.bin\n")
        self.assertSucceeds(self.ostrel("--module", native(module_path()), "ls", "sub"), b"b.bin\n")

    @linux_only("/proc is hidden in a private mount namespace; Wine needs /proc itself")
    def test_with_its_own_folder_unknown_the_client_loads_no_module_from_the_current_folder(self):
        if shutil.which("unshare") is None:
            self.skipTest("unshare is not installed")
        if sanitized_client():
            self.skipTest("a sanitizer's run-time needs /proc itself (the stack's bounds from /proc/self/maps)")
        # A working module of the right name in the current folder, as anyone who may write
        # there could put it; the core library is found as an installed one is.
        shutil.copy(os.path.realpath(module_path()), self.path("libOstrelLAN.so.1"))
        script = 'mount -t tmpfs -o size=16k ostrel-no-proc /proc || exit 99; "$@"'
        environment = dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(CONFIG.client))
        environment.pop("OSTREL_MODULE", None)

        def hidden_proc_run(*args):
            result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"]
                                    + command(*args), cwd=self.root, env=environment,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
            if result.returncode == 99 or b"unshare failed" in result.stderr:
                self.skipTest("no private mount namespace with a tmpfs here: %s" % result.stderr.decode().strip())
            return result

        result = hidden_proc_run("ls")
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(error_lines(result.stderr),
                         ["ostrel: cannot find the module libOstrelLAN.so.1: the folder of this program cannot be "
                          "read; name the module with --module or OSTREL_MODULE"])
        # Named, the module is loaded all the same.
        self.assertSucceeds(hidden_proc_run("--module", os.path.realpath(module_path()), "ls", "sub"), b"b.bin\n")

    @linux_only("Wine grants every access; refused access is tested on Linux")
    def test_a_failed_put_whose_destination_cannot_be_deleted_says_it_is_incomplete(self):
        # A folder the user may not change, with a file the user may write: the new version
        # has nowhere to go beside it, and the old one stays.
        user = self.unprivileged_user()
        os.mkdir(self.path("locked"))
        write(self.path("locked/kept.bin"), b"what was there before")
        os.chmod(self.path("locked/kept.bin"), 0o666)
        os.chmod(self.path("locked"), 0o555)
        # Reading a folder as standard input fails at the first read.
        source = os.open(self.root, os.O_RDONLY)
        self.addCleanup(os.close, source)
        result = self.ostrel("put", "-", "locked/kept.bin", input=None, stdin=source, user=user)
        self.assertFailsWith(result, "PERMISSION_DENIED", "Path was: %s" % file_uri(self.path("locked/kept.bin")))
        self.assertEqual(read(self.path("locked/kept.bin")), b"what was there before")
        self.assertEqual(os.listdir(self.path("locked")), ["kept.bin"])

        # The folder locked once the partial file is there: the aborted transfer cannot
        # delete it, and says which file is left.
        os.chmod(self.path("locked"), 0o777)
        process = self.start_put_from_pipe("locked/kept.bin", b"n" * 100000, user=user)
        partial = self.wait_for_partial("kept.bin", 4096, process, folder="locked")
        os.chmod(self.path("locked"), 0o555)
        process.send_signal(signal.SIGINT)
        try:
            _, stderr = process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the client did not end on Ctrl-C")
        self.assertEqual(process.returncode, 130, stderr)
        lines = error_lines(stderr)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^ostrel: ABORTED: (.*; )?%s is left incomplete$" % re.escape(file_uri(self.path(partial))))
        self.assertEqual(read(self.path("locked/kept.bin")), b"what was there before")

    @linux_only("Wine grants every access; refused access is tested on Linux")
    def test_refused_access_is_permission_denied(self):
        os.mkdir(self.path("locked"))
        os.chmod(self.path("locked"), 0)
        result = self.ostrel("ls", "locked", user=self.unprivileged_user())
        self.assertFailsWith(result, "PERMISSION_DENIED")

    def unprivileged_user(self):
        """Root reads everything: a refusal needs the client to run as someone else."""
        if os.geteuid() != 0:
            return None
        try:
            return pwd.getpwnam("nobody").pw_uid
        except KeyError:
            self.skipTest("running as root and there is no user nobody to drop to")


class RecursiveTest(FolderTest):

    AWKWARD = ["space name.txt", "percent%41%2F.txt", "hash#frag.txt", "semi;colon,comma.txt",
               "amp&plus+eq=.txt", "ümlaut ß.txt", "日本語.txt", "emoji 😀.txt", "-leading-dash",
               "'single quotes'", "[brackets]{braces}~tilde", ".hidden", "..two-dots", "%", "100%25"]
    AWKWARD_LINUX = ["question?.txt", "c:x", "back\\slash", "trailing dot.", "tab\tname", "star*",
                     "pipe|", "<angle>", 'quote"s', os.fsdecode(b"not utf-8 \xff\xfe")]

    def awkward_tree(self, root):
        names = self.AWKWARD + ([] if on_windows() else self.AWKWARD_LINUX)
        rng = random.Random(7)
        for i, name in enumerate(names):
            write(os.path.join(root, name), name.encode("utf-8", "surrogateescape") * (i + 1))
        write(os.path.join(root, "dir with space/nested #1/deeper%20/leaf.bin"), rng.randbytes(3 * 4096 + 77))
        write(os.path.join(root, "dir with space/ümlaut dir/large.bin"), rng.randbytes(1024 * 1024 + 123))
        write(os.path.join(root, "dir with space/empty file"), b"")
        os.makedirs(os.path.join(root, "empty folder"))
        os.makedirs(os.path.join(root, "dir with space/hash#dir"))
        return names

    def test_recursive_put_then_get_of_awkward_names_is_identical_byte_for_byte(self):
        names = self.awkward_tree(self.path("src"))
        original = tree(self.path("src"))

        self.assertSucceeds(self.ostrel("put", "-r", "src", "site copy"))
        self.assertEqual(tree(self.path("site copy")), original)
        self.assertSucceeds(self.ostrel("get", "-r", "site copy", "back"))
        self.assertEqual(tree(self.path("back")), original)

        listed = json_names(self.ostrel("ls", "--json", "site copy").stdout)
        self.assertEqual(sorted(listed), sorted(os.listdir(os.fsencode(self.path("src")))))
        self.assertEqual({os.fsencode(name) for name in names} - set(listed), set())

    def test_recursive_copy_into_an_existing_folder_then_remove(self):
        self.awkward_tree(self.path("src"))
        original = tree(self.path("src"))
        os.mkdir(self.path("target"))
        self.assertSucceeds(self.ostrel("cp", "-r", "src", "target"))
        self.assertEqual(tree(self.path("target/src")), original)
        self.assertSucceeds(self.ostrel("rm", "-r", "target"))
        self.assertFalse(os.path.exists(self.path("target")))
        self.assertEqual(tree(self.path("src")), original)

    @linux_only("Wine cannot look at a Unix pipe (code 87), so the walk stops there instead")
    def test_recursive_get_skips_a_pipe_in_the_place_of_a_file_at_its_destination(self):
        # Opening a pipe for writing waits for a reader: the walk would hang on it.
        os.makedirs(self.path("got/sub"))
        os.mkfifo(self.path("got/sub/b.bin"))
        result = self.ostrel("get", "-r", "sub", "got", timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(error_lines(result.stderr),
                         ["ostrel: skipped %s: a pipe or device is in its place at the destination, which walks do "
                          "not write into" % file_uri(self.path("sub/b.bin"))])
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("got/sub/b.bin")).st_mode))

    def test_recursive_get_never_writes_two_names_that_the_local_system_takes_as_one(self):
        # On Windows "A.txt" and "a.txt" are one name: the second copy replaced the first, silently.
        write(self.path("cases/A.txt"), b"upper\n")
        write(self.path("cases/a.txt"), b"lower\n")
        result = self.ostrel("get", "-r", "cases", "got")
        self.assertTakenAsOne(result, file_uri(self.path("cases/a.txt")), "got", self.path("got"))

    def test_recursive_put_and_copy_never_write_two_names_that_the_destination_takes_as_one(self):
        # Wine takes "A.txt" and "a.txt" as one name, as Windows does: the second copy replaced
        # the first, silently, and the walk exited 0.
        write(self.path("cases/A.txt"), b"upper\n")
        write(self.path("cases/a.txt"), b"lower\n")
        for args, skipped, shown, copy in (
                (["cp", "-r", "cases", "copy"], file_uri(self.path("cases/a.txt")), file_uri(self.path("copy")),
                 "copy"),
                (["put", "-r", native(self.path("cases")), "sent"], native(self.path("cases/a.txt")),
                 file_uri(self.path("sent")), "sent")):
            with self.subTest(args=args):
                self.assertTakenAsOne(self.ostrel(*args), skipped, shown, self.path(copy))

    def assertTakenAsOne(self, result, skipped, shown_destination, copy):
        """A.txt and a.txt copied into `copy`: on Windows the second is skipped and the copy
        fails as incomplete; on Linux both are there."""
        if on_windows():
            self.assertEqual(error_lines(result.stderr), [
                "ostrel: skipped %s: the destination takes its name for that of A.txt, copied already" % skipped,
                "ostrel: ALREADY_EXISTS: the copy into %s is incomplete: 1 object was skipped whose name the "
                "destination takes for that of another" % shown_destination])
            self.assertEqual(result.returncode, EXIT_CODES["ALREADY_EXISTS"])
            self.assertEqual(tree(copy), {"A.txt": b"upper\n"})
        else:
            self.assertSucceeds(result)
            self.assertEqual(tree(copy), {"A.txt": b"upper\n", "a.txt": b"lower\n"})

    def get_tree_as_unprivileged_user_with_one_locked(self, names, locked):
        """Writes tree/NAME for each name, makes `locked` unreadable and runs get -r tree out
        as a user who may not read it."""
        for name in names:
            write(self.path("tree/" + name), name.encode() * 1000)
        os.chmod(self.path("tree/" + locked), 0)
        os.mkdir(self.path("out"))
        os.chmod(self.path("out"), 0o777)
        result = self.ostrel("get", "-r", "tree", "out", user=ErrorsTest.unprivileged_user(self))
        self.assertFailsWith(result, "PERMISSION_DENIED", file_uri(self.path("tree/" + locked)))

    @linux_only("Wine grants every access; refused access is tested on Linux")
    def test_recursive_get_stops_at_the_first_error_and_keeps_what_was_complete(self):
        self.get_tree_as_unprivileged_user_with_one_locked(("1-first", "2-second", "3-locked", "4-fourth"), "3-locked")
        self.assertEqual(sorted(os.listdir(self.path("out/tree"))), ["1-first", "2-second"])
        self.assertEqual(read(self.path("out/tree/2-second")), b"2-second" * 1000)

    @linux_only("Wine grants every access; refused access is tested on Linux")
    def test_recursive_get_copies_no_file_of_a_later_folder_after_the_first_error(self):
        # The walk copies a few files at once; those after the failure in its order, in the
        # same folder or a later one, are turned back.
        names = ["a/%02d" % number for number in range(20)] + ["b/%02d" % number for number in range(40)]
        self.get_tree_as_unprivileged_user_with_one_locked(names, "a/19")
        self.assertEqual(sorted(os.listdir(self.path("out/tree/a"))), ["%02d" % number for number in range(19)])
        self.assertFalse(os.path.exists(self.path("out/tree/b")))


class WalkSpecialObjectsTest(FolderTest):
    """site/tree holds a file, a pipe without a writer and (as root) the device /dev/zero
    is: a copy of a pipe waited for a writer or copied nothing, one of the device never ended."""

    def setUp(self):
        super().setUp()
        write(self.path("site/tree/a.txt"), b"alpha\n")
        os.mkfifo(self.path("site/tree/fifo"))
        self.specials = ["fifo"]
        try:
            os.mknod(self.path("site/tree/zero"), stat.S_IFCHR | 0o600, os.makedev(1, 5))
            self.specials.append("zero")
        except PermissionError:
            print("skipped the device part: mknod is refused here", file=sys.stderr)

    def test_walks_skip_pipes_and_devices_with_a_note(self):
        site_notes = ["ostrel: skipped %s: a pipe, device or socket, which walks do not copy"
                      % file_uri(self.path("site/tree/" + name)) for name in self.specials]
        local_notes = ["ostrel: skipped %s: a pipe, device or socket, which walks do not copy"
                       % native(self.path("site/tree/" + name)) for name in self.specials]
        for args, copy, notes in ((["cp", "-r", "tree", "copy"], "site/copy", site_notes),
                                  (["get", "-r", "tree", native(self.path("got"))], "got", site_notes),
                                  (["put", "-r", native(self.path("site/tree")), "sent"], "site/sent", local_notes)):
            with self.subTest(args=args):
                result = self.ostrel("--cwd", "site", *args, timeout=20)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(error_lines(result.stderr)), sorted(notes))
                self.assertEqual(tree(self.path(copy)), {"a.txt": b"alpha\n"})

    @linux_only("Wine cannot look at a Unix pipe (code 87), nor remove one")
    def test_rm_r_removes_pipes_and_devices_without_opening_them(self):
        self.assertSucceeds(self.ostrel("--cwd", "site", "rm", "-r", "tree", timeout=20))
        self.assertFalse(os.path.lexists(self.path("site/tree")))


@linux_only("Wine grants every access, and its Windows build reaches no folder through /proc")
class WalkMessagesTest(FolderTest):

    def test_failures_inside_walks_name_the_users_own_paths(self):
        user = ErrorsTest.unprivileged_user(self)
        write(self.path("tree/deep/locked.txt"), b"locked\n")
        os.chmod(self.path("tree/deep/locked.txt"), 0)
        write(self.path("kept/deep/file.txt"), b"kept\n")
        os.chmod(self.path("kept/deep"), 0o555)
        for folder in ("out", "sent"):
            os.mkdir(self.path(folder))
            os.chmod(self.path(folder), 0o777)
        os.chmod(self.root, 0o777)
        for args, category, shown in (
                (["get", "-r", "tree", "out"], "PERMISSION_DENIED", file_uri(self.path("tree/deep/locked.txt"))),
                (["cp", "-r", "tree", "sent"], "PERMISSION_DENIED", file_uri(self.path("tree/deep/locked.txt"))),
                (["put", "-r", self.path("tree"), "sent/put"], "PERMISSION_DENIED",
                 self.path("tree/deep/locked.txt")),
                (["rm", "-r", "kept"], "PERMISSION_DENIED", file_uri(self.path("kept/deep/file.txt")))):
            with self.subTest(args=args):
                result = self.ostrel(*args, user=user)
                self.assertFailsWith(result, category, shown)
                self.assertNotIn(b"/proc/self/fd", result.stderr)
        self.assertEqual(read(self.path("kept/deep/file.txt")), b"kept\n")

    def test_without_proc_walks_are_refused_and_touch_nothing(self):
        if shutil.which("unshare") is None:
            self.skipTest("unshare is not installed")
        if sanitized_client():
            self.skipTest("a sanitizer's run-time needs /proc itself (the stack's bounds from /proc/self/maps)")
        script = 'mount -t tmpfs -o size=16k ostrel-no-proc /proc || exit 99; "$@"'
        # Without /proc the run-time linker finds the core library only where it is told.
        environment = dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(CONFIG.client))
        before = tree(self.root)
        for args in (["rm", "-r", "sub"], ["cp", "-r", "sub", "copy"], ["get", "-r", "sub", "got"],
                     ["put", "-r", "sub", "sent"]):
            with self.subTest(args=args):
                result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"]
                                        + command("--module", os.path.realpath(module_path()), *args),
                                        cwd=self.root, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        timeout=TIMEOUT)
                if result.returncode == 99 or b"unshare failed" in result.stderr:
                    self.skipTest("no private mount namespace with a tmpfs here: %s" % result.stderr.decode().strip())
                self.assertFailsWith(result, "NOT_SUPPORTED", "without /proc/self/fd the client cannot hold")
                self.assertEqual(tree(self.root), before)


def racer_program():
    return os.path.join(os.path.dirname(CONFIG.client), "folder_racer")


@linux_only("a Unix process is not bound by Wine's share modes, so no Unix racer can show the Windows build's "
            "hold: host_local_view shows it with a Windows racer (folder_racer.exe)")
class RacingWalkTest(FolderTest):
    """A second user exchanges a folder that a walk is in for a link to a folder outside the
    walk (tests/support folder_racer: the walk's first open in the folder, seen through
    inotify, then renameat2(RENAME_EXCHANGE)). The walk deleted, overwrote or copied in what
    was outside, every time."""

    RUNS = 20
    FILES = 50

    def fill(self, folder, content):
        write(os.path.join(folder, "top.txt"), content + b" top\n")
        for i in range(self.FILES):
            write(os.path.join(folder, "sub/f%03d" % i), content + b" %d\n" % i)

    def scenario(self, run, watched, args, setup=()):
        """Runs the client in `run` while the racer watches run/`watched` (tree, or a folder
        named sub in one); what lies outside mirrors the tree, so that every name of the
        walk reaches an object there once the exchange is made."""
        self.fill(os.path.join(run, "tree"), b"inside")
        self.fill(os.path.join(run, "outside"), b"outside")
        write(os.path.join(run, "outside/only-outside.txt"), b"outside only\n")
        for folder in setup:
            self.fill(os.path.join(run, folder), b"old")
        outside = tree(os.path.join(run, "outside"))
        target = os.path.join(run, "outside" if os.path.basename(watched) == "tree" else "outside/sub")
        link = os.path.join(run, "racer-link")
        os.symlink(target, link)
        racer = subprocess.Popen([racer_program(), os.path.join(run, watched), link, str(TIMEOUT)],
                                 stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(racer.stdout.readline(), "ready\n")
            result = run_client_in(run, *args)
            said, _ = racer.communicate(timeout=TIMEOUT)
        finally:
            if racer.poll() is None:
                racer.kill()
                racer.wait()
        removed_first = (args[0] == "rm" and said.startswith("exchange failed: No such file")
                        and not os.path.lexists(os.path.join(run, watched)))
        # On a loaded machine rm -r may have removed the folder before the racer woke: then
        # there was nothing left to exchange, and what is outside must still be untouched.
        if not removed_first:
            self.assertEqual(said, "exchanged\n", "the racer did not exchange the folder: %s" % said)
        self.assertGreaterEqual(result.returncode, 0, result.stderr)
        self.assertEqual(tree(os.path.join(run, "outside")), outside, "outside changed: %r" % (args,))
        for copy in ("copy", "got", "sent"):
            for name, content in tree(os.path.join(run, copy)).items():
                self.assertFalse(content is not None and content.startswith(b"outside"),
                                 "%s/%s was copied in from outside: %r" % (copy, name, args))
        self.assertNotIn(b"/proc/self/fd", result.stderr)

    def test_no_walk_acts_outside_what_was_named_whatever_a_racer_exchanges(self):
        scenarios = [
            ("rm -r, a folder in it", "tree/sub", ["rm", "-r", "tree"], ()),
            ("rm -r, its own folder", "tree", ["rm", "-r", "tree"], ()),
            ("cp -r, source", "tree/sub", ["cp", "-r", "tree", "copy"], ()),
            ("cp -r, destination", "copy/tree/sub", ["cp", "-r", "tree", "copy/"], ("copy/tree",)),
            ("get -r, site", "tree/sub", ["get", "-r", "tree", "got"], ()),
            ("get -r, local", "got/tree/sub", ["get", "-r", "tree", "got/"], ("got/tree",)),
            ("put -r, local", "local/tree/sub", ["put", "-r", "local/tree", "sent"], ("local/tree",)),
            ("put -r, site", "sent/tree/sub", ["put", "-r", "tree", "sent/"], ("sent/tree",)),
            # The folders named themselves.
            ("cp -r, its own folder", "tree", ["cp", "-r", "tree", "copy"], ()),
            ("cp -r, its destination", "copy/tree", ["cp", "-r", "tree", "copy/"], ("copy/tree",)),
            ("get -r, its own folder", "tree", ["get", "-r", "tree", "got"], ()),
            ("get -r, its destination", "got/tree", ["get", "-r", "tree", "got/"], ("got/tree",)),
            ("put -r, its own folder", "local/tree", ["put", "-r", "local/tree", "sent"], ("local/tree",)),
            ("put -r, its destination", "sent/tree", ["put", "-r", "tree", "sent/"], ("sent/tree",)),
        ]
        for label, watched, args, setup in scenarios:
            for attempt in range(self.RUNS):
                with self.subTest(scenario=label, run=attempt):
                    run = self.path("%s %d" % (label.replace(",", "").replace(" ", "-"), attempt))
                    os.makedirs(run)
                    self.scenario(run, watched, args, setup)

    def test_a_destination_moved_into_the_source_is_never_copied_into_itself(self):
        # Held, a destination folder that someone moves into the source is still the one
        # written; the walk meets it there as a source folder and would copy its own copies
        # for ever.
        for attempt in range(self.RUNS):
            with self.subTest(run=attempt):
                run = self.path("into-itself %d" % attempt)
                self.fill(os.path.join(run, "tree"), b"inside")
                write(os.path.join(run, "tree/zzz/inner/i.txt"), b"inner\n")
                os.makedirs(os.path.join(run, "copy/tree"))
                racer = subprocess.Popen([racer_program(), os.path.join(run, "copy/tree"),
                                          os.path.join(run, "tree/zzz/inner"), str(TIMEOUT)],
                                         stdout=subprocess.PIPE, text=True)
                try:
                    self.assertEqual(racer.stdout.readline(), "ready\n")
                    result = run_client_in(run, "cp", "-r", "tree", "copy/")
                    said, _ = racer.communicate(timeout=TIMEOUT)
                finally:
                    if racer.poll() is None:
                        racer.kill()
                        racer.wait()
                self.assertEqual(said, "exchanged\n")
                self.assertFailsWith(result, "INVALID_ARGUMENT", "into itself")


def run_client_in(folder, *args):
    return run(*args, cwd=folder)


class LinksTest(FolderTest):
    """site/sub holds a file, a link to a folder outside the site (with files), a link to a
    file outside and a link to its own parent. Wine shows a Unix link to a folder as a
    reparse point and follows a link to a file without showing it; its DeleteFileW and
    RemoveDirectoryW act on the target, so the Windows client refuses to remove them."""

    def setUp(self):
        super().setUp()
        write(self.path("outside/o.txt"), b"outside\n")
        write(self.path("outside/deeper/d.txt"), b"deeper\n")
        write(self.path("site/sub/real.txt"), b"real\n")
        write(self.path("site/top.txt"), b"top\n")
        os.symlink("../../outside", self.path("site/sub/link"))
        os.symlink("../../outside/o.txt", self.path("site/sub/to-file"))
        os.symlink("..", self.path("site/sub/up"))
        self.outside = tree(self.path("outside"))

    def in_site(self, *args, **kwargs):
        return self.ostrel("--cwd", "site", *args, **kwargs)

    def assertOutsideUntouched(self):
        self.assertEqual(tree(self.path("outside")), self.outside)

    def skip_notes(self, result):
        return sorted(error_lines(result.stderr))

    def test_rm_r_removes_links_themselves_never_what_they_lead_to(self):
        result = self.in_site("rm", "-r", "sub")
        self.assertOutsideUntouched()
        self.assertEqual(read(self.path("site/top.txt")), b"top\n")
        if on_windows():
            self.assertFailsWith(result, "NOT_SUPPORTED", "link")
            self.assertTrue(os.path.islink(self.path("site/sub/link")))
        else:
            self.assertSucceeds(result)
            self.assertEqual(sorted(os.listdir(self.path("site"))), ["top.txt"])

    def test_rm_r_of_a_link_removes_only_the_link(self):
        for written, target in (("sub/link", "../../outside"), ("sub/link/", "../../outside"), ("sub/up", "..")):
            if not os.path.lexists(self.path("site/" + written.rstrip("/"))):
                os.symlink(target, self.path("site/" + written.rstrip("/")))
            result = self.in_site("rm", "-r", written)
            self.assertOutsideUntouched()
            self.assertEqual(read(self.path("site/sub/real.txt")), b"real\n")
            if on_windows():
                self.assertFailsWith(result, "NOT_SUPPORTED", "link")
                self.assertTrue(os.path.islink(self.path("site/" + written.rstrip("/"))))
            else:
                self.assertSucceeds(result)
                self.assertFalse(os.path.lexists(self.path("site/" + written.rstrip("/"))), written)

    def test_rm_r_of_the_working_folder_by_its_own_path_is_refused(self):
        # Connected through a link, the working folder's own path escaped the guard.
        result = self.ostrel("--cwd", "site/sub/link", "rm", "-r", native(self.path("outside")))
        self.assertFailsWith(result, "INVALID_ARGUMENT", "refusing to remove the working folder")
        self.assertOutsideUntouched()

    def test_rm_and_rmdir_of_a_link_never_remove_its_target(self):
        for args, name in ((["rm", "sub/to-file"], "to-file"), (["rmdir", "sub/link"], "link")):
            result = self.in_site(*args)
            self.assertOutsideUntouched()
            if on_windows():
                self.assertFailsWith(result, "NOT_SUPPORTED", "link")
                self.assertTrue(os.path.islink(self.path("site/sub/" + name)))
            else:
                self.assertSucceeds(result)
                self.assertFalse(os.path.lexists(self.path("site/sub/" + name)))

    def test_mv_of_a_link_moves_only_the_link(self):
        # Wine's MoveFileW moved the target of a Unix link instead, out of its folder.
        for name, target in (("to-file", "../../outside/o.txt"), ("link", "../../outside")):
            result = self.in_site("mv", "sub/" + name, "sub/moved-" + name)
            self.assertOutsideUntouched()
            if on_windows():
                self.assertFailsWith(result, "NOT_SUPPORTED", "link")
                self.assertEqual(os.readlink(self.path("site/sub/" + name)), target)
                self.assertFalse(os.path.lexists(self.path("site/sub/moved-" + name)))
            else:
                self.assertSucceeds(result)
                self.assertEqual(os.readlink(self.path("site/sub/moved-" + name)), target)
                self.assertFalse(os.path.lexists(self.path("site/sub/" + name)))

    def test_recursive_copies_skip_links_to_folders_with_a_note(self):
        site = "file:///Z:" if on_windows() else "file://"
        notes = ["ostrel: skipped %s%s/site/sub/%s: a link to a folder, which walks do not follow"
                 % (site, self.root, name) for name in ("link", "up")]
        expected = {"real.txt": b"real\n", "to-file": b"outside\n"}
        # A link planted in the local destination is not written through either.
        os.makedirs(self.path("got/sub"))
        os.symlink("../../outside/o.txt", self.path("got/sub/real.txt"))
        # Wine leaves a link that leads nowhere out of the listing; Linux lists it as a file.
        os.symlink("../../outside/none", self.path("site/sub/dangling"))
        if not on_windows():
            notes.append("ostrel: skipped file://%s/site/sub/dangling: a link that leads to no file" % self.root)
        planted = "ostrel: skipped %s%s/site/sub/real.txt: a link is in its place at the destination, which walks " \
                  "do not write through" % (site, self.root)
        for args, copy, extra in ((["cp", "-r", "sub", "copy"], "site/copy", []),
                                  (["get", "-r", "sub", native(self.path("got"))], "got/sub", [planted])):
            result = self.in_site(*args)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.skip_notes(result), sorted(notes + extra))
            self.assertEqual(tree(self.path(copy)), dict(expected, **({"real.txt": b"outside\n"} if extra else {})),
                             args)
            if extra:
                self.assertTrue(os.path.islink(self.path("got/sub/real.txt")))
        self.assertOutsideUntouched()

    def test_recursive_put_skips_local_links_to_folders_with_a_note(self):
        write(self.path("local/tree/f.txt"), b"f\n")
        os.symlink("../../outside", self.path("local/tree/link"))
        os.symlink("..", self.path("local/tree/up"))
        result = self.in_site("put", "-r", native(self.path("local/tree")), "copy")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.skip_notes(result), ["ostrel: skipped %s: a link to a folder, which walks do not follow"
                                                   % native(self.path("local/tree/" + name)) for name in ("link", "up")])
        self.assertEqual(tree(self.path("site/copy")), {"f.txt": b"f\n"})
        self.assertOutsideUntouched()

    def test_walks_refuse_a_folder_that_is_a_link(self):
        write(self.path("src/new.txt"), b"new\n")
        # The local folder of put -r too: a link put in its place before the walk held it
        # made the walk copy what it leads to.
        for args in (["get", "-r", "sub/link", native(self.path("got"))], ["cp", "-r", "sub/link", "copy"],
                     ["cp", "-r", "sub", "sub/link"], ["put", "-r", native(self.path("src")), "sub/link"],
                     ["put", "-r", native(self.path("src")), "sub/link/src"],
                     ["put", "-r", native(self.path("site/sub/link")), "copy"]):
            self.assertFailsWith(self.in_site(*args), "INVALID_ARGUMENT", "is a link")
        self.assertOutsideUntouched()
        self.assertFalse(os.path.exists(self.path("got")))
        self.assertFalse(os.path.exists(self.path("site/copy")))

    def test_dot_segments_after_a_link_name_what_the_channel_reaches_in_every_command(self):
        # "sub/deep/.." is sub to the channel, as to Win32. The client looked at it and held it
        # by its local path, which the kernel took through the link to "outside": cp -r copied
        # outside in, put -r wrote there, rm -r emptied it, and put replaced a read-only file.
        os.symlink("../../outside/deeper", self.path("site/sub/deep"))
        write(self.path("src/new.txt"), b"new\n")
        write(self.path("site/sub/kept.txt"), b"kept\n")
        os.chmod(self.path("site/sub/kept.txt"), 0o444)
        write(self.path("outside/kept.txt"), b"outside\n")
        self.outside = tree(self.path("outside"))
        through = file_uri(self.path("site/sub/deep")) + "/.."
        self.assertEqual(self.in_site("put", native(self.path("src/new.txt")), through + "/kept.txt").returncode,
                         EXIT_CODES["PERMISSION_DENIED"])
        self.assertEqual(read(self.path("site/sub/kept.txt")), b"kept\n")
        result = self.in_site("cp", "-r", through, "copy")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(tree(self.path("site/copy")), {"real.txt": b"real\n", "kept.txt": b"kept\n",
                                                         "to-file": b"outside\n"})
        self.assertSucceeds(self.in_site("put", "-r", native(self.path("src")), through + "/sent"))
        self.assertEqual(tree(self.path("site/sub/sent")), {"new.txt": b"new\n"})
        for encoded in ("%2E%2E", "%2e"):
            self.assertFailsWith(self.in_site("rm", "-r", file_uri(self.path("site/sub/deep")) + "/" + encoded),
                                 "INVALID_PATH", "dot segment")
        self.assertTrue(os.path.isdir(self.path("site/sub")))
        self.assertOutsideUntouched()
        result = self.in_site("rm", "-r", through)
        self.assertOutsideUntouched()
        if on_windows():
            self.assertFailsWith(result, "NOT_SUPPORTED", "link")
        else:
            self.assertSucceeds(result)
            self.assertFalse(os.path.lexists(self.path("site/sub")))

    def test_recursive_put_and_copy_never_write_through_a_link_at_the_destination(self):
        # A local "sub" merged into the site's sub, where "link" and "to-file" are links.
        write(self.path("local/sub/link/planted.txt"), b"planted\n")
        write(self.path("local/sub/to-file"), b"overwritten\n")
        write(self.path("local/sub/fresh.txt"), b"fresh\n")
        result = self.in_site("put", "-r", native(self.path("local/sub")), ".")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.skip_notes(result),
                         ["ostrel: skipped %s: a link is in its place at the destination, which walks do not write "
                          "through" % native(self.path("local/sub/" + name)) for name in ("link", "to-file")])
        self.assertEqual(read(self.path("site/sub/fresh.txt")), b"fresh\n")
        self.assertOutsideUntouched()

        os.makedirs(self.path("site/copy"))
        os.symlink("../../outside", self.path("site/copy/sub"))
        self.assertFailsWith(self.in_site("cp", "-r", "sub", "copy"), "INVALID_ARGUMENT", "is a link")
        self.assertOutsideUntouched()

    def test_recursive_get_never_writes_into_a_link_at_its_destination(self):
        # "got/sub" is where get -r sub got/ would make its copy; a link there leads outside.
        os.makedirs(self.path("got"))
        os.symlink("../outside", self.path("got/sub"))
        for destination in (native(self.path("got")) + ("\\" if on_windows() else "/"), native(self.path("got/sub"))):
            self.assertFailsWith(self.in_site("get", "-r", "sub", destination), "INVALID_ARGUMENT", "is a link")
        self.assertOutsideUntouched()
        self.assertEqual(os.readlink(self.path("got/sub")), "../outside")

    def test_a_copy_onto_itself_through_a_link_or_a_second_name_is_refused(self):
        # Sent through a local link to it, or a hard link, the site's file was emptied.
        os.makedirs(self.path("local"))
        os.symlink("../site/top.txt", self.path("local/link-to-top"))
        os.link(self.path("site/top.txt"), self.path("local/top-again"))
        for name in ("link-to-top", "top-again"):
            self.assertFailsWith(self.in_site("put", native(self.path("local/" + name)), "top.txt"),
                                 "INVALID_ARGUMENT", "onto itself")
            self.assertEqual(read(self.path("site/top.txt")), b"top\n")

    def test_a_walk_into_its_own_folder_through_a_link_is_refused(self):
        # Each walk copies into a folder of what it copies, reached through a link higher up:
        # the copies went on until the path was too long.
        os.makedirs(self.path("site/sub/y"))
        os.symlink("site/sub", self.path("to-sub"))
        os.symlink("site", self.path("to-site"))
        os.symlink(".", self.path("site/here"))
        before = tree(self.path("site"))
        for args in (["get", "-r", "sub", native(self.path("to-sub/y")) + ("\\" if on_windows() else "/")],
                     ["put", "-r", native(self.path("to-site/sub")), "sub/y/copy"],
                     ["cp", "-r", "sub", "here/sub/y/copy"]):
            self.assertFailsWith(self.in_site(*args), "INVALID_ARGUMENT", "into itself")
            self.assertEqual(tree(self.path("site")), before, args)

    def test_get_never_writes_through_or_over_a_planted_partial_file(self):
        write(self.path("site/user.txt"), b"received\n")
        write(self.path("out/user.txt.ostrel-partial"), b"the user's own\n")
        os.symlink("../outside/o.txt", self.path("out/top.txt.ostrel-partial"))
        for name in ("top.txt", "user.txt"):
            self.assertSucceeds(self.in_site("get", name, native(self.path("out/" + name))))
        self.assertEqual(read(self.path("out/top.txt")), b"top\n")
        self.assertEqual(read(self.path("out/user.txt")), b"received\n")
        self.assertEqual(read(self.path("out/user.txt.ostrel-partial")), b"the user's own\n")
        self.assertEqual(os.readlink(self.path("out/top.txt.ostrel-partial")), "../outside/o.txt")
        self.assertEqual(sorted(os.listdir(self.path("out"))),
                         ["top.txt", "top.txt.ostrel-partial", "user.txt", "user.txt.ostrel-partial"])
        self.assertOutsideUntouched()


class RelativeFileUriTest(FolderTest):

    def test_a_file_uri_with_a_relative_path_is_refused_and_nothing_is_written(self):
        before = tree(self.root)
        for args, text in ((["--cwd", "sub", "put", "-", "file:planted.txt"], "file:planted.txt"),
                           (["--cwd", "file:.", "ls"], "file:."),
                           (["get", "a.txt", "file:planted.txt"], "file:planted.txt"),
                           (["put", "file:a.txt", "sub/"], "file:a.txt"),
                           (["ls", "file:sub"], "file:sub"),
                           # No path at all: the listing of the empty path was the process's folder.
                           (["--cwd", "sub", "ls", "file://"], "file://"),
                           (["--cwd", "file://localhost", "ls"], "file://localhost"),
                           (["--cwd", "sub", "cp", "b.bin", "file://"], "file://"),
                           (["ls", "file:"], "file:")):
            result = self.ostrel(*args, input=b"planted\n")
            self.assertFailsWith(result, "INVALID_PATH", '"%s" is a file: URI with %s path'
                                 % (text, "no" if text.endswith(("//", "localhost", ":")) else "a relative"))
            self.assertIn("file:///", error_lines(result.stderr)[0])
        self.assertEqual(tree(self.root), before)

    def test_a_share_is_a_share_where_the_system_has_shares(self):
        # Windows takes "\\\\server\\share" and "//server/share" as a share; on POSIX "//x" is a path.
        expected = b"file://server/share/dir" if on_windows() else b"file:////server/share/dir"
        written = ["//server/share/dir"] + (["\\\\server\\share\\dir"] if on_windows() else [])
        for text in written:
            result = self.ostrel("stat", text)
            if on_windows() and result.returncode == EXIT_CODES["UNKNOWN_ERROR"]:
                # A Wine prefix without a dosdevices/unc folder (one that no share suite has used)
                # cannot look for a share at all: "Bad device type", code 66, of the location.
                self.assertIn(b"Path was: " + expected + b" (", result.stderr)
                continue
            self.assertEqual(result.returncode, EXIT_CODES["NOT_FOUND"], result.stderr)
            self.assertEqual(result.stdout.splitlines()[0], b"location  " + expected)


MANUAL_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "host", "ostrel.1")


def help_entries(text, section):
    """The first words of the lines of a section ("Options:", "Positionals:", "Subcommands:")
    of CLI11's help: "-l,--long" gives -l and --long."""
    entries = []
    lines = text.splitlines()
    if section not in lines:
        return entries
    for line in lines[lines.index(section) + 1:]:
        if not line.startswith("  "):
            break
        entries += line.split()[0].split(",")
    return entries


def manual_page():
    """The manual page's text with troff's escapes of dashes and fonts undone, and the tags
    of its tagged paragraphs (the line after each .TP) in the same form."""
    def plain(line):
        line = re.sub(r"\\f[BIRP]", "", line.replace("\\-", "-"))
        line = re.sub(r"^\.[A-Z]+ ?", "", line)
        return line.replace('"', "")
    with open(MANUAL_PAGE, encoding="utf-8") as f:
        lines = f.read().splitlines()
    tags = [plain(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line.startswith(".TP")]
    return "\n".join(plain(line) for line in lines), tags


def names_word(text, word):
    return re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(word), text) is not None


class HelpTest(FolderTest):

    def shell_help(self, *commands):
        script = "".join("help %s\n" % name for name in commands or ("",)).encode()
        result = self.ostrel("shell", input=script)
        self.assertSucceeds(result, stdout=None)
        return result.stdout.decode()

    def test_each_command_shows_its_usage_options_and_examples(self):
        commands = help_entries(self.ostrel("--help").stdout.decode(), "Subcommands:")
        self.assertIn("put", commands)
        for name in commands:
            with self.subTest(command=name):
                result = self.ostrel(name, "--help")
                self.assertSucceeds(result, stdout=None)
                text = result.stdout.decode()
                self.assertIn("Usage: ostrel %s [OPTIONS]" % name, text)
                lines = text.splitlines()
                examples = lines[lines.index("Examples:") + 1:]
                examples = examples[:examples.index("")] if "" in examples else examples
                self.assertTrue(examples and all(re.search(r"\bostrel .*\b%s\b" % name, e) for e in examples),
                                text)
        put = self.ostrel("put", "--help").stdout.decode()
        for text in ("LOCAL", "--exclusive", "-r,--recursive", "  ostrel put "):
            self.assertIn(text, put)

    def test_help_shows_what_the_help_option_shows(self):
        self.assertSucceeds(self.ostrel("help"), self.ostrel("--help").stdout)
        commands = help_entries(self.ostrel("--help").stdout.decode(), "Subcommands:")
        for name in commands:
            with self.subTest(command=name):
                self.assertSucceeds(self.ostrel("help", name), self.ostrel(name, "--help").stdout)
        for args in (("help", "nosuch"), ("help", "\x1b[2J")):
            result = self.ostrel(*args)
            self.assertEqual(result.returncode, EXIT_USAGE)
            self.assertEqual(len(error_lines(result.stderr)), 1)
            self.assertIn("there is no command ", error_lines(result.stderr)[0])
            self.assertNotIn(b"\x1b", result.stderr)

    def test_each_shell_command_shows_its_own_help_also_on_the_program_command_line(self):
        shell_list = self.shell_help().splitlines()
        shell_only = [line.split()[0] for line in shell_list[1:] if line.startswith("  ")]
        shell_only = [name for name in shell_only
                      if name not in help_entries(self.ostrel("--help").stdout.decode(), "Subcommands:")]
        self.assertEqual(shell_only, ["open", "close", "cd", "pwd", "quit"])
        for name in shell_only + ["exit"]:
            with self.subTest(command=name):
                inside = self.ostrel("shell", input=("%s --help\n" % name).encode())
                self.assertSucceeds(inside, stdout=None)
                shown = "quit" if name == "exit" else name
                self.assertIn("Usage: %s [OPTIONS]" % shown, inside.stdout.decode())
                outside = self.ostrel(name, "--help")
                self.assertSucceeds(outside, stdout=None)
                self.assertIn("Usage: ostrel %s [OPTIONS]" % shown, outside.stdout.decode())
                self.assertIn("%s is a command of ostrel shell" % shown, outside.stdout.decode())
                self.assertSucceeds(self.ostrel("help", name), outside.stdout)
        # They run only in the shell.
        result = self.ostrel("cd", "sub")
        self.assertEqual(result.returncode, EXIT_USAGE)
        self.assertEqual(error_lines(result.stderr),
                         ["ostrel: usage: cd is a command of ostrel shell: type it there, one command a line "
                          "(ostrel help shell)"])

    def test_the_shells_help_shows_examples_as_shell_lines(self):
        text = self.shell_help("put", "cd", "quit")
        self.assertIn("Usage: put [OPTIONS] LOCAL [LOCATION]", text)
        self.assertIn("Examples:\n  put report.txt docs/\n", text)
        self.assertIn("Examples:\n  cd docs\n", text)
        # Program command lines that pipe into the client are not shell lines.
        self.assertNotIn("ostrel", text.replace("Usage: ostrel", ""))

    def test_the_manual_page_names_every_command_and_option_of_the_help(self):
        page, tags = manual_page()
        first_words = {tag.split()[0] for tag in tags if tag.split()}
        top = self.ostrel("--help").stdout.decode()
        for option in help_entries(top, "Options:"):
            self.assertTrue(any(names_word(tag, option) for tag in tags), "no paragraph for " + option)

        shell_list = self.shell_help().splitlines()
        shell_commands = [line.split()[0] for line in shell_list[1:] if line.startswith("  ")]
        self.assertIn("open", shell_commands)
        helps = [(name, self.ostrel(name, "--help").stdout.decode()) for name in help_entries(top, "Subcommands:")]
        helps += [(name, self.shell_help(name)) for name in shell_commands]
        for name, text in helps:
            with self.subTest(command=name):
                self.assertIn(name, first_words, "no paragraph for the command " + name)
                tag = " ".join(t for t in tags if t.split() and t.split()[0] == name)
                for word in help_entries(text, "Options:") + help_entries(text, "Positionals:"):
                    if word in ("-h", "--help"):
                        self.assertTrue(names_word(page, word))
                    else:
                        self.assertTrue(names_word(tag, word), "%s is not in the paragraph %r" % (word, tag))
        for variable in re.findall(r"\$(\w+)", top):
            self.assertIn(variable, first_words, "no paragraph for the variable " + variable)

    @unittest.skipUnless(shutil.which("groff"), "groff is not installed: the manual page's troff is not checked")
    def test_the_manual_page_formats_without_warnings(self):
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", MANUAL_PAGE], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
        self.assertEqual((result.returncode, result.stderr), (0, b""))


COMPLETION = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "host",
                          "ostrel.bash-completion")


class CompletionTest(FolderTest):

    def complete(self, *words):
        """What the completion offers for the last of `words` after "ostrel"."""
        script = ('. "$1" || exit 9; shift; COMP_WORDS=(ostrel "$@"); COMP_CWORD=$#; '
                  'COMP_LINE="ostrel $*"; COMP_POINT=${#COMP_LINE}; _ostrel; printf "%s\\n" "${COMPREPLY[@]}"')
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", COMPLETION] + list(words),
                                cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return sorted(line for line in result.stdout.decode().splitlines() if line)

    def test_it_completes_commands_options_and_local_paths(self):
        for words, offered in [
                (("",), ["cat", "cp", "get", "help", "ls", "mkdir", "mv", "put", "rm", "rmdir", "shell", "stat"]),
                (("s",), ["shell", "stat"]),
                (("--p",), ["--progress"]),
                (("ls", "--j"), ["--json"]),
                (("put", "--e"), ["--exclusive"]),
                (("-q", "get", "--r"), ["--recursive"]),
                (("ls", "-q", "--q"), ["--quiet"]),
                (("help", "m"), ["mkdir", "mv"]),
                (("cat", "a"), ["a.txt"]),
                (("get", "sub/"), ["sub/b.bin"]),
                (("--cwd", "e"), ["empty"]),
                (("--cwd", "s"), ["sub"]),
                (("--cwd", "=", "s"), ["sub"]),
                (("--cwd", "sub", "l"), ["ls"]),
                (("--module", "a"), ["a.txt"])]:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words), offered)

    def test_it_knows_every_command_and_option_of_the_help(self):
        top = self.ostrel("--help").stdout.decode()
        commands = help_entries(top, "Subcommands:")
        self.assertIn("help", commands)
        self.assertEqual(self.complete(""), sorted(commands))
        self.assertEqual(set(help_entries(top, "Options:")) - set(self.complete("-")), set())
        for name in commands:
            with self.subTest(command=name):
                options = help_entries(self.ostrel(name, "--help").stdout.decode(), "Options:")
                self.assertEqual(set(options) - set(self.complete(name, "-")), set())


# Names that someone who may write to a shared site could plant to fool whoever lists it.
# Any system can hold these: C1 (the one-byte CSI of a terminal), DEL, a line separator and
# a right-to-left override, which shows "exe.txt" as "txt.exe".
PLANTED_ANYWHERE = [b"c1 \xc2\x9b" b"31m csi", b"del\x7f", b"line\xe2\x80\xa8break", b"\xe2\x80\xaetxt.exe"]
# C0 control characters, which Windows does not allow in a name: the Windows build lists
# them under Wine but cannot open them (ERROR_INVALID_NAME).
PLANTED_CONTROLS = [b"\x1b[2J\x1b]0;owned\x07clear", b"evil\nfile                0  2000-01-01T00:00:00Z  fake.txt",
                    b"cr\roverwritten", b"tab\tand\bbackspace"]
# Bytes that are not UTF-8, in the middle of a sequence too: Wine shows them as U+FFFD.
PLANTED_BYTES = [b"lone \xff byte", b"cut \xe6\x97 multibyte", b"surrogate \xed\xa0\x80", b"overlong \xc0\xaf"]

# What must never reach the output from a name: control characters (C0 but the line break,
# DEL, C1), line and paragraph separators and the bidirectional controls.
UNSAFE_CHARACTERS = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f\u2028\u2029\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]")


class PlantedNamesTest(FolderTest):
    """planted/ holds a file of each planted name and a folder of a planted name with a file
    of another; openable/ the same of the names that every system can open."""

    def setUp(self):
        super().setUp()
        self.planted = PLANTED_ANYWHERE + PLANTED_CONTROLS + PLANTED_BYTES
        for folder, names in (("planted", self.planted), ("openable", PLANTED_ANYWHERE)):
            base = os.fsencode(self.path(folder))
            os.makedirs(os.path.join(base, b"dir " + names[0]))
            write(os.path.join(base, b"dir " + names[0], names[-1]), b"inner")
            for name in names:
                write(os.path.join(base, name), name)

    def site(self, folder):
        """The folder's planted names as the client sees them and exactly: on Windows as Wine
        shows them, with U+FFFD for what is not UTF-8."""
        return sorted(os.listdir(os.fsencode(self.path(folder)))) if not on_windows() else \
            sorted(json_names(self.ostrel("ls", "--json", folder).stdout))

    def assertSafe(self, output, allowed="\n"):
        """Valid UTF-8 without a character that is unsafe to print."""
        text = output.decode("utf-8")
        self.assertEqual([c for c in UNSAFE_CHARACTERS.findall(text) if c not in allowed], [], output)

    def assertSafeFailure(self, result, category):
        self.assertFailsWith(result, category)
        self.assertSafe(result.stderr)

    def shell_words(self, lines):
        """What bash reads each line as, which must be one word each."""
        script = "".join("printf '%%s\\0' %s\n" % line for line in lines).encode()
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return result.stdout.split(b"\0")[:-1]

    def listed_words(self, *args):
        """The names an ls prints, one a line, read back as bash reads them."""
        result = self.ostrel(*args)
        self.assertSucceeds(result, stdout=None)
        self.assertSafe(result.stdout)
        lines = result.stdout.decode().splitlines()
        if "-l" in args:
            lines = [re.match(r"^(?:file  |folder) +(?:\d+|-)  \S+  (.+)$", line).group(1) for line in lines]
        return self.shell_words(lines)

    def test_ls_lists_each_name_on_one_line_that_a_shell_reads_back_as_the_name(self):
        names = self.site("planted")
        self.assertEqual(len(names), len(self.planted) + 1)
        if not on_windows():
            self.assertEqual(sorted(self.listed_words("ls", "planted")),
                             sorted(self.planted + [b"dir " + self.planted[0]]))
        for args in (("ls", "planted"), ("-q", "ls", "planted"), ("ls", "-l", "planted"),
                     ("ls", "-q", "-l", "planted")):
            with self.subTest(args=args):
                self.assertEqual(sorted(self.listed_words(*args)), names)
        # Under Wine the names that are text keep every character.
        self.assertEqual(set(PLANTED_ANYWHERE + PLANTED_CONTROLS) - set(names), set())

    def test_json_is_strict_utf8_and_gives_every_name_exactly(self):
        result = self.ostrel("ls", "--json", "planted")
        self.assertSucceeds(result, stdout=None)
        entries = json.loads(result.stdout.decode("utf-8"))
        for entry in entries:
            for value in entry.values():
                if isinstance(value, str):
                    value.encode("utf-8")  # no lone surrogate
        self.assertEqual(len(entries), len(self.planted) + 1)
        names = json_names(result.stdout)
        if not on_windows():
            self.assertEqual(sorted(names), sorted(os.listdir(os.fsencode(self.path("planted")))))
            self.assertEqual([e["nameUri"] for e in entries if "nameUri" in e],
                             sorted(urllib.parse.quote(name, safe="") for name in PLANTED_BYTES))
        for name in PLANTED_ANYWHERE + PLANTED_CONTROLS:
            self.assertIn({"name": name.decode(), "kind": "file", "size": len(name)},
                          [{k: e[k] for k in ("name", "kind", "size")} for e in entries])
        for name in (PLANTED_ANYWHERE if on_windows() else self.planted):
            with self.subTest(name=name):
                status = self.ostrel("stat", "--json", os.fsdecode(b"planted/" + name))
                self.assertSucceeds(status, stdout=None)
                location = json.loads(status.stdout.decode("utf-8"))["location"]
                self.assertTrue(urllib.parse.unquote_to_bytes(location).endswith(b"/planted/" + name), location)

    def test_stat_and_the_errors_of_every_command_show_a_planted_name_safely_on_one_line(self):
        for name in self.planted:
            planted = os.fsdecode(b"planted/" + name)
            opens = not on_windows() or name in PLANTED_ANYWHERE
            with self.subTest(name=name):
                if not opens:
                    # Windows takes no control character in a name (INVALID_PATH), and under Wine
                    # bytes that are not UTF-8 name no file (NOT_FOUND): a URI names them anyway.
                    location = file_uri(self.path("planted")) + "/" + urllib.parse.quote(name, safe="")
                    for args in (("stat", location), ("cat", location), ("rmdir", location)):
                        result = self.ostrel(*args)
                        self.assertEqual(result.returncode,
                                         EXIT_CODES["INVALID_PATH" if name in PLANTED_CONTROLS else "NOT_FOUND"])
                        self.assertEqual(len(error_lines(result.stderr)), 1, result.stderr)
                        self.assertSafe(result.stdout + result.stderr)
                    continue
                status = self.ostrel("stat", planted)
                self.assertSucceeds(status, stdout=None)
                self.assertSafe(status.stdout)
                lines = status.stdout.decode().splitlines()
                self.assertEqual([line.split()[0] for line in lines],
                                 ["location", "exists", "kind", "size", "created", "modified", "accessed"])
                self.assertTrue(urllib.parse.unquote_to_bytes(lines[0].split()[1]).endswith(b"/planted/" + name))
                missing = self.ostrel("stat", planted + "-missing")
                self.assertEqual((missing.returncode, len(error_lines(missing.stderr))), (EXIT_CODES["NOT_FOUND"], 1))
                self.assertSafe(missing.stdout + missing.stderr)
                self.assertSafeFailure(self.ostrel("cat", planted + "-missing"), "NOT_FOUND")
                self.assertSafeFailure(self.ostrel("mkdir", planted), "ALREADY_EXISTS")
                self.assertSafeFailure(self.ostrel("rmdir", planted), "NOT_A_DIRECTORY")
                self.assertSafeFailure(self.ostrel("mv", planted + "-missing", "elsewhere"), "NOT_FOUND")
                # The client's own messages name local paths as they are.
                self.assertSafeFailure(self.ostrel("put", native(self.path(planted + "-missing")), "x"), "NOT_FOUND")
                self.assertSafeFailure(self.ostrel("get", "a.txt", native(self.path(planted + "/x"))),
                                       "NOT_A_DIRECTORY" if not on_windows() else "NOT_FOUND")
                self.assertSucceeds(self.ostrel("mv", planted, planted + " moved"))
                self.assertSucceeds(self.ostrel("mv", planted + " moved", planted))
        self.assertEqual(sorted(os.listdir(os.fsencode(self.path("planted")))),
                         sorted(self.planted + [b"dir " + self.planted[0]]))

    def test_progress_labels_and_walk_notes_show_planted_names_safely(self):
        folder = "openable" if on_windows() else "planted"
        for name in PLANTED_ANYWHERE + ([] if on_windows() else PLANTED_CONTROLS + PLANTED_BYTES):
            with self.subTest(name=name):
                result = self.ostrel("--progress", "get", os.fsdecode(os.fsencode(folder + "/") + name), "got.bin")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stderr, rb"^\r[^\n]*100%[^\n]*\n$")
                self.assertSafe(result.stderr, allowed="\r\n")
                self.assertEqual(read(self.path("got.bin")), name)
        for args in (("get", "-r", folder, "got"), ("cp", "-r", folder, "copy"), ("put", "-r", "got", "put back"),
                     ("cat", os.fsdecode(os.fsencode(folder + "/dir ") + PLANTED_ANYWHERE[0] + b"/")
                      + os.fsdecode((PLANTED_ANYWHERE if on_windows() else self.planted)[-1])),
                     ("rm", "-r", "copy")):
            with self.subTest(args=args):
                result = self.ostrel("--progress", *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertSafe(result.stderr, allowed="\r\n")
        self.assertEqual(tree(self.path("put back")), tree(self.path(folder)))

    def test_walks_never_take_two_names_for_one(self):
        # Wine shows both bytes that are not text as U+FFFD, so its listing gives one name for
        # two files: the walk refuses that folder. The Linux layer reads the bytes ED B2 80 and
        # the lone byte 80 as two names, so there both files are walked, each once.
        twins = [b"n\x80n", b"n\x81n"] if on_windows() else [b"\x80", b"\xed\xb2\x80"]
        for name in twins:
            write(os.path.join(os.fsencode(self.path("twins")), name), name)
        before = tree(self.path("twins"))
        for args in (["get", "-r", "twins", native(self.path("got"))], ["cp", "-r", "twins", "copy"],
                     ["rm", "-r", "twins"]):
            with self.subTest(args=args):
                result = self.ostrel(*args)
                if on_windows():
                    self.assertSafeFailure(result, "INVALID_PATH")
                    self.assertIn(b"twice: two names that this system cannot tell apart", result.stderr)
                    self.assertEqual(tree(self.path("twins")), before)
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                if args[0] != "rm":
                    self.assertEqual(tree(self.path(os.path.basename(args[-1]))), before)
        if on_windows():
            self.assertEqual(os.listdir(self.path("got")), [])
            self.assertEqual(os.listdir(self.path("copy")), [])
        else:
            self.assertFalse(os.path.lexists(self.path("twins")))

    @linux_only("Wine cannot look at a Unix pipe (code 87), so the walk stops there instead")
    def test_a_walks_note_of_a_planted_pipe_stays_one_safe_line(self):
        local = os.fsencode(self.path("local"))
        os.mkdir(local)
        for name in PLANTED_CONTROLS + PLANTED_BYTES:
            os.mkfifo(os.path.join(local, name + b"\nostrel: forged note"))
        result = self.ostrel("put", "-r", "local", "remote", timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertSafe(result.stderr)
        notes = error_lines(result.stderr)
        self.assertEqual(len(notes), len(PLANTED_CONTROLS + PLANTED_BYTES), notes)
        self.assertTrue(all(re.match(r"^ostrel: skipped .*: a pipe, device or socket, which walks do not copy$", n) for n in notes), notes)

    def test_the_shell_shows_planted_words_and_names_safely(self):
        folder = "dir " + os.fsdecode(PLANTED_ANYWHERE[0])
        script = ("frob\x1b[2J\nhelp \x1b]0;owned\x07\nls planted\ncd 'openable/%s'\npwd\nls\n" % folder).encode()
        result = self.ostrel("shell", input=script)
        self.assertSafe(result.stdout)
        self.assertSafe(result.stderr)
        self.assertEqual(len(error_lines(result.stderr)), 2, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), len(self.planted) + 1 + 1 + 1)
        self.assertEqual(urllib.parse.unquote_to_bytes(lines[-2]),
                         (file_uri(self.path("openable")) + "/dir ").encode() + PLANTED_ANYWHERE[0] + b"/")
        self.assertEqual(self.shell_words(lines[-1:]), [PLANTED_ANYWHERE[-1]])

    def test_every_byte_and_hostile_names_list_as_words_that_read_back(self):
        hostile = [b"n" + bytes([byte]) + b"n" for byte in range(1, 256) if byte != ord("/")]
        hostile += [b"\x1b" * 255, b"\xff" * 255, b"'" * 255, b"\\" * 255, b"'\"\\$`!{}*?" * 25, b"-rf", b"--help",
                    b"-", b"~", b"~root", b"#", b"'", b"''", b'"', b"\xe6\x97\xa5\xe6", b"\xf0\x9f\x98", b"a\xc2"]
        os.mkdir(self.path("hostile"))
        for name in hostile:
            write(os.path.join(os.fsencode(self.path("hostile")), name), b"")
        names = self.site("hostile")
        self.assertEqual(len(names), len(hostile))
        if not on_windows():
            self.assertEqual(names, sorted(hostile))
        self.assertEqual(sorted(self.listed_words("ls", "hostile")), names)
        self.assertEqual(sorted(self.listed_words("ls", "-l", "hostile")), names)


class NameSpacePathTest(FolderTest):

    @unittest.skipUnless(on_windows(), "only Windows has the \\\\?\\ and \\\\.\\ name spaces")
    def test_a_path_of_the_systems_name_spaces_is_refused_not_read_as_another_path(self):
        # "\\.\tmp\x" names the device "tmp"; it was taken as Z:\tmp\x, and "\\." as Z:\.
        before = tree(self.root)
        planted = native(self.path("planted.txt"))
        refused = "is a path of the system's own name spaces"
        for text in ("\\\\.\\" + planted[3:], "//./" + planted[3:].replace("\\", "/"), "\\\\?\\" + planted,
                     "\\??\\" + planted):
            self.assertFailsWith(self.ostrel("put", "-", text, input=b"planted\n"), "INVALID_PATH",
                                 '"%s" %s' % (text, refused))
        self.assertFailsWith(self.ostrel("--cwd", "\\\\.", "ls"), "INVALID_PATH", '"\\\\." ' + refused)
        self.assertEqual(tree(self.root), before)


class ShellTest(FolderTest):

    def test_shell_runs_a_script_on_one_connection(self):
        script = "\n".join([
            "pwd",
            "mkdir made",
            "cd made",
            "put a.txt 'the copy.txt'",
            "ls -l",
            'stat "the copy.txt"',
            "get 'the copy.txt' back.txt",
            "pwd",
            "cd ..",
            "bogus",
            "ls missing",
            "close",
            "ls",
            "open .",
            "# a comment, then a blank line",
            "",
            "rm -r made",
            "ls",
            "help",
            "help get",
            "quit",
            "mkdir never-made",
        ]) + "\n"
        result = self.ostrel("shell", input=script.encode())
        out = result.stdout.decode()
        home = file_uri(self.root) + "/"
        self.assertTrue(out.startswith(home + "\n"), out)
        self.assertRegex(out, r"\nfile   +6  \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  'the copy\.txt'\n")
        self.assertIn("\nlocation  %s\nexists    yes\nkind      file\nsize      6\n" % (home + "made/the%20copy.txt"),
                      out)
        self.assertIn("\n%smade/\n" % home, out)
        self.assertIn("\na.txt\nback.txt\nempty\nsub\n", out)
        self.assertRegex(out, r"\n  open +connect to another folder\n")
        self.assertIn("Usage: get [OPTIONS] LOCATION [LOCAL]", out)
        self.assertEqual(read(self.path("back.txt")), b"alpha\n")
        self.assertFalse(os.path.exists(self.path("made")))
        self.assertFalse(os.path.exists(self.path("never-made")))

        errors = error_lines(result.stderr)
        self.assertEqual(len(errors), 3, errors)
        self.assertRegex(errors[0], r"^ostrel: usage: ")
        self.assertRegex(errors[1], r"^ostrel: NOT_FOUND: ")
        self.assertRegex(errors[2], r"^ostrel: NOT_CONNECTED")
        # The shell goes on after a failure and ends with the code of the last one.
        self.assertEqual(result.returncode, EXIT_CODES["NOT_CONNECTED"])

    def test_a_line_of_an_unknown_command_reads_as_at_the_top_level_and_fails_as_usage(self):
        top = self.ostrel("frob", "x")
        result = self.ostrel("shell", input=b"frob x\nls sub\n")
        self.assertEqual(result.stdout, b"b.bin\n")
        self.assertEqual(result.stderr, top.stderr)
        self.assertIn(b"there is no command frob", result.stderr)
        self.assertEqual(result.returncode, EXIT_USAGE)

    def test_a_line_of_stat_of_a_missing_object_fails_that_line(self):
        result = self.ostrel("shell", input=b"stat missing\nls sub\n")
        self.assertEqual(result.stdout.decode(),
                         "location  %s\nexists    no\nb.bin\n" % file_uri(self.path("missing")))
        self.assertRegex(result.stderr.decode(), r"^ostrel: NOT_FOUND: nothing exists at file:[^\n]*\n$")
        self.assertEqual(result.returncode, EXIT_CODES["NOT_FOUND"])
        # A later failure sets the exit, as after any failed line.
        self.assertEqual(self.ostrel("shell", input=b"stat missing\nmkdir sub\n").returncode,
                         EXIT_CODES["ALREADY_EXISTS"])
        self.assertSucceeds(self.ostrel("shell", input=b"stat --json a.txt\n"), stdout=None)

    def test_shell_at_a_location_exits_0_when_every_command_succeeds(self):
        result = self.ostrel("shell", "sub", input=b"ls\npwd\n")
        self.assertSucceeds(result, ("b.bin\n%s/sub/\n" % file_uri(self.root)).encode())


class PseudoTerminal:
    """A pseudo-terminal whose far end is the client's standard error."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.seen = b""

    def close(self):
        os.close(self.master)

    def read_available(self, wait=0.05):
        while True:
            ready, _, _ = select.select([self.master], [], [], wait)
            if not ready:
                return
            try:
                chunk = os.read(self.master, 65536)
            except OSError as error:
                if error.errno == errno.EIO:  # the client has closed its end
                    return
                raise
            if not chunk:
                return
            self.seen += chunk
            wait = 0


@linux_only("the progress display is tested on a Linux pseudo-terminal")
class ProgressTest(FolderTest):

    def spawn(self, *args, stderr, stdout=subprocess.DEVNULL):
        process = subprocess.Popen(command(*args), cwd=self.root, stdin=subprocess.DEVNULL, stdout=stdout,
                                   stderr=stderr)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def spawn_into_pipe(self, *args, stderr):
        """Starts the client with its standard output into a pipe: a `get ... -` written no
        faster than the test reads. Returns the process and the pipe's reading end."""
        reader, writer = os.pipe()
        process = self.spawn(*args, stderr=stderr, stdout=writer)
        os.close(writer)
        return process, reader

    def read_pipe_slowly_until(self, reader, terminal, pattern, process):
        """Drains the pipe a block at a time, so the transfer lasts, until the terminal shows
        `pattern`; then drains it at full speed. Returns what the pipe delivered."""
        received = b""
        deadline = time.monotonic() + TIMEOUT
        with open(reader, "rb", buffering=0) as source:
            while not re.search(pattern, terminal.seen) and time.monotonic() < deadline:
                chunk = source.read(64 * 1024)
                if not chunk:
                    break
                received += chunk
                terminal.read_available(wait=0.02)
            while True:
                chunk = source.read(1024 * 1024)
                if not chunk:
                    break
                received += chunk
        process.wait(TIMEOUT)
        terminal.read_available()
        return received

    def test_a_long_transfer_shows_a_bar_with_done_total_rate_and_time_left(self):
        content = random.Random(3).randbytes(8 * 1024 * 1024)
        write(self.path("big.bin"), content)
        terminal = PseudoTerminal()
        self.addCleanup(terminal.close)
        process, reader = self.spawn_into_pipe("get", "big.bin", "-", stderr=terminal.slave)
        os.close(terminal.slave)
        bar = rb"\rbig\.bin  \[[#.]{10,24}\] +\d+% +[\d.]+ (B|KiB|MiB) / 8\.0 MiB +[\d.]+ (B|KiB|MiB)/s +(\d+:\d\d|--:--) left"
        received = self.read_pipe_slowly_until(reader, terminal, bar, process)
        self.assertEqual(process.returncode, 0, terminal.seen)
        self.assertEqual(received, content)
        self.assertRegex(terminal.seen, bar)
        self.assertRegex(terminal.seen, rb"100% +8\.0 MiB / 8\.0 MiB .*\n$")

    def test_an_unknown_total_shows_a_spinner_with_bytes_done(self):
        os.mkfifo(self.path("fifo"))
        terminal = PseudoTerminal()
        self.addCleanup(terminal.close)
        process = self.spawn("put", "fifo", "received.bin", stderr=terminal.slave)
        os.close(terminal.slave)
        spinner = rb"\r(received\.bin|fifo)  [|/\\-] [\d.]+ (B|KiB|MiB)  [\d.]+ (B|KiB|MiB)/s"
        sent = b""
        deadline = time.monotonic() + TIMEOUT
        with open(self.path("fifo"), "wb", buffering=0) as sink:
            while not re.search(spinner, terminal.seen) and time.monotonic() < deadline:
                sink.write(b"x" * 4096)
                sent += b"x" * 4096
                terminal.read_available(wait=0.02)
        process.wait(TIMEOUT)
        terminal.read_available()
        self.assertEqual(process.returncode, 0, terminal.seen)
        self.assertRegex(terminal.seen, spinner)
        self.assertEqual(read(self.path("received.bin")), sent)

    def test_nothing_on_a_pipe_unless_asked_and_nothing_with_quiet(self):
        write(self.path("big.bin"), b"z" * (2 * 1024 * 1024))
        self.assertSucceeds(self.ostrel("cp", "big.bin", "copy1.bin"))
        forced = self.ostrel("--progress", "cp", "big.bin", "copy2.bin")
        self.assertEqual(forced.returncode, 0)
        self.assertRegex(forced.stderr, rb"^\r.*100% +2\.0 MiB / 2\.0 MiB .*\n$")

        terminal = PseudoTerminal()
        self.addCleanup(terminal.close)
        process, reader = self.spawn_into_pipe("-q", "get", "big.bin", "-", stderr=terminal.slave)
        os.close(terminal.slave)
        with open(reader, "rb", buffering=0) as source:
            # Slow enough that the display would have appeared.
            for _ in range(20):
                if not source.read(64 * 1024):
                    break
                terminal.read_available(wait=0.02)
            source.read()
        process.wait(TIMEOUT)
        terminal.read_available()
        self.assertEqual(process.returncode, 0)
        self.assertEqual(terminal.seen, b"")


@linux_only("Ctrl-C is tested with SIGINT on Linux")
class InterruptTest(FolderTest):

    def start_put_from_fifo(self):
        """Starts `put fifo big.bin` and feeds it until its partial file exists, so the
        transfer is certainly in progress. Returns the process and the FIFO's open end."""
        os.mkfifo(self.path("fifo"))
        process = subprocess.Popen(command("put", "fifo", "big.bin"), cwd=self.root, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        sink = os.open(self.path("fifo"), os.O_WRONLY)
        self.addCleanup(lambda: os.close(sink))
        os.set_blocking(sink, False)
        deadline = time.monotonic() + TIMEOUT
        while not self.partials("big.bin"):
            self.assertLess(time.monotonic(), deadline, "the transfer did not start")
            self.feed(sink)
            time.sleep(0.01)
        return process, sink

    def feed(self, sink):
        try:
            os.write(sink, b"y" * 4096)
        except (BlockingIOError, BrokenPipeError):
            pass

    def test_ctrl_c_during_a_large_put_aborts_it_leaves_no_file_and_exits_130(self):
        process, sink = self.start_put_from_fifo()
        process.send_signal(signal.SIGINT)
        # Keep data coming, never the end: the channel notices the abort at its next block.
        deadline = time.monotonic() + TIMEOUT
        while process.poll() is None:
            self.assertLess(time.monotonic(), deadline, "the client did not stop")
            self.feed(sink)
            time.sleep(0.01)
        _, stderr = process.communicate()
        self.assertEqual(process.returncode, 130, stderr)
        self.assertEqual(error_lines(stderr), ["ostrel: ABORTED"])
        self.assertFalse(os.path.exists(self.path("big.bin")))
        self.assertEqual(self.partials("big.bin"), [])

    def test_ctrl_c_while_the_fifo_is_idle_aborts_removes_the_destination_and_exits_130(self):
        process, _ = self.start_put_from_fifo()
        # No more data and the writer holds the FIFO open: only a read that gives up when
        # interrupted lets the transfer end.
        process.send_signal(signal.SIGINT)
        try:
            process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the client still waits for its idle FIFO after Ctrl-C")
        _, stderr = process.communicate()
        self.assertEqual(process.returncode, 130, stderr)
        self.assertEqual(error_lines(stderr), ["ostrel: ABORTED"])
        self.assertFalse(os.path.exists(self.path("big.bin")))
        self.assertEqual(self.partials("big.bin"), [])

    def test_a_shell_reads_its_next_fifo_after_ctrl_c_aborted_one(self):
        os.mkfifo(self.path("first"))
        os.mkfifo(self.path("second"))
        process = subprocess.Popen(command("shell"), cwd=self.root, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        process.stdin.write(b"put first first.bin\n")
        process.stdin.flush()
        # The first FIFO goes quiet with its writer still there: only Ctrl-C ends that put.
        first = os.open(self.path("first"), os.O_WRONLY)
        self.addCleanup(lambda: os.close(first))
        os.write(first, b"x" * 100000)
        deadline = time.monotonic() + TIMEOUT
        self.wait_for_partial("first.bin", process=process)
        process.send_signal(signal.SIGINT)
        process.stdin.write(b"put second second.bin\nquit\n")
        process.stdin.flush()
        # Opened once the shell's next put has opened it for reading.
        while True:
            try:
                second = os.open(self.path("second"), os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as error:
                self.assertEqual(error.errno, errno.ENXIO)
                self.assertIsNone(process.poll(), "the shell ended before its second put")
                self.assertLess(time.monotonic(), deadline + TIMEOUT, "the second put did not start")
                time.sleep(0.01)
        os.write(second, b"the second input")
        os.close(second)
        try:
            _, stderr = process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the shell did not go on after the aborted put")
        self.assertEqual(error_lines(stderr), ["ostrel: ABORTED"])
        self.assertFalse(os.path.exists(self.path("first.bin")))
        self.assertEqual(read(self.path("second.bin")), b"the second input")

    def test_ctrl_c_while_the_module_loads_exits_130(self):
        if sanitized_client("tsan"):
            self.skipTest("ThreadSanitizer runs a signal's handler only at a call it intercepts, and the "
                          "loader's read of the module is none")
        # A module file that is a FIFO: loading it waits until the test writes, so that Ctrl-C
        # certainly comes before any operation.
        os.mkfifo(self.path("module.so"))
        process = subprocess.Popen(command("--module", self.path("module.so"), "ls"), cwd=self.root,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        # Opens once the client has opened it to load it.
        writer = os.open(self.path("module.so"), os.O_WRONLY)
        self.addCleanup(os.close, writer)
        process.send_signal(signal.SIGINT)
        try:
            _, stderr = process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the client did not end on Ctrl-C while its module loaded")
        self.assertEqual(process.returncode, 130, stderr)

    def test_a_second_ctrl_c_exits_at_once(self):
        process, _ = self.start_put_from_fifo()
        # No more data: the transfer waits on its source until the first press has made its
        # read give up, and a second press in that moment ends the program at once. Signals
        # sent close together may arrive as one, so presses go on until it has ended.
        process.send_signal(signal.SIGINT)
        deadline = time.monotonic() + TIMEOUT
        while process.poll() is None:
            self.assertLess(time.monotonic(), deadline, "the client did not stop")
            process.send_signal(signal.SIGINT)
            try:
                process.wait(0.05)
            except subprocess.TimeoutExpired:
                pass
        _, stderr = process.communicate()
        self.assertEqual(process.returncode, 130)
        # Either the abort removed the partial file in time, or the end names what it left.
        self.assertFalse(os.path.exists(self.path("big.bin")))
        for partial in self.partials("big.bin"):
            self.assertIn("ostrel: interrupted at once; %s may be left incomplete" % file_uri(self.path(partial)),
                          error_lines(stderr))


class IdleInputInterruptTest(FolderTest):
    """Ctrl-C while `put -` waits on a pipe that has gone quiet: the test holds the pipe open
    and idle, so only an input that gives up lets the client end."""

    def start_put_from_idle_pipe(self, sent):
        process = self.start_put_from_pipe("slow.bin", b"\0" * sent)
        # The channel writes whole blocks: all but the last part block have arrived once the
        # client has read what was sent and waits for more.
        whole_blocks = sent // 4096 * 4096
        self.wait_for_partial("slow.bin", whole_blocks, process)
        return process

    def test_ctrl_c_while_the_input_is_idle_aborts_removes_the_destination_and_exits_130(self):
        process = self.start_put_from_idle_pipe(100000)
        process.send_signal(signal.SIGINT)
        try:
            process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the client still waits for its idle input after Ctrl-C")
        stderr = process.stderr.read()
        self.assertEqual(process.returncode, 130, stderr)
        self.assertEqual(error_lines(stderr), ["ostrel: ABORTED"])
        self.assertFalse(os.path.exists(self.path("slow.bin")))
        self.assertEqual(self.partials("slow.bin"), [])

    def test_an_abort_never_leaves_a_partial_destination_unannounced(self):
        """Ctrl-C at moments spread over a short transfer, some after its last write: each
        run either succeeds with the whole file, or is aborted with no file, or is aborted
        too late and says that the file is whole."""
        chunk = 64 * 1024
        content = random.Random(11).randbytes(40 * chunk)
        pause = 0.005
        # Steps of the feeding loop: one chunk and a pause each, then pauses after the end.
        steps = len(content) // chunk + 40
        rounds = 4 if on_windows() else 24
        outcomes = set()
        for round in range(rounds):
            with self.subTest(round=round):
                if os.path.exists(self.path("raced.bin")):
                    os.remove(self.path("raced.bin"))
                process = subprocess.Popen(command("put", "-", "raced.bin"), cwd=self.root, stdin=subprocess.PIPE,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                # The first chunk, until the transfer has begun (so that Ctrl-C is the
                # client's to handle); then the rest, a chunk at a time, and the signal at a
                # later step each round: early, near the end, or after it.
                signal_step = 1 + round * (steps - 1) // rounds
                process.stdin.write(content[:chunk])
                process.stdin.flush()
                self.wait_for_partial("raced.bin")
                for step in range(1, steps):
                    if step == signal_step:
                        process.send_signal(signal.SIGINT)
                    if step * chunk < len(content):
                        try:
                            process.stdin.write(content[step * chunk:(step + 1) * chunk])
                            process.stdin.flush()
                        except BrokenPipeError:
                            pass
                    elif not process.stdin.closed:
                        process.stdin.close()
                    if process.poll() is not None:
                        break
                    time.sleep(pause)
                if not process.stdin.closed:
                    try:
                        process.stdin.close()
                    except BrokenPipeError:
                        pass
                process.wait(TIMEOUT)
                stderr = process.stderr.read()
                process.stderr.close()
                lines = error_lines(stderr)
                exists = os.path.exists(self.path("raced.bin"))
                if process.returncode == 0:
                    outcomes.add("completed")
                    self.assertEqual(read(self.path("raced.bin")), content)
                elif on_windows() and process.returncode < 0:
                    # The client never ends by a signal under Wine (a fault of its own ends
                    # it with an exception code). Wine turns SIGINT into Ctrl-C on a
                    # thread it starts for it, and one that arrives while Wine tears the
                    # process down can crash it (SIGSEGV), or stall it until the wineserver
                    # kills it (SIGKILL); a Windows console has no such moment. What is left
                    # can still be checked: the whole of what was sent, or the start of it in
                    # a partial file, nothing else.
                    outcomes.add("ended by Wine with signal %d" % -process.returncode)
                    if exists:
                        self.assertEqual(read(self.path("raced.bin")), content)
                    for partial in self.partials("raced.bin"):
                        self.assertTrue(content.startswith(read(self.path(partial))))
                        os.remove(self.path(partial))
                else:
                    self.assertEqual(process.returncode, 130, lines)
                    if not lines:
                        # Ctrl-C between operations ends the client at once: the transfer
                        # had ended before it, with the whole file.
                        outcomes.add("after the transfer")
                        self.assertEqual(read(self.path("raced.bin")), content)
                    elif exists:
                        outcomes.add("too late")
                        self.assertRegex(lines[0], r"^ostrel: ABORTED: too late: the transfer had completed, .* is whole$")
                        self.assertEqual(read(self.path("raced.bin")), content)
                    else:
                        outcomes.add("aborted")
                        self.assertEqual(lines, ["ostrel: ABORTED"])
                    self.assertEqual(self.partials("raced.bin"), [])
        # Which outcomes a machine shows depends on its speed; every one of them was checked.
        print("outcomes seen: %s" % ", ".join(sorted(outcomes)), file=sys.stderr)


class ReplacementTest(FolderTest):
    """put and cp onto a file that exists: the new version is written beside it and takes its
    name only when whole; until then the old one stays as it was."""

    OLD = b"the old version\n"

    def setUp(self):
        super().setUp()
        self.new = random.Random(13).randbytes(300000)
        write(self.path("new.bin"), self.new)
        write(self.path("site/d.bin"), self.OLD)

    def assertOnlyTheOldVersion(self, name="site/d.bin"):
        self.assertEqual(read(self.path(name)), self.OLD)
        folder, base = os.path.split(name)
        self.assertEqual(self.partials(base, folder), [])

    def start_put(self, first):
        return self.start_put_from_pipe("site/d.bin", first)

    def finish_put(self, process, rest=b""):
        process.stdin.write(rest)
        process.stdin.close()
        process.wait(TIMEOUT)
        return process.returncode, process.stderr.read()

    def interrupt_put(self, process):
        """Ctrl-C to a put whose input stays open and quiet: only the abort ends it."""
        process.send_signal(signal.SIGINT)
        try:
            process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the client still waits for its input after Ctrl-C")
        return process.returncode, process.stderr.read()

    def test_a_hard_link_of_the_destination_keeps_the_old_version(self):
        # The new bytes were written through the file, and so reached its other names.
        os.link(self.path("site/d.bin"), self.path("site/other-name.bin"))
        for args in (["put", native(self.path("new.bin")), "site/d.bin"], ["cp", "new.bin", "site/d.bin"]):
            self.assertSucceeds(self.ostrel(*args))
            self.assertEqual(read(self.path("site/d.bin")), self.new, args)
            self.assertEqual(read(self.path("site/other-name.bin")), self.OLD, args)
            self.assertEqual(self.partials("d.bin", "site"), [])

    def test_a_read_only_destination_is_refused_and_stays_as_it_was(self):
        # Removing a read-only file succeeds: a replacement must not turn the refusal into that.
        os.chmod(self.path("site/d.bin"), 0o444)
        for args in (["put", native(self.path("new.bin")), "site/d.bin"], ["cp", "new.bin", "site/d.bin"],
                     ["put", "-", "site/d.bin"]):
            result = self.ostrel(*args, input=b"from standard input\n")
            self.assertFailsWith(result, "PERMISSION_DENIED",
                                 "not replacing %s: it is read-only" % file_uri(self.path("site/d.bin")))
            self.assertOnlyTheOldVersion()
            self.assertEqual(stat.S_IMODE(os.stat(self.path("site/d.bin")).st_mode), 0o444)

    def test_a_link_at_the_destination_is_replaced_itself_never_written_through(self):
        write(self.path("outside/o.txt"), b"outside\n")
        os.symlink("../outside/o.txt", self.path("site/link.txt"))
        for args in (["put", native(self.path("new.bin")), "site/link.txt"], ["cp", "new.bin", "site/link.txt"]):
            result = self.ostrel(*args)
            self.assertEqual(read(self.path("outside/o.txt")), b"outside\n", args)
            if on_windows():
                # Wine removes a Unix link's target instead of the link.
                self.assertFailsWith(result, "NOT_SUPPORTED", "it is a link that this system follows when removing")
                self.assertEqual(os.readlink(self.path("site/link.txt")), "../outside/o.txt")
            else:
                self.assertSucceeds(result)
                self.assertFalse(os.path.islink(self.path("site/link.txt")))
                self.assertEqual(read(self.path("site/link.txt")), self.new)
                os.remove(self.path("site/link.txt"))
                os.symlink("../outside/o.txt", self.path("site/link.txt"))

    def test_a_failed_or_aborted_put_keeps_the_old_version_and_leaves_no_partial_file(self):
        # A folder as standard input fails at its first read, once the partial file is open.
        source = os.open(self.root, os.O_RDONLY)
        self.addCleanup(os.close, source)
        if not on_windows():
            self.assertFailsWith(self.ostrel("put", "-", "site/d.bin", stdin=source), "NOT_A_FILE",
                                 "cannot read standard input")
            self.assertOnlyTheOldVersion()
        process = self.start_put(b"a" * 100000)
        self.wait_for_partial("d.bin", 65536, process, folder="site")
        self.assertEqual(read(self.path("site/d.bin")), self.OLD)
        code, stderr = self.interrupt_put(process)
        if on_windows() and code < 0:
            self.skipTest("Wine ended the client by signal %d while it tore it down" % -code)
        self.assertEqual((code, error_lines(stderr)), (130, ["ostrel: ABORTED"]))
        self.assertOnlyTheOldVersion()

    def test_two_puts_onto_one_name_at_once_leave_one_of_them_whole(self):
        # They wrote into the one file at once: a mix of both, each exit 0.
        first = [b"A" * 100000, b"a" * 200000]
        second = [b"B" * 100000, b"b" * 150000]
        a = self.start_put(first[0])
        self.wait_for_partial("d.bin", 65536, a, folder="site")
        b = self.start_put(second[0])
        deadline = time.monotonic() + TIMEOUT
        while len(self.partials("d.bin", "site")) < 2:
            self.assertLess(time.monotonic(), deadline, "the second put did not start")
            time.sleep(0.01)
        self.assertEqual(read(self.path("site/d.bin")), self.OLD)
        self.assertEqual(self.finish_put(b, second[1]), (0, b""))
        self.assertEqual(read(self.path("site/d.bin")), b"".join(second))
        self.assertEqual(self.finish_put(a, first[1]), (0, b""))
        self.assertEqual(read(self.path("site/d.bin")), b"".join(first))
        self.assertEqual(self.partials("d.bin", "site"), [])

    def test_an_aborted_put_never_removes_what_another_put_finished(self):
        # The abort deleted the destination, by then the other put's finished file.
        a = self.start_put(b"A" * 100000)
        self.wait_for_partial("d.bin", 65536, a, folder="site")
        result = self.ostrel("put", "-", "site/d.bin", input=b"the other put's whole file\n")
        self.assertSucceeds(result)
        code, stderr = self.interrupt_put(a)
        if on_windows() and code < 0:
            self.skipTest("Wine ended the client by signal %d while it tore it down" % -code)
        self.assertEqual((code, error_lines(stderr)), (130, ["ostrel: ABORTED"]))
        self.assertEqual(read(self.path("site/d.bin")), b"the other put's whole file\n")
        self.assertEqual(self.partials("d.bin", "site"), [])

    @linux_only("a small file system is mounted in a private mount namespace; under Wine the "
                "wineserver, outside that namespace, opens the files")
    def test_put_and_cp_onto_a_full_disk_keep_the_old_version(self):
        if shutil.which("unshare") is None:
            self.skipTest("unshare is not installed")
        os.mkdir(self.path("site/small"))
        script = ('mount -t tmpfs -o size=64k ostrel-small site/small || exit 99; '
                  'printf "the old version\\n" >site/small/d.bin; "$@"; code=$?; ls -A site/small; '
                  'cat site/small/d.bin; exit $code')
        for args in (["put", native(self.path("new.bin")), "site/small/d.bin"], ["cp", "new.bin", "site/small/d.bin"]):
            result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"]
                                    + command(*args), cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=TIMEOUT)
            if result.returncode == 99 or b"unshare failed" in result.stderr:
                self.skipTest("no private mount namespace with a tmpfs here: %s" % result.stderr.decode().strip())
            self.assertEqual(result.returncode, EXIT_CODES["NO_SPACE"], result.stderr)
            self.assertRegex(error_lines(result.stderr)[0],
                             r"^ostrel: NO_SPACE: Path was: %s " % re.escape(file_uri(self.path("site/small/d.bin"))))
            # What the folder held at the end, and the old file.
            self.assertEqual(result.stdout, b"d.bin\n" + self.OLD)

    def test_names_of_the_longest_kind_get_partial_files_that_fit(self):
        # 85 characters of 3 bytes: 255 bytes. Counted in UTF-16 units the client's partial
        # file kept the whole name, which the Linux file system refuses (under Wine too).
        name = "\u65e5" * 85
        write(self.path("site/" + name), self.OLD)
        os.mkdir(self.path("got"))
        write(self.path("got/" + name), self.OLD)
        self.assertSucceeds(self.ostrel("put", native(self.path("new.bin")), "site/" + name))
        self.assertEqual(read(self.path("site/" + name)), self.new)
        self.assertSucceeds(self.ostrel("get", "site/" + name, native(self.path("got")) + os.sep))
        self.assertEqual(read(self.path("got/" + name)), self.new)
        write(self.path("site/" + name), self.OLD)
        self.assertSucceeds(self.ostrel("cp", "new.bin", "site/" + name))
        self.assertEqual(read(self.path("site/" + name)), self.new)
        self.assertEqual(sorted(os.listdir(self.path("site"))), sorted(["d.bin", name]))
        self.assertEqual(os.listdir(self.path("got")), [name])


class SpecialObjectsTest(FolderTest):
    """Only files are copied as files: a pipe, a device or a socket named by get, put or cp is
    refused, and nothing is made. The client's own standard streams stay what `-` reads and
    writes."""

    def setUp(self):
        super().setUp()
        os.mkfifo(self.path("fifo"))
        os.symlink("/dev/zero", self.path("zero"))

    def test_a_pipe_or_a_device_of_the_site_is_refused_as_a_source(self):
        # A pipe without a writer was copied as an empty file, the device read for ever.
        for name, kind in (("fifo", "a pipe"), ("zero", "a device")):
            for args in (["get", name, "got.bin"], ["cp", name, "copy.bin"], ["cat", name]):
                result = self.ostrel(*args, timeout=20)
                self.assertFailsWith(result, "NOT_A_FILE", "not copying %s: it is %s, not a file"
                                     % (file_uri(self.path(name)), kind))
        for made in ("got.bin", "copy.bin"):
            self.assertFalse(os.path.lexists(self.path(made)))
            self.assertEqual(self.partials(made), [])

    def test_a_pipe_or_a_device_is_refused_as_a_destination(self):
        # Writing a pipe hands the bytes to whoever reads it, or waits for a reader for ever.
        for args, message in ((["put", "a.txt", "fifo"], "not replacing %s: it is a pipe" % file_uri(self.path("fifo"))),
                              (["cp", "a.txt", "fifo"], "not replacing %s: it is a pipe" % file_uri(self.path("fifo"))),
                              (["get", "a.txt", native(self.path("fifo"))], "not writing into %s: it is a pipe"
                               % native(self.path("fifo")))):
            self.assertFailsWith(self.ostrel(*args, timeout=20), "NOT_A_FILE", message)
            self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo")).st_mode))
        self.assertEqual(self.partials("fifo"), [])

    @unittest.skipUnless(on_windows(), "only Windows keeps names for its devices (NUL, CON, COM1) in every folder")
    def test_the_names_of_windows_devices_are_refused(self):
        # "NUL" was written to the device and read from it, each exit 0.
        for args, message in ((["get", "NUL", "got.bin"], "not copying"), (["put", "a.txt", "NUL"], "not replacing"),
                              (["cp", "a.txt", "nul.txt"], "not replacing"), (["get", "a.txt", "con"], "not writing into")):
            self.assertFailsWith(self.ostrel(*args), "NOT_A_FILE", message)
        self.assertFalse(os.path.exists(self.path("got.bin")))

    def test_the_standard_streams_stay_the_way_to_read_and_write_a_pipe(self):
        self.assertSucceeds(self.ostrel("get", "a.txt", "-"), b"alpha\n")
        self.assertSucceeds(self.ostrel("put", "-", "piped.txt", input=b"piped\n"))
        self.assertEqual(read(self.path("piped.txt")), b"piped\n")


class ChangingSourceTest(FolderTest):

    def test_a_source_that_changes_while_it_is_written_out_fails_the_copy(self):
        # A source that changed during get ended with exit 0 and bytes of no version of it.
        content = random.Random(17).randbytes(4 * 1024 * 1024)
        write(self.path("src.bin"), content)
        reader, writer = os.pipe()
        process = subprocess.Popen(command("get", "src.bin", "-"), cwd=self.root, stdin=subprocess.DEVNULL,
                                   stdout=writer, stderr=subprocess.PIPE)
        os.close(writer)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        with open(reader, "rb", buffering=0) as source:
            # The pipe holds the transfer: it goes on only as fast as the test reads.
            received = source.read(65536)
            with open(self.path("src.bin"), "ab") as grown:
                grown.write(b"more")
            while True:
                chunk = source.read(1 << 20)
                if not chunk:
                    break
                received += chunk
        _, stderr = process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, EXIT_CODES["IN_USE"], stderr)
        self.assertEqual(error_lines(stderr), ["ostrel: IN_USE: %s changed while it was copied"
                                               % file_uri(self.path("src.bin"))])
        self.assertTrue((content + b"more").startswith(received))


@linux_only("SIGTERM, SIGHUP and SIGPIPE are tested on Linux: Wine ends a Windows program on them its own way, "
            "and a console's close, the nearest on Windows, cannot be made under it")
class SignalTest(FolderTest):
    """SIGTERM, SIGHUP and SIGPIPE end a command as Ctrl-C does: the transfer aborts, what it
    had written goes, and the exit code is 128 + the signal."""

    SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE)

    def assertSignalAborts(self, process, number, name):
        """Sends the signal to a client whose transfer onto NAME is under way: it aborts,
        exits with 128 + the signal, and leaves NAME's old version and no partial file."""
        process.send_signal(number)
        try:
            _, stderr = process.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the client did not end on signal %d" % number)
        self.assertEqual(process.returncode, 128 + number, stderr)
        self.assertEqual(error_lines(stderr), ["ostrel: ABORTED"])
        self.assertEqual(read(self.path(name)), b"the old version\n")
        self.assertEqual(self.partials(name), [])

    def test_a_signal_during_put_aborts_it_and_keeps_the_old_version(self):
        write(self.path("d.bin"), b"the old version\n")
        for number in self.SIGNALS:
            with self.subTest(signal=number):
                process = self.start_put_from_pipe("d.bin", b"x" * 100000)
                self.wait_for_partial("d.bin", 65536, process)
                self.assertSignalAborts(process, number, "d.bin")

    def test_a_signal_during_get_removes_the_partial_file(self):
        # The partial file stayed, one of 7.9 GB. A sparse source of 8 GiB lasts for seconds.
        with open(self.path("huge.bin"), "wb") as huge:
            huge.truncate(8 << 30)
        write(self.path("got.bin"), b"the old version\n")
        for number in self.SIGNALS:
            with self.subTest(signal=number):
                process = subprocess.Popen(command("get", "huge.bin", "got.bin"), cwd=self.root,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                self.wait_for_partial("got.bin", 1 << 20, process)
                self.assertSignalAborts(process, number, "got.bin")

    def test_a_signal_before_any_operation_ends_at_once_with_its_code(self):
        if sanitized_client("tsan"):
            self.skipTest("ThreadSanitizer runs a signal's handler only at a call it intercepts, and the "
                          "loader's read of the module is none")
        os.mkfifo(self.path("module.so"))
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number):
                process = subprocess.Popen(command("--module", self.path("module.so"), "ls"), cwd=self.root,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.addCleanup(lambda p=process: p.poll() is None and p.kill())
                # Opens once the client has opened the module to load it.
                writer = os.open(self.path("module.so"), os.O_WRONLY)
                process.send_signal(number)
                try:
                    process.communicate(timeout=TIMEOUT)
                except subprocess.TimeoutExpired:
                    self.fail("the client did not end on signal %d while its module loaded" % number)
                finally:
                    os.close(writer)
                self.assertEqual(process.returncode, 128 + number)

    def test_a_reader_that_goes_away_ends_a_transfer_to_standard_output_as_sigpipe(self):
        # The pipe's reader closes it: the next write raises SIGPIPE.
        write(self.path("big.bin"), random.Random(19).randbytes(4 * 1024 * 1024))
        reader, writer = os.pipe()
        process = subprocess.Popen(command("get", "big.bin", "-"), cwd=self.root, stdin=subprocess.DEVNULL,
                                   stdout=writer, stderr=subprocess.PIPE)
        os.close(writer)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        os.read(reader, 65536)
        os.close(reader)
        _, stderr = process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, 128 + signal.SIGPIPE, stderr)


WINE_KEEPER = None


def setUpModule():
    """Under Wine, most of a start is bringing up the wineserver, which ends a moment after
    its last program. One idle client (a shell waiting for input) keeps it up meanwhile."""
    global WINE_KEEPER
    if not CONFIG.runner:
        return
    WINE_KEEPER = subprocess.Popen(command("shell"), cwd=tempfile.gettempdir(), stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    # Its first answer says that Wine is up (the first start may also set up the prefix).
    WINE_KEEPER.stdin.write(b"pwd\n")
    WINE_KEEPER.stdin.flush()
    ready, _, _ = select.select([WINE_KEEPER.stdout], [], [], 4 * TIMEOUT)
    if not ready or not WINE_KEEPER.stdout.readline():
        raise RuntimeError("Wine did not start the client within %d s" % (4 * TIMEOUT))


def tearDownModule():
    if WINE_KEEPER:
        WINE_KEEPER.stdin.close()
        WINE_KEEPER.stdout.close()
        try:
            WINE_KEEPER.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            WINE_KEEPER.kill()


@linux_only("scripts/setup and scripts/ostrel are the Linux build's")
class ClientScriptsTest(unittest.TestCase):
    """scripts/setup --client-only and scripts/ostrel on a PATH of their own, where cmake and
    apt-get are stand-ins that record what they were asked, so that nothing is installed
    or built on this machine."""

    REPOSITORY = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    TOOLS = ("bash", "cat", "chmod", "dirname", "dpkg-query", "grep", "id", "mkdir", "tail", "touch",
             "g++", "python3")

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="ostrel-scripts-"))
        self.addCleanup(shutil.rmtree, self.root)
        self.tools = os.path.join(self.root, "tools")
        os.mkdir(self.tools)
        for tool in self.TOOLS:
            found = shutil.which(tool)
            if found is None:
                self.skipTest("%s is not installed" % tool)
            os.symlink(found, os.path.join(self.tools, tool))
        self.stand_in("apt-get", 'echo "apt-get says: $*"\n[ "$1" = update ] || { echo "E: no $*" >&2; exit 100; }')
        # The configure step makes a build folder; the build step needs one and makes a client.
        self.stand_in("cmake", 'echo "$PWD: cmake $*" >>"%s"\n'
                               'if [ "$1" = --preset ]; then mkdir -p "$4" && touch "$4/CMakeCache.txt"; exit; fi\n'
                               '[ -f "$2/CMakeCache.txt" ] || { echo "$2 is no build folder" >&2; exit 1; }\n'
                               'mkdir -p "$2/bin"\nprintf \'#!/bin/sh\\necho client "$@"\\n\' >"$2/bin/ostrel"\n'
                               'chmod +x "$2/bin/ostrel"' % os.path.join(self.root, "cmake.log"))
        self.environment = dict(os.environ, PATH=self.tools)

    def stand_in(self, name, body):
        write(os.path.join(self.tools, name), ("#!/bin/bash\n" + body + "\n").encode())
        os.chmod(os.path.join(self.tools, name), 0o755)

    def script(self, name, *args, cwd=None):
        return subprocess.run(["bash", os.path.join(self.REPOSITORY, "scripts", name)] + list(args),
                              cwd=cwd or self.root, env=self.environment, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIMEOUT)

    def test_a_quiet_setup_names_what_it_installs_and_shows_the_log_when_that_fails(self):
        # No ninja on this PATH: the client-only setup wants ninja-build, and apt-get fails.
        log = os.path.join(self.root, "logs", "setup.log")
        result = self.script("setup", "--client-only", "--log", log)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, b"")
        lines = error_lines(result.stderr)
        self.assertEqual(lines[:2], ["ostrel: installing what this machine lacks: ninja-build (log: %s)" % log,
                                     "ostrel: installing failed; the end of %s:" % log])
        self.assertIn("E: no install -y -qq --no-install-recommends ninja-build", lines)
        self.assertIn("apt-get says: update -qq", read(log).decode())

    def test_a_relative_build_folder_is_configured_and_built_where_the_command_runs(self):
        os.symlink(shutil.which("ninja") or "/bin/true", os.path.join(self.tools, "ninja"))
        work = os.path.join(self.root, "work")
        os.mkdir(work)
        name = "ostrel-relative-build-%d" % os.getpid()
        self.addCleanup(shutil.rmtree, os.path.join(self.REPOSITORY, name), True)
        self.environment["OSTREL_BUILD_DIR"] = name
        result = self.script("ostrel", "ls", "-l", cwd=work)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"client ls -l\n")
        self.assertTrue(os.path.isfile(os.path.join(work, name, "CMakeCache.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.REPOSITORY, name)), "configured in the source folder")


if __name__ == "__main__":
    support.run_tests(UNITTEST_ARGUMENTS)
