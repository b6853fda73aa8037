#!/usr/bin/env bash
# Fuzzes the replies and records read from outside (multipart listing pages,
# turbo replies, `multipart complete --parts`, the internal edition's utility
# arguments and lookups, `api --request`, the doctor's probe and drive
# download replies from a loopback peer, drive upload checkpoints) under
# ASan/UBSan (g++ with the shared mutation loop of tests/fuzz), in its own
# directory.
# Not part of the test suite. The readers are compiled here with
# the sanitizers; the rest comes from a build of the libraries one file per
# object (made here; a unity build's objects would define the readers twice).
#   scripts/fuzz-replies-and-records.sh [inputs per reader] [readers...]   (default 20000, all)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR=${FUZZ_DIR:-build-fuzz}/replies-and-records
BUILD=${BUILD_DIR:-$DIR/libs}
INPUTS=${1:-20000}
shift || true
READERS=${*:-parts uploads raw complete utility apireq headers download doctor checkpoint}
mkdir -p "$DIR/replies"
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMIREL_UNITY_LIBS=OFF -DMIREL_UNITY_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target mirel_app -j2 >/dev/null
fi
[ -f "$BUILD/libmirel_app.a" ] || { echo "no libraries in $BUILD" >&2; exit 1; }
SAN="-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -Isrc -Itests"
SOURCES="tests/fuzz/replies_records_fuzz.cpp src/zub/domain/records.cpp src/zub/client/raw_response.cpp
  src/core/support/record.cpp src/core/support/xml.cpp src/core/support/json_depth.cpp src/core/agent/command_inputs.cpp
  src/zub/handler/meta/api.cpp src/cli/parser.cpp src/core/support/similarity.cpp src/internal/localize.cpp src/internal/utility_args.cpp src/internal/overlay.cpp src/internal/utilities.cpp
  src/internal/registry.cpp src/internal/skills.cpp src/internal/serve.cpp src/internal/doctor.cpp
  src/core/net/probe.cpp src/filaro/domain/pipeline.cpp
  src/filaro/domain/client.cpp src/filaro/domain/upload_checkpoint.cpp src/filaro/handler/transfer/item_download.cpp
  src/filaro/handler/transfer/parts.cpp"
object_of() { echo "$DIR/replies/$(echo "$1" | tr / _).o"; }
# Objects are rebuilt when their source changed (remove $DIR/replies after a header change).
OBJECTS=$(for s in $SOURCES; do object_of "$s"; done)
# Two compilers at a time: the machine is shared.
for s in $SOURCES; do
  o=$(object_of "$s")
  if [ ! -f "$o" ] || [ "$s" -nt "$o" ]; then
    echo "$s $o"
  fi
done | xargs -r -n2 -P2 sh -c 'g++ '"$SAN"' $(pkg-config --cflags fmt) -c "$0" -o "$1"'
L="$BUILD"
g++ -fsanitize=address,undefined $OBJECTS -Wl,--start-group "$L"/libmirel_*.a -Wl,--end-group \
  -ltomlplusplus -lssl -lcurl -lcrypto -lisal -lyaml-cpp -lcpp-httplib -lspdlog -lfmt -pthread \
  -o "$DIR/replies_records_fuzz"
for reader in $READERS; do
  "$DIR/replies_records_fuzz" "$reader" "$INPUTS"
done
