#!/usr/bin/env bash
# Builds the Debian package from a build folder into a scratch folder and
# checks its name, its files and its control fields, its copyright file and
# changelog, that its program is stripped, that a second build gives the
# same bytes, and that lintian finds no error in it.
# Arguments: cpack, the build folder, the project version, the source folder.
set -u
cpack=$1 build=$2 version=$3 source=$4
for tool in "$cpack" dpkg-deb dpkg lintian readelf; do
  if ! command -v "$tool" > /dev/null; then
    echo "skipped: $tool is not installed"; exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

arch=$(dpkg --print-architecture)
deb=$work/natjoin_${version}_$arch.deb
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/log" 2>&1; then
  cat "$work/log"; exit 1
fi
[ -f "$deb" ] || { echo "no $deb:"; ls "$work"; exit 1; }

failed=0
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }')
expected=$(printf '%s\n' ./usr/bin/natjoin ./usr/share/doc/natjoin/changelog.gz \
  ./usr/share/doc/natjoin/copyright ./usr/share/lintian/overrides/natjoin \
  ./usr/share/man/man1/natjoin.1.gz)
if [ "$files" != "$expected" ]; then
  echo "files:"; echo "$files"; failed=1
fi
for field in Package:natjoin Version:$version Architecture:$arch; do
  value=$(dpkg-deb -f "$deb" "${field%%:*}")
  if [ "$value" != "${field#*:}" ]; then
    echo "${field%%:*} is '$value', expected '${field#*:}'"; failed=1
  fi
done
for field in Maintainer Description; do
  if [ -z "$(dpkg-deb -f "$deb" $field)" ]; then echo "no $field"; failed=1; fi
done

dpkg-deb -x "$deb" "$work/root"
if ! gzip -dc "$work/root/usr/share/man/man1/natjoin.1.gz" | cmp -s - "$source/docs/natjoin.1"; then
  echo "the packaged manual page is not docs/natjoin.1"; failed=1
fi
"$work/root/usr/bin/natjoin" > /dev/null 2>&1
status=$?
if [ "$status" != 1 ]; then
  echo "the packaged program without arguments exits $status, expected 1"; failed=1
fi
if ! gzip -dc "$work/root/usr/share/doc/natjoin/changelog.gz" | cmp -s - "$source/packaging/changelog"; then
  echo "the packaged changelog is not packaging/changelog"; failed=1
fi
copyright=$work/root/usr/share/doc/natjoin/copyright
if [ "$(head -1 "$copyright")" != \
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
   ! grep -qx "Copyright: 2026 the natjoin authors" "$copyright" ||
   ! grep -qx "License: Expat" "$copyright"; then
  echo "the copyright file is not in the machine-readable form:"; cat "$copyright"; failed=1
fi
if readelf -S "$work/root/usr/bin/natjoin" | grep -q "\.symtab"; then
  echo "the packaged program is not stripped"; failed=1
fi

# A second build of the same tree gives the same bytes.
mkdir "$work/again"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/again" > "$work/log" 2>&1; then
  cat "$work/log"; exit 1
fi
if ! cmp -s "$deb" "$work/again/$(basename "$deb")"; then
  echo "two builds of the package differ"; failed=1
fi

if ! lintian --fail-on error "$deb" > "$work/lintian" 2>&1; then
  echo "lintian:"; cat "$work/lintian"; failed=1
fi
exit $failed
