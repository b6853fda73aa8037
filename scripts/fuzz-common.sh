# Sourced by the g++ fuzz scripts: builds a target under ASan/UBSan from its
# sources (g++: clang here has no std::expected) and runs its readers.
# Expects DIR (the script's own build directory) to be set.
mkdir -p "$DIR/obj" "$DIR/run"
FLAGS=(-std=c++23 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -ffunction-sections
       -fdata-sections -Isrc -Itests/fuzz $(pkg-config --cflags fmt))
LIBS=($(pkg-config --libs fmt) -Wl,--gc-sections)

# Each source into an object, two at a time (through ccache when there is
# one); only what a target needs is linked in, and unused sections are
# dropped at link time.
CXX=(g++)
command -v ccache >/dev/null && CXX=(ccache g++)
objects() {
  local src
  printf '%s\n' "$@" | xargs -P2 -I{} sh -c \
    'dir=$0 src=$1; shift; exec "$@" -c "$src" -o "$dir/obj/$(echo "${src%.cpp}" | tr / _).o"' \
    "$DIR" {} "${CXX[@]}" "${FLAGS[@]}"
  for src in "$@"; do echo "$DIR/obj/$(echo "${src%.cpp}" | tr / _).o"; done
}

build() {
  local name=$1
  shift
  mapfile -t objs < <(objects "$@")
  g++ "${FLAGS[@]}" "${objs[@]}" "${LIBS[@]}" -o "$DIR/$name"
}

# A run over 2 GiB of memory or an hour is a fault as much as a crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:-hard_rss_limit_mb=2048:detect_leaks=1}
run() {
  local start=$SECONDS
  timeout 3600 "$@"
  echo "  ($(( SECONDS - start )) s)"
}
