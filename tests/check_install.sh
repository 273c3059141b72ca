#!/usr/bin/env bash
# Installs a built tree with a prefix under a staging root, as
# `make install PREFIX=... DESTDIR=...` does, and checks that exactly the tool,
# stripped, its manual page and its bash completion land there and that the
# installed tool runs the example; then uninstalls it as `make uninstall` does and checks that no
# file is left.
# Usage (from the source folder): tests/check_install.sh CMAKE BUILD_DIR
set -euo pipefail
export LC_ALL=C  # one sort order for the file lists
cmake=${1:?usage: check_install.sh CMAKE BUILD_DIR}
build=${2:?usage: check_install.sh CMAKE BUILD_DIR}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { printf '%s\n' "$@"; exit 1; }

prefix=/opt/quillbarrow
log=$(DESTDIR="$stage/root" "$cmake" --install "$build" --prefix "$prefix" --strip 2>&1) ||
  fail "$log"

expected=$(printf '%s\n' ".$prefix/bin/quillbarrow" \
  ".$prefix/share/bash-completion/completions/quillbarrow" ".$prefix/share/man/man1/quillbarrow.1")
installed=$(cd "$stage/root" && find . ! -type d | sort)
[ "$installed" = "$expected" ] || fail "installed:" "$installed" "expected:" "$expected"
cmp doc/quillbarrow.1 "$stage/root$prefix/share/man/man1/quillbarrow.1"
cmp completions/quillbarrow.bash "$stage/root$prefix/share/bash-completion/completions/quillbarrow"
tool="$stage/root$prefix/bin/quillbarrow"
! readelf -S "$tool" | grep -qE '\.symtab|\.debug_' || fail "the installed tool is not stripped"

"$tool" examples/demo.imf "$stage/demo.imf" > "$stage/printed"
grep -q '^Writing IMF song to .* (as plain IMF data)$' "$stage/printed"
[ -s "$stage/demo.imf" ]

# A file of someone else's beside the tool must survive the uninstall.
touch "$stage/root$prefix/bin/other"
log=$(DESTDIR="$stage/root" CMAKE="$cmake" scripts/uninstall "$build" "$prefix" 2>&1) || fail "$log"
left=$(cd "$stage/root" && find . ! -type d | sort)
[ "$left" = ".$prefix/bin/other" ] || fail "uninstall left:" "$left" "expected only:" ".$prefix/bin/other"
echo "installed exactly the tool, stripped, its page and its completion, the tool ran" \
  "the example, and uninstalling removed them and nothing else"
