#!/usr/bin/env bash
# Builds the Debian package from a build folder into a scratch folder and
# checks its name, its files and its control fields.
# Arguments: cpack, the build folder, the project version, the source folder.
set -u
cpack=$1 build=$2 version=$3 source=$4
for tool in "$cpack" dpkg-deb dpkg; do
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
expected=$'./usr/bin/natjoin\n./usr/share/man/man1/natjoin.1.gz'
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
exit $failed
