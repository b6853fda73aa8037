#!/usr/bin/env bash
# Where a cold build spends its time. Builds everything the CI job builds
# (scripts/test.sh: all targets, Release unless BUILD_TYPE asks for another)
# into a fresh folder with the compiler cache off, then prints the CPU time of
# the whole build (user + system, every compiler and linker counted) and the
# slowest units and targets from the build log.
#
#   scripts/build-time.sh [BUILD_DIR] [JOBS]
#
# BUILD_DIR must not hold a build yet (default: a new folder under /tmp).
# JOBS defaults to the number of cores. Unit times are wall times from
# .ninja_log; at most one job per core they are close to CPU times.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-$(mktemp -d "${TMPDIR:-/tmp}/build-time.XXXXXX")}
jobs=${2:-$(nproc)}
top=${TOP:-20}
if [ -e "$dir/build.ninja" ] || [ -e "$dir/CMakeCache.txt" ]; then
  echo "build-time: $dir already holds a build; give a fresh folder" >&2
  exit 2
fi
mkdir -p "$dir"
export CCACHE_DISABLE=1
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >"$dir/configure.log"
status=0
/usr/bin/time -f '%U %S %e' -o "$dir/build-time.txt" \
  cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || status=$?
read -r user sys wall <"$dir/build-time.txt" || true
if [ "$status" -ne 0 ]; then
  tail -n 30 "$dir/build.log" >&2
  echo "build-time: the build failed (log: $dir/build.log)" >&2
  exit "$status"
fi

python3 - "$dir" "$top" "$user" "$sys" "$wall" "$jobs" <<'EOF'
import os, re, sys
d, top, user, sys_, wall, jobs = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:6]), sys.argv[6]
# .ninja_log: start end mtime output hash (ms); the last line of an output wins.
units = {}
with open(os.path.join(d, ".ninja_log")) as f:
    for line in f:
        if line.startswith("#"):
            continue
        start, end, _, out, _ = line.rstrip("\n").split("\t")
        units[out] = (int(end) - int(start)) / 1000.0
def target(out):
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
    return m.group(1) if m else "(links and other steps)"
def unit(out):
    # A batch of a unity build is named by its target: unity_0_cxx.cxx is in every one.
    out = re.sub(r"^CMakeFiles/([^/]+)\.dir/Unity/", r"\1 batch ", out)
    out = re.sub(r"^CMakeFiles/[^/]+\.dir/", "", out)
    return re.sub(r"\.o$", "", out)
compiles = {o: t for o, t in units.items() if o.endswith(".o") or o.endswith(".gch")}
warnings = sum(1 for l in open(os.path.join(d, "build.log"), errors="replace") if "warning:" in l)
print(f"build folder   {d}  (jobs {jobs}, compiler cache off)")
print(f"CPU time       {user + sys_:,.0f} s  (user {user:,.0f} s + system {sys_:,.0f} s)")
print(f"wall time      {wall:,.0f} s")
print(f"steps          {len(units)}  (compiled units {len(compiles)}, their summed time {sum(compiles.values()):,.0f} s)")
print(f"warnings       {warnings}")
print(f"\n{top} slowest units (s):")
for o, t in sorted(compiles.items(), key=lambda x: -x[1])[:top]:
    print(f"  {t:7.1f}  {unit(o)}")
per = {}
for o, t in units.items():
    n, s = per.get(target(o), (0, 0.0))
    per[target(o)] = (n + 1, s + t)
print("\ntargets by summed step time (s):")
for name, (n, t) in sorted(per.items(), key=lambda x: -x[1][1]):
    print(f"  {t:7.1f}  {n:4d} steps  {name}")
EOF
