#!/bin/sh
# unpack-archive.sh ARCHIVE FOLDER: unpacks the release archive into FOLDER,
# afresh, for the tests that run its programs as players get them.
set -eu
archive=$1
folder=$2
if [ ! -f "$archive" ]; then
    echo "unpack-archive.sh: $archive is missing: build the package target first" \
        "(cmake --build --preset windows --target package)" >&2
    exit 1
fi
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
cmake -E tar xf "$archive"
