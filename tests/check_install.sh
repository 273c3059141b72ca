#!/usr/bin/env bash
# Installs a built tree with a prefix under a staging root, as
# `make install PREFIX=... DESTDIR=...` does, and checks that exactly the tool
# and its manual page land there and that the installed tool runs the example.
# Usage (from the source folder): tests/check_install.sh CMAKE BUILD_DIR
set -euo pipefail
export LC_ALL=C  # one sort order for the file lists
cmake=${1:?usage: check_install.sh CMAKE BUILD_DIR}
build=${2:?usage: check_install.sh CMAKE BUILD_DIR}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

prefix=/opt/quillbarrow
if ! log=$(DESTDIR="$stage/root" "$cmake" --install "$build" --prefix "$prefix" 2>&1); then
  echo "$log"
  exit 1
fi

expected=$(printf '%s\n' ".$prefix/bin/quillbarrow" ".$prefix/share/man/man1/quillbarrow.1")
installed=$(cd "$stage/root" && find . ! -type d | sort)
if [ "$installed" != "$expected" ]; then
  printf 'installed:\n%s\nexpected:\n%s\n' "$installed" "$expected"
  exit 1
fi
cmp doc/quillbarrow.1 "$stage/root$prefix/share/man/man1/quillbarrow.1"

"$stage/root$prefix/bin/quillbarrow" examples/demo.imf "$stage/demo.imf" > "$stage/printed"
grep -q '^Writing IMF song to .* (as plain IMF data)$' "$stage/printed"
[ -s "$stage/demo.imf" ]
echo "installed exactly the tool and its page, and the tool ran the example"
