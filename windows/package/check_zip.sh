#!/usr/bin/env bash
# The zip is the same byte for byte when it is packed again from the same
# files with other times on them, and holds what it should, in its order:
# the licence as the checkout and its Debian package state it, and a text
# for Windows users rather than the POSIX manual page.
#   check_zip.sh PYTHON make_zip.py SOURCE_DIR BUILT.zip NAME=PATH ...
set -euo pipefail
python=$1 packer=$2 src=$3 built=$4
shift 4
[ -f "$built" ] || { echo "FAIL: $built was not built (cmake --build ... --target zip)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same files again, copied with a time of their own.
args=()
for m in "$@"; do
  name=${m%%=*} path=${m#*=}
  mkdir -p "$work/in/$(dirname "$name")"
  cp "$path" "$work/in/$name"
  touch -d "2001-02-03 04:05:06" "$work/in/$name"
  args+=("$name=$work/in/$name")
done
"$python" "$packer" "$work/again.zip" "${args[@]}"
cmp "$built" "$work/again.zip" || { echo "FAIL: packed again, the zip differs"; exit 1; }
names=$("$python" -c 'import sys, zipfile
print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$built")
want=""
for m in "$@"; do want="$want${want:+ }${m%%=*}"; done
[ "$names" = "$want" ] || { echo "FAIL: the zip holds $names"; exit 1; }
# A program rebuilt from the same sources is the same only when no time of
# the link or of the stripping is stamped into its header.
"$python" - "$built" <<'PY' || { echo "FAIL: the zip's contents"; exit 1; }
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
exe = z.read("plovix.exe")
assert exe[:2] == b"MZ"
pe = struct.unpack_from("<I", exe, 0x3C)[0]
assert exe[pe:pe + 4] == b"PE\0\0"
assert struct.unpack_from("<I", exe, pe + 8)[0] == 0, "plovix.exe carries a time stamp"
assert b"\r\n" in z.read("README.md")
PY

# LICENSE, the package's copyright file and the zip's LICENSE.txt state one
# licence: the same permission text, word for word.
"$python" - "$built" "$src/LICENSE" "$src/debian/copyright" <<'PY' || { echo "FAIL: the zip's licence"; exit 1; }
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
def words(text):
    start = text.index("Permission is hereby granted")
    return " ".join(text[start:].split())
shipped = z.read("LICENSE.txt").decode()
assert "\r\n" in shipped, "LICENSE.txt without Windows line ends"
assert "the Plovix developers" in shipped, "LICENSE.txt names no copyright holder"
licence = words(open(sys.argv[2]).read())
assert words(shipped) == licence, "LICENSE.txt is not the checkout's LICENSE"
copyright = open(sys.argv[3]).read()
paragraph = re.search(r"^License: Expat\n((?: .*\n?)+)", copyright, re.M)
assert paragraph, "debian/copyright has no License: Expat paragraph"
stated = "\n".join(l[1:] for l in paragraph.group(1).splitlines() if l != " .")
assert words(stated) == licence, "debian/copyright's licence is not LICENSE"
notices = z.read("NOTICES.txt").decode()
assert "LICENSE.txt" in notices, "NOTICES.txt does not point to LICENSE.txt"
PY

# The text for Windows users: each of its parts, and the scripting from cmd
# with what echo really sends. Not the POSIX manual page.
"$python" - "$built" <<'PY' || { echo "FAIL: the zip's text for Windows users"; exit 1; }
import sys, zipfile
text = zipfile.ZipFile(sys.argv[1]).read("plovix.txt").decode()
for part in ("Running it", "The keys", "The record", "The messages", "Scripting from cmd",
             "Under Wine"):
    assert "\r\n" + part + "\r\n" in text, "no part: " + part
for said in ("echo q | plovix.exe", "a space, CR and LF", "symbolic link", "Ctrl+Break",
             "Fatal: Error opening zendle.cfg for writing..."):
    assert said in " ".join(text.split()), "it does not say: " + said
for posix in ("SYNOPSIS", "ENVIRONMENT", "SEE ALSO"):
    assert posix not in text, "it reads like the POSIX manual page: " + posix
PY
echo "the zip: $names"
