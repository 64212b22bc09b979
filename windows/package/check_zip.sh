#!/usr/bin/env bash
# The zip is the same byte for byte when it is packed again from the same
# files with other times on them, and holds what it should, in its order.
#   check_zip.sh PYTHON make_zip.py BUILT.zip NAME=PATH ...
set -euo pipefail
python=$1 packer=$2 built=$3
shift 3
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
echo "the zip: $names"
